// planning/runway: the runway periods and their lines, filling them, credit cards, and their pages.
#pragma once
// The runway planner's periods and their lines. A period runs, normally, from the day after
// one payday up to and including the next; every total is computed from its lines each time
// it is read, never stored. Whoever reads the runway (its pages, the assistant) loads it here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/dates.h"
#include "base/decimal.h"
#include "db/session.h"

namespace planning {

// The closing adjustment line; a period holding an enabled, done one is closed.
inline constexpr std::string_view RECONCILIATION_NAME = "Reconciliation Adjustment";

struct RunwayItem {
  std::int64_t id = 0;
  std::int64_t period_id = 0;
  std::string name;
  std::string item_type = "expense";  // "income", "expense", "reserve", "budget"
  base::Decimal amount = base::Decimal::from_cents(0);
  std::optional<base::Decimal> actual_amount;
  std::optional<base::Date> due_date;
  bool is_enabled = true;
  std::string status = "pending";  // "pending", "done", "skipped"
  std::optional<std::int64_t> target_period_id;
  std::optional<std::int64_t> subscription_id;
  std::optional<std::int64_t> income_source_id;
  std::optional<std::int64_t> budget_id;
  std::optional<std::string> notes;
  std::int64_t sort_order = 0;
  std::optional<base::Clock::TimePoint> created_at = base::Clock::now_utc();

  // The actual amount when one is set (zero included), else the planned one; not rounded.
  base::Decimal effective_amount() const { return actual_amount.value_or(amount); }
  // Past its due date and not done (a skipped line past its date counts).
  bool is_overdue(const base::Date& today) const;
  // Actual minus planned, to cents; none without an actual amount.
  std::optional<base::Decimal> variance() const;
  bool is_reconciliation() const { return name == RECONCILIATION_NAME; }

  static std::optional<RunwayItem> find(db::Session& session, std::int64_t id);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
  static void remove(db::Session& session, std::int64_t id);
};

struct RunwayPeriod {
  std::int64_t id = 0;
  std::string name;
  base::Date start_date{};
  base::Date end_date{};  // inclusive
  base::Decimal starting_balance = base::Decimal::from_cents(0);
  std::optional<std::string> notes;
  std::optional<base::Clock::TimePoint> created_at = base::Clock::now_utc();
  std::vector<RunwayItem> items;  // in item (id) order

  int total_days() const;
  // Today counts; 0 after the end, total_days before the start.
  int days_remaining(const base::Date& today) const;
  bool is_current(const base::Date& today) const {
    return start_date <= today && today <= end_date;
  }
  bool is_future(const base::Date& today) const { return today < start_date; }
  bool is_past(const base::Date& today) const { return today > end_date; }

  // Each sum takes the chosen enabled lines' effective amounts, each to cents.
  base::Decimal total_income() const;      // income, not skipped, not the adjustment
  base::Decimal total_expenses() const;    // expense, not skipped
  base::Decimal total_budget() const;      // budget, not skipped
  base::Decimal total_reserves() const;    // reserve, done, not the adjustment
  base::Decimal pending_reserves() const;  // reserve, pending
  // The first enabled, done line named RECONCILIATION_NAME, or null.
  const RunwayItem* reconciliation_item() const;
  // Positive for a "reserve" adjustment (overspent), negative for any other type.
  base::Decimal reconciliation_amount() const;
  bool is_reconciled() const { return reconciliation_item() != nullptr; }
  // starting balance + income - expenses - budget - done reserves - adjustment.
  base::Decimal living_money() const;
  // Living money per remaining day, to cents; 0.00 once no day remains.
  base::Decimal dollars_per_day(const base::Date& today) const;

  // The period with its lines, or none.
  static std::optional<RunwayPeriod> find(db::Session& session, std::int64_t id);
  // Every period with its lines, earliest start first (ties by id); two queries in all.
  static std::vector<RunwayPeriod> load_all(db::Session& session);
  // The same without their lines (for pickers and date lookups); one query.
  static std::vector<RunwayPeriod> load_headers(db::Session& session);
  // The period ending last (latest end, then latest id), with its lines.
  static std::optional<RunwayPeriod> find_last_ending(db::Session& session);
  // Inserts the row (not its lines) and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes the period's own columns. Does not commit.
  void update(db::Session& session) const;
  // Deletes the period, its lines and its card entries (card balances stay as they are) and
  // clears the reserve targets pointing at it. Does not commit.
  static void remove(db::Session& session, std::int64_t id);
};

// The first of `periods` whose dates hold today, or null.
const RunwayPeriod* current_period(const std::vector<RunwayPeriod>& periods,
                                   const base::Date& today);

// 'Mar 07 - Mar 20, 2026'.
std::string period_name(const base::Date& start, const base::Date& end);

// Σ income − Σ expense over every transaction (archived ones and categories kept out of
// totals included), to cents.
base::Decimal account_balance(db::Session& session);

}  // namespace planning
