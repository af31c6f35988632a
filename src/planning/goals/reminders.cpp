/*
 * Stores reminders in the reminder table and works out the successor of a recurring one. A single
 * column list serves the table definition, loading, inserting and updating. The successor is only
 * built in memory; the caller has to insert it, and all commits are left to the caller too.
 */
#include "planning/goals/reminders.h"

#include <chrono>
#include <string_view>

#include "base/dates.h"
#include "db/record_columns.h"
#include "planning/schema.h"

namespace planning {
namespace {

const auto kReminderColumns = db::record_columns<Reminder>(
    "reminder", db::key("id", &Reminder::id, "INTEGER PRIMARY KEY"),
    db::column("title", &Reminder::title, "VARCHAR(100) NOT NULL"),
    db::column("description", &Reminder::description, "VARCHAR(200)"),
    db::column("due_date", &Reminder::due_date, "DATETIME NOT NULL"),
    db::column("amount", &Reminder::amount, "NUMERIC(10, 2)").null_as(base::Decimal::from_cents(0)),
    db::column("category_id", &Reminder::category_id, "INTEGER REFERENCES category (id)"),
    db::column("recurring", &Reminder::recurring, "BOOLEAN"),
    db::column("recurrence_pattern", &Reminder::recurrence_pattern, "VARCHAR(20)"),
    db::column("notification_date", &Reminder::notification_date, "DATETIME"),
    db::column("completed", &Reminder::completed, "BOOLEAN"));

// Returns nothing for an unknown pattern.
std::optional<core::DateTime> step(const core::DateTime& due, const std::string& pattern) {
  using std::chrono::days;
  if (pattern == "daily") return due + days(1);
  if (pattern == "weekly") return due + days(7);
  if (pattern == "biweekly") return due + days(14);
  int months = 0;
  if (pattern == "monthly") months = 1;
  if (pattern == "yearly") months = 12;
  if (months == 0) return std::nullopt;
  // Months are added to the day alone, so the time of day is split off and put back: 15 January
  // 09:30 becomes 15 February 09:30.
  const auto midnight = std::chrono::floor<days>(due);
  return core::start_of_day(base::add_months(core::day_of(due), months)) + (due - midnight);
}

}  // namespace

db::TableDefinition reminder_table() {
  return kReminderColumns.table_definition();
}

std::optional<Reminder> Reminder::find(db::Session& session, std::int64_t id) {
  return kReminderColumns.load_one(session, "WHERE id = ?", id);
}

std::vector<Reminder> Reminder::load_all(db::Session& session) {
  // The reminder page relies on this order for its lists; the id settles equal dates.
  return kReminderColumns.load(session, "ORDER BY due_date, id");
}

void Reminder::insert(db::Session& session) {
  kReminderColumns.insert(session, *this);
}

void Reminder::update(db::Session& session) const {
  kReminderColumns.update(session, *this);
}

void Reminder::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM reminder WHERE id = ?", id);
}

std::optional<Reminder> next_occurrence(const Reminder& reminder) {
  if (!reminder.recurring || !reminder.recurrence_pattern) return std::nullopt;
  // Counts from the old due date, not from today: a weekly reminder due on 1 March gives 8 March
  // even when completed later.
  const auto due = step(reminder.due_date, *reminder.recurrence_pattern);
  if (!due) return std::nullopt;
  Reminder next = reminder;
  // The copy must not keep the old id, since it is to become a row of its own.
  next.id = 0;
  next.due_date = *due;
  next.completed = false;
  next.recurring = true;
  if (reminder.notification_date) {
    // Keeps the same distance to the due date: due 15 March with notice on 12 March gives -3, so a
    // monthly successor due 15 April gives notice on 12 April.
    const int offset = base::days_between(core::day_of(reminder.due_date),
                                          core::day_of(*reminder.notification_date));
    next.notification_date = core::start_of_day(base::add_days(core::day_of(*due), offset));
  }
  return next;
}

}  // namespace planning
