#pragma once
// Filling runway periods from the income sources, bills and budgets; generating periods ahead
// from the paydays; keeping linked lines and starting balances in step; closing a period
// against the real bank balance. None of these commits.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "db/session.h"
#include "planning/bills/bills.h"
#include "planning/budgets/budgets.h"
#include "planning/income/income_sources.h"
#include "planning/income/paydays.h"
#include "planning/runway/runway.h"

namespace planning {

// The shortest period, counted inclusively, that a payday may end when an end is chosen.
inline constexpr int MIN_PERIOD_DAYS = 7;
// The most periods one generation makes.
inline constexpr int MAX_GENERATED_PERIODS = 12;

// Schedule types that can pay more than once inside one period.
bool is_multi_payday_type(const std::string& schedule_type);

// What the lines are made from, read once for any number of periods, and the person's currency
// symbol that the lines' notes are written in.
struct RunwaySources {
  std::vector<IncomeSource> income;  // every source, by id
  std::vector<Subscription> bills;   // every bill
  std::vector<Budget> budgets;       // every budget, with its category's name
  std::map<std::int64_t, const IncomeSource*> income_by_id;
  std::map<std::int64_t, const Subscription*> bill_by_id;
  std::map<std::int64_t, const Budget*> budget_by_id;
  std::string currency;

  static RunwaySources load(db::Session& session, std::string currency);
  RunwaySources() = default;
  RunwaySources(const RunwaySources&) = delete;
  RunwaySources(RunwaySources&&) = default;
};

// The earliest payday after `day` (on or after the next day) over the active sources; ties
// keep the source order.
std::optional<Payday> find_next_payday(const std::vector<IncomeSource>& sources,
                                       const base::Date& day);

// The end of a period starting on `start`: the first payday (of the active sources' next two)
// on or after start + 6 days, else the latest of them; none without any payday.
std::optional<base::Date> find_next_period_end(const std::vector<IncomeSource>& sources,
                                               const base::Date& start);

// The one date of a weekly, bi-weekly, monthly or yearly bill inside [start, end], if any.
std::optional<base::Date> get_subscription_payment_in_period(const Subscription& bill,
                                                             const base::Date& start,
                                                             const base::Date& end);

// A budget's line: its monthly equivalent (quarterly / 3, yearly / 12) prorated over the
// period's days at 30 days a month, plus a carried amount when carry-forward is on.
struct BudgetLine {
  base::Decimal amount;
  std::string notes;  // "$400/mo budget + $25.00 carried", in the currency given
};
BudgetLine budget_line(const Budget& budget, int total_days, std::string_view currency);

// Adds the missing paycheck lines of a source that can pay several times in the period;
// returns how many. The lines go into the database and into `period.items`.
int add_multi_payday_items(db::Session& session, RunwayPeriod& period, const IncomeSource& source);
// Income, bill and budget lines not yet in the period; returns how many were added.
int populate_period_items(db::Session& session, RunwayPeriod& period, const RunwaySources& sources);

struct GenerateResult {
  bool had_periods = false;
  std::vector<std::string> created;  // names, in order
  std::string overlap_name;          // the period that would have overlapped, when stopped
  std::string overlap_with;          // the existing period it would have overlapped
  bool past_last_date = false;       // stopped: the next period would end after 9999-12-31
};
// Up to `count` (held to 1..12) periods after the one ending last, each ending on a payday
// (or 14 days long without one), filled, with chained starting balances; stops at the first
// overlap with an existing period, and before a period that would end after 9999-12-31.
GenerateResult generate_periods(db::Session& session, int count, const std::string& currency);

// Retakes the linked amounts of one period's lines: income source and bill amounts, and each
// budget line's amount and notes (its typed actual amount is kept). Returns the lines changed.
int sync_period(db::Session& session, RunwayPeriod& period, const RunwaySources& sources);

struct SyncAllResult {
  int items = 0;
  int balances = 0;
};
// The same over every open period, then each period's starting balance (but the first, and
// closed ones) becomes the living money of the period before it.
SyncAllResult sync_all_periods(db::Session& session, const std::string& currency);

struct CloseResult {
  base::Decimal base;        // living money without any earlier adjustment
  base::Decimal difference;  // base - actual balance
};
// Replaces the period's adjustment so that its living money equals `actual_balance`; its notes
// give both figures in `currency`.
CloseResult close_period(db::Session& session, RunwayPeriod& period,
                         const base::Decimal& actual_balance, std::string_view currency);

}  // namespace planning
