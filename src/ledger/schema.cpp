#include "ledger/schema.h"

#include <algorithm>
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
constexpr std::string_view kSearchDeleteTrigger = "transaction_search_text_delete";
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

std::string search_delete_trigger_sql() {
  return "CREATE TRIGGER IF NOT EXISTS " + std::string(kSearchDeleteTrigger) +
         " AFTER DELETE ON \"transaction\" BEGIN " + delete_search_text("old.") + " END";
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
  session.execute(search_delete_trigger_sql());
}

// The trigram index over the search texts: a search for a term of three characters or more
// reads the rows that hold the term's trigrams instead of every text in scope. It keeps no copy
// of the texts, only which keys hold each trigram, so it answers which rows may match and the
// search checks those against their texts. Each row's rowid is its text's key, the archived
// year times 2^40 plus the id, so one scope is one stretch of rowids. Its triggers keep it with
// the search texts, so every writer of those (the row triggers, the grouped passes, an older
// version of the program) keeps it too; a text whose key does not fit is left out, and the
// search then reads the texts themselves (search_index_covers_every_text).
const std::string kSearchIndexSql =
    "CREATE VIRTUAL TABLE " + std::string(kSearchIndexTable) +
    " USING fts5(text, content='', tokenize='trigram', detail=none, columnsize=0)";

constexpr std::int64_t kIdsPerYear = kSearchIndexIdsPerYear;
constexpr std::int64_t kLastIndexedYear = (std::int64_t{1} << 23) - 1;

// The key of the text `row` ("new." or "old.") names, and whether it fits a rowid.
std::string index_key(std::string_view row) {
  const std::string r(row);
  return r + "archived_year * " + std::to_string(kIdsPerYear) + " + " + r + "id";
}
std::string key_fits(std::string_view row) {
  const std::string r(row);
  return r + "id BETWEEN 0 AND " + std::to_string(kIdsPerYear - 1) + " AND " + r +
         "archived_year BETWEEN 0 AND " + std::to_string(kLastIndexedYear);
}

std::string index_text(std::string_view row) {
  return "INSERT INTO " + std::string(kSearchIndexTable) + " (rowid, text) SELECT " +
         index_key(row) + ", " + std::string(row) + "text WHERE " + key_fits(row) + ";";
}
// A contentless index forgets a text by being told it again.
std::string forget_text(std::string_view row) {
  const std::string table(kSearchIndexTable);
  return "INSERT INTO " + table + " (" + table + ", rowid, text) SELECT 'delete', " +
         index_key(row) + ", " + std::string(row) + "text WHERE " + key_fits(row) + ";";
}

constexpr std::string_view kIndexDeleteTrigger = "transaction_search_index_delete";

struct IndexTrigger {
  std::string_view name;
  std::string sql;
};

const std::vector<IndexTrigger>& search_index_triggers() {
  const auto trigger = [](std::string_view name, std::string_view event, const std::string& body) {
    return IndexTrigger{name, "CREATE TRIGGER " + std::string(name) + " AFTER " +
                                  std::string(event) + " ON transaction_search_text BEGIN " + body +
                                  " END"};
  };
  static const std::vector<IndexTrigger> triggers = {
      trigger("transaction_search_index_insert", "INSERT", index_text("new.")),
      trigger(kIndexDeleteTrigger, "DELETE", forget_text("old.")),
      trigger("transaction_search_index_update", "UPDATE",
              forget_text("old.") + " " + index_text("new.")),
  };
  return triggers;
}

bool search_index_current(db::Session& session) {
  const auto written_as = [&session](std::string_view type, std::string_view name,
                                     const std::string& sql) {
    return session
               .scalar_int("SELECT sql = ? FROM sqlite_master WHERE type = ? AND name = ?", sql,
                           type, name)
               .value_or(0) == 1;
  };
  if (!written_as("table", kSearchIndexTable, kSearchIndexSql)) return false;
  return std::all_of(search_index_triggers().begin(), search_index_triggers().end(),
                     [&](const IndexTrigger& trigger) {
                       return written_as("trigger", trigger.name, trigger.sql);
                     });
}

// An index that is missing, of another form or may have missed a write (a trigger missing or
// different: the search texts were rebuilt, or a program without it wrote them) is built again
// from the search texts.
void create_search_index(db::Session& session) {
  if (search_index_current(session)) return;
  for (const auto& trigger : search_index_triggers()) {
    session.execute("DROP TRIGGER IF EXISTS " + std::string(trigger.name));
  }
  session.execute("DROP TABLE IF EXISTS " + std::string(kSearchIndexTable));
  session.execute(kSearchIndexSql);
  session.execute(std::string("INSERT INTO ") + std::string(kSearchIndexTable) +
                  " (rowid, text) SELECT " + index_key("") +
                  ", text FROM transaction_search_text " + "WHERE " + key_fits(""));
  for (const auto& trigger : search_index_triggers()) session.execute(trigger.sql);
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
  create_search_index(session);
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

namespace {

// Empties the search texts; a current index forgets them all at once, with its trigger that
// forgets one text at a time set aside.
void empty_search_texts(db::Session& session) {
  if (!search_index_current(session)) {
    session.execute("DELETE FROM transaction_search_text");
    return;
  }
  const auto& forget = *std::find_if(
      search_index_triggers().begin(), search_index_triggers().end(),
      [](const IndexTrigger& trigger) { return trigger.name == kIndexDeleteTrigger; });
  const std::string index(kSearchIndexTable);
  session.execute("DROP TRIGGER " + std::string(forget.name));
  session.execute("DELETE FROM transaction_search_text");
  session.execute("INSERT INTO " + index + " (" + index + ") VALUES ('delete-all')");
  session.execute(forget.sql);
}

}  // namespace

void delete_search_texts_in_bulk(db::Session& session, const std::function<void()>& delete_rows) {
  if (db::trigger_names(session, kSearchDeleteTrigger).empty()) {
    delete_rows();
    return;
  }
  session.execute("DROP TRIGGER " + std::string(kSearchDeleteTrigger));
  delete_rows();
  empty_search_texts(session);
  session.execute(search_delete_trigger_sql());
}

std::vector<std::string> search_index_objects() {
  const std::string table(kSearchIndexTable);
  std::vector<std::string> names = {table, table + "_data", table + "_idx", table + "_config"};
  for (const auto& trigger : search_index_triggers()) names.emplace_back(trigger.name);
  return names;
}

bool search_index_covers_every_text(db::Session& session) {
  const auto value = [&session](const std::string& sql) {
    return session.scalar_int(sql).value_or(0);
  };
  // Each bound alone, so that each is read from one end of its tree.
  return value("SELECT COALESCE(MIN(id) >= 0, 1) FROM \"transaction\"") == 1 &&
         value("SELECT COALESCE(MAX(id) < " + std::to_string(kIdsPerYear) +
               ", 1) FROM \"transaction\"") == 1 &&
         value("SELECT COALESCE(MIN(archived_year) >= 0, 1) FROM transaction_search_text") == 1 &&
         value("SELECT COALESCE(MAX(archived_year) <= " + std::to_string(kLastIndexedYear) +
               ", 1) FROM transaction_search_text") == 1;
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
