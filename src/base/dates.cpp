/*
 * Converts between stored text, calendar dates and microsecond time points, and does calendar
 * arithmetic. Parsing runs through parse_date into make_date, where the year range and the real
 * calendar are checked, and parse_fields adds the time of day. Local times carry their wall-clock
 * fields as if they were UTC, so both kinds share one parser and one formatter. Only to_local and
 * to_utc apply the process time zone, through the C library.
 */
#include "base/dates.h"

#include <ctime>

#include <fmt/format.h>

namespace base {
namespace {

using namespace std::chrono;

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> read_digits(std::string_view text, size_t pos, size_t width) {
  // Callers may ask for digits past the end of a short text; they get nullopt here instead of
  // checking the length themselves.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Fixed-width digits written by hand: dates are formatted for every row bound or keyed, and
// a general formatter parsing its pattern each time is most of that cost.
void put_digits(char* at, unsigned value, int width) {
  // Fills from the right, so 7 at width 2 gives "07". Higher digits that do not fit are lost
  // without notice (123 would give "23"), which is why callers test fits_fixed_width first.
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Fields the fixed widths hold; anything else (a year before 0 or past 9999, an unchecked
// month or day past 99) goes through the general formatter as before.
bool fits_fixed_width(int year, unsigned month, unsigned day) {
  return year >= 0 && year <= 9999 && month <= 99 && day <= 99;
}

// Writes ten characters and no terminator; the caller provides the room.
void put_date(char* at, int year, unsigned month, unsigned day) {
  put_digits(at, static_cast<unsigned>(year), 4);
  at[4] = '-';
  put_digits(at + 5, month, 2);
  at[7] = '-';
  put_digits(at + 8, day, 2);
}

template <class Duration>
std::string format_parts(const sys_time<Duration>& when) {
  // floor, not truncation, so that a time before 1970 falls in its own day with a non-negative
  // rest: one microsecond before the epoch gives 1969-12-31 23:59:59.999999.
  const auto day = floor<days>(when);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<microseconds>(when - day)};
  if (!fits_fixed_width(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()))) {
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:06d}", int(ymd.year()),
                       unsigned(ymd.month()), unsigned(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
  }
  // 10 characters of date, a space, 8 of time, the point and 6 fraction digits. The space at index
  // 10 is never written, it remains from this fill.
  std::string text(26, ' ');
  put_date(text.data(), int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  put_digits(text.data() + 11, static_cast<unsigned>(hms.hours().count()), 2);
  text[13] = ':';
  put_digits(text.data() + 14, static_cast<unsigned>(hms.minutes().count()), 2);
  text[16] = ':';
  put_digits(text.data() + 17, static_cast<unsigned>(hms.seconds().count()), 2);
  text[19] = '.';
  put_digits(text.data() + 20, static_cast<unsigned>(hms.subseconds().count()), 6);
  return text;
}

// Date and time parsed as if UTC; the local variant reinterprets the same fields.
std::optional<Clock::TimePoint> parse_fields(std::string_view text) {
  // substr shortens itself for a short text, and parse_date then refuses it, so at least ten
  // characters exist below.
  const auto date = parse_date(text.substr(0, 10));
  if (!date) return std::nullopt;
  auto when = Clock::TimePoint(sys_days(*date));
  if (text.size() == 10) return when;
  if (text[10] != ' ' && text[10] != 'T') return std::nullopt;
  const auto hour = read_digits(text, 11, 2);
  const auto minute = read_digits(text, 14, 2);
  if (!hour || !minute || text.size() < 16 || text[13] != ':' || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  int second = 0;
  long micro = 0;
  size_t pos = 16;
  if (pos < text.size()) {
    const auto sec = read_digits(text, 17, 2);
    // A colon without two digits after it is refused, and so is second 60.
    if (text[pos] != ':' || !sec || *sec > 59) return std::nullopt;
    second = *sec;
    pos = 19;
  }
  if (pos < text.size()) {
    // After the seconds only a point with one to six digits may follow, so a zone suffix such as
    // "Z" ends here.
    if (text[pos] != '.' || pos + 1 == text.size() || text.size() - pos - 1 > 6)
      return std::nullopt;
    const auto fraction = read_digits(text, pos + 1, text.size() - pos - 1);
    if (!fraction) return std::nullopt;
    micro = *fraction;
    // Scales the fraction to microseconds: ".5" reads as 5 with width 1 and is multiplied by ten
    // five times, giving 500000.
    for (size_t width = text.size() - pos - 1; width < 6; ++width) micro *= 10;
  }
  return when + hours(*hour) + minutes(*minute) + seconds(second) + microseconds(micro);
}

}  // namespace

std::optional<Date> make_date(int year, unsigned month, unsigned day) {
  // Tested on the plain int, before it is narrowed to chrono's smaller year type.
  if (year < kFirstYear || year > kLastYear) return std::nullopt;
  const Date date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string format_date(const Date& date) {
  // A Date can be built without make_date, so its fields may lie outside the fixed widths.
  if (!fits_fixed_width(int(date.year()), unsigned(date.month()), unsigned(date.day()))) {
    return fmt::format("{:04d}-{:02d}-{:02d}", int(date.year()), unsigned(date.month()),
                       unsigned(date.day()));
  }
  std::string text(10, ' ');
  put_date(text.data(), int(date.year()), unsigned(date.month()), unsigned(date.day()));
  return text;
}

std::optional<Date> parse_date(std::string_view text) {
  // The length is tested first because the two dash positions are read directly.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = read_digits(text, 0, 4);
  const auto m = read_digits(text, 5, 2);
  const auto d = read_digits(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  return make_date(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d));
}

std::string format_datetime(Clock::TimePoint utc) {
  return format_parts(utc);
}

std::string format_datetime(Clock::LocalTime local) {
  // Only the clock type is relabelled; the fields print as they are, with no zone shift.
  return format_parts(sys_time<Clock::LocalTime::duration>(local.time_since_epoch()));
}

std::optional<Clock::TimePoint> parse_datetime(std::string_view text) {
  return parse_fields(text);
}

std::optional<Clock::LocalTime> parse_local_datetime(std::string_view text) {
  const auto fields = parse_fields(text);
  if (!fields) return std::nullopt;
  return Clock::LocalTime(fields->time_since_epoch());
}

int days_in_month(int year, unsigned month) {
  // chrono works out the leap year: February 2024 gives 29, February 2023 gives 28.
  const year_month_day_last last{std::chrono::year(year) / std::chrono::month(month) /
                                 std::chrono::last};
  return static_cast<int>(unsigned(last.day()));
}

Date add_months(const Date& date, int months) {
  // chrono carries into the year in both directions: November 2023 plus 3 is February 2024.
  const year_month shifted = year_month(date.year(), date.month()) + std::chrono::months(months);
  const unsigned last =
      static_cast<unsigned>(days_in_month(int(shifted.year()), unsigned(shifted.month())));
  // The clamp forgets the original day: January 31 plus one month and one more ends on March 28 in
  // a common year, while plus two at once gives March 31. Repeated steps should count from the
  // first date.
  return Date(shifted.year(), shifted.month(),
              std::chrono::day(std::min(unsigned(date.day()), last)));
}

Date add_days(const Date& date, int count) {
  // Goes through the serial day number, so month ends and leap days need no care and a negative
  // count moves back. The result is not held to kFirstYear..kLastYear.
  return Date(sys_days(date) + days(count));
}

int days_between(const Date& from, const Date& to) {
  // Negative when `to` lies before `from`.
  return static_cast<int>((sys_days(to) - sys_days(from)).count());
}

// Adding 6 modulo 7 turns the week: Sunday 0 becomes 6 and Monday 1 becomes 0.
int weekday_index(const Date& date) {
  // chrono counts Sunday as 0; the program's weeks start on Monday.
  return static_cast<int>((weekday(sys_days(date)).c_encoding() + 6) % 7);
}

Date date_of(Clock::TimePoint utc) {
  return Date(floor<days>(utc));
}

Date date_of(Clock::LocalTime local) {
  return Date(sys_days(floor<days>(local).time_since_epoch()));
}

Clock::LocalTime midnight(const Date& date) {
  return Clock::LocalTime(sys_days(date).time_since_epoch());
}

Clock::LocalTime to_local(Clock::TimePoint utc) {
  // time_t is used in whole seconds here, so the fraction is set aside and added back at the end.
  // floor keeps it non-negative before 1970 as well.
  const auto whole = floor<seconds>(utc);
  const std::time_t t = static_cast<std::time_t>(whole.time_since_epoch().count());
  std::tm tm{};
  // Fills the caller's own tm; plain localtime shares one buffer between threads.
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0. The local fields are put together as if they were
  // UTC, and their count becomes the LocalTime.
  const auto fields =
      sys_days(Date(std::chrono::year(tm.tm_year + 1900), std::chrono::month(tm.tm_mon + 1),
                    std::chrono::day(tm.tm_mday))) +
      hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec);
  return Clock::LocalTime(fields.time_since_epoch() + (utc - whole));
}

Clock::TimePoint to_utc(Clock::LocalTime local) {
  const auto day = floor<days>(local);
  const Date ymd{sys_days(day.time_since_epoch())};
  const hh_mm_ss hms{floor<seconds>(local - day)};
  std::tm tm{};
  tm.tm_year = int(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(unsigned(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(unsigned(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  // -1 leaves it to mktime to find out whether daylight saving applies on that date; 0 would read
  // a summer time as standard time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // tm has no field for fractions, so the microseconds bypass mktime and are added to its result.
  const auto rest = local - floor<seconds>(local);
  return Clock::TimePoint(seconds(t)) + rest;
}

}  // namespace base
