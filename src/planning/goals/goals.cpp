/*
 * Stores savings goals in the financial_goal table and works out their progress and pace. One
 * column list ties the struct's fields to the table and serves the table definition, loading,
 * inserting and updating. The calculations read only the goal and the day passed in, so they need
 * no session. Nothing here commits; that is left to the caller.
 */
#include "planning/goals/goals.h"

#include <algorithm>
#include <string_view>

#include "db/record_columns.h"
#include "planning/schema.h"

namespace planning {
namespace {

using Goal = FinancialGoal;

// The null_as columns may hold NULL while their fields are not optional, so each names the value
// to use instead.
const auto kGoalColumns = db::record_columns<Goal>(
    "financial_goal", db::key("id", &Goal::id, "INTEGER PRIMARY KEY"),
    db::column("name", &Goal::name, "VARCHAR(100) NOT NULL"),
    db::column("description", &Goal::description, "VARCHAR(200)"),
    db::column("target_amount", &Goal::target_amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("current_amount", &Goal::current_amount, "NUMERIC(10, 2)")
        .null_as(base::Decimal::from_cents(0)),
    db::column("start_date", &Goal::start_date, "DATETIME NOT NULL"),
    db::column("target_date", &Goal::target_date, "DATETIME"),
    db::column("category_id", &Goal::category_id, "INTEGER REFERENCES category (id)"),
    db::column("priority", &Goal::priority, "VARCHAR(20)").null_as("medium"),
    db::column("status", &Goal::status, "VARCHAR(20)").null_as("in_progress"),
    db::column("notes", &Goal::notes, "TEXT"));

}  // namespace

db::TableDefinition financial_goal_table() {
  return kGoalColumns.table_definition();
}

double FinancialGoal::progress_percentage() const {
  // Also keeps the division below from dividing by zero.
  if (target_amount <= 0) return 100.0;
  return std::min(100.0, current_amount.to_double() / target_amount.to_double() * 100.0);
}

std::optional<int> FinancialGoal::days_remaining(const base::Date& today) const {
  if (!target_date) return std::nullopt;
  return std::max(0, base::days_between(today, core::day_of(*target_date)));
}

std::optional<bool> FinancialGoal::is_on_track(const base::Date& today) const {
  if (!target_date) return std::nullopt;
  const base::Date target = core::day_of(*target_date);
  const base::Date start = start_date ? core::day_of(*start_date) : today;
  const double progress = progress_percentage();
  // Once the target day has passed, only a fully reached goal is on track.
  if (target < today) return progress >= 100.0;
  // Nothing is expected on the first day. A goal without a start date also ends here, since today
  // stands in for it.
  if (start >= today) return true;
  const int total = base::days_between(start, target);
  if (total <= 0) return progress >= 100.0;
  const double expected = static_cast<double>(base::days_between(start, today)) / total * 100.0;
  // After 40 of 100 days the expected progress is 40, so 36 is still on track and 35 is not.
  return progress >= 0.9 * expected;
}

std::optional<FinancialGoal> FinancialGoal::find(db::Session& session, std::int64_t id) {
  return kGoalColumns.load_one(session, "WHERE id = ?", id);
}

std::vector<FinancialGoal> FinancialGoal::load_all(db::Session& session) {
  return kGoalColumns.load(session, "ORDER BY id");
}

void FinancialGoal::insert(db::Session& session) {
  kGoalColumns.insert(session, *this);
}

void FinancialGoal::update(db::Session& session) const {
  kGoalColumns.update(session, *this);
}

void FinancialGoal::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM financial_goal WHERE id = ?", id);
}

}  // namespace planning
