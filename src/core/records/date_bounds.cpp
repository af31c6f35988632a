/*
 * Turns days, months and years into half-open windows that run from midnight to midnight. The
 * day_of overloads reduce each accepted type to a plain date, and both window functions pass their
 * first and last day through start_of_day and exclusive_end.
 */
#include "core/records/date_bounds.h"

#include <stdexcept>
#include <string>

namespace core {

base::Date day_of(const base::Date& day) {
  return day;
}
base::Date day_of(const DateTime& day) {
  return base::date_of(day);
}
base::Date day_of(const base::Clock::LocalTime& day) {
  return base::date_of(day);
}

DateTime start_of_day(const base::Date& day) {
  return DateTime(std::chrono::sys_days(day));
}

DateTime exclusive_end(const base::Date& last_included_day) {
  return start_of_day(base::add_days(last_included_day, 1));
}

Window month_window(int year, int month) {
  // Checked before the cast, which would turn a negative month into a huge unsigned number.
  if (month < 1 || month > 12) {
    throw std::invalid_argument("month_window expected a month 1..12, got " +
                                std::to_string(month));
  }
  const auto m = static_cast<unsigned>(month);
  const auto first = base::make_date(year, m, 1);
  const auto last = base::make_date(year, m, static_cast<unsigned>(base::days_in_month(year, m)));
  if (!first || !last) throw std::invalid_argument("no calendar year " + std::to_string(year));
  // February 2024 has 29 days, so its window runs from 2024-02-01 up to, but not including,
  // 2024-03-01.
  return {start_of_day(*first), exclusive_end(*last)};
}

Window year_window(int year) {
  const auto first = base::make_date(year, 1, 1);
  const auto last = base::make_date(year, 12, 31);
  if (!first || !last) throw std::invalid_argument("no calendar year " + std::to_string(year));
  return {start_of_day(*first), exclusive_end(*last)};
}

}  // namespace core
