#pragma once
// The three-month calendar: paydays of the active income sources, cycle dates of the active
// bills, and open reminders with their notification days, recurring ones repeated.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "core/pages/filters.h"
#include "db/session.h"

namespace planning {

struct CalendarEvent {
  std::string type;  // "income", "subscription", "reminder" or "notification"
  std::string title;
};

// A day outside the month has day 0.
struct CalendarCell {
  unsigned day = 0;
  bool is_today = false;
  std::vector<CalendarEvent> events;
};

struct CalendarMonth {
  int year = 0;
  unsigned month = 0;
  std::vector<std::vector<CalendarCell>> weeks;  // seven cells each, Monday first
};

// A query value as a whole number; none when absent or not one.
std::optional<long long> calendar_number(const std::string* text);

// The first shown month from the query: both values given, non-zero and a month of 1..12,
// with the year held to 1..9998 so that three months and the next link fit; otherwise the
// month of `today`.
base::Date calendar_first_month(const std::string* month, const std::string* year,
                                const base::Date& today);

// Every day's events from `first` to `last`, inclusive; days without any are absent.
std::map<base::Date, std::vector<CalendarEvent>> calendar_events(db::Session& session,
                                                                 const base::Date& first,
                                                                 const base::Date& last,
                                                                 const core::MoneyFormat& money);

// The three months from the month of `first`, with the events laid into their days.
std::vector<CalendarMonth> calendar_months(
    const base::Date& first, const std::map<base::Date, std::vector<CalendarEvent>>& events,
    const base::Date& today);

}  // namespace planning
