#pragma once
// The readers' results as text, so a test compares them with what it expects.

#include <optional>
#include <string>
#include <vector>

#include "formats/table.h"

namespace formats_test {

// A row's cells as the reader shows them.
inline std::vector<std::string> texts(const std::vector<formats::Cell>& row) {
  std::vector<std::string> out;
  for (const auto& cell : row) out.push_back(cell.to_string());
  return out;
}

// A date and time read, or "none".
inline std::string shown(const std::optional<formats::DateTime>& value) {
  return value ? formats::format_date_time(*value) : "none";
}

}  // namespace formats_test
