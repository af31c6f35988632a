/*
 * Stores income sources and computes their monthly equivalent. One column list ties the struct's
 * fields to the table and drives the table definition, loading, inserting and updating, so these
 * stay in step. Removal is done by hand, because other tables point at a source. The writing
 * methods leave the commit to the caller.
 */
#include "planning/income/income_sources.h"

#include <string_view>

#include "core/records/income_links.h"
#include "db/record_columns.h"
#include "ledger/transaction_writes.h"
#include "planning/schema.h"

namespace planning {
namespace {

using Source = IncomeSource;

// A field added to the struct is neither saved nor loaded until it has an entry here. null_as
// gives the value for a NULL in columns whose member is not optional.
const auto kIncomeSourceColumns = db::record_columns<Source>(
    "income_source", db::key("id", &Source::id, "INTEGER PRIMARY KEY"),
    db::column("name", &Source::name, "VARCHAR(100) NOT NULL"),
    db::column("amount", &Source::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("description", &Source::description, "VARCHAR(200)"),
    db::column("frequency", &Source::frequency, "VARCHAR(20) NOT NULL").null_as("monthly"),
    db::column("payment_day", &Source::payment_day, "INTEGER"),
    db::column("payment_schedule_type", &Source::payment_schedule_type, "VARCHAR(20)")
        .null_as("fixed_day"),
    db::column("payment_nth", &Source::payment_nth, "INTEGER"),
    db::column("payment_weekday", &Source::payment_weekday, "INTEGER"),
    db::column("anchor_date", &Source::anchor_date, "DATE").added_later(16),
    db::column("pay_day_1", &Source::pay_day_1, "INTEGER").added_later(17),
    db::column("pay_day_2", &Source::pay_day_2, "INTEGER").added_later(18),
    db::column("category_id", &Source::category_id, "INTEGER REFERENCES category (id)"),
    db::column("active", &Source::active, "BOOLEAN").null_as(true),
    db::column("notes", &Source::notes, "TEXT"));

}  // namespace

db::TableDefinition income_source_table() {
  return kIncomeSourceColumns.table_definition();
}

base::Decimal IncomeSource::monthly_amount() const {
  if (amount.is_zero()) return base::Decimal::from_cents(0);
  if (frequency == "yearly") return amount / base::Decimal(12);
  // The factors approximate 52/12 and 26/12. A weekly 100 gives 433 and a bi-weekly 1000 gives
  // 2170, so twelve months of weekly pay come to 5196, not 5200.
  if (frequency == "weekly") return amount * base::Decimal("4.33");
  if (frequency == "bi-weekly") return amount * base::Decimal("2.17");
  if (frequency == "semi-monthly") return amount * 2;
  return amount;
}

std::optional<IncomeSource> IncomeSource::find(db::Session& session, std::int64_t id) {
  return kIncomeSourceColumns.load_one(session, "WHERE id = ?", id);
}

std::vector<IncomeSource> IncomeSource::load_all(db::Session& session) {
  return kIncomeSourceColumns.load(session, "ORDER BY id");
}

// The id order matters to get_next_payday, which settles ties in favour of the source listed
// first.
std::vector<IncomeSource> IncomeSource::load_active(db::Session& session) {
  return kIncomeSourceColumns.load(session, "WHERE active = 1 ORDER BY id");
}

void IncomeSource::insert(db::Session& session) {
  kIncomeSourceColumns.insert(session, *this);
}

void IncomeSource::update(db::Session& session) const {
  kIncomeSourceColumns.update(session, *this);
}

void IncomeSource::remove(db::Session& session, std::int64_t id) {
  // Older files carry no ON DELETE rules: every pointer at the source is cleared by hand.
  core::remove_income_source_links(session, id);
  ledger::unlink_income_source(session, id);
  session.execute("UPDATE budget SET income_source_id = NULL WHERE income_source_id = ?", id);
  session.execute("UPDATE runway_item SET income_source_id = NULL WHERE income_source_id = ?", id);
  // Deleted last, once no row handled above points at it, so an enforced foreign key has no reason
  // to refuse. Callers should commit all these steps together.
  session.execute("DELETE FROM income_source WHERE id = ?", id);
}

}  // namespace planning
