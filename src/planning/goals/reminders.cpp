#include "planning/goals/reminders.h"

#include <chrono>
#include <string_view>

#include "base/dates.h"

namespace planning {
namespace {

constexpr std::string_view kColumns =
    "id, title, description, due_date, amount, category_id, recurring, recurrence_pattern, "
    "notification_date, completed";

Reminder from_row(const db::Statement& row) {
  Reminder r;
  r.id = row.get_int(0);
  r.title = row.get_text(1);
  r.description = row.get_optional_text(2);
  r.due_date = row.get_datetime(3).value_or(core::DateTime{});
  r.amount = row.get_optional_money(4).value_or(base::Decimal::from_cents(0));
  r.category_id = row.get_optional_int(5);
  r.recurring = row.get_bool(6);
  r.recurrence_pattern = row.get_optional_text(7);
  r.notification_date = row.get_datetime(8);
  r.completed = row.get_bool(9);
  return r;
}

std::optional<core::DateTime> step(const core::DateTime& due, const std::string& pattern) {
  using std::chrono::days;
  if (pattern == "daily") return due + days(1);
  if (pattern == "weekly") return due + days(7);
  if (pattern == "biweekly") return due + days(14);
  int months = 0;
  if (pattern == "monthly") months = 1;
  if (pattern == "yearly") months = 12;
  if (months == 0) return std::nullopt;
  const auto midnight = std::chrono::floor<days>(due);
  return core::start_of_day(base::add_months(core::day_of(due), months)) + (due - midnight);
}

}  // namespace

std::optional<Reminder> Reminder::find(db::Session& session, std::int64_t id) {
  db::Statement row =
      session.query("SELECT " + std::string(kColumns) + " FROM reminder WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return from_row(row);
}

std::vector<Reminder> Reminder::load_all(db::Session& session) {
  db::Statement rows =
      session.prepare("SELECT " + std::string(kColumns) + " FROM reminder ORDER BY due_date, id");
  std::vector<Reminder> reminders;
  while (rows.step()) reminders.push_back(from_row(rows));
  return reminders;
}

void Reminder::insert(db::Session& session) {
  session.execute(
      "INSERT INTO reminder (title, description, due_date, amount, category_id, recurring, "
      "recurrence_pattern, notification_date, completed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      title, description, due_date, amount, category_id, recurring, recurrence_pattern,
      notification_date, completed);
  id = session.last_insert_id();
}

void Reminder::update(db::Session& session) const {
  session.execute(
      "UPDATE reminder SET title = ?, description = ?, due_date = ?, amount = ?, "
      "category_id = ?, recurring = ?, recurrence_pattern = ?, notification_date = ?, "
      "completed = ? WHERE id = ?",
      title, description, due_date, amount, category_id, recurring, recurrence_pattern,
      notification_date, completed, id);
}

void Reminder::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM reminder WHERE id = ?", id);
}

std::optional<Reminder> next_occurrence(const Reminder& reminder) {
  if (!reminder.recurring || !reminder.recurrence_pattern) return std::nullopt;
  const auto due = step(reminder.due_date, *reminder.recurrence_pattern);
  if (!due) return std::nullopt;
  Reminder next = reminder;
  next.id = 0;
  next.due_date = *due;
  next.completed = false;
  next.recurring = true;
  if (reminder.notification_date) {
    const int offset = base::days_between(core::day_of(reminder.due_date),
                                          core::day_of(*reminder.notification_date));
    next.notification_date = core::start_of_day(base::add_days(core::day_of(*due), offset));
  }
  return next;
}

}  // namespace planning
