// A streaming CSV reader with the habits of a data-frame reader.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"
#include "formats/text_decoding.h"

namespace formats {

enum class CellTyping {
  Text,     // every cell is its text
  Numbers,  // a column whose every present cell reads as a plain number becomes numeric
};

enum class BadLines {
  Error,  // a record with more than one surplus field throws ParseError
  Skip,   // such records are left out
  // Every surplus field but trailing empty ones is joined, with the delimiter, to the last
  // column's text (an unquoted delimiter inside the text); the table counts such lines.
  JoinToLast,
  // Every surplus field but trailing empty ones is left out of the row and kept apart, with
  // the delimiter between them, in Table::surplus_fields; the table counts such lines.
  SetAside,
};

// How the file's bytes become text. Auto takes the charset a byte-order mark names, else
// tries UTF-8 (unless the head holds NUL bytes, as UTF-16 does), then the charsets
// charset_candidates finds in the head of the file, ending in Windows-1252 and Latin-1
// (re-reading from the start when a later byte fails an encoding).
enum class CsvEncoding { Auto, Utf8, Windows1252, Latin1 };

struct CsvOptions {
  char delimiter = ',';
  char quote = '"';                     // '\0' turns quoting off
  std::size_t skip_rows = 0;            // physical lines skipped before the header line
  bool header = true;                   // false: columns are named "0", "1", ...
  std::optional<std::size_t> max_rows;  // data rows read after the header, all when unset
  CellTyping typing = CellTyping::Text;
  char decimal = '.';  // ',' for files with decimal commas
  CsvEncoding encoding = CsvEncoding::Utf8;
  // A charset ICU knows by this name ("windows-1250", "Shift_JIS", "UTF-16LE"), in which the
  // bytes are decoded strictly in place of `encoding`: the one a first reading found
  // (Table::encoding), so that every later reading decodes the file the same way.
  std::string charset;
  BadLines bad_lines = BadLines::Error;
  // Cells that read as missing besides the empty cell: "NA", "N/A", "NULL", "nan",
  // "None" and the rest of a data-frame reader's usual list.
  bool usual_missing_markers = true;
};

// Reads the header and data rows of a CSV file into a table. Only as much of the
// file as the options need is read. Throws ReadError (or ParseError, DecodeError).
Table read_csv(const std::filesystem::path& path, const CsvOptions& options = {});
// The same over bytes already in memory.
Table read_csv_bytes(std::string_view bytes, const CsvOptions& options = {});

// Record-by-record reading of UTF-8 text (already decoded), for callers that need the
// raw fields: quoted fields may hold the delimiter, doubled quotes and line breaks;
// blank lines are passed over. A record of more than `max_fields` fields throws
// TooManyColumns.
class CsvRecordReader {
 public:
  // `next_chunk` hands out the text piece by piece and an empty piece at the end.
  CsvRecordReader(std::function<std::string()> next_chunk, char delimiter, char quote,
                  std::size_t max_fields = kMaxColumns);
  ~CsvRecordReader();
  CsvRecordReader(CsvRecordReader&&) noexcept;
  CsvRecordReader& operator=(CsvRecordReader&&) noexcept;

  // The next record's fields, or nullopt at the end. Throws ParseError on a quote
  // left open at the end of the text.
  std::optional<std::vector<std::string>> next();
  // Passes over `count` physical lines as plain text (quotes are not looked at).
  void skip_lines(std::size_t count);
  // Physical line (from 1) on which the last record returned began.
  std::size_t line_number() const;
  // Physical lines taken so far (a last line without a line end counts).
  std::size_t lines_taken() const;
  // The blank lines passed over since the last call, and forgets them.
  std::vector<std::size_t> take_blank_lines();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Splits one line as a single CSV record; nullopt when a quote is left open.
std::optional<std::vector<std::string>> split_csv_record(std::string_view line, char delimiter,
                                                         char quote = '"');

// How a cell's text goes into a CSV file.
enum class CsvCell {
  // Text from a person or a file. Text a spreadsheet program would take for a formula (its
  // first character "=", "+", "-" or "@", or a tab or carriage return, which some of them drop
  // and then read what follows) gets a leading "'".
  Text,
  // The program's own numbers and dates, and text that one of our readers takes back: as it
  // stands.
  Verbatim,
};

// Appends one cell: in double quotes, each inner one doubled, only when it holds a double
// quote, a comma or a line break. The one writer of CSV cells.
void append_csv_cell(std::string& out, std::string_view text, CsvCell kind = CsvCell::Text);

// Reads a plain number the way a data-frame reader recognises one: optional sign,
// digits with at most one decimal mark, optional exponent, blanks around allowed.
// No thousands separators, no currency signs, nothing non-finite.
std::optional<double> parse_plain_number(std::string_view text, char decimal = '.');

}  // namespace formats
