/*
 * Works out when income sources pay, and describes their schedules in words. The schedule type
 * picks the rule: a pair of days, a grid of weeks from an anchor date, a fixed day, or the nth
 * weekday of a month. Days a month cannot hold are moved to its last day. Ranges are built by
 * asking repeatedly for the next payday, except for twice-a-month pay, which is walked month by
 * month. The earliest payday across active sources comes from listing this month and the next.
 */
#include "planning/income/paydays.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/clock.h"

namespace planning {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// Indexed by the stored weekday, with 0 for Monday, so the order must not change.
constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

base::Date date_in(int y, unsigned m, unsigned d) {
  return base::Date(year(y), month(m), day(d));
}

base::Date last_day_of(int y, unsigned m) {
  return date_in(y, m, static_cast<unsigned>(base::days_in_month(y, m)));
}

int year_of(const base::Date& date) {
  return int(date.year());
}
unsigned month_of(const base::Date& date) {
  return unsigned(date.month());
}

// The first of the month `offset` months after the month of `date`.
base::Date month_start(const base::Date& date, int offset) {
  // Steps from the 1st, a day that exists in every month, so starting on 31 January still gives 1
  // February and 1 March.
  return base::add_months(date_in(year_of(date), month_of(date), 1), offset);
}

// A day of the month; one the month cannot hold (past its end, or below 1) is its last day.
base::Date clamped_day(int y, unsigned m, std::int64_t d) {
  // Compared while still 64 bits wide, so the cast below only sees a day the month really has.
  if (d < 1 || d > base::days_in_month(y, m)) return last_day_of(y, m);
  return date_in(y, m, static_cast<unsigned>(d));
}

bool valid_weekday(const std::optional<std::int64_t>& weekday) {
  return weekday && *weekday >= 0 && *weekday <= 6;
}

// The days of a month falling on `weekday` (0 = Monday), in order.
std::vector<base::Date> weekdays_in_month(int y, unsigned m, std::int64_t weekday) {
  const base::Date first = date_in(y, m, 1);
  // Days from the 1st to the first match. The extra + 7 is needed because % keeps the sign in C++.
  // In February 2024 the 1st is a Thursday (3), so Monday gives -3, then 4, and the list is 5, 12,
  // 19 and 26.
  const int offset = static_cast<int>(((weekday - base::weekday_index(first)) % 7 + 7) % 7);
  std::vector<base::Date> days;
  for (int d = 1 + offset; d <= base::days_in_month(y, m); d += 7) {
    days.push_back(date_in(y, m, static_cast<unsigned>(d)));
  }
  return days;
}

// Floor division, so the weekly grid runs backwards from a future anchor too.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  // C++ division drops the fraction toward zero, so one is added only when the exact quotient is
  // positive and not whole: 5 / 7 gives 1, 14 / 7 gives 2 and -9 / 7 gives -1.
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a > 0) == (b > 0))) ? q + 1 : q;
}

int anchor_step(const std::string& type) {
  return type == "weekly" ? 7 : 14;
}

}  // namespace

std::string weekday_name(std::int64_t weekday) {
  return weekday >= 0 && weekday <= 6 ? kWeekdays[static_cast<std::size_t>(weekday)] : "";
}

base::Date clamp_pair_day(int y, unsigned m, int d) {
  if (d == IncomeSource::LAST_DAY) return last_day_of(y, m);
  return clamped_day(y, m, d);
}

std::string ordinal_suffix(std::int64_t d) {
  // Python-style modulo, so negative days read like their positive residues.
  const std::int64_t hundreds = ((d % 100) + 100) % 100;
  // Covers 11, 12 and 13, which would otherwise read "11st", "12nd" and "13rd"; 21 passes on to
  // "st", and 111 is caught as 11.
  if (hundreds >= 10 && hundreds <= 20) return "th";
  switch (((d % 10) + 10) % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

std::string pair_day_label(int d) {
  if (d == IncomeSource::LAST_DAY) return "last day";
  return std::to_string(d) + ordinal_suffix(d);
}

std::pair<int, int> IncomeSource::pair_days() const {
  // One stored day without the other is ignored, and the default pair is used.
  if (!pay_day_1 || !pay_day_2) return DEFAULT_PAIR;
  // Counts LAST_DAY as 32 so that it follows the 31st, the same order read_pair stores.
  const auto key = [](std::int64_t d) { return d == LAST_DAY ? 32 : d; };
  int first = static_cast<int>(*pay_day_1);
  int second = static_cast<int>(*pay_day_2);
  if (key(second) < key(first)) std::swap(first, second);
  return {first, second};
}

std::pair<base::Date, base::Date> IncomeSource::pair_dates_in_month(int y, unsigned m) const {
  const auto [first, second] = pair_days();
  base::Date a = clamp_pair_day(y, m, first);
  base::Date b = clamp_pair_day(y, m, second);
  // Clamping can upset the order when a stored day is below 1: a pair of 0 and 15 becomes the
  // month's last day and the 15th, which must be swapped.
  if (b < a) std::swap(a, b);
  return {a, b};
}

base::Date IncomeSource::calculate_nth_weekday(int y, unsigned m) const {
  // An out-of-range weekday is read like a missing one: the month's last day.
  if (!valid_weekday(payment_weekday)) return last_day_of(y, m);
  const auto days = weekdays_in_month(y, m, *payment_weekday);
  // back() is valid because every weekday falls in a month at least four times.
  if (!payment_nth || *payment_nth == -1) return days.back();
  if (*payment_nth >= 1 && *payment_nth <= static_cast<std::int64_t>(days.size())) {
    return days[static_cast<std::size_t>(*payment_nth - 1)];
  }
  // An occurrence the month lacks gives its last day, not its last such weekday: a fifth Monday in
  // February 2024 becomes the 29th.
  return last_day_of(y, m);
}

std::optional<base::Date> IncomeSource::get_next_payment_date(const base::Date& from_date) const {
  const std::string& type = payment_schedule_type;
  if (type == "semi_monthly") {
    // When both dates of this month have passed, a later month supplies the answer. With the 1st
    // and 15th, 20 March finds nothing in March and returns 1 April.
    for (int offset = 0; offset < 3; ++offset) {
      const base::Date month = month_start(from_date, offset);
      const auto [a, b] = pair_dates_in_month(year_of(month), month_of(month));
      if (a >= from_date) return a;
      if (b >= from_date) return b;
    }
    return std::nullopt;
  }
  if (type == "weekly" || type == "bi_weekly") {
    if (!anchor_date) return std::nullopt;
    const int step = anchor_step(type);
    // Counts the steps from the anchor to the first payday on or after `from_date`. With a weekly
    // anchor of 5 January, 10 January is 5 days on, so k is 1 and the result is 12 January. An
    // anchor of 19 January gives -9 days, k is -1, and the result is again 12 January.
    const std::int64_t k = ceil_div(base::days_between(*anchor_date, from_date), step);
    return base::add_days(*anchor_date, static_cast<int>(k * step));
  }
  if (type == "fixed_day") {
    // A stored 0 counts as no day set, while a negative day is clamped to the month's end.
    if (!payment_day || *payment_day == 0) return std::nullopt;
    base::Date candidate = clamped_day(year_of(from_date), month_of(from_date), *payment_day);
    // The day is clamped afresh for the next month, so a payday on the 31st does not stay on a
    // shorter month's last day.
    if (candidate < from_date) {
      const base::Date next = month_start(from_date, 1);
      candidate = clamped_day(year_of(next), month_of(next), *payment_day);
    }
    return candidate;
  }
  if (type == "nth_weekday") {
    base::Date candidate = calculate_nth_weekday(year_of(from_date), month_of(from_date));
    if (candidate < from_date) {
      const base::Date next = month_start(from_date, 1);
      candidate = calculate_nth_weekday(year_of(next), month_of(next));
    }
    return candidate;
  }
  return std::nullopt;
}

std::vector<base::Date> IncomeSource::get_payment_dates_between(const base::Date& start,
                                                                const base::Date& end) const {
  std::vector<base::Date> dates;
  if (end < start) return dates;
  // Handled apart because the general loop moves past each date it finds and would list a
  // collapsed pair once. For the 30th and 31st, February must give its last day twice, one for
  // each payment.
  if (payment_schedule_type == "semi_monthly") {
    for (base::Date month = month_start(start, 0); month <= end; month = month_start(month, 1)) {
      const auto [a, b] = pair_dates_in_month(year_of(month), month_of(month));
      for (const auto& date : {a, b}) {
        // The walk starts on the 1st of the first month, so dates before `start` or after `end`
        // have to be dropped here.
        if (date >= start && date <= end) dates.push_back(date);
      }
    }
    return dates;
  }
  base::Date cursor = start;
  while (true) {
    const auto next = get_next_payment_date(cursor);
    if (!next || *next > end) break;
    dates.push_back(*next);
    // Moving one day past the payday keeps the loop advancing; without it the same date would be
    // found again for ever.
    cursor = base::add_days(*next, 1);
  }
  return dates;
}

std::string IncomeSource::payment_schedule_description() const {
  const std::string& type = payment_schedule_type;
  if (type == "semi_monthly") {
    const auto [first, second] = pair_days();
    return pair_day_label(first) + " and " + pair_day_label(second) + " of each month";
  }
  if (type == "weekly" || type == "bi_weekly") {
    const bool weekly = type == "weekly";
    if (!anchor_date) {
      return weekly ? "Every week (no payday set yet)" : "Every two weeks (no payday set yet)";
    }
    return (weekly ? "Every " : "Every other ") + weekday_name(base::weekday_index(*anchor_date));
  }
  if (type == "fixed_day") {
    // Treats 0 as unset, as get_next_payment_date does, so the text and the paydays agree.
    if (!payment_day || *payment_day == 0) return "No specific day set";
    return std::to_string(*payment_day) + ordinal_suffix(*payment_day) + " of each month";
  }
  if (type == "nth_weekday") {
    if (!payment_nth || !payment_weekday) return "No specific schedule set";
    if (!valid_weekday(payment_weekday)) return "Invalid schedule configuration";
    static const std::array<const char*, 4> kOrdinals = {"First", "Second", "Third", "Fourth"};
    const std::int64_t nth = *payment_nth;
    const std::string occurrence = nth == -1 ? "Last"
                                   : (nth >= 1 && nth <= 4)
                                       ? kOrdinals[static_cast<std::size_t>(nth - 1)]
                                       : std::to_string(nth) + "th";
    return occurrence + " " + weekday_name(*payment_weekday) + " of each month";
  }
  return "Unknown schedule";
}

// Covers whole calendar months beginning with the month of `today`, so the result can include
// paydays already past; get_next_payday filters those out.
std::vector<base::Date> get_income_payment_dates(const IncomeSource& source,
                                                 const base::Date& today, int months_ahead) {
  std::vector<base::Date> dates;
  const std::string& type = source.payment_schedule_type;
  for (int i = 0; i < months_ahead; ++i) {
    const base::Date first = month_start(today, i);
    const int y = year_of(first);
    const unsigned m = month_of(first);
    if (type == "fixed_day") {
      // A day below 1 is placed like the engine places it: the month's last day.
      if (source.payment_day && *source.payment_day != 0) {
        dates.push_back(clamped_day(y, m, *source.payment_day));
      }
    } else if (type == "nth_weekday") {
      // Stricter than calculate_nth_weekday: an incomplete schedule adds no date here instead of
      // the month's last day, and so does an occurrence the month lacks.
      if (!source.payment_nth || !valid_weekday(source.payment_weekday)) continue;
      const auto days = weekdays_in_month(y, m, *source.payment_weekday);
      const std::int64_t nth = *source.payment_nth;
      if (nth == -1) {
        dates.push_back(days.back());
      } else if (nth >= 1 && nth <= static_cast<std::int64_t>(days.size())) {
        dates.push_back(days[static_cast<std::size_t>(nth - 1)]);
      }
    } else if (type == "semi_monthly" || type == "weekly" || type == "bi_weekly") {
      const auto between = source.get_payment_dates_between(first, last_day_of(y, m));
      dates.insert(dates.end(), between.begin(), between.end());
    }
  }
  return dates;
}

std::optional<Payday> get_next_payday(db::Session& session, const base::Date& today) {
  std::optional<Payday> earliest;
  for (const auto& source : IncomeSource::load_active(session)) {
    // Two months are listed because this month's paydays may all be over. On 20 March a source
    // paid on the 15th is still found through 15 April.
    for (const auto& date : get_income_payment_dates(source, today, 2)) {
      // Strictly earlier only, so a tie keeps the source listed first.
      if (date >= today && (!earliest || date < earliest->date)) {
        earliest = Payday{date, source.name, source.amount};
      }
    }
  }
  return earliest;
}

std::optional<Payday> get_next_payday(db::Session& session) {
  return get_next_payday(session, base::Clock::today_local());
}

}  // namespace planning
