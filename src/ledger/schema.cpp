#include "ledger/schema.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"

namespace ledger {

namespace {

constexpr std::string_view kSearchInsertTrigger = "transaction_search_text_insert";
constexpr std::string_view kSearchUpdateTrigger = "transaction_search_text_update";
// The rows whose ids a JSON array bound in its place lists.
constexpr std::string_view kListedIds = "id IN (SELECT value FROM json_each(?))";

// What the search keeps of a row, in its table's column order: its archived year (0 for an open
// row, as a key column cannot be NULL), so rows out of a search's scope are turned away before
// their row is read; its id; and its description as the search matches it (apostrophes
// removed). `row` is "new." in a trigger, empty in a fill from the ledger.
std::string search_values(std::string_view row) {
  const std::string r(row);
  return "COALESCE(" + r + "archived_year, 0), " + r + "id, REPLACE(" + r +
         "description, '''', '')";
}

// The search matches descriptions with their apostrophes removed; a narrow table of that form
// is scanned many times faster than the ledger's wide rows, with nothing worked out per row.
// Keyed by archived year, then id, a search of open rows or of one archived year scans only
// theirs, new rows (the largest ids) go in side by side at the end of their year, and a year
// closed or reopened moves as one stretch of the one tree.
const std::string kSearchTableSql =
    "CREATE TABLE transaction_search_text (archived_year INTEGER NOT NULL, id INTEGER NOT NULL, "
    "text TEXT, PRIMARY KEY (archived_year, id)) WITHOUT ROWID";

// Writes the search text of the ledger's rows; a WHERE clause may follow.
const std::string kFillSearchText =
    "INSERT OR REPLACE INTO transaction_search_text (archived_year, id, text) SELECT " +
    search_values("") + " FROM \"transaction\"";

// Removes the search text of the row `row` ("old.") names.
std::string delete_search_text(std::string_view row) {
  const std::string r(row);
  return "DELETE FROM transaction_search_text WHERE archived_year = COALESCE(" + r +
         "archived_year, 0) AND id = " + r + "id;";
}

std::string search_insert_trigger_sql() {
  return "CREATE TRIGGER IF NOT EXISTS " + std::string(kSearchInsertTrigger) +
         " AFTER INSERT ON \"transaction\" BEGIN INSERT OR REPLACE INTO transaction_search_text "
         "(archived_year, id, text) VALUES (" +
         search_values("new.") + "); END";
}

std::string search_update_trigger_sql() {
  return "CREATE TRIGGER IF NOT EXISTS " + std::string(kSearchUpdateTrigger) +
         " AFTER UPDATE OF id, description, archived_year ON \"transaction\" BEGIN " +
         delete_search_text("old.") +
         " INSERT OR REPLACE INTO transaction_search_text (archived_year, id, text) VALUES (" +
         search_values("new.") + "); END";
}

// Runs `writes` with the search text's upkeep trigger set aside, then writes the search text
// of the rows `changed` selects (`value` bound to it) in one pass and puts the trigger back.
// Their texts are taken out first, under the years they are kept under before the writes.
template <class Value>
void search_text_in_one_pass(db::Session& session, std::string_view trigger,
                             const std::string& trigger_sql, const std::function<void()>& writes,
                             std::string_view changed, const Value& value) {
  session.execute("DROP TRIGGER " + std::string(trigger));
  session.execute(
      "DELETE FROM transaction_search_text WHERE (archived_year, id) IN (SELECT "
      "COALESCE(archived_year, 0), id FROM \"transaction\" WHERE " +
          std::string(changed) + ")",
      value);
  writes();
  session.execute(kFillSearchText + " WHERE " + std::string(changed), value);
  session.execute(trigger_sql);
}

// A table of another form (earlier versions kept the text alone, or the text by id with an
// index by year) is built again, with its triggers.
void create_search_text(db::Session& session) {
  const bool current = session
                           .scalar_int(
                               "SELECT sql = ? FROM sqlite_master WHERE type = 'table' AND "
                               "name = 'transaction_search_text'",
                               kSearchTableSql)
                           .value_or(0) == 1;
  if (!current) {
    for (const auto& name : db::trigger_names(session, "transaction_search_text_")) {
      session.execute("DROP TRIGGER " + name);
    }
    session.execute("DROP TABLE IF EXISTS transaction_search_text");
    session.execute(kSearchTableSql);
    session.execute(kFillSearchText);
  }
  session.execute(search_insert_trigger_sql());
  session.execute(search_update_trigger_sql());
  session.execute(
      "CREATE TRIGGER IF NOT EXISTS transaction_search_text_delete AFTER DELETE ON "
      "\"transaction\" BEGIN " +
      delete_search_text("old.") + " END");
}

}  // namespace

const std::vector<db::TableDefinition>& tables() {
  static const std::vector<db::TableDefinition> tables = {
      category_mapping_table(),
      {"learned_tag_association",
       R"(CREATE TABLE learned_tag_association (
  id INTEGER PRIMARY KEY,
  keyword VARCHAR(100) NOT NULL,
  tag VARCHAR(100) NOT NULL,
  count INTEGER DEFAULT 1,
  last_used DATETIME
))"},
  };
  return tables;
}

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, tables());
  create_search_text(session);
}

void insert_search_texts_in_bulk(db::Session& session, const std::function<void()>& insert_rows) {
  if (db::trigger_names(session, kSearchInsertTrigger).empty()) {
    insert_rows();
    return;
  }
  const std::int64_t above =
      session.scalar_int("SELECT COALESCE(MAX(id), 0) FROM \"transaction\"").value_or(0);
  search_text_in_one_pass(session, kSearchInsertTrigger, search_insert_trigger_sql(), insert_rows,
                          "id > ?", above);
}

namespace {

// Runs `writes`, which change only rows' archived years, with the search text's update trigger
// set aside; `move_texts` then moves their texts. The texts themselves do not change.
void moving_search_texts(db::Session& session, const std::function<void()>& writes,
                         const std::function<void()>& move_texts) {
  if (db::trigger_names(session, kSearchUpdateTrigger).empty()) {
    writes();
    return;
  }
  session.execute("DROP TRIGGER " + std::string(kSearchUpdateTrigger));
  writes();
  move_texts();
  session.execute(search_update_trigger_sql());
}

// Moves the search texts that `stretch` (a condition with one `?`, bound to `value`) picks under
// archived year `to`: copied under it, then the stretch deleted. An UPDATE of the key would take
// each text out and put it back one by one.
template <class Value>
void move_search_texts(db::Session& session, int to, const std::string& stretch,
                       const Value& value) {
  session.execute(
      "INSERT OR REPLACE INTO transaction_search_text (archived_year, id, text) SELECT ?, id, "
      "text FROM transaction_search_text WHERE " +
          stretch,
      to, value);
  session.execute("DELETE FROM transaction_search_text WHERE " + stretch, value);
}

}  // namespace

void archive_search_texts_in_bulk(db::Session& session, int year, const std::string& ids,
                                  const std::function<void()>& archive_rows) {
  moving_search_texts(session, archive_rows, [&] {
    move_search_texts(session, year, "archived_year = 0 AND " + std::string(kListedIds), ids);
  });
}

void reopen_search_texts_in_bulk(db::Session& session, int year,
                                 const std::function<void()>& open_rows) {
  moving_search_texts(session, open_rows,
                      [&] { move_search_texts(session, 0, "archived_year = ?", year); });
}

std::int64_t search_text_differences(db::Session& session) {
  const std::string kept = "SELECT archived_year, id, text FROM transaction_search_text";
  const std::string fresh = "SELECT " + search_values("") + " FROM \"transaction\"";
  const auto only_in = [&](const std::string& a, const std::string& b) {
    return session.scalar_int("SELECT COUNT(*) FROM (" + a + " EXCEPT " + b + ")").value_or(0);
  };
  return only_in(kept, fresh) + only_in(fresh, kept);
}

}  // namespace ledger
