/*
 * Keeps credit card rows and derives a card's balance by replaying its entries. The balance is
 * held both in the object and in its row, and recalculate_balance sets the two together. Writes
 * stay in the caller's unit of work until it commits.
 */
#include "planning/credit_cards.h"

#include <stdexcept>

namespace planning {

base::Decimal CreditCard::recalculate_balance(
    db::Session& session, const std::optional<base::Decimal>& starting_balance) {
  base::Decimal balance = starting_balance.value_or(base::Decimal::from_cents(0));
  db::Statement entries = session.query(
      "SELECT id, entry_type, amount FROM credit_card_entry WHERE card_id = ? "
      "ORDER BY entry_date, id",
      id);
  while (entries.step()) {
    const auto amount = entries.get_optional_decimal(2);
    if (!amount) {
      // Thrown before the member or the row is touched, so the old balance stands.
      throw std::runtime_error("credit card entry " + std::to_string(entries.get_int(0)) +
                               " has no amount");
    }
    // From 100.00, a "charge" of 50.00 and another entry of 30.00 give 120.00.
    balance += entries.get_text(1) == "charge" ? *amount : -*amount;
  }
  // Rounded once, after the sum, so rounding differences do not build up per entry.
  current_balance = balance.quantize_cents();
  session.execute("UPDATE credit_card SET current_balance = ? WHERE id = ?", current_balance, id);
  return current_balance;
}

std::optional<CreditCard> CreditCard::find_by_name(db::Session& session, const std::string& name) {
  db::Statement row = session.query(
      "SELECT id, name, current_balance, credit_limit, is_active, created_at FROM credit_card "
      "WHERE name = ? ORDER BY id LIMIT 1",
      name);
  if (!row.step()) return std::nullopt;
  CreditCard card;
  card.id = row.get_int(0);
  card.name = row.get_text(1);
  card.current_balance = row.get_money(2);
  card.credit_limit = row.get_optional_money(3);
  // A null flag counts as active.
  card.is_active = row.get_optional_bool(4).value_or(true);
  card.created_at = row.get_datetime(5);
  return card;
}

void CreditCard::insert(db::Session& session) {
  session.execute(
      "INSERT INTO credit_card (name, current_balance, credit_limit, is_active, created_at) "
      "VALUES (?, ?, ?, ?, ?)",
      name, current_balance, credit_limit, is_active, created_at);
  // Read straight after the insert, before another insert on this session can change it.
  id = session.last_insert_id();
}

}  // namespace planning
