/*
 * Stores bills in the subscription table and does the arithmetic on them. One column list drives
 * the table definition, the loads and the writes, so a field left out of it is neither saved nor
 * read back. The date functions all go through one stepping helper and return a new date; the
 * caller puts it on the bill and calls update to keep it.
 */
#include "planning/bills/bills.h"

#include <chrono>
#include <string_view>

#include "base/dates.h"
#include "base/text.h"
#include "core/records/income_links.h"
#include "db/record_columns.h"
#include "ledger/transaction_writes.h"
#include "planning/schema.h"

namespace planning {
namespace {

using Bill = Subscription;

// A NULL in active reads as true, so bill_costs counts such a bill.
const auto kBillColumns = db::record_columns<Bill>(
    "subscription", db::key("id", &Bill::id, "INTEGER PRIMARY KEY"),
    db::column("name", &Bill::name, "VARCHAR(100) NOT NULL"),
    db::column("amount", &Bill::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("description", &Bill::description, "VARCHAR(200)"),
    db::column("start_date", &Bill::start_date, "DATETIME NOT NULL"),
    db::column("end_date", &Bill::end_date, "DATETIME"),
    db::column("billing_cycle", &Bill::billing_cycle, "VARCHAR(20) NOT NULL"),
    db::column("next_payment_date", &Bill::next_payment_date, "DATETIME NOT NULL"),
    db::column("category_id", &Bill::category_id, "INTEGER NOT NULL REFERENCES category (id)"),
    db::column("active", &Bill::active, "BOOLEAN").null_as(true),
    db::column("notes", &Bill::notes, "TEXT"),
    db::column("private_info", &Bill::private_info, "TEXT"),
    db::column("vendor_url", &Bill::vendor_url, "VARCHAR(500)"),
    db::column("account_name", &Bill::account_name, "VARCHAR(100)").added_later(19));

// Midnight of the date `months` later, clamped to that month's end.
core::DateTime months_later(const core::DateTime& moment, int months) {
  return core::start_of_day(base::add_months(core::day_of(moment), months));
}

// `direction` is 1 for forward or -1 for back and scales the days or months. Cycle names are
// matched exactly, so letter case is the caller's concern. Month steps do not always undo each
// other: outside a leap year 31 January goes to 28 February, and from there back to 28 January.
core::DateTime step(const core::DateTime& date, std::string_view cycle, int direction) {
  using std::chrono::days;
  if (cycle == "weekly") return date + days(7 * direction);
  if (cycle == "bi-weekly") return date + days(14 * direction);
  if (cycle == "monthly") return months_later(date, direction);
  if (cycle == "quarterly") return months_later(date, 3 * direction);
  if (cycle == "yearly") return months_later(date, 12 * direction);
  return date;
}

}  // namespace

db::TableDefinition subscription_table() {
  return kBillColumns.table_definition();
}

std::optional<Subscription> Subscription::find(db::Session& session, std::int64_t id) {
  return kBillColumns.load_one(session, "WHERE id = ?", id);
}

std::vector<Subscription> Subscription::load_all(db::Session& session) {
  return kBillColumns.load(session, "ORDER BY name, id");
}

void Subscription::insert(db::Session& session) {
  kBillColumns.insert(session, *this);
}

void Subscription::update(db::Session& session) const {
  kBillColumns.update(session, *this);
}

void Subscription::remove(db::Session& session, std::int64_t id) {
  // Referring rows let go first, so an enforced foreign key on them does not stop the DELETE.
  ledger::unlink_bill(session, id);
  session.execute("UPDATE runway_item SET subscription_id = NULL WHERE subscription_id = ?", id);
  core::kBillIncomeLinks.remove_for(session, id);
  session.execute("DELETE FROM subscription WHERE id = ?", id);
}

// Links are keyed on `id`, so a new bill must be inserted first; until then its id is 0.
void Subscription::set_income_sources(db::Session& session,
                                      const std::vector<std::int64_t>& ids) const {
  core::kBillIncomeLinks.set_income_sources(session, id, ids);
}

std::string billing_cycle_of(const Subscription& bill) {
  const std::string cycle = base::to_lower(bill.billing_cycle);
  return cycle.empty() ? "monthly" : cycle;
}

core::DateTime advance_next_payment_date(const Subscription& bill) {
  return step(bill.next_payment_date, billing_cycle_of(bill), 1);
}

// With the cycle "Monthly" or an empty one the date stays put here, where
// advance_next_payment_date moves it a month.
core::DateTime advance_next_payment_date_exact(const Subscription& bill) {
  return step(bill.next_payment_date, bill.billing_cycle, 1);
}

core::DateTime previous_payment_date(const Subscription& bill) {
  return step(bill.next_payment_date, billing_cycle_of(bill), -1);
}

BillCosts bill_costs(const std::vector<Subscription>& bills) {
  BillCosts costs;
  // These two have no figure of their own in BillCosts and enter just the monthly total.
  base::Decimal weekly, quarterly;
  for (const auto& bill : bills) {
    if (!bill.active) continue;
    if (bill.billing_cycle == "monthly") costs.monthly_cost += bill.amount;
    if (bill.billing_cycle == "yearly") costs.yearly_cost += bill.amount;
    if (bill.billing_cycle == "bi-weekly") costs.biweekly_cost += bill.amount;
    if (bill.billing_cycle == "weekly") weekly += bill.amount;
    if (bill.billing_cycle == "quarterly") quarterly += bill.amount;
  }
  // Spreads each cycle over a month: yearly 120 gives 10, bi-weekly 60 gives 130 (26 payments over
  // 12 months), weekly 10 gives 43.30, quarterly 90 gives 30. The factor 4.33 is built from text
  // because a double cannot hold it exactly.
  costs.total_monthly_cost = costs.monthly_cost + costs.yearly_cost / 12 +
                             costs.biweekly_cost * 26 / 12 + weekly * base::Decimal("4.33") +
                             quarterly / 3;
  return costs;
}

}  // namespace planning
