// Any text through the OFX reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/ofx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    // OfxError is an accepted answer to arbitrary text; any other exception escapes and stops the
    // fuzzer.
    const formats::OfxDocument doc = formats::parse_ofx(text);
    for (const auto& statement : doc.statements) {
      for (const auto& t : statement.transactions) {
        // The amount is optional, so it is tested before being dereferenced.
        if (t.amount) (void)t.amount->to_string();
      }
    }
  } catch (const formats::OfxError&) {
  }
  (void)formats::parse_ofx_date(text);
  return 0;
}
