// A small data-frame-like table shared by the statement readers (CSV, XLSX, XLS):
// named columns and rows of typed cells.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace formats {

// A naive date-time as written in a file (local wall-clock time, no zone applied).
using DateTime = base::Clock::LocalTime;

// Any failure to read a file: missing file, empty data, broken container. The text says
// what went wrong, never where the file lies: callers name the file as the person knows it.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tokenizer met a malformed record (too many fields, a quote left open).
struct ParseError : ReadError {
  using ReadError::ReadError;
};

// The bytes are not valid in the encoding asked for.
struct DecodeError : ReadError {
  using ReadError::ReadError;
};

// The most columns a table read from a file may have. Statements have a few dozen at most; a
// file of thousands is no statement, and reading one costs time and memory for nothing.
inline constexpr std::size_t kMaxColumns = 1024;

// A file wider than kMaxColumns.
struct TooManyColumns : ReadError {
  using ReadError::ReadError;
};

enum class CellKind { Missing, Text, Number, Boolean, DateTime };

struct Cell {
  CellKind kind = CellKind::Missing;
  // Text cells: the text. Number cells: the text as written in a CSV file, or the
  // shortest round-trip form of a spreadsheet number. Empty for the other kinds.
  std::string text;
  double number = 0.0;    // Number; Boolean as 0 or 1
  bool integral = false;  // a Number shown without a fraction ("12", not "12.0")
  DateTime date_time{};   // DateTime

  static Cell missing_cell() { return {}; }
  static Cell text_cell(std::string value);
  static Cell number_cell(double value, std::string written, bool integral);
  static Cell boolean_cell(bool value);
  static Cell date_time_cell(DateTime value);

  bool is_missing() const { return kind == CellKind::Missing; }
  bool is_number() const { return kind == CellKind::Number; }
  bool is_text() const { return kind == CellKind::Text; }
  bool is_date_time() const { return kind == CellKind::DateTime; }

  // The cell as a data-frame shows it: "nan" for a missing cell, "12" or "4.5" or
  // "1200.0" for numbers, "True"/"False", "2024-01-15 00:00:00" for date-times, and
  // text unchanged.
  std::string to_string() const;
};

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;  // every row has columns.size() cells
  // Lines with more fields than the header whose surplus was kept in the last column.
  std::size_t long_lines = 0;
  // False when the file has no header: every row is data, the columns named by position.
  bool has_header = true;
  // Where the rows lie in the file, so that every line of it can be accounted for; zero
  // and empty when the reader does not know. Lines count from 1 (a sheet's rows likewise):
  // how many the file has, the header's, the first line of each row, and the lines the
  // reader passed over (blank lines), each with why.
  std::size_t line_count = 0;
  std::size_t header_line = 0;
  std::vector<std::size_t> row_lines;
  std::vector<std::pair<std::size_t, std::string>> passed_lines;
  // Lines the reader judged no transaction though they hold figures (a balance, a total),
  // each with why, in line order: named to the person, unlike the lines passed over.
  std::vector<std::pair<std::size_t, std::string>> skipped_lines;
  // Lines the reader could make no row of (a record without its date), each with the whole
  // message the person reads, in line order: refused, like a row that cannot be read.
  std::vector<std::pair<std::size_t, std::string>> refused_lines;
  // The surplus of lines longer than the header, when it was set aside rather than read.
  struct Surplus {
    std::size_t row = 0;  // index into rows
    std::string text;     // the extra fields joined by the delimiter
  };
  std::vector<Surplus> surplus_fields;
  // A text file's field delimiter; 0 for other files.
  char delimiter = 0;
  // The text encoding a text file was read in ("utf-8", "windows-1251", "Shift_JIS", ...).
  std::string encoding = "utf-8";
  // A workbook's sheet the table comes from, by its name and place (from 0); empty and 0 for
  // other files.
  std::string sheet_name;
  std::size_t sheet_index = 0;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t column_count() const { return columns.size(); }
  std::size_t row_count() const { return rows.size(); }
  bool has_column(std::string_view name) const { return column_index(name) != npos; }
  // Position of the first column with exactly this name, or npos.
  std::size_t column_index(std::string_view name) const;
  // The cell of a named column; throws std::out_of_range for an unknown column or row.
  const Cell& at(std::size_t row, std::string_view column) const;
};

// Shape options of the spreadsheet readers (the CSV reader has its own, richer set).
struct SheetOptions {
  std::size_t skip_rows = 0;            // sheet rows skipped before the header row
  std::optional<std::size_t> max_rows;  // data rows read after the header, all when unset
  // Picks the header among the first non-blank rows (given as the texts of their cells) by
  // its position in that list, or kNoHeader when every row is data; without it the first
  // non-blank row is the header.
  std::function<std::size_t(const std::vector<std::vector<std::string>>&)> find_header;
  // Whether a sheet, read as its table, is the one wanted: the workbook's readers take the
  // first sheet it accepts, else the first sheet. Without it the first sheet is read alone.
  std::function<bool(const Table&)> accepts_sheet;

  static constexpr std::size_t kNoHeader = static_cast<std::size_t>(-1);
};

// "Column 1", "Column 2", …: the names of a table whose file has no header.
std::vector<std::string> positional_column_names(std::size_t count);

// Column names the way a data-frame reader settles them: a blank name becomes
// "Unnamed: {position from 0}", repeats get ".1", ".2", ... ("A", "A.1").
std::vector<std::string> settle_column_names(const std::vector<std::string>& raw);

// Whole-number cells of a column that also holds fractions or gaps are shown as
// floats ("12.0"), as a data-frame's float column shows them.
void settle_number_columns(Table& table);

// Python's repr() of a float: shortest round trip, "12.0", "1e+16", "1.5e-05".
std::string float_repr(double value);

// "YYYY-MM-DD HH:MM:SS", with ".ffffff" when there are microseconds.
std::string format_date_time(DateTime value);

}  // namespace formats
