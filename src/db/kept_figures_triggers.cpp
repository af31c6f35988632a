/*
 * Compares the stored triggers under a name prefix with the expected texts, stopping at the first
 * unknown name or differing body.
 */
#include "db/kept_figures_triggers.h"

#include <cstdint>

namespace db {

bool triggers_as_written(Session& session, std::string_view prefix,
                         const std::map<std::string, std::string, std::less<>>& expected) {
  // With substr, unlike LIKE, an underscore in the prefix matches only itself.
  Statement stored = session.query(
      "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND substr(name, 1, ?) = ?",
      static_cast<std::int64_t>(prefix.size()), prefix);
  std::size_t matched = 0;
  while (stored.step()) {
    const auto wanted = expected.find(stored.get_text(0));
    if (wanted == expected.end() || stored.is_null(1) || stored.get_text(1) != wanted->second) {
      return false;
    }
    ++matched;
  }
  // Catches missing triggers: two matched of three expected is false.
  return matched == expected.size();
}

}  // namespace db
