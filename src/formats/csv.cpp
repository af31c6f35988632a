/*
 * Reads delimited text into a Table and writes single CSV cells. Bytes flow through a chain of
 * pull functions: a file or memory source gives raw chunks, a decoding source turns them into
 * UTF-8, CsvRecordReader cuts that into records, and read_records builds rows and settles column
 * types. An empty chunk means the end of the text throughout the chain. When the encoding is to be
 * detected, read_any runs the chain again from the start for each guess until one decodes without
 * error.
 */
#include "formats/csv.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/byte_scan.h"

namespace formats {
namespace {

using ChunkSource = std::function<std::string()>;
// Sources fill chunks to this size until the data runs out, and the decoders take a shorter chunk
// for the last one. A source that returned short chunks midway would end the decoding early.
constexpr std::size_t kChunkBytes = 64 * 1024;

std::string hex_byte(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

// Raw bytes of a file, chunk by chunk, so that a short read never loads a large file.
ChunkSource file_source(const std::filesystem::path& path) {
  // std::function needs a copyable callable and a stream cannot be copied, so the lambda shares
  // it. Copies of the source therefore share one read position.
  auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (!*stream) throw ReadError("cannot open the file");
  return [stream]() {
    std::string chunk(kChunkBytes, '\0');
    stream->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually comes up short; the chunk is cut to what arrived, and reads after the
    // end give an empty chunk.
    chunk.resize(static_cast<std::size_t>(stream->gcount()));
    return chunk;
  };
}

ChunkSource memory_source(std::string_view bytes) {
  // The offset sits behind a pointer because a lambda that is not mutable cannot change its own
  // captures. The bytes are only viewed and must outlive the source.
  auto offset = std::make_shared<std::size_t>(0);
  return [bytes, offset]() {
    const auto piece = bytes.substr(std::min(*offset, bytes.size()), kChunkBytes);
    *offset += piece.size();
    return std::string(piece);
  };
}

// Where a chunk must be cut so that a UTF-8 sequence split across chunks stays whole.
std::size_t complete_utf8_end(std::string_view data) {
  // A UTF-8 sequence has at most four bytes, so an unfinished one shows its lead byte within the
  // last three. For a chunk ending in E2 82, the step back to E2 finds a length of 3 with only 2
  // bytes there, and the cut falls before E2.
  for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto byte = static_cast<unsigned char>(data[data.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? data.size() - back : data.size();
  }
  return data.size();
}

// Decodes raw chunks strictly in a charset ICU knows.
ChunkSource charset_source(ChunkSource raw, const std::string& charset) {
  // The decoder is shared by successive calls, so that it can carry a character split between two
  // chunks.
  auto decoder = std::make_shared<CharsetDecoder>(charset);
  auto offset = std::make_shared<std::size_t>(0);
  return [raw = std::move(raw), decoder, offset, charset]() -> std::string {
    for (;;) {
      const std::string data = raw();
      // When the data is an exact multiple of the chunk size, the last full chunk is not
      // recognised as such; the empty read after it ends the decoding.
      const bool last = data.size() < kChunkBytes;
      auto text = decoder->decode(data, last);
      if (!text) {
        throw DecodeError("'" + charset + "' codec can't decode the bytes after position " +
                          std::to_string(*offset));
      }
      *offset += data.size();
      // An empty piece ends the text, so a piece that decodes to nothing yet is read past.
      if (!text->empty() || last) return *text;
    }
  };
}

// Decodes raw chunks strictly in one encoding; the UTF-8 byte-order mark is dropped.
ChunkSource decoding_source(ChunkSource raw, Encoding encoding) {
  struct State {
    std::string carry;
    std::size_t offset = 0;  // bytes of the file before `carry`
    bool first = true;
  };
  auto state = std::make_shared<State>();
  return [raw = std::move(raw), encoding, state]() -> std::string {
    // Bytes held back from the last chunk go in front of the new one, so a split character is
    // checked as a whole.
    std::string data = state->carry + raw();
    state->carry.clear();
    if (encoding != Encoding::Utf8) {
      auto text = decode_as(data, encoding);
      if (!text) {
        // The whole chunk failed, so single bytes are tried from the front to find the first one
        // without a character; this works because these encodings use one byte per character.
        std::size_t bad = 0;
        while (decode_as(std::string_view(data).substr(bad, 1), encoding)) ++bad;
        throw DecodeError("'charmap' codec can't decode byte " +
                          hex_byte(static_cast<unsigned char>(data[bad])) + " in position " +
                          std::to_string(state->offset + bad) + ": character maps to <undefined>");
      }
      state->offset += data.size();
      return *text;
    }
    // A short last chunk can still reach full size through the carry. It is then cut like any
    // other, and the next call, with nothing more to read, checks what was held back.
    const bool at_end = data.empty() || data.size() < kChunkBytes;
    std::size_t end = at_end ? data.size() : complete_utf8_end(data);
    const std::size_t valid = valid_utf8_prefix(std::string_view(data).substr(0, end));
    if (valid < end) {
      const auto byte = static_cast<unsigned char>(data[valid]);
      const bool truncated = valid + 4 > data.size() && at_end && byte >= 0xC2;
      throw DecodeError("'utf-8' codec can't decode byte " + hex_byte(byte) + " in position " +
                        std::to_string(state->offset + valid) + ": " +
                        (truncated      ? "unexpected end of data"
                         : byte >= 0xC0 ? "invalid continuation byte"
                                        : "invalid start byte"));
    }
    state->carry = data.substr(end);
    state->offset += end;
    data.resize(end);
    // Only the start of the text may hold the mark. It is removed after the offset has moved on,
    // so positions in later errors still count its bytes.
    if (state->first) {
      state->first = false;
      if (std::string_view(data).starts_with(kUtf8Bom)) data.erase(0, kUtf8Bom.size());
    }
    return data;
  };
}

// These tests take an int so that the -1 of peek() at the end of the text can be passed in; it
// matches neither.
bool is_blank(int c) {
  return c == ' ' || c == '\t';
}
bool is_line_end(int c) {
  return c == '\n' || c == '\r';
}

// The usual missing-value markers of a data-frame reader.
constexpr std::array<std::string_view, 18> kMissingMarkers = {
    "-1.#IND", "1.#QNAN", "1.#IND", "-1.#QNAN", "#N/A N/A", "#N/A", "N/A", "n/a",  "NA",
    "<NA>",    "#NA",     "NULL",   "null",     "NaN",      "-NaN", "nan", "-nan", "None"};

// The comparison is exact, with no trimming or change of case: "NA" is missing, " NA" is text. An
// empty field is missing even with the markers turned off.
bool reads_missing(std::string_view text, bool usual_markers) {
  if (text.empty()) return true;
  if (!usual_markers) return false;
  for (const auto marker : kMissingMarkers) {
    if (text == marker) return true;
  }
  return false;
}

// Meant for text already known to be a number: "12" passes, while "12.0", "12,0" and "1e3" do not,
// though their values are whole.
bool is_integer_literal(std::string_view text) {
  for (const char c : text) {
    if (c == '.' || c == ',' || c == 'e' || c == 'E') return false;
  }
  return true;
}

std::optional<bool> read_boolean(std::string_view text) {
  if (text == "True" || text == "TRUE" || text == "true") return true;
  if (text == "False" || text == "FALSE" || text == "false") return false;
  return std::nullopt;
}

// A column becomes numbers (or booleans) only when every present cell reads that way.
void recognise_column(Table& table, std::size_t column, char decimal) {
  bool numbers = true;
  bool booleans = true;
  bool any = false;
  // The first pass only tests and the second converts, so one odd cell leaves the whole column as
  // text rather than half converted.
  for (const auto& row : table.rows) {
    const Cell& cell = row[column];
    if (cell.is_missing()) continue;
    any = true;
    numbers = numbers && parse_plain_number(cell.text, decimal).has_value();
    booleans = booleans && read_boolean(cell.text).has_value();
    if (!numbers && !booleans) return;
  }
  // A column with no present cell has nothing to judge by and stays as it is.
  if (!any) return;
  for (auto& row : table.rows) {
    Cell& cell = row[column];
    if (cell.is_missing()) continue;
    if (numbers) {
      const double value = *parse_plain_number(cell.text, decimal);
      // This is worked out before the text is moved into the new cell. The limit lies just under
      // 2^63, so a value marked integral fits a signed 64-bit integer.
      const bool integral = is_integer_literal(cell.text) && std::abs(value) < 9.2e18;
      cell = Cell::number_cell(value, std::move(cell.text), integral);
    } else {
      cell = Cell::boolean_cell(*read_boolean(cell.text));
    }
  }
}

// The fields past `width` joined by the delimiter, taken off the record; trailing empty
// fields are a trailing delimiter and simply go. None when there were none.
std::optional<std::string> take_surplus(std::vector<std::string>& fields, std::size_t width,
                                        char delimiter) {
  while (fields.size() > width && fields.back().empty()) fields.pop_back();
  if (fields.size() <= width || width == 0) return std::nullopt;
  // With width 2 and a comma, the fields a, b, c, d and an empty one lose the empty one, give the
  // surplus "c,d" and keep a and b.
  std::string surplus = fields[width];
  for (std::size_t i = width + 1; i < fields.size(); ++i) (surplus += delimiter) += fields[i];
  fields.resize(width);
  return surplus;
}

// Builds the table from the reader's records. The first record after the skipped lines fixes the
// width for the rest, whether it holds names or data.
Table read_records(CsvRecordReader& reader, const CsvOptions& options) {
  reader.skip_lines(options.skip_rows);
  auto first = reader.next();
  if (!first) throw ReadError("No columns to parse from file");
  Table table;
  table.delimiter = options.delimiter;
  const std::size_t width = first->size();
  const auto pass_blank_lines = [&] {
    for (const std::size_t line : reader.take_blank_lines())
      table.passed_lines.emplace_back(line, "blank line");
  };
  if (options.header) {
    table.header_line = reader.line_number();
    reader.take_blank_lines();  // before the header, they are the preamble's
    table.columns = settle_column_names(*first);
    // Emptied so that the loop starts with the next record; without a header, the first record
    // stays and becomes the first row.
    first.reset();
  } else {
    for (std::size_t i = 0; i < width; ++i) table.columns.push_back(std::to_string(i));
  }
  while (!options.max_rows || table.rows.size() < *options.max_rows) {
    auto fields = first ? std::move(first) : reader.next();
    // A moved-from optional still counts as holding a value, so without this reset the loop would
    // take the emptied first record again and again.
    first.reset();
    // Done before the end check, so that blank lines after the last record are listed too.
    pass_blank_lines();
    if (!fields) break;
    if (options.bad_lines == BadLines::JoinToLast || options.bad_lines == BadLines::SetAside) {
      if (auto surplus = take_surplus(*fields, width, options.delimiter)) {
        ++table.long_lines;
        if (options.bad_lines == BadLines::JoinToLast) {
          (fields->back() += options.delimiter) += *surplus;
        } else {
          // The current row is not yet added, so the number of rows so far is its index.
          table.surplus_fields.push_back({table.rows.size(), std::move(*surplus)});
        }
      }
    } else if (fields->size() > width + 1) {
      // Reached only with at least two fields too many: at width 3, a record of 4 fields is kept
      // and one of 5 is skipped or raises the error.
      if (options.bad_lines == BadLines::Skip) {
        table.passed_lines.emplace_back(reader.line_number(), "malformed line");
        continue;
      }
      throw ParseError("Error tokenizing data. C error: Expected " + std::to_string(width) +
                       " fields in line " + std::to_string(reader.line_number()) + ", saw " +
                       std::to_string(fields->size()));
    }
    // One surplus field is a trailing delimiter: read from the left, drop it.
    fields->resize(width);
    // The resize also fills a short record up with empty fields, which become missing cells here.
    std::vector<Cell> row;
    row.reserve(width);
    for (auto& field : *fields) {
      row.push_back(reads_missing(field, options.usual_missing_markers)
                        ? Cell::missing_cell()
                        : Cell::text_cell(std::move(field)));
    }
    table.rows.push_back(std::move(row));
    // Kept in step with the rows: entry i is the line on which row i begins.
    table.row_lines.push_back(reader.line_number());
  }
  // With a row limit, this counts only the lines read so far, not those of the whole text.
  table.line_count = reader.lines_taken();
  if (options.typing == CellTyping::Numbers) {
    for (std::size_t column = 0; column < width; ++column) {
      recognise_column(table, column, options.decimal);
    }
    settle_number_columns(table);
  }
  return table;
}

Table read_decoded(ChunkSource raw, Encoding encoding, const CsvOptions& options) {
  CsvRecordReader reader(decoding_source(std::move(raw), encoding), options.delimiter,
                         options.quote);
  Table table = read_records(reader, options);
  table.encoding = encoding_name(encoding);
  return table;
}

// A charset by name: the three built-in encodings without ICU, any other through it.
Table read_in_charset(ChunkSource raw, const std::string& charset, const CsvOptions& options) {
  if (const auto builtin = builtin_encoding(charset)) {
    return read_decoded(std::move(raw), *builtin, options);
  }
  ChunkSource decoded;
  // Only the set-up of the decoder is guarded, where an unknown name shows. Bad bytes come up
  // later, while records are read, and their DecodeError passes through to read_any.
  try {
    decoded = charset_source(std::move(raw), charset);
  } catch (const std::invalid_argument& unknown) {
    throw ReadError(unknown.what());
  }
  CsvRecordReader reader(std::move(decoded), options.delimiter, options.quote);
  Table table = read_records(reader, options);
  table.encoding = charset;
  return table;
}

// Takes a function that opens the source, not the source itself, because an attempt uses up what
// it reads and the next must begin at the first byte. A named charset wins over the encoding
// option, and detection runs only when neither settles the matter.
Table read_any(const std::function<ChunkSource()>& open, const CsvOptions& options) {
  if (!options.charset.empty()) return read_in_charset(open(), options.charset, options);
  switch (options.encoding) {
    case CsvEncoding::Utf8:
      return read_decoded(open(), Encoding::Utf8, options);
    case CsvEncoding::Windows1252:
      return read_decoded(open(), Encoding::Windows1252, options);
    case CsvEncoding::Latin1:
      return read_decoded(open(), Encoding::Latin1, options);
    case CsvEncoding::Auto:
      break;
  }
  // This source serves only to look at the first chunk; the attempts below open their own.
  const std::string head = open()();
  if (const auto marked = byte_order_mark_charset(head)) {
    try {
      return read_in_charset(open(), std::string(*marked), options);
    } catch (const DecodeError&) {
      // a mark the bytes after it belie: the charsets the head suggests
    }
  }
  // UTF-8 text never holds a NUL byte; UTF-16 text of ASCII letters is otherwise valid UTF-8.
  if (head.find('\0') == std::string::npos) {
    try {
      return read_decoded(open(), Encoding::Utf8, options);
    } catch (const DecodeError&) {
      // read again from the start in the charsets the head suggests
    }
  }
  for (const std::string& charset : charset_candidates(head)) {
    try {
      return read_in_charset(open(), charset, options);
    } catch (const DecodeError&) {
      // the next candidate
    }
  }
  // Latin-1 gives a character to each of the 256 byte values, so this last attempt does not fail
  // on decoding.
  return read_decoded(open(), Encoding::Latin1, options);
}

// The bytes that make a CSV cell need quotes.
struct CsvQuoted {
  // Tests eight bytes at once where is() tests one; the two must name the same four bytes.
  static bool in(std::uint64_t word) {
    return (base::bytes_equal(word, '"') | base::bytes_equal(word, ',') |
            base::bytes_equal(word, '\r') | base::bytes_equal(word, '\n')) != 0;
  }
  static bool is(unsigned char byte) {
    return byte == '"' || byte == ',' || byte == '\r' || byte == '\n';
  }
};

// Spreadsheet programs take a cell that begins with one of these characters for a formula.
bool looks_like_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

void append_csv_cell(std::string& out, std::string_view text, CsvCell kind) {
  // Only text cells get the apostrophe, so a number such as -5 keeps its plain form.
  const bool defused = kind == CsvCell::Text && looks_like_formula(text);
  std::size_t special = base::first_marked<CsvQuoted>(text, 0);
  if (special == std::string_view::npos) {
    if (defused) out += '\'';
    out += text;
    return;
  }
  out += '"';
  // The apostrophe goes inside the opening quote, since it must be part of the value that a reader
  // sees.
  if (defused) out += '\'';
  std::size_t plain = 0;  // start of the run not yet written
  for (; special != std::string_view::npos; special = text.find('"', special + 1)) {
    // The first special byte may be a comma or a line end, which needs no doubling; the search
    // then goes on for quotes only. For x,"y" the runs written are x," and y", each followed by a
    // second quote, which gives "x,""y""" with the outer pair.
    if (text[special] != '"') continue;
    out.append(text, plain, special + 1 - plain);
    out += '"';
    plain = special + 1;
  }
  out.append(text, plain);
  out += '"';
}

// The reader's position in the decoded text and its line counts. Characters are taken through
// get() or take_run(), which keep line_open right, and whoever takes a line end outside quotes
// calls finish_line_end() next.
struct CsvRecordReader::State {
  ChunkSource next_chunk;
  char delimiter = ',';
  char quote = '"';
  std::size_t max_fields = kMaxColumns;
  std::string buffer;
  std::size_t pos = 0;
  bool eof = false;
  // The line of the next character, counted from 1. `record_line` stays at the line where the
  // latest record began, even when a quoted field runs over several lines.
  std::size_t line = 1;
  std::size_t record_line = 0;
  bool line_open = false;  // a character of the current line was taken
  std::vector<std::size_t> blank_lines;

  int peek() {
    if (pos >= buffer.size() && !refill()) return -1;
    // The cast keeps a byte such as 0xFF from turning into -1, which means the end.
    return static_cast<unsigned char>(buffer[pos]);
  }
  int get() {
    const int c = peek();
    if (c >= 0) {
      ++pos;
      line_open = !is_line_end(c);
    }
    return c;
  }
  // Replaces the buffer, so it may be called only when the old one is used up. An empty chunk ends
  // the text for good.
  bool refill() {
    while (!eof) {
      buffer = next_chunk();
      pos = 0;
      if (buffer.empty()) {
        eof = true;
        return false;
      }
      return true;
    }
    return false;
  }
  // After a line-end character was taken: "\r\n" counts once.
  void finish_line_end(int c) {
    // The peek may fetch the next chunk, so a "\r\n" split between two chunks still counts as one
    // line end.
    if (c == '\r' && peek() == '\n') get();
    ++line;
  }
  bool quoting() const { return quote != '\0'; }
  // Appends the buffered bytes before the first one that ends a run (see `ends`) to field, and
  // moves past them: plain text goes over in one piece instead of byte by byte.
  template <typename Ends>
  void take_run(std::string& field, Ends ends) {
    // Stays within the current buffer. A run that reaches its end goes on after the next get() has
    // fetched more.
    const std::size_t from = pos;
    while (pos < buffer.size() && !ends(buffer[pos])) ++pos;
    field.append(buffer, from, pos - from);
    if (pos > from) line_open = true;
  }
  std::vector<std::string> read_record(std::string field);
};

// Reads one record as a small state machine, starting from the blanks that next() has already
// taken. The byte that ends a run is left for get(), so delimiters, quotes and line ends are
// handled in one place.
std::vector<std::string> CsvRecordReader::State::read_record(std::string field) {
  enum class Mode { StartField, InField, InQuoted, QuoteInQuoted };
  // Blanks before a quote put the field in progress, so the quote in `a, "b"` after a comma opens
  // nothing only if it is not the field's first character; leading blanks of the record work the
  // same way.
  Mode mode = field.empty() ? Mode::StartField : Mode::InField;
  std::vector<std::string> fields;
  const auto end_field = [&] {
    // Checked before the field is added, so a record of exactly max_fields passes and one more
    // field throws.
    if (fields.size() == max_fields) {
      throw TooManyColumns("line " + std::to_string(record_line) + " holds more than " +
                           std::to_string(max_fields) +
                           " columns, far more than any statement has");
    }
    fields.push_back(std::move(field));
    // A moved-from string has no promised content, so it is cleared before the next field.
    field.clear();
  };
  // A byte outside quotes: a delimiter ends the field, a line end the record (true), and any
  // other byte joins the field.
  const auto ends_record_outside_quotes = [&](int c) {
    const char ch = static_cast<char>(c);
    if (ch == delimiter) {
      end_field();
      mode = Mode::StartField;
      return false;
    }
    if (is_line_end(c)) {
      finish_line_end(c);
      end_field();
      return true;
    }
    field += ch;
    mode = Mode::InField;
    return false;
  };
  for (;;) {
    if (mode == Mode::InField) {
      take_run(field, [&](char ch) { return ch == delimiter || is_line_end(ch); });
    } else if (mode == Mode::InQuoted) {
      // Line ends stop the run inside quotes too, because they belong to the field but must still
      // be counted.
      take_run(field, [&](char ch) { return ch == quote || is_line_end(ch); });
    }
    const int c = get();
    if (c < 0) {
      if (mode == Mode::InQuoted) {
        throw ParseError("Error tokenizing data. C error: EOF inside string starting at row " +
                         std::to_string(record_line));
      }
      // The text may end without a line end; the open field then closes the last record.
      end_field();
      return fields;
    }
    const char ch = static_cast<char>(c);
    switch (mode) {
      case Mode::StartField:
      case Mode::InField:
        // A quote opens a quoted field only as its very first character; in ab"c it is ordinary
        // text.
        if (mode == Mode::StartField && quoting() && ch == quote) {
          mode = Mode::InQuoted;
        } else if (ends_record_outside_quotes(c)) {
          return fields;
        }
        break;
      case Mode::InQuoted:
        if (ch == quote) {
          mode = Mode::QuoteInQuoted;
        } else {
          field += ch;
          // A "\r\n" inside quotes is counted at its "\n", a lone "\r" at once. Both bytes stay in
          // the field.
          if (c == '\n' || (c == '\r' && peek() != '\n')) ++line;
        }
        break;
      // After a closing quote: a second quote is one quote of the field; other text joins the
      // field, as the usual readers do.
      case Mode::QuoteInQuoted:
        // "a""b" reads as a"b, and "ab"c reads as abc, since the c puts the field back into plain
        // mode.
        if (ch == quote) {
          field += ch;
          mode = Mode::InQuoted;
        } else if (ends_record_outside_quotes(c)) {
          return fields;
        }
        break;
    }
  }
}

CsvRecordReader::CsvRecordReader(std::function<std::string()> next_chunk, char delimiter,
                                 char quote, std::size_t max_fields)
    : state_(std::make_unique<State>()) {
  state_->max_fields = max_fields;
  state_->next_chunk = std::move(next_chunk);
  state_->delimiter = delimiter;
  state_->quote = quote;
}
// These are defaulted here, where State is a complete type, as the unique_ptr needs that to delete
// it.
CsvRecordReader::~CsvRecordReader() = default;
CsvRecordReader::CsvRecordReader(CsvRecordReader&&) noexcept = default;
CsvRecordReader& CsvRecordReader::operator=(CsvRecordReader&&) noexcept = default;

// Counts plain lines and gives quotes no meaning, so a quoted field with a line end in it counts
// as two lines. Stops quietly when the text ends first.
void CsvRecordReader::skip_lines(std::size_t count) {
  State& s = *state_;
  for (std::size_t i = 0; i < count; ++i) {
    int c = s.get();
    while (c >= 0 && !is_line_end(c)) c = s.get();
    if (c < 0) return;
    s.finish_line_end(c);
  }
}

std::optional<std::vector<std::string>> CsvRecordReader::next() {
  State& s = *state_;
  for (;;) {
    int c = s.peek();
    if (c < 0) return std::nullopt;
    if (is_line_end(c)) {  // blank line
      s.blank_lines.push_back(s.line);
      s.get();
      s.finish_line_end(c);
      continue;
    }
    // A line of blanks only is a blank line too; otherwise the blanks start the field.
    std::string lead;
    // A blank that serves as the delimiter is not skipped: in tab-separated text, a line of tabs
    // is a record of empty fields.
    while (is_blank(c) && c != s.delimiter) {
      lead += static_cast<char>(s.get());
      c = s.peek();
    }
    if (!lead.empty() && (c < 0 || is_line_end(c))) {
      s.blank_lines.push_back(s.line);
      // At the end of the text there is no line end to take; the next turn of the loop then
      // returns nothing.
      if (c >= 0) {
        s.get();
        s.finish_line_end(c);
      }
      continue;
    }
    // Set before reading, since a quoted field may move the line count on.
    s.record_line = s.line;
    return s.read_record(std::move(lead));
  }
}

std::size_t CsvRecordReader::line_number() const {
  return state_->record_line;
}

std::size_t CsvRecordReader::lines_taken() const {
  return state_->line - 1 + (state_->line_open ? 1 : 0);
}

std::vector<std::size_t> CsvRecordReader::take_blank_lines() {
  // Hands the list over and leaves an empty one, so a blank line is reported once.
  return std::exchange(state_->blank_lines, {});
}

std::optional<std::vector<std::string>> split_csv_record(std::string_view line, char delimiter,
                                                         char quote) {
  CsvRecordReader reader(memory_source(line), delimiter, quote);
  try {
    auto fields = reader.next();
    // An empty line gives a record without fields; nullopt is kept for text that cannot be parsed,
    // such as an unclosed quote.
    if (!fields) return std::vector<std::string>{};
    return fields;
  } catch (const ParseError&) {
    return std::nullopt;
  }
}

std::optional<double> parse_plain_number(std::string_view text, char decimal) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  // The number is rewritten in the form std::from_chars reads, with "." as the point and no
  // leading plus: "+1,5" with a decimal comma becomes "1.5".
  std::string normal;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal += '-';
    ++i;
  }
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      normal += c;
    } else if (c == decimal && !point) {
      point = true;
      normal += '.';
    } else {
      break;
    }
  }
  // Turns away a lone sign or point, and words such as "nan" or "inf", which from_chars alone
  // would accept.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    std::size_t exponent_digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++exponent_digits) {
      normal += text[i];
    }
    if (exponent_digits == 0) return std::nullopt;
  }
  // Anything left over makes the text no number: "12abc" fails, and so does "1,234" when the
  // decimal sign is a point.
  if (i != text.size()) return std::nullopt;
  double value = 0.0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  // A value out of range, such as 1e400, is refused rather than turned into infinity.
  if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

Table read_csv(const std::filesystem::path& path, const CsvOptions& options) {
  // The path is captured by reference, which holds because read_any finishes its calls before this
  // returns. Each call opens the file afresh.
  return read_any([&path] { return file_source(path); }, options);
}

Table read_csv_bytes(std::string_view bytes, const CsvOptions& options) {
  // The bytes are not copied as a whole; they must stay in place until the table is returned.
  return read_any([bytes] { return memory_source(bytes); }, options);
}

}  // namespace formats
