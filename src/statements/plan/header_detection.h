#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/csv.h"
#include "statements/plan/statement_plan.h"

// Sniffing a bank CSV file before it is read: where its header line lies after the
// preamble, which delimiter it uses, whether it would import better as a
// spreadsheet, and that conversion.
namespace statements {

// The count of lines before the header line (0 when the header comes first), found
// by ranking the first `max_lines` lines split at `delimiter`: a line of column names
// without dates or amounts wins, else the best score of text against number fields.
// Never fails.
std::size_t detect_header_row(const std::filesystem::path& file_path, char delimiter = ',',
                              std::size_t max_lines = 20);

// The same contest over rows already split into fields (the first rows of a sheet): the
// index of the header row, 0 when no row ranks, formats::SheetOptions::kNoHeader when the
// rows have no header (lacks_header).
std::size_t detect_header_index(const std::vector<std::vector<std::string>>& rows);

// True when no row of a file's head names columns and its first non-blank row already
// holds a date and an amount: a file that starts with its first transaction.
bool lacks_header(const std::vector<std::vector<std::string>>& rows);

struct CsvLayout {
  std::size_t skip_rows = 0;  // lines before the header line
  char delimiter = ',';
  bool header = true;  // false: every line is data, the columns are named by position
  // The charset the file's plan found; empty: the options' encoding decides.
  std::string charset = {};
};

// The layout of a text file's plan.
CsvLayout csv_layout_of(const FileLayout& planned);

// How every reader of an uploaded statement CSV reads it: the delimiter guessed over the
// head of the file, the header line found at that delimiter (and decoded as the readers
// decode), the delimiter counted again after the preamble; a file without a header line
// is read whole. Never fails.
CsvLayout detect_csv_layout(const std::filesystem::path& file_path);

// Reads a statement CSV with `options` and the preamble, delimiter and header of
// `layout`. A file without a header gets the columns "Column 1", "Column 2", …; the surplus
// of a line longer than the header joins no column: it is set aside in
// Table::surplus_fields. Throws formats::ReadError.
formats::Table read_csv_by_layout(const std::filesystem::path& file_path, const CsvLayout& layout,
                                  formats::CsvOptions options);

// Comma, semicolon or tab, guessed from their counts in the 8192 characters after
// `skip_rows` lines. Never fails: the comma when nothing else is clear.
char detect_delimiter(const std::filesystem::path& file_path, std::size_t skip_rows = 0);

inline constexpr const char* kDateIssue =
    "Date column formatting issues (showing incorrect dates like 1899-12-31)";
inline constexpr const char* kMisalignmentIssue =
    "Column misalignment (data appearing in the wrong columns)";
inline constexpr const char* kDelimiterIssue = "Delimiter or encoding problems";
inline constexpr const char* kUnknownIssue = "Unknown parsing issues";

struct CsvIssues {
  bool has_issues = false;
  std::vector<std::string> issues;  // in the order found
};

// Whether a CSV file looks troublesome enough to offer the spreadsheet conversion, read by
// its plan's layout when given. Never fails: a file that cannot be read is reported as having
// issues.
CsvIssues check_csv_import_issues(const std::filesystem::path& csv_path,
                                  const std::optional<FileLayout>& planned = std::nullopt);
inline CsvIssues check_import_issues(const std::filesystem::path& csv_path) {
  return check_csv_import_issues(csv_path);
}

// Writes the CSV (after its preamble) as a spreadsheet of text cells with trimmed
// column names and gives the spreadsheet's path; without `xlsx_path` a new
// temporary ".xlsx" file is made (and left for the caller). Throws on failure.
std::filesystem::path convert_csv_to_xlsx(
    const std::filesystem::path& csv_path,
    const std::optional<std::filesystem::path>& xlsx_path = std::nullopt);
inline std::filesystem::path csv_to_xlsx(
    const std::filesystem::path& csv_path,
    const std::optional<std::filesystem::path>& xlsx_path = std::nullopt) {
  return convert_csv_to_xlsx(csv_path, xlsx_path);
}
// The CSV as the conversion writes it: read after its preamble, every cell text, the column
// names trimmed. Throws on failure.
formats::Table read_csv_to_convert(const std::filesystem::path& csv_path);
// Gives `sheet`, read from the workbook converted from `csv` (as read_csv_to_convert reads it),
// the lines of the CSV: how many it has, the header's, each row's first, the lines passed over,
// and the fields set aside from long lines. False, and `sheet` unchanged, when the sheet's rows
// do not stand for the CSV's one for one (its header is not on its first row).
bool take_converted_lines(formats::Table& sheet, const formats::Table& csv);
// Converts beside the CSV file: its last extension replaced by ".xlsx".
std::filesystem::path convert_csv_to_xlsx_in_place(const std::filesystem::path& csv_path);

}  // namespace statements
