// Reading date texts: a strptime-compatible matcher and a general date reader.
#pragma once

#include <optional>
#include <string_view>

#include "formats/table.h"

namespace formats {

// Matches the whole text against a strptime format with C-locale rules: %d %m %y %Y
// %b %B %a %A %H %I %M %S %f %p %j %% and literal text (case-insensitive), day and
// month with one or two digits, %Y with exactly four, any run of white space in the
// format matching one or more blanks. Missing fields default to 1900-01-01 00:00:00.
// nullopt when the text does not fit or names an impossible date.
std::optional<DateTime> strptime_match(std::string_view text, std::string_view format);

// The general date reader: ISO dates and date-times, numeric dates with "/", "-" or
// "." (month-first unless `day_first`; a first number above 12 is the day), dates
// with English month names ("2 Jan 2024", "Jan 2, 2024"), "20240102", each with an
// optional time ("10:30", "10:30:15", "2:05 PM"). nullopt for text that is no date.
std::optional<DateTime> parse_date(std::string_view text, bool day_first = false);

}  // namespace formats
