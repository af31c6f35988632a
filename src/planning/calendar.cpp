/*
 * Builds the calendar in two stages that share one map from date to events. First the income
 * sources, bills and reminders each append their entries for the days between a first and a last
 * date. Then the map is laid out as month grids of whole weeks, each day fetching its own entries
 * by date. Both stages need the same first day, since entries outside the grid's months are never
 * looked up. The first month comes from the query text or, failing that, from today.
 */
#include "planning/calendar.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"
#include "core/records/date_bounds.h"
#include "planning/bills/bills.h"
#include "planning/goals/reminders.h"
#include "planning/income/income_sources.h"

namespace planning {
namespace {

using Events = std::map<base::Date, std::vector<CalendarEvent>>;

}  // namespace

// The whole trimmed text has to be a number: "12abc" stops before the end and gives none, as do
// blank text and a value too large for long long. A minus sign is accepted, so callers check the
// range themselves.
std::optional<long long> calendar_number(const std::string* text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = base::trim(*text);
  long long value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty())
    return std::nullopt;
  return value;
}

namespace {

// One step of a bill's cycle; an unknown cycle steps one month.
base::Date cycle_step(const base::Date& date, const std::string& cycle, int direction) {
  // Names are compared exactly, so the cycle must arrive trimmed and in lower case. With
  // `direction` -1 a "quarterly" date moves three months back.
  if (cycle == "weekly") return base::add_days(date, 7 * direction);
  if (cycle == "bi-weekly") return base::add_days(date, 14 * direction);
  if (cycle == "quarterly") return base::add_months(date, 3 * direction);
  if (cycle == "yearly") return base::add_months(date, 12 * direction);
  return base::add_months(date, direction);
}

bool in_range(const base::Date& date, const base::Date& first, const base::Date& last) {
  return first <= date && date <= last;
}

// Collects each source's paydays by schedule type and files them under one title. Monthly
// schedules are worked out month by month here, the more frequent ones come from the source
// itself, and a source of another type adds nothing.
void add_income_events(Events& events, const std::vector<IncomeSource>& sources,
                       const base::Date& first, const base::Date& last,
                       const core::MoneyFormat& money) {
  for (const auto& source : sources) {
    std::vector<base::Date> dates;
    base::Decimal amount = source.amount;
    const std::string& type = source.payment_schedule_type;
    if (type == "fixed_day" || type == "nth_weekday") {
      // These two types pay once a month, so the title shows the monthly amount; the types below
      // keep the source's own `amount`.
      amount = source.monthly_amount();
      const bool set = type == "fixed_day"
                           ? source.payment_day.has_value() && *source.payment_day != 0
                           : source.payment_weekday.has_value();
      if (!set) continue;
      // Starts on the 1st even when `first` falls later in its month, so that month's payday is
      // still considered; in_range below drops it if it lies before `first`.
      for (base::Date month = first.year() / first.month() / 1; month <= last;
           month = base::add_months(month, 1)) {
        const auto date = type == "fixed_day" ? source.get_next_payment_date(month)
                                              : std::optional(source.calculate_nth_weekday(
                                                    int(month.year()), unsigned(month.month())));
        // A date outside the month being asked about is ignored, because the loop reaches that
        // other month on its own turn and would otherwise add the payday twice.
        if (date && date->year() == month.year() && date->month() == month.month())
          dates.push_back(*date);
      }
    } else if (type == "semi_monthly" || type == "weekly" || type == "bi_weekly") {
      dates = source.get_payment_dates_between(first, last);
    } else {
      continue;
    }
    const std::string title = source.name + ": " + money(amount);
    for (const auto& date : dates) {
      if (in_range(date, first, last)) events[date].push_back({"income", title});
    }
  }
}

// Treats the next payment date as one point of an endless cycle and walks from it in both
// directions across the view. A weekly bill due 2026-03-18, viewed from 1 March to 31 May, gives
// 18, 11 and 4 March going back, then 25 March to 27 May going forward.
void add_bill_events(Events& events, const std::vector<Subscription>& bills,
                     const base::Date& first, const base::Date& last,
                     const core::MoneyFormat& money) {
  for (const auto& bill : bills) {
    if (!bill.active) continue;
    std::string cycle = base::to_lower(base::trim(bill.billing_cycle));
    if (cycle.empty()) cycle = "monthly";
    const base::Date base_day = core::day_of(bill.next_payment_date);
    const std::string title = bill.name + ": " + money(bill.amount);
    std::vector<base::Date> dates;
    // Begins at the payment date itself, which may lie beyond the view: dates after `last` are
    // stepped over, not collected, until the walk enters the range.
    for (base::Date date = base_day; date >= first; date = cycle_step(date, cycle, -1)) {
      if (date <= last) dates.push_back(date);
    }
    // Starts one step on, as the backward walk has already handled the payment date.
    for (base::Date date = cycle_step(base_day, cycle, 1); date <= last;
         date = cycle_step(date, cycle, 1)) {
      if (date >= first) dates.push_back(date);
    }
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    for (const auto& date : dates) events[date].push_back({"subscription", title});
  }
}

// Whether `day` repeats `origin` under a pattern (origin itself included).
bool repeats_on(const base::Date& origin, const base::Date& day, const std::string& pattern) {
  // Nothing repeats before its origin; this also keeps the day count below from being negative.
  if (day < origin) return false;
  const int days = base::days_between(origin, day);
  if (pattern == "daily") return true;
  if (pattern == "weekly") return days % 7 == 0;
  if (pattern == "biweekly") return days % 14 == 0;
  if (pattern == "monthly") return day.day() == origin.day();
  if (pattern == "yearly") return day.day() == origin.day() && day.month() == origin.month();
  // An unknown pattern matches the origin alone, so such a reminder appears once.
  return day == origin;
}

std::string shown_title(const std::string& title) {
  // Lengths are in UTF-8 characters, not bytes. A title of 25 stays whole; one of 26 is cut to 22
  // plus three dots, again 25.
  if (base::utf8_length(title) <= 25) return title;
  return std::string(base::utf8_prefix(title, 22)) + "...";
}

// Tests day by day whether the due date or the notification date falls there, adding a separate
// event for each. Completed reminders are left out.
void add_reminder_events(Events& events, const std::vector<Reminder>& reminders,
                         const base::Date& first, const base::Date& last,
                         const core::MoneyFormat& money) {
  for (const auto& reminder : reminders) {
    if (reminder.completed) continue;
    const std::string title = shown_title(reminder.title);
    // A recurring reminder with no pattern, or an empty one, is treated as a single date.
    const bool repeats =
        reminder.recurring && reminder.recurrence_pattern && !reminder.recurrence_pattern->empty();
    const std::string pattern = repeats ? *reminder.recurrence_pattern : "";
    std::string shown = title;
    if (reminder.amount > 0) shown += ": " + money(reminder.amount);
    if (repeats) shown += " (" + pattern + ")";
    const base::Date due = core::day_of(reminder.due_date);
    const std::optional<base::Date> notice =
        reminder.notification_date ? std::optional(core::day_of(*reminder.notification_date))
                                   : std::nullopt;
    const std::string notice_title = "\xF0\x9F\x94\x94 Reminder for: " + title;
    // Only the days from the later of the origin and the view's first day need testing.
    for (base::Date day = std::max(first, std::min(due, notice.value_or(due))); day <= last;
         day = base::add_days(day, 1)) {
      if (repeats ? repeats_on(due, day, pattern) : day == due)
        events[day].push_back({"reminder", shown});
      // The notification repeats from its own date, not from the due date. Weekly, due on 10 March
      // with notice on 8 March, it shows on 8, 15 and 22 March beside reminders on 10, 17 and 24
      // March.
      if (notice && (repeats ? repeats_on(*notice, day, pattern) : day == *notice))
        events[day].push_back({"notification", notice_title});
    }
  }
}

}  // namespace

base::Date calendar_first_month(const std::string* month, const std::string* year,
                                const base::Date& today) {
  const auto m = calendar_number(month);
  const auto y = calendar_number(year);
  if (m && y && *m != 0 && *y != 0 && *m >= 1 && *m <= 12) {
    // Clamped while still a long long, so a huge year cannot be mangled by the conversion to int.
    const int held = int(std::clamp<long long>(*y, base::kFirstYear, base::kLastYear - 1));
    return std::chrono::year(held) / std::chrono::month(unsigned(*m)) / 1;
  }
  return today.year() / today.month() / 1;
}

Events calendar_events(db::Session& session, const base::Date& first, const base::Date& last,
                       const core::MoneyFormat& money) {
  Events events;
  // The order of these three calls is the order within a day: income, then bills, then reminders,
  // as each one appends.
  add_income_events(events, IncomeSource::load_active(session), first, last, money);
  add_bill_events(events, Subscription::load_all(session), first, last, money);
  add_reminder_events(events, Reminder::load_all(session), first, last, money);
  return events;
}

std::vector<CalendarMonth> calendar_months(const base::Date& first, const Events& events,
                                           const base::Date& today) {
  std::vector<CalendarMonth> months;
  for (int offset = 0; offset < 3; ++offset) {
    // Counting from the 1st keeps every start on a day that exists in all months.
    const base::Date start = base::add_months(first.year() / first.month() / 1, offset);
    CalendarMonth month;
    month.year = int(start.year());
    month.month = unsigned(start.month());
    // Blank cells for the weekdays before the 1st. March 2026 begins on a Sunday, so it gets 6
    // blanks, 31 days and 5 closing blanks: 42 cells, or 6 weeks.
    std::vector<CalendarCell> cells(std::size_t(base::weekday_index(start)));
    const int length = base::days_in_month(month.year, month.month);
    for (int d = 1; d <= length; ++d) {
      const base::Date date = base::add_days(start, d - 1);
      CalendarCell cell;
      cell.day = unsigned(d);
      cell.is_today = date == today;
      if (const auto found = events.find(date); found != events.end()) cell.events = found->second;
      cells.push_back(std::move(cell));
    }
    while (cells.size() % 7 != 0) cells.emplace_back();
    // The padding above made the count a multiple of 7, so `at + 7` never passes the end.
    for (std::size_t at = 0; at < cells.size(); at += 7) {
      month.weeks.emplace_back(cells.begin() + std::ptrdiff_t(at),
                               cells.begin() + std::ptrdiff_t(at + 7));
    }
    months.push_back(std::move(month));
  }
  return months;
}

}  // namespace planning
