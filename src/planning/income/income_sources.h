// planning/income: income sources, pay schedules and their labels, paydays, and the income pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "db/session.h"

namespace planning {

// A planned income source. `amount` is one payment, not a monthly equivalent.
//
// `frequency` ("monthly", "semi-monthly", "bi-weekly", "weekly", "yearly") only sets the
// monthly equivalent and the labels; `payment_schedule_type` ("fixed_day", "nth_weekday",
// "weekly", "bi_weekly", "semi_monthly") alone decides the paydays, from the schedule fields
// that type reads.
struct IncomeSource {
  static constexpr int LAST_DAY = -1;
  static constexpr std::pair<int, int> DEFAULT_PAIR{1, 15};

  std::int64_t id = 0;
  std::string name;
  base::Decimal amount;
  std::optional<std::string> description;
  std::string frequency = "monthly";
  std::optional<std::int64_t> payment_day;
  std::string payment_schedule_type = "fixed_day";
  std::optional<std::int64_t> payment_nth;
  std::optional<std::int64_t> payment_weekday;
  std::optional<base::Date> anchor_date;
  std::optional<std::int64_t> pay_day_1;
  std::optional<std::int64_t> pay_day_2;
  std::optional<std::int64_t> category_id;
  bool active = true;
  std::optional<std::string> notes;

  // Monthly equivalent, exact (no rounding): yearly / 12, weekly x 4.33, bi-weekly x 2.17,
  // semi-monthly x 2, anything else the amount.
  base::Decimal monthly_amount() const;
  // The schedule as one sentence for the pages, e.g. "1st and 15th of each month".
  std::string payment_schedule_description() const;

  // Payday engine (paydays.cpp): pure date arithmetic, no database.
  // The first payday on or after `from_date`, or none.
  std::optional<base::Date> get_next_payment_date(const base::Date& from_date) const;
  // Every payday in [start, end], oldest first; a twice-a-month pair that collapses onto one
  // date lists it twice.
  std::vector<base::Date> get_payment_dates_between(const base::Date& start,
                                                    const base::Date& end) const;
  // The nth-weekday payday of a month (the month's last day when the weekday is missing or
  // the occurrence does not exist).
  base::Date calculate_nth_weekday(int year, unsigned month) const;
  // The twice-a-month pair as the engine reads it: (1, 15) unless both days are stored, then
  // sorted with LAST_DAY after every real day.
  std::pair<int, int> pair_days() const;
  // The two pair dates of a month, sorted, a collapsed date twice.
  std::pair<base::Date, base::Date> pair_dates_in_month(int year, unsigned month) const;

  static std::optional<IncomeSource> find(db::Session& session, std::int64_t id);
  // Every source, active or not, in database (id) order.
  static std::vector<IncomeSource> load_all(db::Session& session);
  // Active sources in ascending id.
  static std::vector<IncomeSource> load_active(db::Session& session);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
  // Deletes the source, its link rows, and clears the pointers of transactions, budgets and
  // runway items at it. Does not commit.
  static void remove(db::Session& session, std::int64_t id);
};

// A pair day as a date: LAST_DAY, or a day past the month's end, gives the last day.
base::Date clamp_pair_day(int year, unsigned month, int day);
// "last day" for LAST_DAY, else the day with its ordinal suffix ("21st").
std::string pair_day_label(int day);
// "st", "nd", "rd" or "th".
std::string ordinal_suffix(std::int64_t day);

}  // namespace planning
