/*
 * Stores credit cards and their log entries, and works out card balances and per-period summaries.
 * The two column tables drive reading, writing and the table definitions. Inserting, updating or
 * removing an entry leaves the card's stored balance alone, so the caller must also shift it with
 * move_card_balance or rebuild it with recalculate_balance.
 */
#include "planning/runway/credit_cards.h"

#include <map>
#include <stdexcept>

#include "db/record_columns.h"
#include "planning/schema.h"

namespace planning {
namespace {

using Entry = CreditCardEntry;

// A NULL is_active reads as true, so such a card counts as active.
const auto kCardColumns = db::record_columns<CreditCard>(
    "credit_card", db::key("id", &CreditCard::id, "INTEGER PRIMARY KEY"),
    db::column("name", &CreditCard::name, "VARCHAR(100) NOT NULL"),
    db::column("current_balance", &CreditCard::current_balance, "NUMERIC(10, 2) NOT NULL"),
    db::column("credit_limit", &CreditCard::credit_limit, "NUMERIC(10, 2)"),
    db::column("is_active", &CreditCard::is_active, "BOOLEAN").null_as(true),
    db::set_once("created_at", &CreditCard::created_at, "DATETIME"));

// The last column reads from the alias c, so a query using this list must join credit_card under
// that name, as kEntrySelect does.
const auto kEntryColumns = db::record_columns<Entry>(
    "credit_card_entry", db::key("id", &Entry::id, "INTEGER PRIMARY KEY"),
    db::column("period_id", &Entry::period_id, "INTEGER NOT NULL REFERENCES runway_period (id)"),
    db::column("card_id", &Entry::card_id, "INTEGER REFERENCES credit_card (id)")
        .added_as(20, "INTEGER"),
    db::column("card_name", &Entry::card_name, "VARCHAR(100)"),
    db::column("entry_type", &Entry::entry_type, "VARCHAR(20) NOT NULL"),
    db::column("amount", &Entry::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("description", &Entry::description, "VARCHAR(200)"),
    db::column("entry_date", &Entry::entry_date, "DATE NOT NULL"),
    db::column("notes", &Entry::notes, "TEXT"),
    db::set_once("created_at", &Entry::created_at, "DATETIME"),
    db::expression("c.name", &Entry::linked_card_name));

// Entries with the name of the card they point at, if it still exists.
const std::string kEntrySelect = "SELECT " + kEntryColumns.select_list("e.") +
                                 " FROM credit_card_entry e "
                                 "LEFT JOIN credit_card c ON c.id = e.card_id ";

}  // namespace

// The first index serves the load by period, the second the lookups by card in recalculate_balance
// and has_entries.
db::TableDefinition credit_card_entry_table() {
  return kEntryColumns.table_definition(
      {"CREATE INDEX ix_credit_card_entry_period_id ON credit_card_entry (period_id)",
       "CREATE INDEX ix_credit_card_entry_card_id ON credit_card_entry (card_id)"});
}

db::TableDefinition credit_card_table() {
  return kCardColumns.table_definition();
}

// From a starting balance of 100.00, a charge of 25.50 and a payment of 40.00 give 85.50. Entries
// that carry just a card name have no card_id and are not counted.
base::Decimal CreditCard::recalculate_balance(
    db::Session& session, const std::optional<base::Decimal>& starting_balance) {
  base::Decimal balance = starting_balance.value_or(base::Decimal::from_cents(0));
  db::Statement entries = session.query(
      "SELECT id, entry_type, amount FROM credit_card_entry WHERE card_id = ? "
      "ORDER BY entry_date, id",
      id);
  while (entries.step()) {
    const auto amount = entries.get_optional_money(2);
    // Throwing inside the loop comes before both the member and the row are changed, so the old
    // balance stays in each.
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
  // A zero limit would otherwise be a division by zero. A balance of 125.55 on a limit of 1000.00
  // is 12.555, which gives 12.6.
  if (!credit_limit || credit_limit->is_zero()) return std::nullopt;
  return (current_balance * 100).divide(*credit_limit, 1, base::RoundingMode::HalfUp);
}

std::optional<CreditCard> CreditCard::find(db::Session& session, std::int64_t id) {
  return kCardColumns.load_one(session, "WHERE id = ?", id);
}

std::optional<CreditCard> CreditCard::find_by_name(db::Session& session, const std::string& name) {
  return kCardColumns.load_one(session, "WHERE name = ? ORDER BY id LIMIT 1", name);
}

std::vector<CreditCard> CreditCard::load_all(db::Session& session) {
  return kCardColumns.load(session, "ORDER BY name, id");
}

void CreditCard::insert(db::Session& session) {
  kCardColumns.insert(session, *this);
}

void CreditCard::update(db::Session& session) const {
  kCardColumns.update(session, *this);
}

// Looks at card_id alone, so older entries that hold just the card's written name do not count.
bool CreditCard::has_entries(db::Session& session) const {
  return session.scalar_int("SELECT EXISTS (SELECT 1 FROM credit_card_entry WHERE card_id = ?)", id)
             .value_or(0) != 0;
}

// Deletes the card row and leaves its entries to the caller, who can ask has_entries first.
void CreditCard::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM credit_card WHERE id = ?", id);
}

std::optional<CreditCardEntry> CreditCardEntry::find(db::Session& session, std::int64_t id) {
  // The LEFT JOIN keeps an entry without a card in the result, with no linked name.
  db::Statement row = session.query(kEntrySelect + "WHERE e.id = ?", id);
  if (!row.step()) return std::nullopt;
  return kEntryColumns.read(row);
}

std::vector<CreditCardEntry> CreditCardEntry::load_for_period(db::Session& session,
                                                              std::int64_t period_id) {
  db::Statement rows =
      session.query(kEntrySelect + "WHERE e.period_id = ? ORDER BY e.entry_date, e.id", period_id);
  return kEntryColumns.read_all(rows);
}

void CreditCardEntry::insert(db::Session& session) {
  kEntryColumns.insert(session, *this);
}

void CreditCardEntry::update(db::Session& session) const {
  kEntryColumns.update(session, *this);
}

// Removing a charge of 30.00 should go with a move of -30.00 on its card, the negated effect(), so
// read the entry before deleting it.
void CreditCardEntry::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM credit_card_entry WHERE id = ?", id);
}

// Works on a freshly loaded card, and an unknown id changes nothing. A CreditCard the caller
// already holds keeps its old balance, and calling update() on it afterwards would write that old
// value back.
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
  // Two maps keep linked and name-only entries apart: an entry linked to a card called "Blue" and
  // an older one that just says "Blue" land in separate groups. The values are positions in
  // by_card.
  std::map<std::int64_t, std::size_t> by_id;
  std::map<std::string, std::size_t> by_name;
  for (const auto& entry : summary.entries) {
    std::size_t* slot = nullptr;
    // The position a new group would take. With two groups present it is 2: try_emplace returns 0
    // or 1 for a known key and stores 2 for a new one, so a slot equal to it means the group must
    // be created.
    std::size_t fresh = summary.by_card.size();
    if (entry.card_id) {
      slot = &by_id.try_emplace(*entry.card_id, fresh).first->second;
    } else {
      slot = &by_name.try_emplace(entry.card_name.value_or(""), fresh).first->second;
    }
    if (*slot == fresh) {
      CardGroup group;
      group.card_id = entry.card_id;
      // Runs once per group, not per entry. If the card no longer exists, the group takes the name
      // written in its first entry.
      if (entry.card_id) group.card = CreditCard::find(session, *entry.card_id);
      group.card_name = group.card ? group.card->name : entry.card_name.value_or("");
      summary.by_card.push_back(std::move(group));
    }
    // Taken after the push_back above, which may move the vector's elements and would leave an
    // earlier reference dangling.
    CardGroup& group = summary.by_card[*slot];
    // The group and the overall total add the same rounded amount, so the groups add up exactly to
    // the totals.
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
