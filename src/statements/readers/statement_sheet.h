// How the import road reads an uploaded spreadsheet: by what its bytes are, whatever its
// name says, since some banks send CSV text or an HTML page under a spreadsheet's name.
#pragma once

#include <filesystem>

#include "formats/table.h"
#include "statements/plan/statement_plan.h"

namespace statements {

enum class SheetBytes { Xls, Xlsx, Html, Text };

// The workbook signatures of XLS and XLSX; otherwise an HTML table, else text. A file
// that cannot be opened counts as text (its reader then says what is wrong).
SheetBytes sniff_sheet_bytes(const std::filesystem::path& path);

// The file's rows as its bytes make them: workbooks and HTML tables with the header found
// among the first rows as a CSV's header line is found, text as a statement CSV. Throws
// formats::ReadError, or CsvUnreadable for text that splits into no columns.
// The layout it found goes to `found` when given.
formats::Table read_statement_sheet(const std::filesystem::path& path,
                                    std::optional<std::size_t> max_rows = std::nullopt,
                                    FileLayout* found = nullptr);
// The same file read again by the layout found then: the same sheet, its header at the same
// row.
formats::Table read_statement_sheet(const std::filesystem::path& path, const FileLayout& layout);

}  // namespace statements
