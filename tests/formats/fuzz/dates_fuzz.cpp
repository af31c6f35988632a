// Any text through both date readers; the bytes before the first newline are the
// strptime format.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline != std::string_view::npos) {
    (void)formats::strptime_match(input.substr(newline + 1), input.substr(0, newline));
  }
  (void)formats::parse_date(input, false);
  (void)formats::parse_date(input, true);
  return 0;
}
