#pragma once
// Counts in the program's English texts: "1 row", "2 rows".

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// "" for one, "s" for any other count.
inline std::string_view plural_s(std::int64_t count) {
  return count == 1 ? "" : "s";
}

// The count with its noun, made plural with "s" when the count is not one.
inline std::string count_of(std::int64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + std::string(plural_s(count));
}

}  // namespace base
