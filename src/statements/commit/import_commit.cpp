/*
 * Turns lists of message texts into summary blocks: each public function handles the empty list
 * itself, then passes the rest to one helper that caps how many are shown.
 */
#include "statements/commit/import_commit.h"

#include <algorithm>

#include "base/plural.h"

namespace statements {

namespace {
constexpr std::size_t kShownErrors = 5;
}

namespace {

// The first five items, one per line, then "...and {n} more {noun}(s)".
std::string first_items(const std::vector<std::string>& items, const std::string& noun) {
  std::string details;
  const std::size_t shown = std::min(items.size(), kShownErrors);
  // The newline goes before each item except the first, so the text never gains a trailing line
  // break of its own.
  for (std::size_t i = 0; i < shown; ++i) details += (i > 0 ? "\n" : "") + items[i];
  if (items.size() > kShownErrors) {
    // With seven items, five are listed and 2 remain for the closing line; exactly five give no
    // closing line.
    const int remaining = static_cast<int>(items.size() - kShownErrors);
    details += "\n...and " + base::count_of(remaining, "more " + noun);
  }
  return details;
}

}  // namespace

std::string error_details(const std::vector<std::string>& errors) {
  if (errors.empty()) return "Unknown error occurred";
  return first_items(errors, "error");
}

std::string skipped_details(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return {};
  // Verb and plural follow the full count, not the five shown.
  const int count = static_cast<int>(skipped.size());
  return "Skipped " + base::count_of(count, "line") + " that " + (count == 1 ? "is" : "are") +
         " no transaction" + std::string(base::plural_s(count)) + ":\n" +
         first_items(skipped, "line");
}

std::string repaired_details(const std::vector<std::string>& repaired) {
  if (repaired.empty()) return {};
  const int count = static_cast<int>(repaired.size());
  return "Repaired " + base::count_of(count, "row") + ":\n" + first_items(repaired, "row");
}

}  // namespace statements
