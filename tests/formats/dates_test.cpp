/*
 * Runs the two date readers over tables of inputs. strptime_match gets its format from the row,
 * while parse_date works the layout out from the text and a day_first flag. Both results go
 * through shown, which makes them strings, so one comparison covers a parsed moment and a refusal,
 * written "none". The checks are EXPECT, so a failing row prints its input and the remaining rows
 * still run.
 */
#include "formats/dates.h"

#include <gtest/gtest.h>

#include "shown.h"

namespace formats {
namespace {

using formats_test::shown;

TEST(StrptimeMatch, TableOfCases) {
  struct Case {
    std::string text, format, expected;
  };
  // Parts the format does not name keep the defaults of 1900-01-01 00:00:00, which is why a time
  // alone lands in 1900. Numbers may be one digit where two would be out of range: "1122024" with
  // %d%m%Y reads day 11, then month 2 since 22 is no month, then year 2024. Day 060 of 2024 is 31
  // days of January plus 29, so 29 February.
  const std::vector<Case> cases = {
      {"2024-03-04", "%Y-%m-%d", "2024-03-04 00:00:00"},
      {"3/4/2024", "%m/%d/%Y", "2024-03-04 00:00:00"},
      {"03/04/2024", "%d/%m/%Y", "2024-04-03 00:00:00"},
      {"20240304", "%Y%m%d", "2024-03-04 00:00:00"},
      {"3/4/24", "%Y%m%d", "none"},  // %Y takes exactly four digits
      {"3/4/24", "%m/%d/%Y", "none"},
      {"3/4/24", "%m/%d/%y", "2024-03-04 00:00:00"},
      {"1/1/69", "%m/%d/%y", "1969-01-01 00:00:00"},
      {"2024-02-30", "%Y-%m-%d", "none"},   // matches, then is no date
      {"2024-03-04 ", "%Y-%m-%d", "none"},  // unconverted data remains
      {"15 jan 2024", "%d %b %Y", "2024-01-15 00:00:00"},
      {"15   JANUARY\t2024", "%d %B %Y", "2024-01-15 00:00:00"},
      {"15January2024", "%d %B %Y", "none"},  // a blank in the format needs one
      {"Mon, 15 Jan 2024", "%a, %d %b %Y", "2024-01-15 00:00:00"},
      {"Sept 1 2024", "%b %d %Y", "none"},
      {"01/15/2024 02:05:09 PM", "%m/%d/%Y %I:%M:%S %p", "2024-01-15 14:05:09"},
      {"12:30 am", "%I:%M %p", "1900-01-01 00:30:00"},
      {"23:59:60", "%H:%M:%S", "none"},
      {"10:30:15.25", "%H:%M:%S.%f", "1900-01-01 10:30:15.250000"},
      {"2024-060", "%Y-%j", "2024-02-29 00:00:00"},
      {"100%", "%d%%", "none"},
      {"10%", "%d%%", "1900-01-10 00:00:00"},
      {"2024t01", "%YT%m", "2024-01-01 00:00:00"},  // literals ignore case
      {" 5/1/2024", "%d/%m/%Y", "2024-01-05 00:00:00"},
      {"1234", "%m%d", "none"},  // first match 12/3 leaves a 4 over
      {"1122024", "%d%m%Y", "2024-02-11 00:00:00"},
      {"2024", "%Q", "none"},    // unknown directive
      {"5 5", "%d %d", "none"},  // a directive twice
      {"", "", "1900-01-01 00:00:00"},
  };
  // The message carries the format as well, because the same text, such as "3/4/24", stands in
  // several rows with different formats.
  for (const auto& c : cases) {
    EXPECT_EQ(shown(strptime_match(c.text, c.format)), c.expected) << c.text << " | " << c.format;
  }
}

TEST(ParseDate, TableOfCases) {
  struct Case {
    std::string text;
    // Settles the order only where both leading numbers could be a month: 01/02/2024 is 2 January
    // when false and 1 February when true. Text that starts with the year reads the same either
    // way.
    bool day_first;
    std::string expected;
  };
  // A zone suffix leaves the clock reading alone, so 10:30:00.5+01:00 stays 10:30 plus 500000
  // microseconds. A month with a year but no day gives the first of the month. A bare year, a
  // plain amount, a day and month without a year, or a date inside other words gives no value.
  const std::vector<Case> cases = {
      {"2024-01-02", false, "2024-01-02 00:00:00"},
      {"2024-01-02", true, "2024-01-02 00:00:00"},
      {"2024/13/01", false, "2024-01-13 00:00:00"},
      {"01/02/2024", false, "2024-01-02 00:00:00"},
      {"01/02/2024", true, "2024-02-01 00:00:00"},
      {"13/01/2024", false, "2024-01-13 00:00:00"},  // a first number above 12 is the day
      {"01/13/2024", true, "2024-01-13 00:00:00"},
      {"31.12.23", true, "2023-12-31 00:00:00"},
      {"3/4/24", false, "2024-03-04 00:00:00"},
      {"25-1-2024", false, "2024-01-25 00:00:00"},
      {"2 Jan 2024", false, "2024-01-02 00:00:00"},
      {"2-jan-24", false, "2024-01-02 00:00:00"},
      {"Jan 2, 2024", true, "2024-01-02 00:00:00"},
      {"Tuesday, January 2nd, 2024", false, "2024-01-02 00:00:00"},
      {"September 2024", false, "2024-09-01 00:00:00"},
      {"Sept 3 2024", false, "2024-09-03 00:00:00"},
      {"20240102", false, "2024-01-02 00:00:00"},
      {"2024\u5e742\u67081\u65e5", true, "2024-02-01 00:00:00"},       // 2024年2月1日
      {"2024\ub144 12\uc6d4 25\uc77c", false, "2024-12-25 00:00:00"},  // 2024년 12월 25일
      {"2024-01-02T10:30:00Z", false, "2024-01-02 10:30:00"},
      {"2024-01-02 10:30:00.5+01:00", false, "2024-01-02 10:30:00.500000"},
      {"01/15/2024 2:05 PM", false, "2024-01-15 14:05:00"},
      {"01/15/2024 12:05 am", false, "2024-01-15 00:05:00"},
      {"15 Jan 2024 at 23:59:59", false, "2024-01-15 23:59:59"},
      {"1970-01-01 00:00:00", false, "1970-01-01 00:00:00"},
      {"02/30/2024", false, "none"},
      {"2024", false, "none"},
      {"45", false, "none"},
      {"-45.20", false, "none"},
      {"1/15", false, "none"},
      {"COFFEE SHOP", false, "none"},
      {"Transaction on 2024-01-02", false, "none"},
      {"", false, "none"},
      {"10:30", false, "none"},
      {"2024-01-02 25:00", false, "none"},
      {"13:00 PM 01/02/2024", false, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(parse_date(c.text, c.day_first)), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace formats
