#include "app/maintenance.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/proposals/agent_proposal.h"
#include "base/log.h"
#include "base/text.h"
#include "core/records/default_categories.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/row_cents.h"
#include "core/records/totals.h"
#include "core/schema.h"
#include "db/schema.h"
#include "ledger/review/duplicates.h"
#include "ledger/schema.h"
#include "ledger/transaction_writes.h"
#include "planning/runway/credit_cards.h"
#include "planning/schema.h"
#include "receipts/schema.h"
#include "statements/commit/import_history.h"
#include "statements/commit/income_link.h"

namespace app {

namespace {

// Runs one step in its own transaction: committed when it succeeds; rolled back and
// logged when it fails, and start-up goes on.
void run_step(db::Database& database, std::string_view failure_prefix,
              const std::function<void(db::Session&)>& step) {
  if (database.health().damaged()) return;
  db::Session session(database);
  try {
    step(session);
    session.commit();
  } catch (const std::exception& error) {
    try {
      session.rollback();
    } catch (const std::exception&) {
    }
    base::log::warning(fmt::format("{}{}", failure_prefix, error.what()));
  }
}

// The program keeps foreign keys on, so a child row loses its transaction only under a writer
// that turns them off (an older version, another tool). Triggers note each transaction such a
// writer leaves children of, or that a child names without it existing, so a later start looks
// at those alone; a file without every trigger is searched whole, and then gets them.
constexpr std::array<std::string_view, 3> kChildTables = {"transaction_splits", "receipt_items",
                                                          "bill_items"};
constexpr std::string_view kOrphanWatch = "orphan_watch";

struct WatchTrigger {
  std::string name;
  std::string event;
  std::string condition;
  std::string noted_id;
};

std::string has_children(std::string_view id) {
  return base::join(kChildTables, " OR ", [&](std::string_view table) {
    return "EXISTS (SELECT 1 FROM " + std::string(table) +
           " WHERE transaction_id = " + std::string(id) + ")";
  });
}

std::string no_transaction(std::string_view id) {
  return "NOT EXISTS (SELECT 1 FROM \"transaction\" WHERE id = " + std::string(id) + ")";
}

const std::vector<WatchTrigger>& watch_triggers() {
  static const std::vector<WatchTrigger> list = [] {
    std::vector<WatchTrigger> triggers = {
        {"orphan_watch_row_delete", "AFTER DELETE ON \"transaction\"", has_children("OLD.id"),
         "OLD.id"},
        {"orphan_watch_row_update", "AFTER UPDATE OF id ON \"transaction\"",
         "OLD.id IS NOT NEW.id AND (" + has_children("OLD.id") + ")", "OLD.id"}};
    for (const auto table : kChildTables) {
      const std::string t(table);
      for (const auto& [suffix, event] :
           {std::pair{"_insert", "AFTER INSERT ON " + t},
            std::pair{"_update", "AFTER UPDATE OF transaction_id ON " + t}}) {
        triggers.push_back({"orphan_watch_" + t + suffix, event,
                            no_transaction("NEW.transaction_id"), "NEW.transaction_id"});
      }
    }
    return triggers;
  }();
  return list;
}

std::vector<std::string> present_watch_triggers(db::Session& session) {
  return db::trigger_names(session, "orphan_watch_");
}

bool orphans_watched(db::Session& session) {
  if (!db::table_exists(session, kOrphanWatch)) return false;
  std::vector<std::string> expected;
  for (const auto& trigger : watch_triggers()) expected.push_back(trigger.name);
  std::sort(expected.begin(), expected.end());
  return present_watch_triggers(session) == expected;
}

void watch_orphans(db::Session& session) {
  for (const auto& name : present_watch_triggers(session)) session.execute("DROP TRIGGER " + name);
  session.execute("CREATE TABLE IF NOT EXISTS " + std::string(kOrphanWatch) +
                  " (transaction_id INTEGER)");
  session.execute("DELETE FROM " + std::string(kOrphanWatch));
  for (const auto& trigger : watch_triggers()) {
    session.execute("CREATE TRIGGER " + trigger.name + " " + trigger.event + " FOR EACH ROW WHEN " +
                    trigger.condition + " BEGIN INSERT INTO " + std::string(kOrphanWatch) +
                    " (transaction_id) VALUES (" + trigger.noted_id + "); END");
  }
}

// The transactions that children name without them existing, among the noted ones when
// `watched`.
std::vector<std::int64_t> missing_parents(db::Session& session, bool watched) {
  const std::string noted = watched ? "transaction_id IN (SELECT transaction_id FROM " +
                                          std::string(kOrphanWatch) + ") AND "
                                    : "";
  const std::string sql = base::join(kChildTables, " UNION ", [&](std::string_view table) {
    const std::string t = db::quote_identifier(table);
    return "SELECT transaction_id FROM " + t + " WHERE " + noted +
           "NOT EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.id = " + t + ".transaction_id)";
  });
  db::Statement statement = session.prepare(sql);
  std::vector<std::int64_t> ids;
  while (statement.step()) ids.push_back(statement.get_int(0));
  return ids;
}

std::vector<std::string> unlinked_card_names(db::Session& session) {
  db::Statement statement = session.prepare(
      "SELECT DISTINCT card_name FROM credit_card_entry "
      "WHERE card_name IS NOT NULL AND card_name <> '' AND card_id IS NULL");
  std::vector<std::string> names;
  while (statement.step()) names.push_back(statement.get_text(0));
  return names;
}

planning::CreditCard card_named(db::Session& session, const std::string& name) {
  if (auto card = planning::CreditCard::find_by_name(session, name)) return *card;
  planning::CreditCard card;
  card.name = name;
  card.insert(session);
  return card;
}

}  // namespace

std::vector<const db::TableDefinition*> record_tables() {
  std::vector<const db::TableDefinition*> all;
  for (const auto* tables : {&core::tables(), &ledger::tables(), &receipts::tables(),
                             &planning::tables(), &assistant::tables(), &statements::tables()}) {
    for (const auto& table : *tables) all.push_back(&table);
  }
  return all;
}

void create_all_tables(db::Database& database) {
  db::Session session(database);
  core::create_tables(session);
  ledger::create_tables(session);
  receipts::create_tables(session);
  planning::create_tables(session);
  assistant::create_tables(session);
  statements::create_tables(session);
  session.commit();
}

namespace {

// The ledger pages filter transactions by date and by account label; files of any age get
// these indexes once their columns exist. The two ledger indexes hold every column the
// monthly page sums (open rows by date, and each account's rows by date: the amount for the
// balances, the rows' cents for the totals), so its totals and balances are read from an index
// alone; id right after the date gives the lists' order (date, then id) without sorting, so a
// deep page only steps over index entries. Each index is dropped once its successor exists.
void add_ledger_indexes(db::Session& session) {
  static const std::array<std::string, 27> kIndexes = {
      // Single-column indexes that lead a wider one below: every insert paid for them and
      // no query needs them.
      R"(DROP INDEX IF EXISTS ix_transaction_date)",
      R"(DROP INDEX IF EXISTS ix_transaction_account_name)",
      R"(DROP INDEX IF EXISTS ix_transaction_archived_year)",
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_open_cents ON "transaction" )"
      R"((archived_year, date, id, transaction_type, amount, cents, category_id))",
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_account_cents ON "transaction" )"
      R"((account_name, date, id, archived_year, transaction_type, amount, cents, category_id))",
      R"(DROP INDEX IF EXISTS ix_transaction_open_ledger)",
      R"(DROP INDEX IF EXISTS ix_transaction_account_ledger)",
      R"(DROP INDEX IF EXISTS ix_transaction_open_rows)",
      R"(DROP INDEX IF EXISTS ix_transaction_account_rows)",
      // The roster's counts come from the kept sums; the open-rows index serves every other
      // reader of open rows, so an import no longer keeps this one.
      R"(DROP INDEX IF EXISTS ix_transaction_open_accounts)",
      // An account's kind is that of its newest row with a kind: one seek in this index.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_account_kind ON "transaction" (account_name) )"
      R"(WHERE account_kind IS NOT NULL)",
      // Category spending (budgets, the dashboard) sums a category set's rows' cents of one type
      // over a window from this index alone; the assistant reads the exact amounts from it.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_category_cents ON "transaction" )"
      R"((category_id, transaction_type, date, is_split, cents, amount))",
      R"(DROP INDEX IF EXISTS ix_transaction_category_spending)",
      // The accounting reports sum a date window's rows' cents (any archived year) by type,
      // category and source from this index alone; lists of every row, archived ones included, read
      // it in their order (date, then id); the dashboard reads this month's rows from it
      // alone, descriptions and bill links included.
      R"(DROP INDEX IF EXISTS ix_transaction_date_totals)",
      R"(DROP INDEX IF EXISTS ix_transaction_date_rows)",
      R"(DROP INDEX IF EXISTS ix_transaction_date_entries)",
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_dated_cents ON "transaction" )"
      R"((date, id, transaction_type, category_id, cents, amount, archived_year, account_name, )"
      R"(income_source_id, is_split, subscription_id, description))",
      // Income rows without a source, which the start-up backfill reads, apart from the rest.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_unlinked_income ON "transaction" (amount) )"
      R"(WHERE income_source_id IS NULL AND transaction_type = 'income')",
      // Only the rows the tag clean-up repairs, so a start with nothing to repair reads none.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_tag_repairs ON "transaction" (id) )"
      R"(WHERE instr(tags, '#None') > 0 OR tags IN ('', ','))",
      // A row's item lines by the row: the assistant's recent receipts and bills, and the
      // foreign-key check of every deleted row, find them without reading every line.
      R"(CREATE INDEX IF NOT EXISTS ix_receipt_items_transaction_id ON receipt_items )"
      R"((transaction_id))",
      R"(CREATE INDEX IF NOT EXISTS ix_bill_items_transaction_id ON bill_items (transaction_id))",
      // Rows with a saved receipt file: the receipts list finds them without reading the ledger.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_receipt_files ON "transaction" (id) WHERE )"
      R"(receipt_image IS NOT NULL AND receipt_image <> '')",
      // Rows marked split, by date: the assistant reads a window's split rows from it alone and
      // counts the marked rows against the kept sums; the dashboard looks through a window's
      // marked rows for one without shares.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_split_rows ON "transaction" )"
      R"((date, transaction_type, is_split) WHERE is_split <> 0)",
      // Expense rows largest first: the assistant's largest expenses of the year stop after
      // their fifteen instead of sorting every row of the year, and an import seeks each of its
      // expense amounts here instead of reading every row of its dates.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_expense_amounts ON "transaction" )"
      R"((ABS(amount) DESC, date, category_id) WHERE transaction_type = 'expense')",
      // Rows with tags or notes, by date: the assistant's annotated rows, and whether there are
      // any, without reading a ledger that has none.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_annotated ON "transaction" (date) WHERE )"
      R"((tags IS NOT NULL AND tags != '') OR (notes IS NOT NULL AND notes != ''))",
      // Rows holding a fraction of a cent, which the assistant's year sums look for before they
      // trust the kept sums: almost always none, so the index stays empty.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_part_cents ON "transaction" (id) WHERE )" +
          core::micro_units("amount") + " % 10000 <> 0",
      // Rows marked reviewed by the duplicate finder, which reads them from this index alone
      // instead of every row's tags: usually a handful.
      R"(CREATE INDEX IF NOT EXISTS ix_transaction_reviewed_duplicates ON "transaction" (id) )"
      "WHERE " + std::string(ledger::kReviewedRowsCondition),
  };
  for (const std::string& sql : kIndexes) {
    try {
      session.execute(sql);
      session.commit();
    } catch (const std::exception& error) {
      session.rollback();
      base::log::warning(fmt::format("Startup index not added: {}", error.what()));
    }
  }
  // Without statistics the planner prefers the archived-year index even for a month's rows;
  // a sampled ANALYZE once the ledger has rows (and again once the indexes above are new)
  // lets it pick the date and ledger indexes.
  try {
    const bool has_stats =
        session.scalar_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")
                .value_or(0) > 0 &&
        session.scalar_int(
                   "SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'ix_transaction_open_cents'")
                .value_or(0) > 0;
    if (!has_stats) {
      session.execute("PRAGMA analysis_limit=400");
      session.execute(R"(ANALYZE "transaction")");
      session.commit();
    }
  } catch (const std::exception& error) {
    session.rollback();
    base::log::warning(fmt::format("Startup statistics not gathered: {}", error.what()));
  }
}

struct MissingColumn {
  const db::TableDefinition* table;
  db::AddedColumn column;
};

// The columns that the file's tables lack, in the order in which they came.
std::vector<MissingColumn> missing_columns(db::Session& session) {
  std::vector<MissingColumn> missing;
  for (const auto* table : record_tables()) {
    for (const auto& column : db::missing_columns(session, *table))
      missing.push_back({table, column});
  }
  std::stable_sort(missing.begin(), missing.end(),
                   [](const auto& a, const auto& b) { return a.column.order < b.column.order; });
  return missing;
}

// Adds the column, committed by itself: one that cannot be added is rolled back and logged.
void add_column(db::Session& session, const MissingColumn& missing) {
  const auto& [table, column] = missing;
  try {
    session.execute("ALTER TABLE " + db::quote_identifier(table->name) + " ADD COLUMN " +
                    std::string(column.name) + " " + std::string(column.definition));
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::warning(
        fmt::format("Startup column {}.{} not added: {}", table->name, column.name, error.what()));
  }
}

// The indexes of the records' own tables that a file lacks (a restore drops those of another
// text), each committed by itself: one that cannot be made is rolled back and logged.
void add_missing_indexes(db::Session& session) {
  for (const auto* table : record_tables()) {
    for (const auto& missing : db::missing_indexes(session, *table)) {
      try {
        session.execute(missing);
        session.commit();
      } catch (const std::exception& error) {
        session.rollback();
        base::log::warning(fmt::format("Startup index not added: {}", error.what()));
      }
    }
  }
}

}  // namespace

void migrate_schema(db::Session& session) {
  for (const auto& missing : missing_columns(session)) add_column(session, missing);
  // Before the indexes that hold the cents are built, so an older file's are written once.
  try {
    core::keep_row_cents(session);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::warning(fmt::format("Startup row cents not kept: {}", error.what()));
  }
  add_missing_indexes(session);
  add_ledger_indexes(session);
}

OrphanCleanup clean_orphan_children(db::Session& session) {
  OrphanCleanup counts;
  const bool watched = orphans_watched(session);
  // Their children go through the ledger's delete, as every removal of ledger rows does.
  if (const auto missing = missing_parents(session, watched); !missing.empty()) {
    const auto deleted = ledger::delete_transactions(session, missing);
    counts.splits = deleted.shares;
    counts.receipt_items = deleted.receipt_lines;
    counts.bill_items = deleted.bill_lines;
  }
  if (watched) {
    // Emptying a table rewrites it even when it holds nothing, and a start that writes waits
    // for the disk: the notes are cleared only when there are some.
    const std::string watch(kOrphanWatch);
    if (session.scalar_int("SELECT 1 FROM " + watch + " LIMIT 1").has_value()) {
      session.execute("DELETE FROM " + watch);
    }
  } else {
    watch_orphans(session);
  }
  // An old add-income form stored "" for no category; with foreign keys enforced that
  // text names a category that does not exist.
  counts.income_sources =
      session.execute("UPDATE income_source SET category_id = NULL WHERE category_id = ''");
  return counts;
}

std::int64_t migrate_budget_income_links(db::Session& session) {
  return session.execute(
      "INSERT INTO income_budget_link (income_source_id, budget_id) "
      "SELECT b.income_source_id, b.id FROM budget b "
      "WHERE b.income_source_id IS NOT NULL "
      "AND EXISTS (SELECT 1 FROM income_source s WHERE s.id = b.income_source_id) "
      "AND NOT EXISTS (SELECT 1 FROM income_budget_link l WHERE l.budget_id = b.id)");
}

std::int64_t migrate_credit_card_entries(db::Session& session) {
  if (!db::table_exists(session, "credit_card_entry")) return 0;
  const auto names = unlinked_card_names(session);
  auto attach = session.prepare(
      "UPDATE credit_card_entry SET card_id = ? WHERE card_name = ? AND card_id IS NULL");
  for (const auto& name : names) {
    const auto card = card_named(session, name);
    attach.bind_all(card.id, name).run();
    attach.reset();
  }
  for (const auto& name : names) card_named(session, name).recalculate_balance(session);
  return static_cast<std::int64_t>(names.size());
}

std::int64_t backfill_income_source_links(db::Session& session) {
  const ledger::RowsChanged linked = statements::match_unlinked_income(session);
  if (!linked.refusals.empty()) {
    base::log::warning("Startup income source backfill refused: " +
                       linked.refusals.front().message);
  }
  return linked.changed;
}

void run_startup_maintenance(db::Database& database) {
  run_step(database, "Startup column migration skipped (non-fatal): ", migrate_schema);
  // A file whose columns came only now gets its kept sums here.
  run_step(database, "Startup ledger sums skipped (non-fatal): ", core::create_ledger_sums);
  run_step(database, "Startup orphan cleanup skipped (non-fatal): ", [](db::Session& session) {
    const auto counts = clean_orphan_children(session);
    session.commit();
    base::log::info(fmt::format(
        "Startup cleanup: removed {} orphan child row(s) (splits {}, receipt items {}, bill "
        "items {}); {} income source(s) with an empty category set to none",
        counts.splits + counts.receipt_items + counts.bill_items, counts.splits,
        counts.receipt_items, counts.bill_items, counts.income_sources));
  });
  run_step(database,
           "Startup budget income links skipped (non-fatal): ", migrate_budget_income_links);
  run_step(database, "Startup credit card entry migration skipped (non-fatal): ",
           migrate_credit_card_entries);
  run_step(database,
           "Startup income source backfill skipped (non-fatal): ", backfill_income_source_links);
  run_step(database, "Startup #None tag cleanup skipped (non-fatal): ", ledger::repair_none_tags);
}

int seed_default_categories(db::Database& database) {
  db::Session session(database);
  const int seeded = core::seed_default_categories(session);
  session.commit();
  return seeded;
}

}  // namespace app
