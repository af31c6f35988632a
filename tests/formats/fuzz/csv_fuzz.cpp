// Any bytes through the CSV reader, with options taken from the first two bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both option bytes must exist before they are read, and size - 2 further down would wrap round
  // for a shorter input.
  if (size < 2) return 0;
  formats::CsvOptions options;
  static constexpr char kDelimiters[] = {',', ';', '\t', '|'};
  static constexpr char kQuotes[] = {'"', '\'', '\0', '"'};
  // The low two bits pick the delimiter, the next two the quote, and the upper four are one switch
  // each. For example 0x25 gives ';', a single quote, text cells and a decimal comma.
  options.delimiter = kDelimiters[data[0] & 3];
  options.quote = kQuotes[(data[0] >> 2) & 3];
  options.typing = (data[0] & 16) ? formats::CellTyping::Numbers : formats::CellTyping::Text;
  options.decimal = (data[0] & 32) ? ',' : '.';
  options.bad_lines = (data[0] & 64) ? formats::BadLines::Skip : formats::BadLines::Error;
  options.encoding = (data[0] & 128) ? formats::CsvEncoding::Auto : formats::CsvEncoding::Utf8;
  options.skip_rows = data[1] & 7;
  // Bit 3 turns the limit on and the high four bits set it, from 0 to 15 rows.
  if (data[1] & 8) options.max_rows = data[1] >> 4;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  try {
    const formats::Table table = formats::read_csv_bytes(bytes, options);
    for (const auto& row : table.rows) {
      // A row of another width than the header traps, so the fuzzer records a crash; a ReadError
      // is an accepted outcome.
      if (row.size() != table.columns.size()) __builtin_trap();
      for (const auto& cell : row) (void)cell.to_string();
    }
  } catch (const formats::ReadError&) {
  }
  (void)formats::split_csv_record(bytes, options.delimiter, options.quote);
  (void)formats::decode_text(bytes);
  (void)formats::decode_utf8_lossy(bytes);
  return 0;
}
