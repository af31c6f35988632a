/*
 * Builds the error text of an import, showing the first few messages on lines of their own and
 * counting the rest.
 */
#include "statements/import_commit.h"

#include <algorithm>

namespace statements {

namespace {
constexpr std::size_t kShownErrors = 5;
}

std::string plural(int count) {
  return count == 1 ? "" : "s";
}

std::string error_details(const std::vector<std::string>& errors) {
  if (errors.empty()) return "Unknown error occurred";
  std::string details;
  const std::size_t shown = std::min(errors.size(), kShownErrors);
  for (std::size_t i = 0; i < shown; ++i) details += (i > 0 ? "\n" : "") + errors[i];
  // Seven errors give five lines and then "...and 2 more errors"; exactly five give no such line.
  if (errors.size() > kShownErrors) {
    const int remaining = static_cast<int>(errors.size() - kShownErrors);
    details += "\n...and " + std::to_string(remaining) + " more error" + plural(remaining);
  }
  return details;
}

}  // namespace statements
