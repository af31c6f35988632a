#include "planning/goals/goals.h"

#include <algorithm>
#include <string_view>

namespace planning {
namespace {

constexpr std::string_view kColumns =
    "id, name, description, target_amount, current_amount, start_date, target_date, "
    "category_id, priority, status, notes";

FinancialGoal from_row(const db::Statement& row) {
  FinancialGoal goal;
  goal.id = row.get_int(0);
  goal.name = row.get_text(1);
  goal.description = row.get_optional_text(2);
  goal.target_amount = row.get_money(3);
  goal.current_amount = row.get_optional_money(4).value_or(base::Decimal::from_cents(0));
  goal.start_date = row.get_datetime(5);
  goal.target_date = row.get_datetime(6);
  goal.category_id = row.get_optional_int(7);
  goal.priority = row.get_optional_text(8).value_or("medium");
  goal.status = row.get_optional_text(9).value_or("in_progress");
  goal.notes = row.get_optional_text(10);
  return goal;
}

}  // namespace

double FinancialGoal::progress_percentage() const {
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
  if (target < today) return progress >= 100.0;
  if (start >= today) return true;
  const int total = base::days_between(start, target);
  if (total <= 0) return progress >= 100.0;
  const double expected = static_cast<double>(base::days_between(start, today)) / total * 100.0;
  return progress >= 0.9 * expected;
}

std::optional<FinancialGoal> FinancialGoal::find(db::Session& session, std::int64_t id) {
  db::Statement row =
      session.query("SELECT " + std::string(kColumns) + " FROM financial_goal WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return from_row(row);
}

std::vector<FinancialGoal> FinancialGoal::load_all(db::Session& session) {
  db::Statement rows =
      session.prepare("SELECT " + std::string(kColumns) + " FROM financial_goal ORDER BY id");
  std::vector<FinancialGoal> goals;
  while (rows.step()) goals.push_back(from_row(rows));
  return goals;
}

void FinancialGoal::insert(db::Session& session) {
  session.execute(
      "INSERT INTO financial_goal (name, description, target_amount, current_amount, "
      "start_date, target_date, category_id, priority, status, notes) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      name, description, target_amount, current_amount, start_date, target_date, category_id,
      priority, status, notes);
  id = session.last_insert_id();
}

void FinancialGoal::update(db::Session& session) const {
  session.execute(
      "UPDATE financial_goal SET name = ?, description = ?, target_amount = ?, "
      "current_amount = ?, start_date = ?, target_date = ?, category_id = ?, priority = ?, "
      "status = ?, notes = ? WHERE id = ?",
      name, description, target_amount, current_amount, start_date, target_date, category_id,
      priority, status, notes, id);
}

void FinancialGoal::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM financial_goal WHERE id = ?", id);
}

}  // namespace planning
