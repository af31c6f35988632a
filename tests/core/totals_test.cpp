/*
 * Checks which rows and which cents enter the money totals, along with exact sums, LIKE escaping
 * and retries. The fixture tests write rows through a session and put the same question to an SQL
 * fragment and to its C++ counterpart, so the two have to agree. What sets counted rows apart is a
 * flag given to a category when it is added. The plain DbUtils tests work on values and lambdas
 * without a database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

#include "core/core_fixture.h"
#include "core/records/db_utils.h"
#include "core/records/totals.h"
#include "core/records/transaction_writer.h"
#include "db/error.h"

namespace {

class TotalsTest : public test::DatabaseTest {
 protected:
  // Sums the same rows with or without the exclusion condition, so a test can compare the two
  // results. The fragment is joined with AND, so it must be a bare condition. Over no rows
  // coalesce gives 0 instead of NULL.
  std::string expense_total(bool honour_flag) {
    std::string sql =
        "SELECT coalesce(sum(amount), 0) FROM \"transaction\" WHERE transaction_type = 'expense'";
    if (honour_flag) sql += " AND " + core::counts_toward_totals();
    db::Statement row = session().prepare(sql);
    row.step();
    return row.get_money(0).to_string();
  }
};

TEST_F(TotalsTest, NothingFlaggedChangesNothing) {
  const auto food = add_category("Food");
  add_transaction(food, "10.00");
  add_transaction(food, "5.25");
  EXPECT_EQ(expense_total(true), expense_total(false));
  EXPECT_TRUE(core::excluded_category_ids(session()).empty());
  const auto all = core::Transaction::load(session(), "ORDER BY id");
  EXPECT_EQ(core::counted(session(), all).size(), 2u);
}

TEST_F(TotalsTest, FlaggedCategoryStaysOutOfTotalsOnly) {
  const auto groceries = add_category("Groceries");
  const auto card = add_category("Card payment", std::nullopt, true);
  // Has no transactions and serves the name list below, where Card payment comes before
  // b-transfer; a sort that ignored case would swap them.
  add_category("b-transfer", std::nullopt, true);
  add_transaction(groceries, "100.00", "income");
  add_transaction(groceries, "30.00");
  const auto payment = add_transaction(card, "50.00");

  EXPECT_EQ(expense_total(false), "80.00");  // a balance still sees the payment
  EXPECT_EQ(expense_total(true), "30.00");
  EXPECT_EQ(core::excluded_category_names(session()),
            (std::vector<std::string>{"Card payment", "b-transfer"}));

  const auto all = core::Transaction::load(session(), "ORDER BY id");
  const auto kept = core::counted(session(), all);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(core::sum_amounts(kept, "expense").to_string(), "30.00");
  // An explicit set of excluded ids takes the place of the flags in the database: an empty set
  // excludes nothing, so all three rows stay.
  EXPECT_EQ(core::counted(session(), all, std::set<std::int64_t>{}).size(), 3u);

  // A split of 60.00 groceries and 40.00 card payment adds 60.00 to a per-category breakdown.
  auto split_row = add_transaction(groceries, "100.00");
  for (const auto& [category, amount] : {std::pair{groceries, "60.00"}, std::pair{card, "40.00"}}) {
    core::TransactionSplit share{0, split_row.id, category, base::Decimal(amount), {}, {}};
    core::insert_split(session(), share);
  }
  db::Statement row = session().prepare("SELECT sum(amount) FROM transaction_splits WHERE " +
                                        core::split_counts_toward_totals());
  row.step();
  EXPECT_EQ(row.get_money(0).to_string(), "60.00");
  const std::int64_t ids[] = {split_row.id};
  const auto shares =
      core::counted_splits(session(), core::TransactionSplit::load_for(session(), ids));
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].category_id, groceries);
  (void)payment;
}

// The cents SQL takes of a stored double are the cents a row reads (half-up from the shortest
// text that gives the double back), at the half cents and the doubles on either side of them,
// at whole cents, for text that is no number and at the ends of the column's range.
TEST_F(TotalsTest, CentsInSqlAreTheRowsCents) {
  // The double nearest 1.005 lies slightly below it, so rounding its binary value gives 100 cents,
  // while rounding its shortest text half up gives 101.
  std::vector<double> amounts = {
      1.005,  0.6649999999999999, 10.0049999,   2.675, -0.125, 0.0, -0.0, 0.005,
      -0.005, 99999999.99,        99999999.995, -1e12, 1e-300, 7};
  // The fixed seed makes a failing amount come up again on the next run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 3000; ++i) {
    // The remainder is made signed before the subtraction so that it can go negative. Amounts run
    // from -100000000.00 to 100000000.00, one cent past the column's range at both ends.
    const double cents =
        static_cast<double>(static_cast<std::int64_t>(random() % 20000000001) - 10000000000);
    // The half cent just above cents: 100 gives 201 / 200 = 1.005. The numerator is a whole number
    // held exactly, so the division is the one rounding step.
    const double half = (2 * cents + 1) / 200;
    const double inf = std::numeric_limits<double>::infinity();
    for (const double amount :
         {half, std::nextafter(half, inf), std::nextafter(half, -inf), cents / 100,
          std::ldexp(static_cast<double>(random() >> 11), -40)}) {
      amounts.push_back(amount);
    }
  }
  // Both columns use ?1, so one bind feeds the SQL rounding and the plain read.
  db::Statement sql = session().prepare("SELECT " + core::half_up_cents("?1") + ", ?1");
  for (const double amount : amounts) {
    // SQLite refuses new bindings on a statement that has stepped until it is reset.
    sql.reset();
    sql.bind(1, amount);
    ASSERT_TRUE(sql.step());
    // The SQL cents stop at the ends of the column's range, so the value read is limited too:
    // 99999999.995 would otherwise round to 100000000.00.
    const base::Decimal held =
        std::clamp(sql.get_money(1), base::Decimal("-99999999.99"), base::Decimal("99999999.99"));
    EXPECT_EQ(sql.get_int(0), held.to_cents()) << std::setprecision(17) << amount;
    // The cents the gate stores with a row are these too.
    EXPECT_EQ(core::half_up_cents(*base::Decimal::from_double(amount)), sql.get_int(0))
        << std::setprecision(17) << amount;
  }
  for (const char* text : {"about 100", ""}) {
    sql.reset();
    sql.bind(1, text);
    ASSERT_TRUE(sql.step());
    EXPECT_EQ(sql.get_int(0), sql.get_money(1).to_cents()) << text;
  }
}

TEST(DbUtils, SumAmountsIsExactAndRoundsHalfUp) {
  std::vector<core::Transaction> rows(3);
  rows[0].amount = base::Decimal("0.1");
  rows[0].transaction_type = "income";
  rows[1].amount = base::Decimal("0.2");
  rows[1].transaction_type = "expense";
  rows[2].amount = base::Decimal("0.005");
  rows[2].transaction_type = "expense";
  // Income and expense are added with the same sign: 0.1 + 0.2 + 0.005 = 0.305, which rounds to
  // 0.31.
  EXPECT_EQ(core::sum_amounts(rows).to_string(), "0.31");
  EXPECT_EQ(core::sum_amounts(rows, "expense").to_string(), "0.21");
  EXPECT_EQ(core::sum_amounts({}).to_string(), "0.00");
}

TEST(DbUtils, EscapeLike) {
  EXPECT_EQ(core::escape_like("50%_off"), "50\\%\\_off");
  // The backslash is the escape sign, so one in the input is doubled; left single, it would escape
  // the character after it.
  EXPECT_EQ(core::escape_like("a\\b%"), "a\\\\b\\%");
  EXPECT_EQ(core::escape_like(""), "");
}

TEST(DbUtils, RetryOnlyALostConnection) {
  constexpr int kBusy = 5;  // an operational result code
  int calls = 0;
  // Fails on calls 1 and 2 and returns on call 3, so a limit of 3 counts the first attempt too.
  const auto lost_twice = [&] {
    if (++calls < 3) throw db::Error(kBusy, "server disconnected");
    return 7;
  };
  EXPECT_EQ(core::db_operation_with_retry(lost_twice, 3, std::chrono::milliseconds(1)), 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  const auto always_lost = [&]() -> int {
    ++calls;
    throw db::Error(kBusy, "Lost connection");
  };
  EXPECT_THROW(core::db_operation_with_retry(always_lost, 3, std::chrono::milliseconds(1)),
               db::Error);
  EXPECT_EQ(calls, 3);

  calls = 0;
  // Same result code as a lost connection, so it is the message that rules out a retry here.
  const auto locked = [&]() -> int {
    ++calls;
    throw db::Error(kBusy, "database is locked");
  };
  EXPECT_THROW(core::db_operation_with_retry(locked, 3, std::chrono::milliseconds(1)), db::Error);
  EXPECT_EQ(calls, 1);

  calls = 0;
  const auto constraint = [&]() -> int {
    ++calls;
    throw db::Error(19, "disconnected");  // an integrity error is never retried
  };
  EXPECT_THROW(core::db_operation_with_retry(constraint, 3, std::chrono::milliseconds(1)),
               db::Error);
  EXPECT_EQ(calls, 1);
}

}  // namespace
