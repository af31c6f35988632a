/*
 * Exercises the SQLite layer on a real file: sessions and their transactions, the stored form of
 * values, schema helpers, error kinds and the handling of a damaged file. Sessions on one thread
 * share a connection while another thread gets its own, so the tests start threads whenever they
 * need an outside view of what is committed. Work that is not committed is rolled back when its
 * session ends. The last test damages a page by hand and follows the refusal of writes through to
 * closing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "db/database.h"
#include "db/error.h"
#include "db/schema.h"
#include "db/session.h"

namespace {

using namespace std::chrono;

class TempDatabase : public ::testing::Test {
 protected:
  // The random number in the name keeps runs at the same time from sharing a file.
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("corbalt_db_test_" + std::to_string(std::random_device{}()) + ".db");
    database_ = std::make_unique<db::Database>(path_);
  }
  void TearDown() override {
    // The database is let go before its file is removed, so no connection of its own is left on a
    // deleted file.
    database_.reset();
    std::filesystem::remove(path_);
  }

  // Runs a read on another thread, so it sees only what is committed.
  std::int64_t count_from_other_thread(const std::string& sql) {
    // Stays -1 if the query gives no value, which cannot be mistaken for a count. The join comes
    // before the read of result, so the two threads do not touch it at once.
    std::int64_t result = -1;
    std::thread([&] {
      db::Session other(*database_);
      result = other.scalar_int(sql).value_or(-1);
    }).join();
    return result;
  }

  std::filesystem::path path_;
  std::unique_ptr<db::Database> database_;
};

TEST_F(TempDatabase, EveryConnectionEnforcesForeignKeys) {
  db::Session session(*database_);
  session.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  session.execute(
      "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id))");
  session.commit();
  // SQLite keeps this setting per connection, so it is asked again below on another thread's
  // connection.
  EXPECT_EQ(session.scalar_int("PRAGMA foreign_keys"), 1);
  try {
    session.execute("INSERT INTO child (parent_id) VALUES (?)", 42);
    FAIL() << "a row naming a missing parent was accepted";
  } catch (const db::Error& error) {
    EXPECT_TRUE(error.is_integrity());
    EXPECT_FALSE(error.is_operational());
  }
  std::thread([&] {
    db::Session other(*database_);
    EXPECT_EQ(other.scalar_int("PRAGMA foreign_keys"), 1);
  }).join();
}

TEST_F(TempDatabase, WorkIsVisibleToOthersOnlyAfterCommit) {
  {
    // The block ends the session at a chosen point, so its last insert is dropped by the
    // destructor and not by an explicit rollback.
    db::Session session(*database_);
    session.execute("CREATE TABLE t (v INTEGER)");
    session.commit();
    session.execute("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(session.in_transaction());
    EXPECT_EQ(count_from_other_thread("SELECT count(*) FROM t"), 0);
    session.commit();
    EXPECT_EQ(count_from_other_thread("SELECT count(*) FROM t"), 1);
    session.execute("INSERT INTO t VALUES (2)");
  }  // left without commit: rolled back
  EXPECT_EQ(count_from_other_thread("SELECT count(*) FROM t"), 1);
  db::Session session(*database_);
  session.execute("INSERT INTO t VALUES (3)");
  session.rollback();
  // Row 1 was committed, row 2 went with its session and row 3 with the rollback, so one is left.
  EXPECT_EQ(session.scalar_int("SELECT count(*) FROM t"), 1);
}

TEST_F(TempDatabase, AnInnerSessionLeavesTheOuterTransactionAlone) {
  db::Session outer(*database_);
  outer.execute("CREATE TABLE t (v INTEGER)");
  outer.execute("INSERT INTO t VALUES (1)");
  {
    db::Session inner(*database_);
    // The inner session sees a row that is not committed yet, so it works on the outer one's
    // connection. Its end must therefore not roll back that transaction.
    EXPECT_EQ(inner.scalar_int("SELECT count(*) FROM t"), 1);
  }
  EXPECT_TRUE(outer.in_transaction());
  outer.commit();
  EXPECT_EQ(count_from_other_thread("SELECT count(*) FROM t"), 1);
}

TEST_F(TempDatabase, StoredFormsAsSqliteSeesThem) {
  db::Session session(*database_);
  // DATE, DATETIME and BOOLEAN all get NUMERIC affinity in SQLite. A date bound as text does not
  // look like a number, so it stays text.
  session.execute("CREATE TABLE forms (d DATE, dt DATETIME, b BOOLEAN, n NUMERIC(10, 2), t TEXT)");
  const auto moment = sys_days{2025y / January / 31} + 23h + 59min + 59s + 999999us;
  const auto midnight = sys_days{2025y / March / 1} + 0s;
  session.execute("INSERT INTO forms VALUES (?, ?, ?, ?, ?)", base::Date{2025y / January / 5},
                  base::Clock::TimePoint(moment), true, base::Decimal("12.50"),
                  std::optional<std::string>());
  session.execute("INSERT INTO forms VALUES (?, ?, ?, ?, ?)", std::nullopt,
                  base::Clock::TimePoint(midnight), false, base::Decimal("1000"), "x");
  // quote(n) shows the number as held: 12.50 comes back as 12.5, since a real keeps no trailing
  // zeros. Two decimals are put back on reading.
  auto rows = session.prepare(
      "SELECT typeof(d), d, typeof(dt), dt, typeof(b), b, typeof(n), quote(n), typeof(t) "
      "FROM forms ORDER BY rowid");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.get_text(0), "text");
  EXPECT_EQ(rows.get_text(1), "2025-01-05");
  EXPECT_EQ(rows.get_text(2), "text");
  EXPECT_EQ(rows.get_text(3), "2025-01-31 23:59:59.999999");
  EXPECT_EQ(rows.get_text(4), "integer");
  EXPECT_EQ(rows.get_text(5), "1");
  EXPECT_EQ(rows.get_text(6), "real");
  EXPECT_EQ(rows.get_text(7), "12.5");
  EXPECT_EQ(rows.get_text(8), "null");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.get_text(0), "null");
  EXPECT_EQ(rows.get_text(3), "2025-03-01 00:00:00.000000");
  EXPECT_EQ(rows.get_text(5), "0");
  EXPECT_EQ(rows.get_text(6), "integer");  // NUMERIC affinity keeps a whole number as integer
  EXPECT_EQ(rows.get_text(8), "text");
}

TEST_F(TempDatabase, ReadsValuesBackInTheirTypes) {
  db::Session session(*database_);
  session.execute("CREATE TABLE r (n NUMERIC(10, 2), d DATE, dt DATETIME)");
  struct Case {
    const char* stored;  // SQL literal
    const char* decimal;
    const char* money;
    std::optional<double> exact;  // as a double a double holds exactly
  };
  // Beyond this point not every whole number has a double of its own. -9007199254740993 is one
  // step past it, so get_exact_double gives nothing, while get_decimal still returns all its
  // digits.
  constexpr double kLastExact = 9007199254740992.0;  // 2^53
  // Money rounds halves away from zero: 3.455 gives 3.46 and -0.005 gives -0.01, while -0.004
  // gives 0.00 without a minus sign. Doubles near 1e16 are 2 apart, so the added 0.5 is lost.
  // Infinity, NULL and text that is no number read as 0.
  const Case cases[] = {
      {"0.1", "0.1", "0.10", 0.1},
      {"12", "12", "12.00", 12},
      {"'3.455'", "3.455", "3.46", 3.455},
      {"1234567.89", "1234567.89", "1234567.89", 1234567.89},
      {"-0.005", "-0.005", "-0.01", -0.005},
      {"-12.5", "-12.5", "-12.50", -12.5},
      {"-0.004", "-0.004", "0.00", -0.004},
      {"-0.0", "0", "0.00", 0},
      {"100.0", "100", "100.00", 100},
      {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808.00", std::nullopt},
      {"9007199254740992", "9007199254740992", "9007199254740992.00", kLastExact},
      {"-9007199254740993", "-9007199254740993", "-9007199254740993.00", std::nullopt},
      {"3 * 1.01", "3.0300000000000002", "3.03", 3 * 1.01},
      {"1e16 + 0.5", "10000000000000000", "10000000000000000.00", std::nullopt},
      {"1.2345678901234568e20", "123456789012345683968", "123456789012345683968.00", std::nullopt},
      {"1e300 * 1e10", "0", "0.00", std::nullopt},  // infinity
      {"'abc'", "0", "0.00", std::nullopt},
      {"NULL", "0", "0.00", std::nullopt},
  };
  for (const auto& c : cases) {
    session.execute("DELETE FROM r");
    // The literal is joined into the statement so that SQLite evaluates it; bound as a parameter,
    // 3 * 1.01 would arrive as text.
    session.execute(std::string("INSERT INTO r (n) VALUES (") + c.stored + ")");
    auto row = session.prepare("SELECT n FROM r");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.get_decimal(0).to_string(), c.decimal) << c.stored;
    EXPECT_EQ(row.get_money(0).to_string(), c.money) << c.stored;
    EXPECT_EQ(row.get_exact_double(0), c.exact) << c.stored;
    // Starting with an x shows that the call appends and leaves earlier text in place.
    std::string written = "x";
    row.append_money_text(0, written);
    EXPECT_EQ(written, "x" + std::string(c.money)) << c.stored;
  }
  // Selecting the expression directly avoids the column's affinity, which would turn it into the
  // integer 0. The typeof check confirms that a real negative zero reaches the code under test.
  auto negative_zero = session.prepare("SELECT -0.0, typeof(-0.0)");  // a stored one reads as 0
  ASSERT_TRUE(negative_zero.step());
  ASSERT_EQ(negative_zero.get_text(1), "real");
  std::string written;
  negative_zero.append_money_text(0, written);
  EXPECT_EQ(written, negative_zero.get_money(0).to_string());

  session.execute("DELETE FROM r");
  // A date without a time, read as a datetime, means midnight of that day.
  session.execute("INSERT INTO r VALUES (NULL, '2024-02-29', '2024-02-29')");
  // The fraction .5 is half a second, so it reads back as 500000 microseconds and not as 5.
  session.execute("INSERT INTO r VALUES ('', 'not a date', '2024-02-29 10:11:12.5')");
  auto rows = session.prepare("SELECT n, d, dt FROM r ORDER BY rowid");
  ASSERT_TRUE(rows.step());
  EXPECT_FALSE(rows.get_optional_decimal(0));
  EXPECT_EQ(rows.get_decimal(0), base::Decimal(0));
  EXPECT_EQ(rows.get_date(1), (base::Date{2024y / February / 29}));
  EXPECT_EQ(rows.get_datetime(2), base::Clock::TimePoint(sys_days{2024y / February / 29}));
  ASSERT_TRUE(rows.step());
  EXPECT_FALSE(rows.get_optional_decimal(0));  // empty text is no number
  EXPECT_FALSE(rows.get_date(1));
  EXPECT_EQ(base::format_datetime(*rows.get_datetime(2)), "2024-02-29 10:11:12.500000");
}

TEST_F(TempDatabase, SchemaHelpers) {
  db::Session session(*database_);
  // TRANSACTION is an SQL keyword, so the helpers have to cope with a name that works in a
  // statement only when quoted.
  const db::TableDefinition table{
      "transaction",
      R"(CREATE TABLE "transaction" (id INTEGER PRIMARY KEY, amount NUMERIC(10, 2)))",
      {R"(CREATE INDEX ix_amount ON "transaction" (amount))"}};
  EXPECT_FALSE(db::table_exists(session, "transaction"));
  EXPECT_TRUE(db::column_names(session, "transaction").empty());
  // The result tells whether this call created the table, so the second call gives false. The
  // index is made along with the table.
  EXPECT_TRUE(db::create_table_if_missing(session, table));
  EXPECT_FALSE(db::create_table_if_missing(session, table));
  EXPECT_TRUE(db::table_exists(session, "transaction"));
  EXPECT_EQ(db::column_names(session, "transaction"), (std::vector<std::string>{"id", "amount"}));
  EXPECT_TRUE(db::column_exists(session, "transaction", "amount"));
  // The helper compares case exactly, although SQLite itself ignores case in column names.
  EXPECT_FALSE(db::column_exists(session, "transaction", "Amount"));
  EXPECT_EQ(session.scalar_int("SELECT count(*) FROM sqlite_master WHERE name = 'ix_amount'"), 1);
  EXPECT_EQ(db::quote_identifier("transaction"), "\"transaction\"");
  EXPECT_EQ(db::quote_identifier("a\"b"), "\"a\"\"b\"");
}

TEST_F(TempDatabase, CloseAllHandsOutFreshConnections) {
  db::Session holder(*database_);
  holder.execute("CREATE TABLE t (v INTEGER)");
  holder.commit();
  // Keeping hold of the old connection means its address cannot be used again, so the two pointers
  // can be compared below.
  const auto before = database_->connection();
  database_->close_all();
  const auto after = database_->connection();
  EXPECT_NE(before.get(), after.get());
  // A session that still holds the old connection keeps working until it lets go.
  holder.execute("INSERT INTO t VALUES (1)");
  holder.commit();
  db::Session fresh(*database_);
  EXPECT_EQ(fresh.scalar_int("SELECT count(*) FROM t"), 1);
  EXPECT_EQ(fresh.scalar_int("PRAGMA foreign_keys"), 1);
}

// A file that cannot be opened fails each use with an error, and ending the thread's work
// after such a failure finds nothing to end.
TEST(Database, AFileThatCannotBeOpenedFailsEachUseAndLeavesNothingBehind) {
  // SQLite creates a missing file but not a missing directory, so opening fails.
  db::Database database(std::filesystem::temp_directory_path() /
                        ("corbalt_missing_" + std::to_string(std::random_device{}())) / "x.db");
  // The second round shows that a failed opening is tried again and fails the same way. The error
  // comes from the first use, not from creating the session.
  for (int attempt = 0; attempt < 2; ++attempt) {
    db::Session session(database);
    EXPECT_THROW(session.scalar_int("SELECT 1"), db::Error);
    database.end_thread_work();
  }
}

TEST_F(TempDatabase, ErrorsNameTheirKind) {
  db::Session session(*database_);
  try {
    session.execute("SELECT * FROM missing_table");
    FAIL();
  } catch (const db::Error& error) {
    EXPECT_TRUE(error.is_operational());
    // The text is SQLite's own message, so the error must carry it through.
    EXPECT_NE(std::string(error.what()).find("no such table"), std::string::npos);
  }
}

// work fails, and because the file is damaged.
template <class Work>
void expect_damage(Work&& work) {
  // Notes a failure without ending the test, so the later steps still run. Anything thrown that is
  // not a db::Error passes through.
  try {
    work();
    ADD_FAILURE() << "it went through";
  } catch (const db::Error& error) {
    EXPECT_TRUE(error.is_damage()) << error.what();
  }
}

// Once a read meets a damaged page, nothing more reaches the file: not the write of a unit
// begun before, nor one begun after, on any connection; what can still be read is read.
TEST_F(TempDatabase, ADamagedFileTakesNoMoreWrites) {
  std::int64_t leaf = 0;
  {
    db::Session setup(*database_);
    setup.execute("CREATE TABLE kept (x TEXT)");
    setup.execute("CREATE TABLE small (x INTEGER)");
    // 2000 rows of 100 digits come to about 200 KB, so the table spread over many pages has a leaf
    // to damage while small stays readable.
    setup.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO kept SELECT printf('%0100d', i) FROM n");
    setup.commit();
    leaf = setup
               .scalar_int(
                   "SELECT pageno FROM dbstat WHERE name = 'kept' AND pagetype = 'leaf' "
                   "ORDER BY path DESC LIMIT 1")
               .value_or(0);
  }
  // Committed pages may still sit in the write-ahead log, and a reader would take the good copy
  // from there. Afterwards the page in the main file is the one that is read.
  ASSERT_TRUE(database_->fold_log(5s));
  // Begins its write before the damage, to show that work already under way is refused as well.
  auto earlier = std::make_unique<db::Session>(*database_, db::Intent::write);
  earlier->execute("INSERT INTO small VALUES (1)");
  {
    // Opening for both reading and writing keeps the contents; opening for output alone would
    // empty the file.
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite counts pages from 1, so page n starts at (n - 1) * 4096: page 3 at byte 8192.
    file.seekp((leaf - 1) * 4096);
    file.write(std::string(4096, '\xEE').data(), 4096);
  }
  const auto damaged_bytes = [&] {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Taken after the damage, so the comparison at the end shows whether anything was written since.
  const std::string before = damaged_bytes();

  std::thread([&] {
    db::Session reader(*database_);
    // The sum of lengths has to visit every row and so runs into the overwritten leaf.
    expect_damage([&] { reader.scalar_int("SELECT SUM(length(x)) FROM kept"); });
    database_->end_thread_work();
  }).join();
  // The damage was met on another thread, yet it shows here because the state belongs to the
  // database and not to one connection.
  ASSERT_TRUE(database_->health().damaged());
  EXPECT_NE(database_->health().damage().find("malformed"), std::string::npos);

  expect_damage([&] { earlier->commit(); });
  std::thread([&] {
    db::Session later(*database_, db::Intent::write);
    // Reading an undamaged table still works, and the 0 shows that the earlier insert did not
    // arrive. Starting a write session passes; the write itself is refused.
    EXPECT_EQ(later.scalar_int("SELECT COUNT(*) FROM small"), 0);
    expect_damage([&] { later.execute("INSERT INTO small VALUES (2)"); });
    database_->end_thread_work();
  }).join();
  earlier.reset();
  database_->end_thread_work();
  // Closing reports false: the log is not folded into a damaged file.
  EXPECT_FALSE(database_->close_and_fold(1s));
  database_.reset();
  // Compared through EXPECT_TRUE, so a mismatch does not print both files' raw bytes.
  EXPECT_TRUE(damaged_bytes() == before);
  // Without the final fold the log files can stay behind, and TearDown removes just the main file.
  // Removing a file that is not there is no error.
  for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(path_.string() + side);
}

}  // namespace
