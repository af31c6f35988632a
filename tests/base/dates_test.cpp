/*
 * Checks calendar dates, stored date-time text, zone conversion and the replaceable clock against
 * worked values. Text is parsed strictly into optional values and formatted back, so several cases
 * go round that loop and compare both ends. Conversion between local time and UTC depends on the
 * TZ variable of the whole process, which ZoneGuard sets for one scope. The formatter and date_of
 * take a time point as it stands, so whoever calls them has to know whether it holds local time or
 * UTC.
 */
#include "base/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/clock.h"

namespace base {
namespace {

using namespace std::chrono;

// Dereferences the optional without a check, so it suits dates known to be valid; d(10000, 1, 1)
// would be undefined behaviour, as make_date refuses that year.
Date d(int y, unsigned m, unsigned day) {
  return *make_date(y, m, day);
}

// Runs the test under a fixed zone and restores the previous one.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // The text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library read TZ again; without it some conversions may go on using the earlier
    // zone.
    tzset();
  }
  ~ZoneGuard() {
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string saved_;
};

TEST(Dates, ParseAndFormatDate) {
  EXPECT_EQ(format_date(d(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(parse_date("2024-02-29"), d(2024, 2, 29));
  // Fields have fixed widths, so a one-digit month or two-digit year fails, and the whole text
  // must be used up, so a trailing blank fails too.
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-1-01", "2024/01/01", "24-01-01",
                          "2024-01-01 ", "", "abcd-ef-gh", "2024-00-10"}) {
    EXPECT_FALSE(parse_date(bad)) << bad;
  }
}

// The stored forms pad every field; years outside four digits keep the general form.
TEST(Dates, FormatsPadFieldsAtTheirWidthEdges) {
  struct Case {
    year_month_day day;
    microseconds into_day;
    const char* date;
    const char* date_time;
  };
  // The days are built with the chrono operators, since make_date refuses years such as 10000. In
  // the last row the minus sign takes one of the four year places, giving -001.
  const Case cases[] = {
      {year(0) / 1 / 1, microseconds(0), "0000-01-01", "0000-01-01 00:00:00.000000"},
      {year(7) / 9 / 9, hours(9) + minutes(9) + seconds(9) + microseconds(90), "0007-09-09",
       "0007-09-09 09:09:09.000090"},
      {year(9999) / 12 / 31, hours(23) + minutes(59) + seconds(59) + microseconds(999999),
       "9999-12-31", "9999-12-31 23:59:59.999999"},
      {year(10000) / 1 / 2, hours(1), "10000-01-02", "10000-01-02 01:00:00.000000"},
      {year(-1) / 3 / 4, microseconds(5), "-001-03-04", "-001-03-04 00:00:00.000005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_date(c.day), c.date);
    EXPECT_EQ(format_datetime(Clock::TimePoint(sys_days(c.day) + c.into_day)), c.date_time);
  }
}

TEST(Dates, DateTimeStoredFormRoundTrips) {
  const auto when = sys_days(d(2024, 1, 2)) + hours(3) + minutes(4) + seconds(5) + microseconds(6);
  EXPECT_EQ(format_datetime(Clock::TimePoint(when)), "2024-01-02 03:04:05.000006");
  EXPECT_EQ(parse_datetime("2024-01-02 03:04:05.000006"), Clock::TimePoint(when));
  // Parts left out count as zero: a bare date means midnight, and a time without seconds means
  // second 0.
  EXPECT_EQ(format_datetime(*parse_datetime("2024-01-02")), "2024-01-02 00:00:00.000000");
  EXPECT_EQ(format_datetime(*parse_datetime("2024-01-02T03:04")), "2024-01-02 03:04:00.000000");
  // A fraction is read from the left, so .5 is 500000 microseconds and not 5.
  EXPECT_EQ(format_datetime(*parse_datetime("2024-01-02 03:04:05.5")),
            "2024-01-02 03:04:05.500000");
  EXPECT_EQ(format_datetime(*parse_local_datetime("2024-01-02 23:59:59")),
            "2024-01-02 23:59:59.000000");
  for (const char* bad : {"2024-01-02 24:00:00", "2024-01-02 03:04:60", "2024-01-02 03:04:05.",
                          "2024-01-02 03:04:05.1234567", "2024-01-02x03:04", "2024-01-02 3:04",
                          "2024-01-02 03:04:05Z"}) {
    EXPECT_FALSE(parse_datetime(bad)) << bad;
  }
}

TEST(Dates, CalendarArithmetic) {
  // The day is clamped to the length of the target month: 31 January plus one month is 29 February
  // in 2024 but 28 February in 2023. Going back 13 months from January 2024 crosses two year ends
  // and lands in December 2022.
  const struct {
    Date from;
    int months;
    Date expected;
  } cases[] = {
      {d(2024, 1, 31), 1, d(2024, 2, 29)},    {d(2023, 1, 31), 1, d(2023, 2, 28)},
      {d(2024, 12, 15), 1, d(2025, 1, 15)},   {d(2024, 3, 31), -1, d(2024, 2, 29)},
      {d(2024, 1, 15), -13, d(2022, 12, 15)}, {d(2024, 5, 31), 12, d(2025, 5, 31)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_months(c.from, c.months), c.expected) << format_date(c.from) << " " << c.months;
  }
  EXPECT_EQ(days_in_month(2024, 2), 29);
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
  EXPECT_EQ(days_in_month(1900, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  EXPECT_EQ(days_in_month(2023, 4), 30);
  EXPECT_EQ(add_days(d(2024, 12, 31), 1), d(2025, 1, 1));
  EXPECT_EQ(days_between(d(2024, 2, 1), d(2024, 3, 1)), 29);
  EXPECT_EQ(weekday_index(d(2024, 1, 1)), 0);  // a Monday
  EXPECT_EQ(weekday_index(d(2024, 1, 7)), 6);
}

TEST(Dates, LocalAndUtcConversion) {
  const ZoneGuard zone("America/New_York");
  // Two in the morning UTC on 1 July is still 30 June in New York, so the conversion must change
  // the date as well, and it must keep the microseconds.
  const auto utc = Clock::TimePoint(sys_days(d(2024, 7, 1)) + hours(2) + microseconds(250));
  const auto local = to_local(utc);
  EXPECT_EQ(format_datetime(local), "2024-06-30 22:00:00.000250");  // EDT, UTC-4
  EXPECT_EQ(to_utc(local), utc);
  EXPECT_EQ(date_of(local), d(2024, 6, 30));
  EXPECT_EQ(date_of(utc), d(2024, 7, 1));
  EXPECT_EQ(format_datetime(to_local(Clock::TimePoint(sys_days(d(2024, 1, 1))))),
            "2023-12-31 19:00:00.000000");  // EST, UTC-5
}

TEST(Dates, EveryStoredYearRoundTripsAndOthersAreRefused) {
  // A signed 64-bit count of nanoseconds from 1970 runs out on the days in 1677 and 2262, so a
  // conversion passing through nanoseconds would break for the years beyond them.
  for (const char* text :
       {"0001-01-01", "1500-01-01", "1677-09-21", "2262-04-12", "3025-06-01", "9999-12-31"}) {
    const auto date = parse_date(text);
    // Leaves the test on failure, because the next lines dereference the optional.
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(format_date(*date), text);
    const auto stamp = std::string(text) + " 00:00:00.000000";
    EXPECT_EQ(format_datetime(*parse_datetime(stamp)), stamp);
    EXPECT_EQ(format_datetime(midnight(*date)), stamp);
  }
  const ZoneGuard zone("America/New_York");
  // The summer offset of four hours has to hold even this far ahead, taking 12:00 to 08:00.
  const auto far = *parse_datetime("3025-06-01 12:00:00");
  EXPECT_EQ(format_datetime(to_local(far)), "3025-06-01 08:00:00.000000");
  EXPECT_EQ(to_utc(to_local(far)), far);
  EXPECT_FALSE(parse_date("0000-01-01"));
  EXPECT_FALSE(make_date(10000, 1, 1));
  EXPECT_FALSE(make_date(-5, 1, 1));
}

TEST(Clock, FixedClockDrivesNowAndToday) {
  const ZoneGuard zone("Asia/Tokyo");
  {
    // 08:30 in Tokyo is 23:30 UTC on the day before, so the two dates differ. Advancing 16 hours
    // reaches 00:30 local time on the 16th. The inner block ends the life of this object, after
    // which the real clock is back.
    const FixedClock fixed(*parse_local_datetime("2024-03-15 08:30:00"));
    EXPECT_TRUE(Clock::is_fixed());
    EXPECT_EQ(Clock::today_local(), d(2024, 3, 15));
    EXPECT_EQ(Clock::today_utc(), d(2024, 3, 14));  // UTC+9
    EXPECT_EQ(format_datetime(Clock::now_utc()), "2024-03-14 23:30:00.000000");
    Clock::advance(hours(16));
    EXPECT_EQ(Clock::today_local(), d(2024, 3, 16));
  }
  EXPECT_FALSE(Clock::is_fixed());
  // Cut down to the resolution of the clock; otherwise finer digits could make this value later
  // than a reading taken within the same tick.
  const auto before = floor<Clock::Duration>(system_clock::now());
  const auto now = Clock::now_utc();
  EXPECT_LE(before, now);
}

}  // namespace
}  // namespace base
