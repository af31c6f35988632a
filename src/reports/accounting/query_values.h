#pragma once
// Reading the dates and numbers of report queries and export requests.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/dates.h"

namespace reports::accounting {

// A value that does not read as what the report needs; its text is the message for the user.
class BadValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "YYYY-MM-DD", or `fallback` when absent or empty; throws BadValue for anything else.
base::Date date_value(std::string_view name, const std::optional<std::string>& text,
                      const base::Date& fallback);

// A whole number in decimal digits (an optional minus sign), or none.
std::optional<int> whole_number(std::string_view text);

}  // namespace reports::accounting
