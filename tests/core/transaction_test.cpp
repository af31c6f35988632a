/*
 * Checks that transactions keep their values on the way into the database and back, one at a time
 * and in large batches, and that tags and deletion behave. Most tests fill a record in memory,
 * write it through the fixture's session, then read it again by id or by a query, so what is
 * compared comes from the table. Inserting writes the new id into the caller's record, and the
 * later lookups depend on that. The tag tests work on the record alone.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/core_fixture.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "ledger/transaction_writes.h"

namespace {

using namespace std::chrono;

class TransactionTest : public test::DatabaseTest {
 protected:
  // The base class goes first, because add_category needs the database it provides.
  void SetUp() override {
    DatabaseTest::SetUp();
    category_ = add_category("Food");
  }
  std::int64_t category_ = 0;
};

TEST_F(TransactionTest, EveryColumnRoundTrips) {
  core::Transaction t;
  t.amount = base::Decimal("1234.5");
  t.description = "Coffee";
  // The last microsecond of January: if the fraction were rounded on its way to text, the date
  // would roll over into February.
  t.date = sys_days{2025y / January / 31} + 23h + 59min + 59s + 999999us;
  t.category_id = category_;
  t.transaction_type = "expense";
  t.tags = "#a,#b";
  t.notes = "n";
  t.receipt_image = "uploads/r.png";
  t.receipt_reviewed = false;
  t.archived_year = 2024;
  t.is_split = true;
  t.account_name = "Checking";
  t.account_kind = "bank";
  core::insert_transaction(session(), t);

  const auto back = core::Transaction::find(session(), t.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->amount.to_string(), "1234.50");
  EXPECT_EQ(back->description, "Coffee");
  EXPECT_EQ(back->date, t.date);
  // Not set above: a new record starts with debit_card. The batch test below clears the field and
  // reads it back empty, so the default comes from the record and not from the insert.
  EXPECT_EQ(back->payment_method, "debit_card");
  EXPECT_EQ(back->tags, "#a,#b");
  EXPECT_FALSE(back->receipt_reviewed);
  EXPECT_EQ(back->archived_year, 2024);
  EXPECT_TRUE(back->is_split);
  EXPECT_FALSE(back->income_source_id);
  EXPECT_EQ(back->account_kind, "bank");

  // Looks past the record's own conversions at what the table holds: the amount as a real number,
  // the flags as 0 and 1, the date as text with six fraction digits.
  db::Statement stored = session().query(
      "SELECT date, typeof(amount), receipt_reviewed, is_split FROM \"transaction\" WHERE id = ?",
      t.id);
  ASSERT_TRUE(stored.step());
  EXPECT_EQ(stored.get_text(0), "2025-01-31 23:59:59.999999");
  EXPECT_EQ(stored.get_text(1), "real");
  EXPECT_EQ(stored.get_text(2), "0");
  EXPECT_EQ(stored.get_text(3), "1");

  // A row written by plain SQL takes the table's own defaults.
  session().execute(
      "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) "
      "VALUES (1, '2025-01-01 00:00:00.000000', ?, 'income')",
      category_);
  const auto plain = core::Transaction::find(session(), session().last_insert_id());
  EXPECT_TRUE(plain->receipt_reviewed);
  EXPECT_FALSE(plain->is_split);
}

// Many rows go in by batches, in the order given: every row, across the batches' seams and
// in the last short one, gets its own id and its own values.
// Batches leave a binding alone where the row before them at that place had the same value,
// so columns run alike for stretches and then change, inside and across batches.
TEST_F(TransactionTest, InsertAllSetsEachRowsIdAndValues) {
  // This row takes id 1, so the batch starts above an existing id and the query with id > 1 leaves
  // this row out.
  session().execute(
      "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) "
      "VALUES (1, '2025-01-01 00:00:00.000000', ?, 'income')",
      category_);
  // More rows than three whole batches of the largest statement.
  std::vector<core::Transaction> rows(3 * 4096 + 89);
  // The columns change at different rhythms: the amount from row to row, account_kind in runs of
  // 100, receipt_reviewed after 4096 rows, tags once at row 300. Fields set under a condition stay
  // empty in the other rows, so bindings also go from a value to null and back.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    core::Transaction& t = rows[i];
    t.amount = base::Decimal(std::to_string(i % 7) + ".25");
    t.description = "Row " + std::to_string(i) + std::string(40, 'x');
    t.date = sys_days{2025y / March / 1} + days(i % 31);
    t.category_id = category_;
    t.transaction_type = i % 2 ? "expense" : "income";
    if (i % 3 == 0) t.account_name = "Card " + std::to_string(i);
    if ((i / 100) % 2 == 0) t.account_kind = "bank";
    t.payment_method = std::nullopt;
    if (i >= 300) t.tags = "#later";
    t.receipt_reviewed = i % 8192 < 4096;
    if (i >= 250 && i < 400) t.archived_year = 2024;
  }
  std::vector<core::Transaction*> order;  // last row first
  // The pointers lead into rows itself, so the new ids land there; rows must not grow while they
  // are in use.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) order.push_back(&*row);
  core::insert_transactions(session(), order);
  // The last row went in first and has the lowest id. With 12377 rows and no gaps, the first row's
  // id is 12376 higher.
  EXPECT_EQ(rows.front().id - rows.back().id, static_cast<std::int64_t>(rows.size()) - 1);

  // Descending ids undo the reversed insertion, so stored[i] belongs to rows[i].
  const auto stored = core::Transaction::load(session(), "WHERE id > 1 ORDER BY id DESC");
  ASSERT_EQ(stored.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const core::Transaction& back = stored[i];
    EXPECT_EQ(back.id, rows[i].id);
    EXPECT_EQ(back.description, rows[i].description);
    EXPECT_EQ(back.amount.to_string(), std::to_string(i % 7) + ".25");
    EXPECT_EQ(back.date, rows[i].date);
    EXPECT_EQ(back.transaction_type, rows[i].transaction_type);
    EXPECT_EQ(back.account_name, rows[i].account_name);
    EXPECT_EQ(back.account_kind, rows[i].account_kind);
    EXPECT_EQ(back.tags, rows[i].tags);
    EXPECT_EQ(back.receipt_reviewed, rows[i].receipt_reviewed);
    EXPECT_EQ(back.archived_year, rows[i].archived_year);
    EXPECT_FALSE(back.payment_method);
  }
}

TEST_F(TransactionTest, TagsListAndDisplay) {
  struct Case {
    std::optional<std::string> stored;
    std::vector<std::string> list;
    std::string display;
  };
  // Null and empty text both mean no tags. In " #a , ,#b ," the spaces are trimmed and the blank
  // pieces dropped, which leaves two tags.
  const Case cases[] = {
      {std::nullopt, {}, ""},
      {"", {}, ""},
      {" #a , ,#b ,", {"#a", "#b"}, "#a #b"},
      {"#food,#travel", {"#food", "#travel"}, "#food #travel"},
  };
  for (const auto& c : cases) {
    core::Transaction t;
    t.tags = c.stored;
    EXPECT_EQ(t.tags_list(), c.list) << c.stored.value_or("<null>");
    EXPECT_EQ(t.display_tags(), c.display);
  }
}

TEST_F(TransactionTest, RemoveTag) {
  core::Transaction t;
  t.tags = "#a";
  // A tag that is not there gives false. The name matches with or without its leading #, as the
  // calls with "a" and "#b" show.
  EXPECT_FALSE(t.remove_tag("b"));
  EXPECT_TRUE(t.remove_tag("a"));
  EXPECT_EQ(t.tags, "");  // empty text, not null
  EXPECT_TRUE(t.tags_list().empty());
  EXPECT_EQ(t.display_tags(), "");

  t.tags = "#a,#b,#c";
  EXPECT_TRUE(t.remove_tag("#b"));
  EXPECT_EQ(t.tags, "#a,#c");
}

TEST_F(TransactionTest, DeleteTakesSharesAndItemLinesInOneCommit) {
  const auto kept = add_transaction(category_, "1.00");
  const auto doomed = add_transaction(category_, "10.00");
  // Both transactions get the same dependent rows, so a delete that reached too far would show in
  // the counts of 1 below.
  for (const auto id : {kept.id, doomed.id}) {
    core::TransactionSplit split{0, id, category_, base::Decimal("5.00"), {}, {}};
    core::insert_split(session(), split);
    session().execute(
        "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (?, 'x', 1)",
        id);
    session().execute(
        "INSERT INTO bill_items (transaction_id, line_description, amount) VALUES (?, 'x', 1)", id);
  }
  // The answer comes from the database at each call: the same object says no once its row and bill
  // lines are gone.
  EXPECT_TRUE(doomed.has_bill(session()));
  session().commit();

  ledger::delete_transaction(session(), doomed.id);
  session().commit();
  EXPECT_FALSE(core::Transaction::find(session(), doomed.id));
  EXPECT_FALSE(doomed.has_bill(session()));
  EXPECT_TRUE(kept.has_bill(session()));
  for (const char* table : {"transaction_splits", "receipt_items", "bill_items"}) {
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table), 1) << table;
  }
  // Asks for both ids, yet the one share that comes back belongs to the kept transaction.
  const std::int64_t ids[] = {kept.id, doomed.id};
  const auto splits = core::TransactionSplit::load_for(session(), ids);
  ASSERT_EQ(splits.size(), 1u);
  EXPECT_EQ(splits[0].transaction_id, kept.id);
  EXPECT_EQ(splits[0].amount.to_string(), "5.00");
}

}  // namespace
