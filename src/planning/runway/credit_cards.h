#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/dates.h"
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

  // Balance / limit x 100, half-up to one place; none without a limit or with a zero one.
  std::optional<base::Decimal> utilization_percent() const;

  static std::optional<CreditCard> find(db::Session& session, std::int64_t id);
  // The card whose name equals `name` exactly (the lowest id when several do).
  static std::optional<CreditCard> find_by_name(db::Session& session, const std::string& name);
  // Every card by name (then id), active or not.
  static std::vector<CreditCard> load_all(db::Session& session);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
  // Whether any entry names the card.
  bool has_entries(db::Session& session) const;
  static void remove(db::Session& session, std::int64_t id);
};

// A charge or payment in a period's card log. A "charge" adds to its card's balance; any
// other type is a payment and subtracts.
struct CreditCardEntry {
  std::int64_t id = 0;
  std::int64_t period_id = 0;
  std::optional<std::int64_t> card_id;
  std::optional<std::string> card_name;  // the name when written; older entries have only this
  std::string entry_type = "charge";
  base::Decimal amount = base::Decimal::from_cents(0);
  std::optional<std::string> description;
  base::Date entry_date{};
  std::optional<std::string> notes;
  std::optional<base::Clock::TimePoint> created_at = base::Clock::now_utc();
  std::optional<std::string> linked_card_name;  // the linked card's current name, read only

  bool is_charge() const { return entry_type == "charge"; }
  // What the entry does to its card's balance: +amount for a charge, -amount otherwise.
  base::Decimal effect() const { return is_charge() ? amount : -amount; }
  // The linked card's name, else the name written with the entry.
  std::string display_card_name() const {
    return linked_card_name.value_or(card_name.value_or(""));
  }

  static std::optional<CreditCardEntry> find(db::Session& session, std::int64_t id);
  // The period's entries by (entry_date, id).
  static std::vector<CreditCardEntry> load_for_period(db::Session& session, std::int64_t period_id);
  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
  static void remove(db::Session& session, std::int64_t id);
};

// Moves a card's stored balance by `delta`, kept to cents. Does not commit.
void move_card_balance(db::Session& session, std::int64_t card_id, const base::Decimal& delta);

// One card's part of a period's log: keyed by card id, or by the written name for entries
// without a card.
struct CardGroup {
  std::string card_name;
  std::optional<std::int64_t> card_id;
  std::optional<CreditCard> card;
  base::Decimal charges = base::Decimal::from_cents(0);
  base::Decimal payments = base::Decimal::from_cents(0);
  std::vector<CreditCardEntry> entries;
  base::Decimal net() const { return payments - charges; }
};

struct PeriodCardSummary {
  base::Decimal total_charges = base::Decimal::from_cents(0);
  base::Decimal total_payments = base::Decimal::from_cents(0);
  std::vector<CreditCardEntry> entries;
  std::vector<CardGroup> by_card;  // in the order their first entry was met
  base::Decimal net() const { return total_payments - total_charges; }
};

PeriodCardSummary get_period_summary(db::Session& session, std::int64_t period_id);

}  // namespace planning
