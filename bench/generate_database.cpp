/*
 * Builds a benchmark ledger from nothing: tables and default categories first, then ordinary rows
 * in one session, then damaged rows over a separate connection. The ordinary rows come from a
 * fixed random seed and plain arithmetic on the row number, so the same count gives the same
 * ledger. Shares and item lines are derived from the transactions by id, so they follow the insert
 * loop. The session is committed and released, and the database's connections closed, before the
 * damaged rows are written.
 */
#include "generate_database.h"

#include <array>
#include <random>
#include <string>

#include "app/maintenance.h"
#include "db/database.h"
#include "db/session.h"

namespace bench {

namespace {

// "#None" stands alone, last and first in a list, so each position occurs. The empty entry is
// stored as NULL.
constexpr std::array<const char*, 6> kTags = {"#food",   "#None",       "#food,#None",
                                              "#travel", "#None,#work", ""};

void add_sources_and_cards(db::Session& session) {
  for (const auto* amount : {"2050.00", "1200.00", "450.00"}) {
    session.execute(
        "INSERT INTO income_source (name, amount, frequency, active, category_id) "
        "VALUES ('Source', ?, 'monthly', 1, NULL)",
        base::Decimal(amount));
  }
  session.execute(
      "INSERT INTO runway_period (name, start_date, end_date, starting_balance) "
      "VALUES ('P', '2024-01-01', '2024-01-31', 0)");
  // Period 1 is the row inserted just above, the first in a new table.
  auto entry = session.prepare(
      "INSERT INTO credit_card_entry (period_id, card_name, entry_type, amount, entry_date) "
      "VALUES (1, ?, ?, ?, '2024-01-15')");
  for (int i = 0; i < 300; ++i) {
    // The two remainders combine into a pattern of twelve: entry 0 is a Visa payment, entry 3 a
    // Visa charge, entry 4 an Amex payment. Amounts run from 10.00 to 12.99.
    entry.bind_all(i % 3 == 0 ? "Visa" : "Amex", i % 4 == 0 ? "payment" : "charge",
                   base::Decimal::from_cents(1000 + i));
    entry.run();
    entry.reset();
  }
}

void add_transactions(db::Session& session, int count) {
  // Each row draws amount, tags and category in that order; another draw or a different order
  // changes every later row.
  std::mt19937 random(42);
  auto insert = session.prepare(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "payment_method, tags, receipt_reviewed, is_split) VALUES (?, ?, ?, ?, ?, 'debit_card', ?, "
      "1, 0)");
  const auto start = std::chrono::sys_days{std::chrono::year{2020} / 1 / 1};
  for (int i = 0; i < count; ++i) {
    const bool income = i % 10 == 0;
    const auto cents = income ? static_cast<std::int64_t>(100000 + random() % 150000)
                              : static_cast<std::int64_t>(100 + random() % 50000);
    // Rows lie 37 minutes apart, about 39 a day, so 100,000 rows reach from 2020 into January
    // 2027.
    const auto date = base::Clock::TimePoint(start + std::chrono::minutes(i * 37));
    const char* tags = kTags[random() % kTags.size()];
    insert.bind_all(base::Decimal::from_cents(cents), "Row " + std::to_string(i), date,
                    1 + static_cast<int>(random() % 12), income ? "income" : "expense",
                    *tags ? std::optional<std::string>(tags) : std::nullopt);
    insert.run();
    insert.reset();
  }
  // Each fiftieth id gets one share of its full amount: 2,000 shares for 100,000 rows.
  session.execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) "
      "SELECT id, category_id, amount FROM \"transaction\" WHERE id % 50 = 0");
  session.execute(
      "INSERT INTO receipt_items (transaction_id, item_name, total_price) "
      "SELECT id, 'item', amount FROM \"transaction\" WHERE id % 40 = 0");
}

// Leftovers of deleted rows: shares and item lines whose transaction is gone, written
// with foreign keys off as older versions could.
void add_orphans(db::Database& database) {
  db::Connection connection(database.path(), std::chrono::seconds(5), database.health());
  connection.exec(
      "PRAGMA foreign_keys=OFF;"
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200) "
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) "
      "SELECT 10000000 + x, 1, 1 FROM n;"
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100) "
      "INSERT INTO bill_items (transaction_id, line_description, amount) "
      "SELECT 20000000 + x, 'line', 1 FROM n;"
      "UPDATE income_source SET category_id = '' WHERE id = 1;");
}

}  // namespace

void generate_database(const std::filesystem::path& path, int transactions) {
  std::filesystem::remove(path);
  db::Database database(path);
  app::create_all_tables(database);
  app::seed_default_categories(database);
  db::Session session(database);
  add_sources_and_cards(session);
  add_transactions(session, transactions);
  session.commit();
  session.release();
  database.close_all();
  add_orphans(database);
}

}  // namespace bench
