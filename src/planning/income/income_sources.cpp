#include "planning/income/income_sources.h"

#include <string_view>

#include "core/records/income_links.h"
#include "ledger/transaction_writes.h"

namespace planning {
namespace {

constexpr std::string_view kColumns =
    "id, name, amount, description, frequency, payment_day, payment_schedule_type, payment_nth, "
    "payment_weekday, anchor_date, pay_day_1, pay_day_2, category_id, active, notes";

IncomeSource from_row(const db::Statement& row) {
  IncomeSource source;
  source.id = row.get_int(0);
  source.name = row.get_text(1);
  source.amount = row.get_money(2);
  source.description = row.get_optional_text(3);
  source.frequency = row.get_optional_text(4).value_or("monthly");
  source.payment_day = row.get_optional_int(5);
  source.payment_schedule_type = row.get_optional_text(6).value_or("fixed_day");
  source.payment_nth = row.get_optional_int(7);
  source.payment_weekday = row.get_optional_int(8);
  source.anchor_date = row.get_date(9);
  source.pay_day_1 = row.get_optional_int(10);
  source.pay_day_2 = row.get_optional_int(11);
  source.category_id = row.get_optional_int(12);
  source.active = row.get_optional_bool(13).value_or(true);
  source.notes = row.get_optional_text(14);
  return source;
}

std::vector<IncomeSource> load(db::Session& session, std::string_view where) {
  db::Statement rows = session.prepare("SELECT " + std::string(kColumns) + " FROM income_source " +
                                       std::string(where) + " ORDER BY id");
  std::vector<IncomeSource> sources;
  while (rows.step()) sources.push_back(from_row(rows));
  return sources;
}

}  // namespace

base::Decimal IncomeSource::monthly_amount() const {
  if (amount.is_zero()) return base::Decimal::from_cents(0);
  if (frequency == "yearly") return amount / base::Decimal(12);
  if (frequency == "weekly") return amount * base::Decimal("4.33");
  if (frequency == "bi-weekly") return amount * base::Decimal("2.17");
  if (frequency == "semi-monthly") return amount * 2;
  return amount;
}

std::optional<IncomeSource> IncomeSource::find(db::Session& session, std::int64_t id) {
  db::Statement row =
      session.query("SELECT " + std::string(kColumns) + " FROM income_source WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return from_row(row);
}

std::vector<IncomeSource> IncomeSource::load_all(db::Session& session) {
  return load(session, "");
}

std::vector<IncomeSource> IncomeSource::load_active(db::Session& session) {
  return load(session, "WHERE active = 1");
}

void IncomeSource::insert(db::Session& session) {
  session.execute(
      "INSERT INTO income_source (name, amount, description, frequency, payment_day, "
      "payment_schedule_type, payment_nth, payment_weekday, anchor_date, pay_day_1, pay_day_2, "
      "category_id, active, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      name, amount, description, frequency, payment_day, payment_schedule_type, payment_nth,
      payment_weekday, anchor_date, pay_day_1, pay_day_2, category_id, active, notes);
  id = session.last_insert_id();
}

void IncomeSource::update(db::Session& session) const {
  session.execute(
      "UPDATE income_source SET name = ?, amount = ?, description = ?, frequency = ?, "
      "payment_day = ?, payment_schedule_type = ?, payment_nth = ?, payment_weekday = ?, "
      "anchor_date = ?, pay_day_1 = ?, pay_day_2 = ?, category_id = ?, active = ?, notes = ? "
      "WHERE id = ?",
      name, amount, description, frequency, payment_day, payment_schedule_type, payment_nth,
      payment_weekday, anchor_date, pay_day_1, pay_day_2, category_id, active, notes, id);
}

void IncomeSource::remove(db::Session& session, std::int64_t id) {
  // Older files carry no ON DELETE rules: every pointer at the source is cleared by hand.
  core::remove_income_source_links(session, id);
  ledger::unlink_income_source(session, id);
  session.execute("UPDATE budget SET income_source_id = NULL WHERE income_source_id = ?", id);
  session.execute("UPDATE runway_item SET income_source_id = NULL WHERE income_source_id = ?", id);
  session.execute("DELETE FROM income_source WHERE id = ?", id);
}

}  // namespace planning
