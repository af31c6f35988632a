#include <gtest/gtest.h>

#include "core/core_fixture.h"
#include "core/records/row_cents.h"
#include "core/records/transaction_writer.h"

namespace {

class RowCentsTest : public test::DatabaseTest {
 protected:
  std::string cents_of(const std::string& table) {
    db::Statement rows = session().prepare(
        "SELECT group_concat(quote(cents), ' ') FROM (SELECT "
        "cents FROM \"" +
        table + "\" ORDER BY id)");
    rows.step();
    return rows.get_optional_text(0).value_or("");
  }
};

// The gate writes each row's cents with it, and whatever another writer inserts or changes by
// hand (an older program, a file made by hand) has them set again, in both tables.
TEST_F(RowCentsTest, EveryWriterLeavesEachRowsCents) {
  const auto food = add_category("Food");
  auto row = add_transaction(food, "1.005");
  add_transaction(food, "-2.675");
  core::TransactionSplit share{0, row.id, food, base::Decimal("0.505"), {}, {}};
  core::insert_split(session(), share);
  row.amount = base::Decimal("12.345");
  core::update_transaction(session(), row);
  EXPECT_EQ(cents_of("transaction"), "1235 -268");
  EXPECT_EQ(cents_of("transaction_splits"), "51");

  session().execute(
      "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) VALUES "
      "(3.335, '2024-01-01 00:00:00', ?1, 'expense'), ('about 100', '2024-01-01 00:00:00', ?1, "
      "'expense')",
      food);
  session().execute("UPDATE \"transaction\" SET amount = 99 WHERE id = ?", row.id);
  session().execute("UPDATE \"transaction\" SET cents = 5 WHERE amount = -2.675");
  session().execute("UPDATE transaction_splits SET amount = 0.125");
  EXPECT_EQ(cents_of("transaction"), "9900 -268 334 0");
  EXPECT_EQ(cents_of("transaction_splits"), "13");
  EXPECT_TRUE(core::row_cents_differences(session()).empty());
}

// Many rows at once carry their own cents past the set-aside check, which is back after them.
TEST_F(RowCentsTest, ManyRowsAtOnceKeepTheirCentsAndTheCheck) {
  const auto food = add_category("Food");
  std::vector<core::Transaction> rows(core::Transaction::kBulkRows + 1);
  std::vector<core::Transaction*> pointers;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].amount = base::Decimal(static_cast<std::int64_t>(i)) + base::Decimal("0.005");
    rows[i].category_id = food;
    rows[i].transaction_type = "expense";
    pointers.push_back(&rows[i]);
  }
  core::insert_transactions(session(), pointers);
  EXPECT_EQ(count("SELECT SUM(cents) FROM \"transaction\""), 125250 * 100 + 501);
  session().execute("UPDATE \"transaction\" SET cents = NULL");
  session().execute(
      "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) VALUES "
      "(1.25, '2024-01-01 00:00:00', ?, 'expense')",
      food);
  EXPECT_TRUE(core::row_cents_differences(session()).empty());
}

// A file whose triggers another program dropped, and whose rows it changed meanwhile, gets
// both back at the next start; the differences name the rows until then.
TEST_F(RowCentsTest, StartPutsBackTriggersAndCents) {
  const auto food = add_category("Food");
  add_transaction(food, "10.00");
  session().execute("DROP TRIGGER row_cents_transaction_update");
  session().execute("UPDATE \"transaction\" SET amount = 20.5");
  EXPECT_EQ(core::row_cents_differences(session()),
            std::vector<std::string>{"transaction 1: cents 1000, amount's 2050"});

  core::keep_row_cents(session());
  EXPECT_TRUE(core::row_cents_differences(session()).empty());
  session().execute("UPDATE \"transaction\" SET amount = 7");
  EXPECT_EQ(cents_of("transaction"), "700");
}

}  // namespace
