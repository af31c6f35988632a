#include "ledger/schema.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"

namespace ledger {

namespace {

constexpr std::string_view kSearchInsertTrigger = "transaction_search_text_insert";

// A description as the search matches it: with its apostrophes removed.
std::string searchable(std::string_view description) {
  return "REPLACE(" + std::string(description) + ", '''', '')";
}

// Writes the search text of the ledger's rows; a WHERE clause may follow.
const std::string kFillSearchText =
    "INSERT OR REPLACE INTO transaction_search_text (id, text) SELECT id, " +
    searchable("description") + " FROM \"transaction\"";

std::string search_insert_trigger_sql() {
  return "CREATE TRIGGER IF NOT EXISTS " + std::string(kSearchInsertTrigger) +
         " AFTER INSERT ON \"transaction\" BEGIN INSERT OR REPLACE INTO transaction_search_text "
         "(id, text) VALUES (new.id, " +
         searchable("new.description") + "); END";
}

// The search matches descriptions with their apostrophes removed; a narrow table of that form
// is scanned many times faster than the ledger's wide rows, with nothing worked out per row.
void create_search_text(db::Session& session) {
  const bool is_new = !db::table_exists(session, "transaction_search_text");
  session.execute(
      "CREATE TABLE IF NOT EXISTS transaction_search_text (id INTEGER PRIMARY KEY, text TEXT)");
  if (is_new) session.execute(kFillSearchText);
  session.execute(search_insert_trigger_sql());
  session.execute(
      "CREATE TRIGGER IF NOT EXISTS transaction_search_text_update AFTER UPDATE OF id, "
      "description ON \"transaction\" BEGIN DELETE FROM transaction_search_text WHERE id = "
      "old.id; INSERT OR REPLACE INTO transaction_search_text (id, text) VALUES (new.id, " +
      searchable("new.description") + "); END");
  session.execute(
      "CREATE TRIGGER IF NOT EXISTS transaction_search_text_delete AFTER DELETE ON "
      "\"transaction\" BEGIN DELETE FROM transaction_search_text WHERE id = old.id; END");
}

}  // namespace

void create_tables(db::Session& session) {
  // Rule ids never repeat: they are the order in which rules are tried.
  // A rule is deleted with its category by the category delete, not by the database.
  static const std::vector<db::TableDefinition> tables = {
      {"category_mapping",
       R"(CREATE TABLE category_mapping (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  keyword VARCHAR(255) NOT NULL,
  category_id INTEGER NOT NULL REFERENCES category (id),
  payment_method VARCHAR(50)
))"},
      {"learned_tag_association",
       R"(CREATE TABLE learned_tag_association (
  id INTEGER PRIMARY KEY,
  keyword VARCHAR(100) NOT NULL,
  tag VARCHAR(100) NOT NULL,
  count INTEGER DEFAULT 1,
  last_used DATETIME
))"},
  };
  db::create_tables_if_missing(session, tables);
  create_search_text(session);
}

void insert_transactions(db::Session& session, std::span<core::Transaction* const> rows) {
  if (rows.size() <= core::Transaction::kBulkRows ||
      db::trigger_names(session, kSearchInsertTrigger).empty()) {
    core::Transaction::insert_all(session, rows);
    return;
  }
  const std::int64_t above =
      session.scalar_int("SELECT COALESCE(MAX(id), 0) FROM \"transaction\"").value_or(0);
  session.execute("DROP TRIGGER " + std::string(kSearchInsertTrigger));
  core::Transaction::insert_all(session, rows);
  session.execute(kFillSearchText + " WHERE id > ?", above);
  session.execute(search_insert_trigger_sql());
}

}  // namespace ledger
