#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

#include "base/clock.h"
#include "base/dates.h"

namespace core {

// Half-open windows [start, end) of naive date-times at midnight. Every query that bounds
// a transaction date keeps `date >= start AND date < end` and binds both bounds as stored
// date-time text; a bare date compared with <= would drop the last day's rows.
using DateTime = base::Clock::TimePoint;
using Window = std::pair<DateTime, DateTime>;

// A day is a date or a date-time (its time of day ignored). Anything else, a text
// included, does not compile: there is no conversion to a day.
template <class T>
concept DayLike = std::same_as<std::remove_cvref_t<T>, base::Date> ||
    std::same_as<std::remove_cvref_t<T>, DateTime> ||
    std::same_as<std::remove_cvref_t<T>, base::Clock::LocalTime>;

base::Date day_of(const base::Date& day);
base::Date day_of(const DateTime& day);
base::Date day_of(const base::Clock::LocalTime& day);

DateTime start_of_day(const base::Date& day);
// Midnight at the start of the following day: the one place where a day is added.
DateTime exclusive_end(const base::Date& last_included_day);

template <DayLike Day>
DateTime start_of_day(const Day& day) {
  return start_of_day(day_of(day));
}
template <DayLike Day>
DateTime exclusive_end(const Day& last_included_day) {
  return exclusive_end(day_of(last_included_day));
}
template <DayLike Day>
Window day_window(const Day& day) {
  return {start_of_day(day), exclusive_end(day)};
}
template <DayLike First, DayLike Last>
Window inclusive_date_window(const First& first_included_day, const Last& last_included_day) {
  return {start_of_day(first_included_day), exclusive_end(last_included_day)};
}

// December ends at 1 January of the next year. Throws std::invalid_argument for a month
// outside 1..12 or a year outside the stored dates' 1..9999.
Window month_window(int year, int month);
Window year_window(int year);

}  // namespace core
