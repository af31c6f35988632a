#include "planning/bills/bills.h"

#include <chrono>
#include <string_view>

#include "base/dates.h"
#include "base/text.h"
#include "core/records/income_links.h"
#include "ledger/transaction_writes.h"

namespace planning {
namespace {

constexpr std::string_view kColumns =
    "id, name, amount, description, start_date, end_date, billing_cycle, next_payment_date, "
    "category_id, active, notes, private_info, vendor_url, account_name";

Subscription from_row(const db::Statement& row) {
  Subscription bill;
  bill.id = row.get_int(0);
  bill.name = row.get_text(1);
  bill.amount = row.get_money(2);
  bill.description = row.get_optional_text(3);
  bill.start_date = row.get_datetime(4).value_or(core::DateTime{});
  bill.end_date = row.get_datetime(5);
  bill.billing_cycle = row.get_text(6);
  bill.next_payment_date = row.get_datetime(7).value_or(core::DateTime{});
  bill.category_id = row.get_int(8);
  bill.active = row.get_optional_bool(9).value_or(true);
  bill.notes = row.get_optional_text(10);
  bill.private_info = row.get_optional_text(11);
  bill.vendor_url = row.get_text(12);
  bill.account_name = row.get_optional_text(13);
  return bill;
}

std::string cycle_of(const Subscription& bill) {
  const std::string cycle = base::to_lower(bill.billing_cycle);
  return cycle.empty() ? "monthly" : cycle;
}

// Midnight of the date `months` later, clamped to that month's end.
core::DateTime months_later(const core::DateTime& moment, int months) {
  return core::start_of_day(base::add_months(core::day_of(moment), months));
}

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

std::optional<Subscription> Subscription::find(db::Session& session, std::int64_t id) {
  db::Statement row =
      session.query("SELECT " + std::string(kColumns) + " FROM subscription WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return from_row(row);
}

std::vector<Subscription> Subscription::load_all(db::Session& session) {
  db::Statement rows =
      session.prepare("SELECT " + std::string(kColumns) + " FROM subscription ORDER BY name, id");
  std::vector<Subscription> bills;
  while (rows.step()) bills.push_back(from_row(rows));
  return bills;
}

void Subscription::insert(db::Session& session) {
  session.execute(
      "INSERT INTO subscription (name, amount, description, start_date, end_date, billing_cycle, "
      "next_payment_date, category_id, active, notes, private_info, vendor_url, account_name) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      name, amount, description, start_date, end_date, billing_cycle, next_payment_date,
      category_id, active, notes, private_info, vendor_url, account_name);
  id = session.last_insert_id();
}

void Subscription::update(db::Session& session) const {
  session.execute(
      "UPDATE subscription SET name = ?, amount = ?, description = ?, start_date = ?, "
      "end_date = ?, billing_cycle = ?, next_payment_date = ?, category_id = ?, active = ?, "
      "notes = ?, private_info = ?, vendor_url = ?, account_name = ? WHERE id = ?",
      name, amount, description, start_date, end_date, billing_cycle, next_payment_date,
      category_id, active, notes, private_info, vendor_url, account_name, id);
}

void Subscription::remove(db::Session& session, std::int64_t id) {
  ledger::unlink_bill(session, id);
  session.execute("UPDATE runway_item SET subscription_id = NULL WHERE subscription_id = ?", id);
  core::IncomeSubscriptionLink::remove_for_subscription(session, id);
  session.execute("DELETE FROM subscription WHERE id = ?", id);
}

void Subscription::set_income_sources(db::Session& session,
                                      const std::vector<std::int64_t>& ids) const {
  core::IncomeSubscriptionLink::remove_for_subscription(session, id);
  for (const auto source : ids) core::IncomeSubscriptionLink::add(session, source, id);
}

core::DateTime advance_next_payment_date(const Subscription& bill) {
  return step(bill.next_payment_date, cycle_of(bill), 1);
}

core::DateTime advance_next_payment_date_exact(const Subscription& bill) {
  return step(bill.next_payment_date, bill.billing_cycle, 1);
}

core::DateTime previous_payment_date(const Subscription& bill) {
  return step(bill.next_payment_date, cycle_of(bill), -1);
}

BillCosts bill_costs(const std::vector<Subscription>& bills) {
  BillCosts costs;
  base::Decimal weekly, quarterly;
  for (const auto& bill : bills) {
    if (!bill.active) continue;
    if (bill.billing_cycle == "monthly") costs.monthly_cost += bill.amount;
    if (bill.billing_cycle == "yearly") costs.yearly_cost += bill.amount;
    if (bill.billing_cycle == "bi-weekly") costs.biweekly_cost += bill.amount;
    if (bill.billing_cycle == "weekly") weekly += bill.amount;
    if (bill.billing_cycle == "quarterly") quarterly += bill.amount;
  }
  costs.total_monthly_cost = costs.monthly_cost + costs.yearly_cost / 12 +
                             costs.biweekly_cost * 26 / 12 + weekly * base::Decimal("4.33") +
                             quarterly / 3;
  return costs;
}

}  // namespace planning
