/*
 * Parses text from requests strictly: date_value throws on a malformed date, while whole_number
 * returns none and leaves the choice to its caller.
 */
#include "reports/accounting/query_values.h"

#include <charconv>

namespace reports::accounting {

base::Date date_value(std::string_view name, const std::optional<std::string>& text,
                      const base::Date& fallback) {
  if (!text || text->empty()) return fallback;
  if (const auto date = base::parse_date(*text)) return *date;
  throw BadValue("The " + std::string(name) + " \"" + *text +
                 "\" is not a date of the form YYYY-MM-DD.");
}

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Requiring `stop` at the end rejects "12a"; a number too large for int sets `error`.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace reports::accounting
