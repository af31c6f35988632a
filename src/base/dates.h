#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace base {

using Date = std::chrono::year_month_day;

// The years the stored "YYYY-MM-DD" text can hold.
inline constexpr int kFirstYear = 1;
inline constexpr int kLastYear = 9999;

// nullopt for an impossible date (2023-02-29, month 13) and a year outside kFirstYear..kLastYear.
std::optional<Date> make_date(int year, unsigned month, unsigned day);

// "YYYY-MM-DD".
std::string format_date(const Date& date);
// Strict "YYYY-MM-DD" (exactly that shape, a real calendar date).
std::optional<Date> parse_date(std::string_view text);

// Stored DATETIME form: "YYYY-MM-DD HH:MM:SS.ffffff" (always six fraction digits).
std::string format_datetime(Clock::TimePoint utc);
std::string format_datetime(Clock::LocalTime local);
// Accepts "YYYY-MM-DD HH:MM[:SS[.f...]]" with ' ' or 'T' between, and a bare date
// (midnight). Fraction: 1-6 digits. No zone suffix.
std::optional<Clock::TimePoint> parse_datetime(std::string_view text);
std::optional<Clock::LocalTime> parse_local_datetime(std::string_view text);

int days_in_month(int year, unsigned month);
// Adds calendar months; the day is clamped to the target month (Jan 31 + 1 -> Feb 28/29).
Date add_months(const Date& date, int months);
Date add_days(const Date& date, int days);
// to - from, in days.
int days_between(const Date& from, const Date& to);
// Monday = 0 ... Sunday = 6.
int weekday_index(const Date& date);

Date date_of(Clock::TimePoint utc);  // UTC calendar date
Date date_of(Clock::LocalTime local);
Clock::LocalTime midnight(const Date& date);

// Through the process time zone (TZ); a local time that falls in a gap or overlap is
// resolved the way mktime resolves it.
Clock::LocalTime to_local(Clock::TimePoint utc);
Clock::TimePoint to_utc(Clock::LocalTime local);

}  // namespace base
