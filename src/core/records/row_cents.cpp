/*
 * Keeps the stored cents of transaction rows and split shares equal to their rounded amounts,
 * using SQLite triggers built from one shared pair of SQL texts: a test for a wrong row and the
 * update that mends it. Start-up compares the triggers in the database with those texts and, on a
 * mismatch, mends the rows and recreates the triggers. Bulk inserts drop one trigger and put it
 * back from the same texts, and the difference report reuses the test.
 */
#include "core/records/row_cents.h"

#include <array>
#include <functional>
#include <map>
#include <string_view>

#include "core/records/totals.h"
#include "db/kept_figures_triggers.h"
#include "db/schema.h"

namespace core {

namespace {

constexpr std::string_view kRowCentsTriggerPrefix = "row_cents_";
constexpr std::array<std::string_view, 2> kTables = {"transaction", "transaction_splits"};

std::string quoted_table(std::string_view table) {
  return "\"" + std::string(table) + "\"";
}

// The rows of `table` (as `row`) whose stored cents are not their amount's.
std::string stale(std::string_view row) {
  // IS NOT also holds when cents is NULL, so a row never given its cents counts as stale; with
  // amount 1.005, stored cents of 100 or NULL are stale and 101 is not.
  return std::string(row) + ".cents IS NOT " + half_up_cents(std::string(row) + ".amount");
}

std::string repair(std::string_view table, std::string_view condition) {
  return "UPDATE " + quoted_table(table) + " SET cents = " + half_up_cents("amount") + " WHERE " +
         std::string(condition);
}

// An insert or a change of amount or cents that leaves a row's cents wrong sets them again:
// the gate's own writes leave them right, so for them only the condition runs.
std::map<std::string, std::string, std::less<>> trigger_texts() {
  std::map<std::string, std::string, std::less<>> texts;
  for (const auto table : kTables) {
    // The repair writes cents, which the update trigger watches, but the row then fails the WHEN
    // test, so it cannot repeat.
    const std::string body =
        " FOR EACH ROW WHEN " + stale("NEW") + " BEGIN " + repair(table, "id = NEW.id") + "; END";
    for (const auto& [event, on] : {std::pair{"insert", "AFTER INSERT"},
                                    std::pair{"update", "AFTER UPDATE OF amount, cents"}}) {
      const std::string name =
          std::string(kRowCentsTriggerPrefix) + std::string(table) + "_" + event;
      texts.emplace(name,
                    "CREATE TRIGGER " + name + " " + on + " ON " + quoted_table(table) + body);
    }
  }
  return texts;
}

const std::map<std::string, std::string, std::less<>>& row_cents_triggers() {
  static const auto texts = trigger_texts();
  return texts;
}

}  // namespace

void keep_row_cents(db::Session& session) {
  for (const auto table : kTables) {
    if (!db::column_exists(session, table, "cents")) return;
  }
  // Matching triggers spare start-up the pass over both tables.
  if (db::triggers_as_written(session, kRowCentsTriggerPrefix, row_cents_triggers())) return;
  for (const auto& name : db::trigger_names(session, kRowCentsTriggerPrefix)) {
    session.execute("DROP TRIGGER " + name);
  }
  // Rows are mended before the triggers exist, so these updates fire none of them.
  for (const auto table : kTables) session.execute(repair(table, stale(quoted_table(table))));
  for (const auto& [name, sql] : row_cents_triggers()) session.execute(sql);
}

void insert_rows_with_their_cents(db::Session& session, const std::function<void()>& insert_rows) {
  const std::string name = std::string(kRowCentsTriggerPrefix) + "transaction_insert";
  if (db::trigger_names(session, name).empty()) {
    insert_rows();
    return;
  }
  session.execute("DROP TRIGGER " + name);
  insert_rows();
  // The name must be spelled as trigger_texts builds it, or at() throws.
  session.execute(row_cents_triggers().at(name));
}

std::vector<std::string> row_cents_differences(db::Session& session) {
  std::vector<std::string> differences;
  for (const auto table : kTables) {
    db::Statement rows = session.prepare("SELECT id, cents, " + half_up_cents("amount") + " FROM " +
                                         quoted_table(table) + " WHERE " +
                                         stale(quoted_table(table)) + " ORDER BY id");
    while (rows.step()) {
      differences.push_back(std::string(table) + " " + rows.get_text(0) + ": cents " +
                            rows.get_optional_text(1).value_or("NULL") + ", amount's " +
                            rows.get_text(2));
    }
  }
  return differences;
}

}  // namespace core
