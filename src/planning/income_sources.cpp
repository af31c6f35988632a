/*
 * Loads the active planned income sources and adds new ones through hand-written SQL. Columns are
 * read by position, so the SELECT list and the numbered reads must change together.
 */
#include "planning/income_sources.h"

namespace planning {

std::vector<IncomeSource> IncomeSource::load_active(db::Session& session) {
  db::Statement statement = session.prepare(
      "SELECT id, name, amount, frequency, category_id, active FROM income_source "
      "WHERE active = 1 ORDER BY id");
  std::vector<IncomeSource> sources;
  while (statement.step()) {
    IncomeSource source;
    source.id = statement.get_int(0);
    source.name = statement.get_text(1);
    source.amount = statement.get_money(2);
    // A NULL frequency reads as "monthly", the default a new source starts with.
    source.frequency = statement.get_optional_text(3).value_or("monthly");
    source.category_id = statement.get_optional_int(4);
    source.active = statement.get_bool(5);
    sources.push_back(std::move(source));
  }
  return sources;
}

void IncomeSource::insert(db::Session& session) {
  session.execute(
      "INSERT INTO income_source (name, amount, frequency, payment_schedule_type, category_id, "
      "active) VALUES (?, ?, ?, 'fixed_day', ?, ?)",
      name, amount, frequency, category_id, active);
  // Has to directly follow the insert, before another one on this session changes the last id.
  id = session.last_insert_id();
}

}  // namespace planning
