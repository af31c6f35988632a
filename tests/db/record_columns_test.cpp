/*
 * Checks one column declaration in two ways: as the SQL text it generates, and against a real
 * SQLite file. The text test needs no database, because the declaration is a constant shared by
 * the whole suite. The other tests use a fixture that creates the table in a fresh temporary
 * database, then insert, load and update entries through the declaration. Raw SQL stands beside it
 * where a test must see the stored form, leave columns NULL or put an older table in place.
 */
#include "db/record_columns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "db/database.h"

namespace {

using namespace std::chrono;

struct Entry {
  std::int64_t id = 0;
  std::string name;
  base::Decimal amount;
  std::optional<std::string> note;
  bool active = false;
  base::Date day{};
  std::optional<base::Clock::TimePoint> created_at;
  std::string period;
  std::string joined;
};

// Declaration order sets the order of the select list and of the placeholders. The kind of column
// decides where it appears: the key is selected but not inserted, set_once is inserted but not
// updated, and an expression is only selected. null_as replaces a NULL on reading, while
// added_later and added_as mark a column that an older table may lack.
const auto kEntry = db::record_columns<Entry>(
    "\"entry\"", db::key("id", &Entry::id, "INTEGER PRIMARY KEY"),
    db::column("name", &Entry::name, "TEXT NOT NULL"),
    db::column("amount", &Entry::amount, "NUMERIC(10,2)"), db::column("note", &Entry::note, "TEXT"),
    db::column("active", &Entry::active, "BOOLEAN").null_as(true).added_later(1),
    db::column("day", &Entry::day, "DATE"),
    db::set_once("created_at", &Entry::created_at, "DATETIME"),
    db::column("period", &Entry::period, "VARCHAR(20)")
        .null_as("monthly")
        .added_as(2, "VARCHAR(20) DEFAULT 'monthly'"),
    db::expression("upper(name)", &Entry::joined));

TEST(RecordColumns, BuildsEachStatementFromTheOneDeclaration) {
  EXPECT_EQ(kEntry.select_list(),
            "id, name, amount, note, active, day, created_at, period, upper(name)");
  // The prefix goes before column names but not into the expression, so upper(name) stays
  // unqualified.
  EXPECT_EQ(kEntry.select_list("e."),
            "e.id, e.name, e.amount, e.note, e.active, e.day, e.created_at, e.period, upper(name)");
  EXPECT_EQ(kEntry.select("WHERE id = ?"),
            "SELECT id, name, amount, note, active, day, created_at, period, upper(name) "
            "FROM \"entry\" WHERE id = ?");
  EXPECT_EQ(kEntry.insert_sql(),
            "INSERT INTO \"entry\" (name, amount, note, active, day, created_at, period) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)");
  EXPECT_EQ(kEntry.insert_sql(2),
            "INSERT INTO \"entry\" (name, amount, note, active, day, created_at, period) "
            "VALUES (?, ?, ?, ?, ?, ?, ?), (?, ?, ?, ?, ?, ?, ?)");
  // Nine members are declared; without the key and the expression, 7 values are bound per row, or
  // 14 for the two-row statement above.
  EXPECT_EQ(kEntry.inserted_count(), 7);
  EXPECT_EQ(kEntry.update_sql(),
            "UPDATE \"entry\" SET name = ?, amount = ?, note = ?, active = ?, day = ?, "
            "period = ? WHERE id = ?");

  const auto table = kEntry.table_definition({"CREATE INDEX ix_entry_day ON \"entry\" (day)"});
  EXPECT_EQ(table.name, "entry");
  EXPECT_EQ(table.create_sql,
            "CREATE TABLE \"entry\" (\n  id INTEGER PRIMARY KEY,\n  name TEXT NOT NULL,\n"
            "  amount NUMERIC(10,2),\n  note TEXT,\n  active BOOLEAN,\n  day DATE,\n"
            "  created_at DATETIME,\n  period VARCHAR(20)\n)");
  EXPECT_EQ(table.index_sql.size(), 1u);
  ASSERT_EQ(table.added_columns.size(), 2u);
  EXPECT_EQ(table.added_columns[0].name, "active");
  EXPECT_EQ(table.added_columns[0].definition, "BOOLEAN");
  EXPECT_EQ(table.added_columns[1].name, "period");
  // added_later reuses the column's own type, while added_as brings its own: this DEFAULT is
  // absent from the CREATE text.
  EXPECT_EQ(table.added_columns[1].definition, "VARCHAR(20) DEFAULT 'monthly'");
  EXPECT_EQ(table.added_columns[1].order, 2);
}

class RecordColumnsFile : public ::testing::Test {
 protected:
  // The random suffix keeps runs from sharing a file. Without the commit, the new table would be
  // undone when the local session ends.
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("corbalt_columns_test_" + std::to_string(std::random_device{}()) + ".db");
    database_ = std::make_unique<db::Database>(path_);
    db::Session session(*database_);
    db::create_table_if_missing(session, kEntry.table_definition());
    session.commit();
  }
  void TearDown() override {
    database_.reset();
    std::filesystem::remove(path_);
  }

  std::filesystem::path path_;
  std::unique_ptr<db::Database> database_;
};

TEST_F(RecordColumnsFile, ARowRoundTripsInItsStoredForms) {
  db::Session session(*database_);
  Entry entry{.name = "rent",
              .amount = *base::Decimal::parse("12.50"),
              .note = std::nullopt,
              .active = false,
              .day = base::Date(year(2024), month(2), day(29)),
              .created_at = sys_days(base::Date(year(2024), month(1), day(2))) + hours(3),
              .period = "weekly",
              .joined = {}};
  // The insert writes the generated key back into the entry, whose id was 0 until now.
  kEntry.insert(session, entry);
  EXPECT_GT(entry.id, 0);
  // This query bypasses the declaration to see what SQLite holds. NUMERIC affinity keeps 12.50 as
  // the real 12.5, so the second decimal in "12.50" below is restored on loading.
  db::Statement stored = session.query(
      "SELECT typeof(amount), day, created_at, active FROM \"entry\" WHERE id = ?", entry.id);
  ASSERT_TRUE(stored.step());
  EXPECT_EQ(stored.get_text(0), "real");
  EXPECT_EQ(stored.get_text(1), "2024-02-29");
  EXPECT_EQ(stored.get_text(2), "2024-01-02 03:00:00.000000");
  EXPECT_EQ(stored.get_int(3), 0);

  auto read = kEntry.load_one(session, "WHERE id = ?", entry.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "rent");
  EXPECT_EQ(read->amount.to_string(), "12.50");
  EXPECT_FALSE(read->note);
  // A stored 0 must stay apart from NULL, which this column would read as true.
  EXPECT_FALSE(read->active);
  EXPECT_EQ(read->day, entry.day);
  EXPECT_EQ(read->created_at, entry.created_at);
  EXPECT_EQ(read->joined, "RENT");

  // The update writes every column but the creation time.
  read->note = "paid";
  read->created_at = std::nullopt;
  kEntry.update(session, *read);
  const auto updated = kEntry.load_one(session, "WHERE id = ?", entry.id);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->note, "paid");
  EXPECT_EQ(updated->created_at, entry.created_at);
}

TEST_F(RecordColumnsFile, NullsReadAsTheDeclaredValueOrTheTypesEmptyOne) {
  db::Session session(*database_);
  session.execute("INSERT INTO \"entry\" (name) VALUES ('bare')");
  const auto read = kEntry.load(session, "");
  ASSERT_EQ(read.size(), 1u);
  // Only name was written. active and period take their null_as values; the columns without one
  // fall back to zero, an empty optional and a default date.
  EXPECT_TRUE(read[0].active);
  EXPECT_EQ(read[0].period, "monthly");
  EXPECT_TRUE(read[0].amount.is_zero());
  EXPECT_FALSE(read[0].created_at);
  EXPECT_EQ(read[0].day, base::Date{});
}

TEST_F(RecordColumnsFile, AnOlderTableLacksOnlyTheColumnsThatCameLater) {
  db::Session session(*database_);
  const auto table = kEntry.table_definition();
  EXPECT_TRUE(db::missing_columns(session, table).empty());

  session.execute("DROP TABLE \"entry\"");
  EXPECT_TRUE(db::missing_columns(session, table).empty());  // no table, nothing to add

  session.execute("CREATE TABLE \"entry\" (id INTEGER PRIMARY KEY, name TEXT, period VARCHAR(20))");
  // The table lacks amount, note, active, day and created_at, but only active is reported: it
  // alone among them is declared as added later. period is declared so too, but is already there.
  const auto missing = db::missing_columns(session, table);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].name, "active");
}

}  // namespace
