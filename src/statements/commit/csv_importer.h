// Writing the rows of a CSV, XLSX, XLS, PDF, OFX or QFX statement into the ledger.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"
#include "statements/commit/import_result.h"
#include "statements/plan/row_marks.h"
#include "statements/plan/statement_plan.h"

namespace statements {

// The columns and choices confirmed by the import preview.
struct CsvImportRequest {
  std::filesystem::path file_path;
  std::optional<std::string> date_column;
  std::optional<std::string> description_column;
  std::optional<std::string> amount_column;        // none with split amounts
  std::optional<std::string> amount_debit_column;  // split amounts: both or neither
  std::optional<std::string> amount_credit_column;
  std::optional<std::int64_t> default_category_id;
  bool flip_signs = false;
  std::optional<std::string> type_column;
  std::optional<std::string> account_name;
  std::optional<std::string> account_kind;
  // The person's readings of dates and amounts that read either way; the file's own reading
  // wins where it forces one.
  PlanChoices choices;
  // The file's rows when the caller already read them the way the importer reads this
  // file; read from `file_path` when none. The import frees their cells once it has read them.
  std::optional<formats::Table> table;
  // The plan the caller made of those rows with those choices; made here when none.
  std::optional<StatementPlan> plan;
};

// No reading attempt split the CSV file into several columns.
struct CsvUnreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A statement CSV read as the importer and the preview read it: after its preamble, with
// its own delimiter, every cell as text, quoting and encodings tried in turn; the first
// `max_rows` data rows only when given. The layout it found goes to `found` when given.
// Throws CsvUnreadable.
formats::Table read_statement_csv(const std::filesystem::path& path,
                                  std::optional<std::size_t> max_rows = std::nullopt,
                                  FileLayout* found = nullptr);
// The same file read again by the layout found then. Throws CsvUnreadable.
formats::Table read_statement_csv(const std::filesystem::path& path, const FileLayout& layout);

// True as soon as one "d/m/y" value of the column starts with a number above 12, and for
// dotted "d.m.y" values unless one has a second number above 12 (sniff_date_order).
bool detect_dayfirst(const formats::Table& table, std::size_t column);

// The common row rules the rows of the file's kind keep (an OFX statement's, none that could
// turn or drop an amount the file signed).
RowRules row_rules_of(const std::filesystem::path& file);

// Where a table's row begins in its file (from 1): its first line, or its position when the
// reader did not say.
std::size_t line_of_row(const formats::Table& table, std::size_t row);

// The fates of the file's lines that are none of the table's rows: preamble, header, blank
// and malformed lines, continuations of a row's record, records the reader refused. None
// when the reader did not say where the rows lie.
LineFates surrounding_fates(const formats::Table& table);

// What the import of `table` (read as the importer reads the request's file) would make of
// every line, writing nothing: the ledger's rows decide the duplicates, and no category is
// looked for. The cells are freed once every row is read. A failure is the result's one error.
ImportResult preview_csv_fates(ImportContext& context, const CsvImportRequest& request,
                               formats::Table table);

// Reads the file, resolves its columns and adds every new row (duplicates skipped) in the
// caller's unit of work, which the caller ends; income rows are linked to income sources once
// it has committed. Never throws: every failure is in the result, and the caller then commits
// nothing.
ImportResult import_csv_with_tags(ImportContext& context, CsvImportRequest request);

}  // namespace statements
