// planning/bills: bills, whether their payments were made, and the bill pages.
#pragma once
// Bills ("Account Payable" on the pages): recurring payments with a billing cycle and the
// date of the next payment, which moves on one cycle when a payment is recorded or found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace planning {

struct Subscription {
  std::int64_t id = 0;
  std::string name;
  base::Decimal amount;
  std::optional<std::string> description;
  core::DateTime start_date{};
  std::optional<core::DateTime> end_date;
  std::string billing_cycle = "monthly";  // weekly, bi-weekly, monthly, quarterly, yearly
  core::DateTime next_payment_date{};
  std::int64_t category_id = 0;
  bool active = true;
  std::optional<std::string> notes;
  std::optional<std::string> private_info;  // never logged, flashed or sent anywhere
  std::string vendor_url;
  std::optional<std::string> account_name;

  static std::optional<Subscription> find(db::Session& session, std::int64_t id);
  // Every bill, active or not, by name.
  static std::vector<Subscription> load_all(db::Session& session);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
  // Unlinks its payments and runway items, removes its income links, deletes it.
  // Does not commit.
  static void remove(db::Session& session, std::int64_t id);
  // The paying income sources (income_subscription_link), replaced as a set. Does not commit.
  void set_income_sources(db::Session& session, const std::vector<std::int64_t>& ids) const;
};

// The bill's billing cycle in lower case; an empty one is monthly.
std::string billing_cycle_of(const Subscription& bill);
// The next payment date one billing cycle on (the cycle compared without regard to letter
// case, empty = monthly): weekly and bi-weekly keep the time of day; monthly, quarterly and
// yearly land at midnight on the same day, clamped to the month's end (so 31 January, 28
// February, 28 March). Another cycle leaves the date as it is.
core::DateTime advance_next_payment_date(const Subscription& bill);
// The pay page's variant: only the five lower-case cycle names step.
core::DateTime advance_next_payment_date_exact(const Subscription& bill);
// The date one cycle back, for the due window's lower edge.
core::DateTime previous_payment_date(const Subscription& bill);

// The list's cost figures over the active bills (exact decimals).
struct BillCosts {
  base::Decimal monthly_cost;
  base::Decimal yearly_cost;
  base::Decimal biweekly_cost;
  base::Decimal total_monthly_cost;
};
BillCosts bill_costs(const std::vector<Subscription>& bills);

}  // namespace planning
