#include "statements/plan/header_detection.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include <spdlog/spdlog.h>

#include "base/text.h"
#include "formats/csv.h"
#include "formats/dates.h"
#include "formats/text_decoding.h"
#include "formats/xlsx.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/number_text.h"

namespace statements {
namespace {

constexpr std::size_t kDelimiterSampleChars = 8192;
constexpr std::size_t kIssueRows = 10;
constexpr std::size_t kDateValuesChecked = 5;
constexpr std::size_t kLongDateText = 15;

std::ifstream open_binary(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return in;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The first `count` code points of UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
      return text.substr(0, i);
    }
  }
  return text;
}

// Fields of one line: a CSV record, or a plain split when the quotes do not close.
std::vector<std::string> line_fields(std::string_view line, char delimiter) {
  if (auto record = formats::split_csv_record(line, delimiter, '"')) return *record;
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(delimiter, start);
    fields.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// A line's standing in the header contest. A line of column names with no date or
// amount in it beats every line of data, whatever the count of its fields; among such
// lines the one naming more columns wins, then the score.
struct LineRank {
  bool names_line = false;
  int names = 0;
  int score = 0;

  bool beats(const LineRank& other) const {
    if (names_line != other.names_line) return names_line;
    if (names_line && names != other.names) return names > other.names;
    return score > other.score;
  }
};

bool holds_data(std::string_view cell) {
  return formats::parse_date(cell).has_value() || read_amount_cell(cell).has_value();
}

// Text fields score +1, numeric ones -1, and three or more fields 2 more; none for a
// row that is not a record of several fields.
std::optional<LineRank> rank_fields(const std::vector<std::string>& fields) {
  if (fields.size() <= 1) return std::nullopt;
  LineRank rank;
  int non_empty = 0;
  bool data = false;
  for (const auto& field : fields) {
    const std::string_view text = trim_text(field);
    if (text.empty()) continue;
    ++non_empty;
    rank.score += read_float(without_char(text, ',')) ? -1 : 1;
    data = data || holds_data(text);
    rank.names += names_a_column(text);
  }
  if (non_empty >= 3) rank.score += 2;
  rank.names_line = !data && rank.names >= 2;
  return rank;
}

// A cell that reads as a date and another that reads as an amount: a line of data.
bool holds_date_and_amount(const std::vector<std::string>& fields) {
  bool date = false;
  bool amount = false;
  for (const auto& field : fields) {
    const std::string_view text = trim_text(field);
    if (text.empty()) continue;
    if (formats::parse_date(text)) {
      date = true;
    } else if (read_amount_cell(text)) {
      amount = true;
    }
  }
  return date && amount;
}

template <typename FieldsOf>
bool head_lacks_header(std::size_t count, FieldsOf fields_of) {
  bool seen_first = false;
  for (std::size_t index = 0; index < count; ++index) {
    const std::optional<std::vector<std::string>> fields = fields_of(index);
    if (!fields) continue;
    const auto rank = rank_fields(*fields);
    if (rank && rank->names_line) return false;
    if (!seen_first && !holds_date_and_amount(*fields)) return false;
    seen_first = true;
  }
  return seen_first;
}

// The index of the best-ranked row; `fields_of(index)` gives none for a row not ranked.
template <typename FieldsOf>
std::size_t best_header(std::size_t count, FieldsOf fields_of) {
  std::size_t best_index = 0;
  LineRank best;  // a header must score at least 1
  for (std::size_t index = 0; index < count; ++index) {
    const std::optional<std::vector<std::string>> fields = fields_of(index);
    const auto rank = fields ? rank_fields(*fields) : std::nullopt;
    if (rank && rank->beats(best)) {
      best = *rank;
      best_index = index;
    }
  }
  return best_index;
}

// The fields of a line, or none for a blank one.
auto fields_of_lines(const std::vector<std::string>& lines, char delimiter) {
  return [&lines, delimiter](std::size_t index) {
    const std::string_view line = trim_text(lines[index]);
    return line.empty() ? std::nullopt : std::optional(line_fields(line, delimiter));
  };
}

// The head of a file the sniffs look at, decoded as the readers decode it (UTF-16 too, whose
// line ends are no single byte), split into lines; a line the cut runs through is left out.
constexpr std::size_t kHeadBytes = 256 * 1024;

std::vector<std::string> decoded_head_lines(const std::filesystem::path& path) {
  std::ifstream in = open_binary(path);
  std::string bytes(kHeadBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const bool cut = bytes.size() == kHeadBytes;
  std::vector<std::string> lines = split_lines(formats::decode_text(bytes).text);
  if (cut && !lines.empty()) lines.pop_back();
  for (std::string& line : lines) {
    if (line.ends_with('\r')) line.pop_back();
  }
  return lines;
}

// The decoded head, or no lines when the file cannot be read: the sniffs then find their
// defaults.
std::vector<std::string> readable_head(const std::filesystem::path& path) {
  try {
    return decoded_head_lines(path);
  } catch (const std::exception& error) {
    spdlog::error("Error reading the head of a CSV file: {}", error.what());
    return {};
  }
}

constexpr std::size_t kHeaderSearchLines = 20;

bool head_lacks_header_line(const std::vector<std::string>& lines, char delimiter) {
  try {
    return head_lacks_header(std::min(lines.size(), kHeaderSearchLines),
                             fields_of_lines(lines, delimiter));
  } catch (const std::exception&) {
    return false;
  }
}

std::size_t header_row_of(const std::vector<std::string>& lines, char delimiter,
                          std::size_t max_lines) {
  try {
    const std::size_t index =
        best_header(std::min(lines.size(), max_lines), fields_of_lines(lines, delimiter));
    if (index > 0) {
      spdlog::info("Detected header row at line {}, skipping {} preamble rows", index + 1, index);
    }
    return index;
  } catch (const std::exception& error) {
    spdlog::error("Error detecting header row: {}", error.what());
    return 0;
  }
}

// The sample that follows `skip_rows` lines.
std::string delimiter_sample(const std::vector<std::string>& lines, std::size_t skip_rows) {
  std::string sample;
  for (std::size_t i = skip_rows; i < lines.size(); ++i) {
    sample += lines[i];
    sample += '\n';
    if (sample.size() >= kDelimiterSampleChars * 4) break;
  }
  return std::string(first_code_points(sample, kDelimiterSampleChars));
}

char delimiter_from_counts(std::string_view sample) {
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  for (const char ch : sample) {
    commas += ch == ',';
    semicolons += ch == ';';
    tabs += ch == '\t';
  }
  if (commas > semicolons && commas > tabs) return ',';
  if (semicolons > commas && semicolons > tabs) return ';';
  if (tabs > 0) return '\t';
  return ',';
}

formats::CsvOptions read_options(const CsvLayout& layout) {
  formats::CsvOptions options;
  options.delimiter = layout.delimiter;
  options.decimal = layout.delimiter == ';' ? ',' : '.';
  return options;
}

bool contains_ignoring_case(std::string_view text, std::string_view lower_word) {
  return base::ascii_lower(text).find(lower_word) != std::string::npos;
}

void add_date_issues(const formats::Table& table, std::vector<std::string>& issues) {
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    if (!contains_ignoring_case(table.columns[column], "date")) continue;
    std::size_t looked_at = 0;
    for (const auto& row : table.rows) {
      const formats::Cell& cell = row[column];
      if (cell.is_missing()) continue;
      if (cell.is_text() && code_point_count(cell.text) > kLongDateText) {
        issues.emplace_back(kDateIssue);
        break;
      }
      if (++looked_at == kDateValuesChecked) break;
    }
  }
}

void add_shape_issues(const formats::Table& table, char delimiter,
                      std::vector<std::string>& issues) {
  std::size_t unnamed = 0;
  for (const auto& name : table.columns) unnamed += name.find("Unnamed") != std::string::npos;
  if (unnamed > 2) issues.emplace_back(kMisalignmentIssue);
  if (delimiter != ',' && delimiter != ';') issues.emplace_back(kDelimiterIssue);
}

std::filesystem::path new_temporary_xlsx() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corbalt_XXXXXX.xlsx").string();
  const int fd = mkstemps(pattern.data(), 5);
  if (fd < 0) throw std::runtime_error("cannot create a temporary spreadsheet file");
  close(fd);
  return pattern;
}

}  // namespace

std::size_t detect_header_row(const std::filesystem::path& file_path, char delimiter,
                              std::size_t max_lines) {
  return header_row_of(readable_head(file_path), delimiter, max_lines);
}

bool lacks_header(const std::vector<std::vector<std::string>>& rows) {
  return head_lacks_header(rows.size(),
                           [&](std::size_t index) { return std::optional(rows[index]); });
}

std::size_t detect_header_index(const std::vector<std::vector<std::string>>& rows) {
  if (lacks_header(rows)) return formats::SheetOptions::kNoHeader;
  return best_header(rows.size(), [&](std::size_t index) { return std::optional(rows[index]); });
}

formats::Table read_csv_by_layout(const std::filesystem::path& file_path, const CsvLayout& layout,
                                  formats::CsvOptions options) {
  options.delimiter = layout.delimiter;
  options.skip_rows = layout.skip_rows;
  options.header = layout.header;
  options.bad_lines = formats::BadLines::SetAside;
  if (!layout.charset.empty()) options.charset = layout.charset;
  formats::Table table = formats::read_csv(file_path, options);
  if (!layout.header) {
    table.columns = formats::positional_column_names(table.column_count());
    table.has_header = false;
  }
  return table;
}

CsvLayout detect_csv_layout(const std::filesystem::path& file_path) {
  // The head is read and decoded once; every sniff below looks at its lines.
  const std::vector<std::string> head = readable_head(file_path);
  // Split at commas, the decimal commas of a semicolon file make its data rows look
  // wider than its header; so the header is looked for at the file's own delimiter.
  const char guess = delimiter_from_counts(delimiter_sample(head, 0));
  std::size_t skip_rows = header_row_of(head, guess, kHeaderSearchLines);
  const char delimiter = delimiter_from_counts(delimiter_sample(head, skip_rows));
  // A preamble that misled the first guess: look again at the delimiter of the data.
  if (delimiter != guess) skip_rows = header_row_of(head, delimiter, kHeaderSearchLines);
  if (head_lacks_header_line(head, delimiter)) return {0, delimiter, false};
  return {skip_rows, delimiter};
}

char detect_delimiter(const std::filesystem::path& file_path, std::size_t skip_rows) {
  return delimiter_from_counts(delimiter_sample(readable_head(file_path), skip_rows));
}

CsvLayout csv_layout_of(const FileLayout& planned) {
  return {planned.skip_rows, planned.delimiter, planned.header, planned.encoding};
}

CsvIssues check_csv_import_issues(const std::filesystem::path& csv_path,
                                  const std::optional<FileLayout>& planned) {
  CsvIssues result;
  try {
    const CsvLayout layout = planned ? csv_layout_of(*planned) : detect_csv_layout(csv_path);
    formats::CsvOptions options = read_options(layout);
    options.max_rows = kIssueRows;
    options.typing = formats::CellTyping::Numbers;
    // Decoded as the import decodes it: a Windows-1252 file is no troublesome one.
    options.encoding = formats::CsvEncoding::Auto;
    try {
      const formats::Table table = read_csv_by_layout(csv_path, layout, options);
      add_date_issues(table, result.issues);
      add_shape_issues(table, layout.delimiter, result.issues);
    } catch (const formats::ParseError& error) {
      spdlog::error("Error checking for CSV import issues: {}", error.what());
      result.issues.emplace_back(kDelimiterIssue);
    }
  } catch (const std::exception& error) {
    spdlog::error("Error checking for CSV import issues: {}", error.what());
    result.issues.emplace_back(kUnknownIssue);
  }
  result.has_issues = !result.issues.empty();
  return result;
}

formats::Table read_csv_to_convert(const std::filesystem::path& csv_path) {
  const CsvLayout layout = detect_csv_layout(csv_path);
  spdlog::info("Detected delimiter: '{}'", layout.delimiter);
  formats::CsvOptions options = read_options(layout);
  options.typing = formats::CellTyping::Text;
  // One decoding rule for every reader of an upload, so a Windows-1252 file converts.
  options.encoding = formats::CsvEncoding::Auto;
  formats::Table table = read_csv_by_layout(csv_path, layout, options);
  for (auto& name : table.columns) name = std::string(trim_text(name));
  return table;
}

bool take_converted_lines(formats::Table& sheet, const formats::Table& csv) {
  // The workbook holds the header on its first row and the CSV's rows from its second on.
  const auto csv_row = [&](std::size_t sheet_line) -> std::optional<std::size_t> {
    if (sheet_line < 2 || sheet_line - 2 >= csv.row_count()) return std::nullopt;
    return sheet_line - 2;
  };
  if (sheet.header_line != 1) return false;
  std::vector<std::size_t> row_lines;
  std::map<std::size_t, std::size_t> sheet_rows;  // the CSV's row -> the sheet's
  for (const std::size_t line : sheet.row_lines) {
    const auto row = csv_row(line);
    if (!row) return false;
    sheet_rows.emplace(*row, row_lines.size());
    row_lines.push_back(csv.row_lines[*row]);
  }
  auto passed = csv.passed_lines;
  for (const auto& [line, why] : sheet.passed_lines) {
    const auto row = csv_row(line);
    if (!row) return false;
    passed.emplace_back(csv.row_lines[*row], "a line of empty fields");
  }
  std::sort(passed.begin(), passed.end());
  std::vector<formats::Table::Surplus> surplus;
  for (const auto& set_aside : csv.surplus_fields) {
    const auto found = sheet_rows.find(set_aside.row);
    if (found == sheet_rows.end()) return false;
    surplus.push_back({found->second, set_aside.text});
  }
  sheet.line_count = csv.line_count;
  sheet.header_line = csv.header_line;
  sheet.row_lines = std::move(row_lines);
  sheet.passed_lines = std::move(passed);
  sheet.long_lines = csv.long_lines;
  sheet.surplus_fields = std::move(surplus);
  return true;
}

std::filesystem::path convert_csv_to_xlsx(const std::filesystem::path& csv_path,
                                          const std::optional<std::filesystem::path>& xlsx_path) {
  try {
    spdlog::info("Converting {} to XLSX format", csv_path.string());
    const formats::Table table = read_csv_to_convert(csv_path);
    const std::filesystem::path target = xlsx_path ? *xlsx_path : new_temporary_xlsx();
    formats::write_xlsx_text(table, target);
    spdlog::info("Successfully converted CSV to XLSX: {}", target.string());
    return target;
  } catch (const std::exception& error) {
    spdlog::error("Error converting CSV to XLSX: {}", error.what());
    throw;
  }
}

std::filesystem::path convert_csv_to_xlsx_in_place(const std::filesystem::path& csv_path) {
  std::filesystem::path target = csv_path;
  target.replace_extension(".xlsx");
  return convert_csv_to_xlsx(csv_path, target);
}

}  // namespace statements
