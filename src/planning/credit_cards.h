#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/decimal.h"
#include "db/session.h"

namespace planning {

// A credit card of the runway planner; its balance is what is owed now.
struct CreditCard {
  std::int64_t id = 0;
  std::string name;
  base::Decimal current_balance = base::Decimal::from_cents(0);
  std::optional<base::Decimal> credit_limit;
  bool is_active = true;
  std::optional<base::Clock::TimePoint> created_at = base::Clock::now_utc();

  // Rebuilds the balance from all the card's entries in (entry_date, id) order, from
  // `starting_balance` or 0.00: a "charge" adds, any other entry subtracts. Stores the result
  // rounded half up to cents and returns it. Does not commit. An entry without an amount is
  // a damaged row: std::runtime_error, nothing stored.
  base::Decimal recalculate_balance(db::Session& session,
                                    const std::optional<base::Decimal>& starting_balance = {});

  // The card whose name equals `name` exactly (the lowest id when several do).
  static std::optional<CreditCard> find_by_name(db::Session& session, const std::string& name);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
};

}  // namespace planning
