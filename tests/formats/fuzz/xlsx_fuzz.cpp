// Any bytes through the XLSX reader (small limits keep each run quick).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/xlsx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  formats::XlsxLimits limits;
  // At most 64 entries, 4 MiB for one part and 8 MiB in total, so two parts of full size already
  // use up the whole allowance.
  limits.max_entries = 64;
  limits.max_part_bytes = 4u << 20;
  limits.max_total_bytes = 8u << 20;
  try {
    const formats::Table table = formats::read_xlsx_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size), {}, limits);
    for (const auto& row : table.rows) {
      // Each row must be as wide as the header; a mismatch traps and shows up as a crash.
      if (row.size() != table.columns.size()) __builtin_trap();
      for (const auto& cell : row) (void)cell.to_string();
    }
  } catch (const formats::ReadError&) {
  }
  return 0;
}
