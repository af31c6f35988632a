// planning/budgets: budgets, their periods and carried balances, and the budget pages.
#pragma once
// Budgets: a spending limit for a category subtree per calendar month, quarter or year, or
// over one fixed term, with the period calendar and the carry-forward walk that the budget
// list and the dashboard share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace planning {

struct Budget {
  std::int64_t id = 0;
  std::int64_t category_id = 0;
  base::Decimal amount;
  core::DateTime start_date{};
  std::optional<core::DateTime> end_date;
  std::string budget_period = "monthly";         // "quarterly", "yearly"; anything else is monthly
  std::optional<std::int64_t> income_source_id;  // legacy single funding source, never written
  std::optional<std::string> notes;
  bool carry_forward = false;
  base::Decimal carried_amount = base::Decimal::from_cents(0);
  std::optional<base::Date> last_carry_date;
  std::string category_name;  // read with the row, not stored

  // A yearly budget with an end date covers one fixed term instead of calendar years.
  bool is_fixed_term() const { return budget_period == "yearly" && end_date.has_value(); }

  static std::optional<Budget> find(db::Session& session, std::int64_t id);
  // Every budget with its category's name, ordered by that name.
  static std::vector<Budget> load_all(db::Session& session);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
  // Deletes the budget and its funding links; runway items keep existing without it.
  // Does not commit.
  static void remove(db::Session& session, std::int64_t id);
  // The funding income sources (income_budget_link), replaced as a set. Does not commit.
  void set_income_sources(db::Session& session, const std::vector<std::int64_t>& ids) const;
};

// A budget period: from 00:00:00 of its first day to 23:59:59 of its last day.
struct PeriodBounds {
  core::DateTime start;
  core::DateTime end;
  base::Date first_day() const { return core::day_of(start); }
  base::Date last_day() const { return core::day_of(end); }
};

// The period of `budget_period` holding `reference`; a fixed-term budget gives its term for
// every reference date.
PeriodBounds get_period_bounds(std::string_view budget_period, const base::Date& reference,
                               const Budget* budget = nullptr);
// The period just before the current one (a fixed term moved back one whole year).
PeriodBounds get_previous_period_bounds(std::string_view budget_period, const base::Date& reference,
                                        const Budget* budget = nullptr);
// Whole years later or earlier, time of day kept; 29 February lands on 28 February.
core::DateTime shift_years(const core::DateTime& moment, int delta);
// The first day of the period after the one starting at (or holding) `reference`.
base::Date advance_period(std::string_view budget_period, const base::Date& reference);

// Expenses minus refunds (income rows) in the categories over the period's whole days,
// split-aware and without categories kept out of totals. May be negative.
base::Decimal budget_spent(db::Session& session, std::span<const std::int64_t> category_ids,
                           const PeriodBounds& period);

// Applies carry-forward up to the current period, in the session's unit (the caller ends it):
// the first run only stamps the current period's start; later runs add each finished
// period's unspent base amount, and an overspent (or exactly spent) period resets the
// carried balance to 0.00.
void process_carry_forward(db::Session& session, Budget& budget, const base::Date& today);

}  // namespace planning
