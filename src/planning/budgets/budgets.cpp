/*
 * Stores budgets, works out which dates a budget covers and carries unspent money from closed
 * periods into the current one. The carry walk leans on the rest: period bounds give the dates,
 * net category spending gives what was used, and the next period's first day moves the walk on.
 * The budget's last_carry_date records how far that walk has come. Nothing here commits, so writes
 * last only once the caller commits its session.
 */
#include "planning/budgets/budgets.h"

#include <chrono>

#include "core/records/category.h"
#include "core/records/income_links.h"
#include "db/record_columns.h"
#include "ledger/categories/category_spending.h"
#include "planning/schema.h"

namespace planning {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// category_name is computed from the alias `c`, so reads must go through select_sql, which joins
// category under that name.
const auto kBudgetColumns = db::record_columns<Budget>(
    "budget", db::key("id", &Budget::id, "INTEGER PRIMARY KEY"),
    db::column("category_id", &Budget::category_id, "INTEGER NOT NULL REFERENCES category (id)"),
    db::column("amount", &Budget::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("start_date", &Budget::start_date, "DATETIME NOT NULL"),
    db::column("end_date", &Budget::end_date, "DATETIME"),
    db::column("budget_period", &Budget::budget_period, "VARCHAR(20) NOT NULL").null_as("monthly"),
    db::column("income_source_id", &Budget::income_source_id,
               "INTEGER REFERENCES income_source (id)"),
    db::column("notes", &Budget::notes, "TEXT"),
    db::column("carry_forward", &Budget::carry_forward, "BOOLEAN").added_as(1, "BOOLEAN DEFAULT 0"),
    db::column("carried_amount", &Budget::carried_amount, "NUMERIC(10, 2)")
        .null_as(base::Decimal::from_cents(0))
        .added_as(2, "FLOAT DEFAULT 0"),
    db::column("last_carry_date", &Budget::last_carry_date, "DATE").added_later(3),
    db::expression("COALESCE(c.name, '')", &Budget::category_name));

// The LEFT JOIN keeps a budget whose category row is missing; its name then reads as empty.
// Columns carry the `b.` prefix because both tables have an id.
std::string select_sql(std::string_view tail) {
  return "SELECT " + kBudgetColumns.select_list("b.") +
         " FROM budget b LEFT JOIN category c ON c.id = b.category_id " + std::string(tail);
}

base::Date first_of(int y, unsigned m) {
  return base::Date(year(y), month(m), day(1));
}

// From the first day's midnight to 23:59:59 of the last day.
PeriodBounds whole_days(const base::Date& first, const base::Date& last) {
  return {core::start_of_day(first), core::exclusive_end(last) - std::chrono::seconds(1)};
}

}  // namespace

db::TableDefinition budget_table() {
  return kBudgetColumns.table_definition();
}

std::optional<Budget> Budget::find(db::Session& session, std::int64_t id) {
  db::Statement row = session.query(select_sql("WHERE b.id = ?"), id);
  if (!row.step()) return std::nullopt;
  return kBudgetColumns.read(row);
}

std::vector<Budget> Budget::load_all(db::Session& session) {
  db::Statement rows = session.prepare(select_sql("ORDER BY c.name, b.id"));
  return kBudgetColumns.read_all(rows);
}

void Budget::insert(db::Session& session) {
  kBudgetColumns.insert(session, *this);
}

void Budget::update(db::Session& session) const {
  kBudgetColumns.update(session, *this);
}

void Budget::remove(db::Session& session, std::int64_t id) {
  // The rows that refer to the budget let go of it before it is deleted, so an enforced foreign
  // key on them does not stop the DELETE.
  core::kBudgetIncomeLinks.remove_for(session, id);
  session.execute("UPDATE runway_item SET budget_id = NULL WHERE budget_id = ?", id);
  session.execute("DELETE FROM budget WHERE id = ?", id);
}

void Budget::set_income_sources(db::Session& session, const std::vector<std::int64_t>& ids) const {
  core::kBudgetIncomeLinks.set_income_sources(session, id, ids);
}

// `budget` may be null; it matters only for a yearly period, where an end date replaces the
// calendar year by the budget's own term.
PeriodBounds get_period_bounds(std::string_view budget_period, const base::Date& reference,
                               const Budget* budget) {
  const int y = int(reference.year());
  const unsigned m = unsigned(reference.month());
  if (budget_period == "yearly") {
    if (budget && budget->end_date) {
      return {core::start_of_day(budget->start_date), *budget->end_date};
    }
    return whole_days(first_of(y, 1), base::Date(year(y), month(12), day(31)));
  }
  if (budget_period == "quarterly") {
    // Integer division finds the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7, so
    // the quarter runs from 1 July to 30 September.
    const base::Date first = first_of(y, (m - 1) / 3 * 3 + 1);
    return whole_days(first, base::add_days(base::add_months(first, 3), -1));
  }
  // Monthly, and also any period text not matched above. The day before the next month's first
  // handles month lengths, such as 29 February in a leap year.
  const base::Date first = first_of(y, m);
  return whole_days(first, base::add_days(base::add_months(first, 1), -1));
}

PeriodBounds get_previous_period_bounds(std::string_view budget_period, const base::Date& reference,
                                        const Budget* budget) {
  const PeriodBounds current = get_period_bounds(budget_period, reference, budget);
  if (budget_period == "yearly" && budget && budget->end_date) {
    // A fixed term ignores the reference date, so stepping back a day would return the same term
    // again; it is moved back a year instead.
    return {shift_years(current.start, -1), shift_years(current.end, -1)};
  }
  // The day before the current start lies in the previous period: for 10 April, quarterly, it is
  // 31 March, which gives January to March.
  return get_period_bounds(budget_period, base::add_days(current.first_day(), -1), budget);
}

core::DateTime shift_years(const core::DateTime& moment, int delta) {
  // floor rounds down before 1970 too, so the time of day split off here is not negative and can
  // be added back at the end.
  const auto midnight = std::chrono::floor<std::chrono::days>(moment);
  const base::Date date{midnight};
  const int target = int(date.year()) + delta;
  unsigned d = unsigned(date.day());
  // 29 February 2024 moved back a year becomes 28 February 2023; unchanged, it would name no real
  // date and convert to 1 March.
  if (unsigned(date.month()) == 2 && d == 29 && !year(target).is_leap()) d = 28;
  const base::Date shifted(year(target), date.month(), day(d));
  return std::chrono::sys_days(shifted) + (moment - midnight);
}

// The quarterly step adds three months to the reference's own month without aligning it, so the
// reference should lie in a quarter's first month.
base::Date advance_period(std::string_view budget_period, const base::Date& reference) {
  const int y = int(reference.year());
  const unsigned m = unsigned(reference.month());
  if (budget_period == "yearly") return first_of(y + 1, 1);
  if (budget_period == "quarterly") return base::add_months(first_of(y, m), 3);
  return base::add_months(first_of(y, m), 1);
}

// Income booked in the same categories, such as a refund, lowers the figure, which can go below
// zero.
base::Decimal budget_spent(db::Session& session, std::span<const std::int64_t> category_ids,
                           const PeriodBounds& period) {
  return ledger::get_category_spending(session, category_ids, period.start, period.end, "expense") -
         ledger::get_category_spending(session, category_ids, period.start, period.end, "income");
}

void process_carry_forward(db::Session& session, Budget& budget, const base::Date& today) {
  if (!budget.carry_forward) return;
  const base::Date current_start =
      get_period_bounds(budget.budget_period, today, &budget).first_day();
  // First run: there is no earlier period to count, so only the stamp is set and the balance stays
  // as it is.
  if (!budget.last_carry_date) {
    budget.last_carry_date = current_start;
    session.execute("UPDATE budget SET last_carry_date = ? WHERE id = ?", budget.last_carry_date,
                    budget.id);
    return;
  }
  // No period has closed since the stamp, so repeated visits within one period change nothing.
  if (*budget.last_carry_date >= current_start) return;

  core::Category category;
  category.id = budget.category_id;
  const auto ids = category.get_all_category_ids(session);
  base::Decimal carried = budget.carried_amount;
  // Covers closed periods only. With amount 100, carried 20 and a stamp of 1 January, on 10 March:
  // January spent 130 sets the balance to 0, February spent 60 makes it 40. An overspent period
  // wipes the balance but leaves no debt.
  for (base::Date cursor = *budget.last_carry_date; cursor < current_start;
       cursor = advance_period(budget.budget_period, cursor)) {
    const PeriodBounds bounds = get_period_bounds(budget.budget_period, cursor, &budget);
    const base::Decimal unspent = budget.amount - budget_spent(session, ids, bounds);
    carried = unspent > 0 ? carried + unspent : base::Decimal::from_cents(0);
  }
  // Values, not increments: two walks from the same stamp store the same result.
  budget.carried_amount = carried.quantize_cents();
  budget.last_carry_date = current_start;
  // Balance and stamp go in one statement, since a new balance beside the old stamp would count
  // the same periods twice.
  session.execute("UPDATE budget SET carried_amount = ?, last_carry_date = ? WHERE id = ?",
                  budget.carried_amount, budget.last_carry_date, budget.id);
}

}  // namespace planning
