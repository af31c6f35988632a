#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/log.h"
#include "core/core_fixture.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/row_cents.h"
#include "core/records/totals.h"
#include "db/schema.h"
#include "ledger/schema.h"
#include "support/test_app.h"

namespace {

// The shape of a file written by an old version: none of the later columns, the legacy
// budget link, card entries with only a card name, and the rows old forms left behind.
constexpr const char* kOldVersion = R"(
PRAGMA foreign_keys=OFF;
CREATE TABLE category (id INTEGER PRIMARY KEY, name VARCHAR(50) NOT NULL UNIQUE,
  parent_category_id INTEGER REFERENCES category (id) ON DELETE CASCADE,
  description VARCHAR(200), icon VARCHAR(50), color VARCHAR(20));
CREATE TABLE "transaction" (id INTEGER PRIMARY KEY, amount NUMERIC(10, 2) NOT NULL,
  description VARCHAR(200), date DATETIME NOT NULL, category_id INTEGER NOT NULL,
  transaction_type VARCHAR(10) NOT NULL, payment_method VARCHAR(50), tags VARCHAR(500),
  notes TEXT, private_info TEXT, receipt_image VARCHAR(200), bill_document VARCHAR(200),
  archived_year INTEGER);
CREATE TABLE transaction_splits (id INTEGER PRIMARY KEY, transaction_id INTEGER NOT NULL,
  category_id INTEGER NOT NULL, amount NUMERIC(10, 2) NOT NULL, notes VARCHAR(200));
CREATE TABLE user (id INTEGER PRIMARY KEY, username VARCHAR(64), email VARCHAR(120),
  password_hash VARCHAR(255), first_name VARCHAR(64), last_name VARCHAR(64), is_admin BOOLEAN,
  created_at DATETIME, last_login DATETIME, reset_token VARCHAR(100), reset_token_expiry DATETIME);
CREATE TABLE category_mapping (id INTEGER PRIMARY KEY, keyword VARCHAR(255) NOT NULL,
  category_id INTEGER NOT NULL);
CREATE TABLE income_source (id INTEGER PRIMARY KEY, name VARCHAR(100) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL, description VARCHAR(200), frequency VARCHAR(20) NOT NULL,
  payment_day INTEGER, category_id INTEGER, active BOOLEAN, notes TEXT);
CREATE TABLE budget (id INTEGER PRIMARY KEY, category_id INTEGER NOT NULL,
  amount NUMERIC(10, 2) NOT NULL, start_date DATETIME NOT NULL, end_date DATETIME,
  budget_period VARCHAR(20) NOT NULL, income_source_id INTEGER, notes TEXT);
CREATE TABLE income_budget_link (income_source_id INTEGER NOT NULL, budget_id INTEGER NOT NULL,
  PRIMARY KEY (income_source_id, budget_id));
CREATE TABLE subscription (id INTEGER PRIMARY KEY, name VARCHAR(100) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL, start_date DATETIME NOT NULL, billing_cycle VARCHAR(20) NOT NULL,
  next_payment_date DATETIME NOT NULL, category_id INTEGER NOT NULL, active BOOLEAN);
CREATE TABLE runway_period (id INTEGER PRIMARY KEY, name VARCHAR(100) NOT NULL,
  start_date DATE NOT NULL, end_date DATE NOT NULL, starting_balance NUMERIC(10, 2) NOT NULL);
CREATE TABLE credit_card_entry (id INTEGER PRIMARY KEY, period_id INTEGER NOT NULL,
  card_name VARCHAR(100), entry_type VARCHAR(20) NOT NULL, amount NUMERIC(10, 2),
  entry_date DATE NOT NULL);
CREATE TABLE receipt_items (id INTEGER PRIMARY KEY, transaction_id INTEGER NOT NULL,
  item_name VARCHAR(200) NOT NULL, total_price NUMERIC(10, 2) NOT NULL);
CREATE TABLE bill_items (id INTEGER PRIMARY KEY, transaction_id INTEGER NOT NULL,
  line_description VARCHAR(200) NOT NULL, amount NUMERIC(10, 2) NOT NULL);
CREATE INDEX ix_transaction_open_accounts ON "transaction" (archived_year);
CREATE INDEX ix_transaction_date_rows ON "transaction" (date, id);

INSERT INTO category (id, name) VALUES (1, 'Income'), (2, 'Food');
INSERT INTO "transaction" (id, amount, date, category_id, transaction_type, tags) VALUES
  (1, 2000.00, '2024-05-01 00:00:00.000000', 1, 'income', NULL),
  (2, 2000.00, '2024-05-02 00:00:00.000000', 2, 'expense', '#food,#None'),
  (3, 10, '2024-05-03 00:00:00.000000', 2, 'expense', '#None,#food'),
  (4, 10, '2024-05-04 00:00:00.000000', 2, 'expense', '#None'),
  (5, 10, '2024-05-05 00:00:00.000000', 2, 'expense', '#food,#None,#travel'),
  (6, 10, '2024-05-06 00:00:00.000000', 2, 'expense', '#Nonessential'),
  (7, 10, '2024-05-07 00:00:00.000000', 2, 'expense', '#none'),
  (8, 10, '2024-05-08 00:00:00.000000', 2, 'expense', ','),
  (9, 10, '2024-05-09 00:00:00.000000', 2, 'expense', '');
INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (2, 2, 5), (404, 2, 5);
INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (2, 'a', 1), (404, 'b', 1);
INSERT INTO bill_items (transaction_id, line_description, amount) VALUES (3, 'a', 1), (405, 'b', 1), (406, 'c', 1);
INSERT INTO user (id, username) VALUES (1, 'me');
INSERT INTO income_source (id, name, amount, frequency, category_id, active) VALUES
  (1, 'Salary', 2050.00, 'monthly', '', 1),
  (2, 'Pension', 500.00, 'monthly', 1, 1),
  (3, 'Side', 100.00, 'monthly', NULL, 1);
INSERT INTO budget (id, category_id, amount, start_date, budget_period, income_source_id) VALUES
  (1, 2, 300, '2024-01-01 00:00:00.000000', 'monthly', 3),
  (2, 2, 300, '2024-01-01 00:00:00.000000', 'monthly', 99),
  (3, 2, 300, '2024-01-01 00:00:00.000000', 'monthly', 3);
INSERT INTO income_budget_link VALUES (1, 3);
INSERT INTO runway_period (id, name, start_date, end_date, starting_balance)
  VALUES (1, 'May', '2024-05-01', '2024-05-31', 0);
INSERT INTO credit_card_entry (period_id, card_name, entry_type, amount, entry_date) VALUES
  (1, 'Visa', 'charge', 100.00, '2024-05-02'),
  (1, 'Visa', 'payment', 30.00, '2024-05-03'),
  (1, 'Amex', 'charge', 5.00, '2024-05-04'),
  (1, 'Visa', 'charge', 5.00, '2024-05-01'),
  (1, '', 'charge', 1.00, '2024-05-01');
)";

class MaintenanceTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    create_tables_ = false;
    DatabaseTest::SetUp();
    session().release();
    db::Connection(path_, std::chrono::seconds(1), database_->health()).exec(kOldVersion);
  }

  void start() {
    session().release();
    app::create_all_tables(*database_);
    app::run_startup_maintenance(*database_);
    app::seed_default_categories(*database_);
  }

  std::string text(const std::string& sql) {
    db::Statement row = session().prepare(sql);
    return row.step() ? row.get_text(0) : "<no row>";
  }

  // Every table's definition and rows, to compare two starts.
  std::string snapshot() {
    std::string all;
    for (const auto& table : db::table_names(session())) {
      const std::string sql = text("SELECT sql FROM sqlite_master WHERE name = '" + table + "'");
      all += sql + "\n";
      // A virtual table's rows are those of the tables it keeps, which the walk reads too.
      if (sql.starts_with("CREATE VIRTUAL TABLE")) continue;
      std::string columns;
      for (const auto& column : db::column_names(session(), table)) {
        columns += (columns.empty() ? "quote(" : " || ',' || quote(") + column + ")";
      }
      db::Statement rows =
          session().prepare("SELECT " + columns + " FROM " + db::quote_identifier(table));
      while (rows.step()) all += rows.get_text(0) + "\n";
    }
    return all;
  }
};

TEST_F(MaintenanceTest, OldFileComesOutCurrentAndASecondStartChangesNothing) {
  base::log::Capture log;
  start();
  EXPECT_TRUE(log.contains(base::log::Level::Info,
                           "Startup cleanup: removed 4 orphan child row(s) (splits 1, receipt "
                           "items 1, bill items 2); 1 income source(s) with an empty category "
                           "set to none"));
  EXPECT_FALSE(log.contains(base::log::Level::Warning, ""));

  const std::map<std::string, std::vector<std::string>> added = {
      {"budget", {"carry_forward", "carried_amount", "last_carry_date"}},
      {"transaction",
       {"is_split", "subscription_id", "income_source_id", "receipt_reviewed", "account_name",
        "account_kind", "cents"}},
      {"transaction_splits", {"receipt_item_ids", "cents"}},
      {"user", {"currency_preference", "agent_proposals_enabled", "setup_checklist_dismissed_at"}},
      {"category_mapping", {"payment_method"}},
      {"category", {"exclude_from_totals"}},
      {"income_source", {"anchor_date", "pay_day_1", "pay_day_2"}},
      {"subscription", {"account_name"}},
      {"credit_card_entry", {"card_id"}},
  };
  for (const auto& [table, columns] : added) {
    for (const auto& column : columns) {
      EXPECT_TRUE(db::column_exists(session(), table, column)) << table << "." << column;
    }
  }
  EXPECT_EQ(text("SELECT currency_preference || agent_proposals_enabled FROM user"), "USD1");
  EXPECT_EQ(text("SELECT type FROM pragma_table_info('budget') WHERE name = 'carried_amount'"),
            "FLOAT");

  // Every row's cents filled from its amount.
  EXPECT_EQ(text("SELECT group_concat(cents, ' ') FROM (SELECT cents FROM \"transaction\" "
                 "WHERE id IN (1, 3) ORDER BY id)"),
            "200000 1000");
  EXPECT_TRUE(core::row_cents_differences(session()).empty());

  // Orphans gone, rows of living transactions kept.
  EXPECT_EQ(count("SELECT count(*) FROM transaction_splits"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM receipt_items"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM bill_items"), 1);
  EXPECT_EQ(text("SELECT quote(category_id) FROM income_source WHERE id = 1"), "NULL");
  EXPECT_EQ(count("SELECT category_id FROM income_source WHERE id = 2"), 1);

  // Legacy budget links: copied for an existing source, never for a missing one, and a
  // budget with any link is left alone.
  EXPECT_EQ(text("SELECT group_concat(income_source_id || ':' || budget_id, ' ') FROM "
                 "(SELECT * FROM income_budget_link ORDER BY budget_id)"),
            "3:1 1:3");

  // Cards made from names; balances are charges less other entries.
  EXPECT_EQ(text("SELECT group_concat(name || '=' || current_balance, ' ') FROM "
                 "(SELECT * FROM credit_card ORDER BY name)"),
            "Amex=5 Visa=75");
  EXPECT_EQ(count("SELECT count(*) FROM credit_card_entry e JOIN credit_card c "
                  "ON c.id = e.card_id AND c.name = e.card_name"),
            4);
  EXPECT_EQ(count("SELECT count(*) FROM credit_card_entry WHERE card_id IS NULL"), 1);
  EXPECT_EQ(text("SELECT length(created_at) || substr(created_at, 11, 1) FROM credit_card LIMIT 1"),
            "26 ");

  // The income of 2,000.00 joins the source of 2,050.00; the expense does not.
  EXPECT_EQ(count("SELECT income_source_id FROM \"transaction\" WHERE id = 1"), 1);
  EXPECT_EQ(text("SELECT quote(income_source_id) FROM \"transaction\" WHERE id = 2"), "NULL");

  const std::vector<std::pair<int, std::string>> tags = {
      {2, "'#food'"},         {3, "'#food'"}, {4, "NULL"}, {5, "'#food,#travel'"},
      {6, "'#Nonessential'"}, {7, "'#none'"}, {8, "NULL"}, {9, "NULL"},
  };
  for (const auto& [id, expected] : tags) {
    EXPECT_EQ(text("SELECT quote(tags) FROM \"transaction\" WHERE id = " + std::to_string(id)),
              expected)
        << id;
  }

  // The indexes the ledger no longer keeps are gone; a wider one took the date index's place.
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name IN "
                  "('ix_transaction_open_accounts', 'ix_transaction_date_rows', "
                  "'ix_transaction_date_entries')"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'ix_transaction_dated_cents'"),
            1);

  // Categories existed, so the seed adds none.
  EXPECT_EQ(count("SELECT count(*) FROM category"), 2);

  const std::string after_first = snapshot();
  start();
  EXPECT_EQ(snapshot(), after_first);
}

// After a start, a writer with foreign keys off strands children three ways: it deletes their
// row, adds one for a missing row, or moves one to a missing row. The next start finds exactly
// those, and a living row's children stay.
TEST_F(MaintenanceTest, ALaterStartFindsTheChildrenAWriterWithoutForeignKeysStranded) {
  start();
  session().release();
  db::Connection(path_, std::chrono::seconds(1), database_->health())
      .exec(
          "PRAGMA foreign_keys=OFF;"
          "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (5, 2, 1);"
          "DELETE FROM \"transaction\" WHERE id = 3;"
          "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (999, 'x', 1);"
          "UPDATE transaction_splits SET transaction_id = 998 WHERE transaction_id = 2;");
  base::log::Capture log;
  start();
  EXPECT_TRUE(log.contains(base::log::Level::Info,
                           "Startup cleanup: removed 3 orphan child row(s) (splits 1, receipt "
                           "items 1, bill items 1)"));
  EXPECT_EQ(text("SELECT group_concat(transaction_id) FROM transaction_splits"), "5");
  EXPECT_EQ(text("SELECT group_concat(transaction_id) FROM receipt_items"), "2");
  EXPECT_EQ(count("SELECT count(*) FROM bill_items"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM orphan_watch"), 0);
}

// A later start finds nothing to repair and commits no change to the file: a start that writes
// waits for the disk to sync its log.
TEST_F(MaintenanceTest, ALaterStartChangesNoPageOfTheFile) {
  start();
  session().release();
  db::Connection observer(path_, std::chrono::seconds(1), database_->health());
  const auto data_version = [&observer] {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(observer.handle(), "PRAGMA data_version", -1, &statement, nullptr);
    sqlite3_step(statement);
    const std::int64_t version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return version;
  };
  const std::int64_t before = data_version();
  start();
  EXPECT_EQ(data_version(), before);
}

// A later start reads the few pages its repairs may touch, not the ledger, even where the file's
// statistics were taken while every row still needed a tag repair (as a first start takes them,
// just before its repair): by them the planner would rather read the whole table.
TEST_F(MaintenanceTest, ALaterStartReadsFewPagesWhateverTheStatisticsSay) {
  start();
  session().release();
  db::Connection(path_, std::chrono::seconds(1), database_->health())
      .exec(
          "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
          "INSERT INTO \"transaction\" (amount, description, date, category_id, "
          "transaction_type, tags) SELECT 10, printf('%.300c', 'x'), '2024-06-01 00:00:00', 2, "
          "'expense', '#None' FROM n;"
          "PRAGMA analysis_limit=400; ANALYZE \"transaction\";"
          "UPDATE \"transaction\" SET tags = NULL WHERE tags = '#None';");
  database_->close_all();
  start();
  const auto connection = database_->connection();
  int misses = 0, unused = 0;
  sqlite3_db_status(connection->handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &unused, 0);
  EXPECT_LT(misses, count("PRAGMA page_count") / 20);
}

// A trigger that keeps the ledger's sums, rewritten under its own name by another program: the
// next start puts the program's own back and refills the sums from the rows.
TEST_F(MaintenanceTest, AKeptSumTriggerWithAnotherBodyIsRebuiltAtStart) {
  start();
  const std::string own = "SELECT sql FROM sqlite_master WHERE name = 'ledger_sums_row_insert'";
  const std::string written = text(own);
  session().execute("DROP TRIGGER ledger_sums_row_insert");
  session().execute(
      "CREATE TRIGGER ledger_sums_row_insert AFTER INSERT ON \"transaction\" BEGIN SELECT 1; END");
  session().execute(
      "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) "
      "VALUES (12.50, '2024-06-01 00:00:00.000000', 2, 'expense')");
  session().commit();
  ASSERT_NE(core::ledger_sums_differences(session()), std::vector<std::string>{});

  start();
  EXPECT_EQ(text(own), written);
  EXPECT_EQ(core::ledger_sums_differences(session()), std::vector<std::string>{});
}

// A file the previous version left: its kept sums' triggers rounded each row's amount, and its
// rows kept their cents, or (older still) had no cents column. The next start builds the sums
// from the rows' cents, which it fills first, and later writes keep both right.
TEST_F(MaintenanceTest, KeptSumsOfTriggersThatRoundedAmountsComeFromTheRowsCents) {
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  for (const bool rows_had_cents : {true, false}) {
    SCOPED_TRACE(rows_had_cents ? "rows with cents" : "rows without cents");
    start();
    std::vector<std::pair<std::string, std::string>> triggers;
    db::Statement listed = session().prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'ledger_sums_%'");
    while (listed.step()) triggers.emplace_back(listed.get_text(0), listed.get_text(1));
    ASSERT_EQ(triggers.size(), 9u);
    for (auto& [name, sql] : triggers) {
      for (const std::string row : {"NEW", "OLD", "t", "s"}) {
        sql = replaced(sql, row + ".cents AS cc", core::half_up_cents(row + ".amount") + " AS cc");
      }
      sql = replaced(replaced(sql, "amount, cents, ", "amount, "), "amount, cents ON", "amount ON");
      session().execute("DROP TRIGGER " + name);
      session().execute(sql);
    }
    if (!rows_had_cents) {
      for (const char* drop :
           {"DROP TRIGGER row_cents_transaction_insert",
            "DROP TRIGGER row_cents_transaction_update",
            "DROP TRIGGER row_cents_transaction_splits_insert",
            "DROP TRIGGER row_cents_transaction_splits_update",
            "DROP INDEX ix_transaction_dated_cents", "DROP INDEX ix_transaction_open_cents",
            "DROP INDEX ix_transaction_account_cents", "DROP INDEX ix_transaction_category_cents",
            "ALTER TABLE \"transaction\" DROP COLUMN cents",
            "ALTER TABLE transaction_splits DROP COLUMN cents"}) {
        session().execute(drop);
      }
    }
    session().execute(
        "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type, is_split) "
        "VALUES (2.675, '2024-06-01 00:00:00.000000', 2, 'expense', 1), (-0.005, '2024-06-02', 1, "
        "'income', 0)");
    session().execute(
        "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES "
        "(last_insert_rowid() - 1, 2, 1.125)");
    session().commit();
    if (rows_had_cents) {
      ASSERT_EQ(core::ledger_sums_differences(session()), std::vector<std::string>{});
    }

    start();
    EXPECT_TRUE(core::ledger_sums_kept(session()));
    EXPECT_EQ(core::ledger_sums_differences(session()), std::vector<std::string>{});
    session().execute("UPDATE \"transaction\" SET amount = amount * 3 WHERE amount < 3");
    session().execute("UPDATE transaction_splits SET amount = 0.015");
    EXPECT_EQ(core::ledger_sums_differences(session()), std::vector<std::string>{});
    session().commit();
  }
}

// The first start after an upgrade: the kept sums' triggers stand in the previous version's
// text, which rounded each row's amount in the trigger by the rule the rows' cents keep now. Those
// sums are right, so the start puts today's triggers in and leaves the sums (a key spoilt here on
// purpose stays as it was: nothing refilled them). Triggers of any other rounding have the sums
// refilled from the rows.
TEST_F(MaintenanceTest, AnUpgradeRefillsTheKeptSumsOnlyWhereTheTriggersKeptOtherSums) {
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string (*cents_of)(const std::string& row);
    bool sums_kept;
  };
  const Case cases[] = {
      {"the previous version's rounding",
       [](const std::string& row) { return core::half_up_cents(row + ".amount"); }, true},
      {"another rounding",
       [](const std::string& row) { return "CAST(ROUND(" + row + ".amount * 100) AS INTEGER)"; },
       false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    start();
    session().execute(
        "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) VALUES "
        "(2.675, '2024-06-01 00:00:00.000000', 2, 'expense')");
    std::vector<std::pair<std::string, std::string>> triggers;
    db::Statement listed = session().prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'ledger_sums_%'");
    while (listed.step()) triggers.emplace_back(listed.get_text(0), listed.get_text(1));
    const std::map<std::string, std::string> own(triggers.begin(), triggers.end());
    for (auto& [name, sql] : triggers) {
      for (const std::string row : {"NEW", "OLD", "t", "s"}) {
        sql = replaced(sql, row + ".cents AS cc", each.cents_of(row) + " AS cc");
      }
      sql = replaced(sql, "COALESCE(SUM(cc), 0)", "SUM(cc)");
      sql = replaced(replaced(sql, "amount, cents, ", "amount, "), "amount, cents ON", "amount ON");
      session().execute("DROP TRIGGER " + name);
      session().execute(sql);
    }
    session().execute("UPDATE ledger_month_totals SET row_count = row_count + 1");
    session().commit();

    start();
    for (const auto& [name, sql] : own) {
      EXPECT_EQ(text("SELECT sql FROM sqlite_master WHERE name = '" + name + "'"), sql);
    }
    EXPECT_EQ(core::ledger_sums_differences(session()).empty(), !each.sums_kept);
    core::rebuild_ledger_sums(session());
    session().commit();
  }
}

TEST_F(MaintenanceTest, AFailingStepIsRolledBackAndTheOthersStillRun) {
  // A damaged entry (no amount) makes the card rebuild fail.
  session().execute(
      "INSERT INTO credit_card_entry (period_id, card_name, entry_type, amount, entry_date) "
      "VALUES (1, 'Visa', 'charge', NULL, '2024-05-09')");
  session().commit();
  base::log::Capture log;
  start();
  EXPECT_TRUE(log.contains(base::log::Level::Warning, "has no amount"));
  EXPECT_EQ(count("SELECT count(*) FROM credit_card"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM credit_card_entry WHERE card_id IS NOT NULL"), 0);
  EXPECT_TRUE(db::column_exists(session(), "credit_card_entry", "card_id"));
  EXPECT_EQ(count("SELECT income_source_id FROM \"transaction\" WHERE id = 1"), 1);
  EXPECT_EQ(text("SELECT quote(tags) FROM \"transaction\" WHERE id = 4"), "NULL");
}

TEST_F(MaintenanceTest, NewEmptyFileGetsEveryTableAndTheDefaultCategories) {
  session().release();
  database_->close_all();
  std::filesystem::remove(path_);
  start();
  EXPECT_EQ(count("SELECT count(*) FROM category"), 12);
  for (const char* table :
       {"transaction", "category", "transaction_splits", "user", "income_budget_link",
        "income_subscription_link", "category_mapping", "learned_tag_association", "receipt_items",
        "bill_items", "receipt_cache", "user_usage", "income_source", "credit_card",
        "credit_card_entry", "budget", "subscription", "financial_goal", "reminder"}) {
    EXPECT_TRUE(db::table_exists(session(), table)) << table;
  }
}

// The first start of the old file deletes its stranded children through the ledger's delete:
// the kept sums stay right, and the search finds the rows that stay.
TEST(StartupCleanup, KeepsTheKeptFiguresAndTheSearchRight) {
  test_support::TestAppOptions options;
  options.prepare = [](const std::filesystem::path& folder) {
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "tolvix_demo.db").c_str(), &file), SQLITE_OK);
    for (const char* sql : {kOldVersion, R"(UPDATE "transaction" SET description = 'Market ' || id
                                              WHERE id IN (2, 3))"}) {
      EXPECT_EQ(sqlite3_exec(file, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(file);
  };
  test_support::TestApp app(options);
  {
    db::Session session(app.database());
    EXPECT_EQ(session.scalar_int("SELECT COUNT(*) FROM transaction_splits"), 1);
    EXPECT_EQ(session.scalar_int("SELECT COUNT(*) FROM bill_items"), 1);
    EXPECT_EQ(core::ledger_sums_differences(session), std::vector<std::string>{});
    EXPECT_EQ(ledger::search_text_differences(session), 0);
  }
  auto browser = app.client();
  browser->get("/auth/login");
  const std::string found = browser->get("/transactions/search?search_term=market").body;
  EXPECT_NE(found.find("<tr data-id=\"2\""), std::string::npos) << found.substr(0, 3000);
  EXPECT_NE(found.find("<tr data-id=\"3\""), std::string::npos);
}

}  // namespace
