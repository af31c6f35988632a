#include "planning/runway/credit_cards.h"

#include <map>
#include <stdexcept>

namespace planning {
namespace {

constexpr std::string_view kCardColumns =
    "id, name, current_balance, credit_limit, is_active, created_at";
constexpr std::string_view kEntrySelect =
    "SELECT e.id, e.period_id, e.card_id, e.card_name, e.entry_type, e.amount, e.description, "
    "e.entry_date, e.notes, e.created_at, c.name FROM credit_card_entry e "
    "LEFT JOIN credit_card c ON c.id = e.card_id ";

CreditCard card_from_row(const db::Statement& row) {
  CreditCard card;
  card.id = row.get_int(0);
  card.name = row.get_text(1);
  card.current_balance = row.get_money(2);
  card.credit_limit = row.get_optional_money(3);
  card.is_active = row.get_optional_bool(4).value_or(true);
  card.created_at = row.get_datetime(5);
  return card;
}

CreditCardEntry entry_from_row(const db::Statement& row) {
  CreditCardEntry entry;
  entry.id = row.get_int(0);
  entry.period_id = row.get_int(1);
  entry.card_id = row.get_optional_int(2);
  entry.card_name = row.get_optional_text(3);
  entry.entry_type = row.get_text(4);
  entry.amount = row.get_money(5);
  entry.description = row.get_optional_text(6);
  entry.entry_date = row.get_date(7).value_or(base::Date{});
  entry.notes = row.get_optional_text(8);
  entry.created_at = row.get_datetime(9);
  entry.linked_card_name = row.get_optional_text(10);
  return entry;
}

}  // namespace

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
      throw std::runtime_error("credit card entry " + std::to_string(entries.get_int(0)) +
                               " has no amount");
    }
    balance += entries.get_text(1) == "charge" ? *amount : -*amount;
  }
  current_balance = balance.quantize_cents();
  session.execute("UPDATE credit_card SET current_balance = ? WHERE id = ?", current_balance, id);
  return current_balance;
}

std::optional<base::Decimal> CreditCard::utilization_percent() const {
  if (!credit_limit || credit_limit->is_zero()) return std::nullopt;
  return (current_balance * 100).divide(*credit_limit, 1, base::RoundingMode::HalfUp);
}

std::optional<CreditCard> CreditCard::find(db::Session& session, std::int64_t id) {
  db::Statement row =
      session.query("SELECT " + std::string(kCardColumns) + " FROM credit_card WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return card_from_row(row);
}

std::optional<CreditCard> CreditCard::find_by_name(db::Session& session, const std::string& name) {
  db::Statement row = session.query("SELECT " + std::string(kCardColumns) +
                                        " FROM credit_card WHERE name = ? ORDER BY id LIMIT 1",
                                    name);
  if (!row.step()) return std::nullopt;
  return card_from_row(row);
}

std::vector<CreditCard> CreditCard::load_all(db::Session& session) {
  std::vector<CreditCard> cards;
  db::Statement rows = session.prepare("SELECT " + std::string(kCardColumns) +
                                       " FROM credit_card ORDER BY name, id");
  while (rows.step()) cards.push_back(card_from_row(rows));
  return cards;
}

void CreditCard::insert(db::Session& session) {
  session.execute(
      "INSERT INTO credit_card (name, current_balance, credit_limit, is_active, created_at) "
      "VALUES (?, ?, ?, ?, ?)",
      name, current_balance, credit_limit, is_active, created_at);
  id = session.last_insert_id();
}

void CreditCard::update(db::Session& session) const {
  session.execute(
      "UPDATE credit_card SET name = ?, current_balance = ?, credit_limit = ?, is_active = ? "
      "WHERE id = ?",
      name, current_balance, credit_limit, is_active, id);
}

bool CreditCard::has_entries(db::Session& session) const {
  return session.scalar_int("SELECT EXISTS (SELECT 1 FROM credit_card_entry WHERE card_id = ?)", id)
             .value_or(0) != 0;
}

void CreditCard::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM credit_card WHERE id = ?", id);
}

std::optional<CreditCardEntry> CreditCardEntry::find(db::Session& session, std::int64_t id) {
  db::Statement row = session.query(std::string(kEntrySelect) + "WHERE e.id = ?", id);
  if (!row.step()) return std::nullopt;
  return entry_from_row(row);
}

std::vector<CreditCardEntry> CreditCardEntry::load_for_period(db::Session& session,
                                                              std::int64_t period_id) {
  std::vector<CreditCardEntry> entries;
  db::Statement rows = session.query(
      std::string(kEntrySelect) + "WHERE e.period_id = ? ORDER BY e.entry_date, e.id", period_id);
  while (rows.step()) entries.push_back(entry_from_row(rows));
  return entries;
}

void CreditCardEntry::insert(db::Session& session) {
  session.execute(
      "INSERT INTO credit_card_entry (period_id, card_id, card_name, entry_type, amount, "
      "description, entry_date, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      period_id, card_id, card_name, entry_type, amount, description, entry_date, notes,
      created_at);
  id = session.last_insert_id();
}

void CreditCardEntry::update(db::Session& session) const {
  session.execute(
      "UPDATE credit_card_entry SET period_id = ?, card_id = ?, card_name = ?, entry_type = ?, "
      "amount = ?, description = ?, entry_date = ?, notes = ? WHERE id = ?",
      period_id, card_id, card_name, entry_type, amount, description, entry_date, notes, id);
}

void CreditCardEntry::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM credit_card_entry WHERE id = ?", id);
}

void move_card_balance(db::Session& session, std::int64_t card_id, const base::Decimal& delta) {
  auto card = CreditCard::find(session, card_id);
  if (!card) return;
  card->current_balance = (card->current_balance + delta).quantize_cents();
  session.execute("UPDATE credit_card SET current_balance = ? WHERE id = ?", card->current_balance,
                  card_id);
}

PeriodCardSummary get_period_summary(db::Session& session, std::int64_t period_id) {
  PeriodCardSummary summary;
  summary.entries = CreditCardEntry::load_for_period(session, period_id);
  std::map<std::int64_t, std::size_t> by_id;
  std::map<std::string, std::size_t> by_name;
  for (const auto& entry : summary.entries) {
    std::size_t* slot = nullptr;
    std::size_t fresh = summary.by_card.size();
    if (entry.card_id) {
      slot = &by_id.try_emplace(*entry.card_id, fresh).first->second;
    } else {
      slot = &by_name.try_emplace(entry.card_name.value_or(""), fresh).first->second;
    }
    if (*slot == fresh) {
      CardGroup group;
      group.card_id = entry.card_id;
      if (entry.card_id) group.card = CreditCard::find(session, *entry.card_id);
      group.card_name = group.card ? group.card->name : entry.card_name.value_or("");
      summary.by_card.push_back(std::move(group));
    }
    CardGroup& group = summary.by_card[*slot];
    const base::Decimal amount = entry.amount.quantize_cents();
    if (entry.is_charge()) {
      group.charges += amount;
      summary.total_charges += amount;
    } else {
      group.payments += amount;
      summary.total_payments += amount;
    }
    group.entries.push_back(entry);
  }
  return summary;
}

}  // namespace planning
