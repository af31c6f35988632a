#include "planning/income/income_sources.h"

#include <string_view>

#include "core/records/income_links.h"
#include "db/record_columns.h"
#include "ledger/transaction_writes.h"

namespace planning {
namespace {

using Source = IncomeSource;

const auto kColumns = db::record_columns<Source>(
    "income_source", db::key("id", &Source::id), db::column("name", &Source::name),
    db::column("amount", &Source::amount), db::column("description", &Source::description),
    db::column("frequency", &Source::frequency, "monthly"),
    db::column("payment_day", &Source::payment_day),
    db::column("payment_schedule_type", &Source::payment_schedule_type, "fixed_day"),
    db::column("payment_nth", &Source::payment_nth),
    db::column("payment_weekday", &Source::payment_weekday),
    db::column("anchor_date", &Source::anchor_date), db::column("pay_day_1", &Source::pay_day_1),
    db::column("pay_day_2", &Source::pay_day_2), db::column("category_id", &Source::category_id),
    db::column("active", &Source::active, true), db::column("notes", &Source::notes));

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
  return kColumns.load_one(session, "WHERE id = ?", id);
}

std::vector<IncomeSource> IncomeSource::load_all(db::Session& session) {
  return kColumns.load(session, "ORDER BY id");
}

std::vector<IncomeSource> IncomeSource::load_active(db::Session& session) {
  return kColumns.load(session, "WHERE active = 1 ORDER BY id");
}

void IncomeSource::insert(db::Session& session) {
  kColumns.insert(session, *this);
}

void IncomeSource::update(db::Session& session) const {
  kColumns.update(session, *this);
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
