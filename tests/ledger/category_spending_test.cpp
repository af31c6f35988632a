/*
 * Checks how expenses are summed per category over a date range, as one total and as a breakdown
 * by category id. Each test inserts rows through the fixture's session and then queries that same
 * session. A row divided between categories takes three steps in order: insert it, add its shares
 * under the id it received, then set its split flag.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/records/transaction_writer.h"
#include "ledger/categories/category_spending.h"
#include "ledger_fixture.h"

namespace {

using namespace std::chrono;

class CategorySpendingTest : public ledger_test::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    groceries_ = add_category("Groceries");
    household_ = add_category("Household");
    // The third argument makes this category hidden, so its amounts stay out of a total even when
    // its id is asked for.
    hidden_ = add_category("Transfers", std::nullopt, true);
  }
  // Returns the transaction after the insert because split() and mark_split() need its id.
  core::Transaction at(std::int64_t category, const char* amount, core::DateTime when,
                       const std::string& type = "expense") {
    core::Transaction t;
    t.amount = base::Decimal(amount);
    t.category_id = category;
    t.transaction_type = type;
    t.date = when;
    core::insert_transaction(session(), t);
    return t;
  }
  void split(core::Transaction& t, std::int64_t category, const char* amount) {
    core::TransactionSplit share;
    share.transaction_id = t.id;
    share.category_id = category;
    share.amount = base::Decimal(amount);
    core::insert_split(session(), share);
  }
  // Shares have no effect on the sums until this flag is set. The update goes to the table, so the
  // caller's copy of the row stays as it was.
  void mark_split(const core::Transaction& t) {
    session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", t.id);
  }
  const base::Date first_{2025y / March / 1};
  const base::Date last_{2025y / March / 31};
  std::int64_t groceries_ = 0, household_ = 0, hidden_ = 0;
};

TEST_F(CategorySpendingTest, SplitRowsCountByTheirShares) {
  const auto noon = sys_days{2025y / March / 10} + 12h;
  auto shared = at(groceries_, "100.00", noon);
  split(shared, groceries_, "60.00");
  split(shared, household_, "40.00");
  mark_split(shared);
  auto unsplit = at(household_, "7.50", noon);
  split(unsplit, groceries_, "7.50");  // ignored: the row is not split
  auto partly_hidden = at(groceries_, "30.00", noon);
  split(partly_hidden, groceries_, "10.00");
  split(partly_hidden, hidden_, "20.00");
  mark_split(partly_hidden);
  at(hidden_, "99.00", noon);
  at(groceries_, "2.25", noon, "income");

  const std::vector<std::int64_t> both{groceries_, household_};
  // Groceries get 60.00 + 10.00 = 70.00 and household 40.00 + 7.50 = 47.50, together 117.50. The
  // hidden 20.00 share, the hidden 99.00 row and the 2.25 of income are left out.
  EXPECT_EQ(ledger::get_category_spending(session(), both, first_, last_), base::Decimal("117.50"));
  const auto breakdown = ledger::get_category_spending_breakdown(session(), both, first_, last_);
  EXPECT_EQ(breakdown,
            (std::map<std::int64_t, base::Decimal>{{groceries_, base::Decimal("70.00")},
                                                   {household_, base::Decimal("47.50")}}));
  EXPECT_EQ(
      ledger::get_category_spending(session(), std::vector<std::int64_t>{hidden_}, first_, last_),
      base::Decimal(0));
  EXPECT_EQ(ledger::get_category_spending(session(), both, first_, last_, "income"),
            base::Decimal("2.25"));
  // An empty id list selects nothing; it does not mean every category.
  EXPECT_EQ(ledger::get_category_spending(session(), std::vector<std::int64_t>{}, first_, last_),
            base::Decimal(0));
  EXPECT_TRUE(
      ledger::get_category_spending_breakdown(session(), std::vector<std::int64_t>{}, first_, last_)
          .empty());
}

TEST_F(CategorySpendingTest, EndDayIsIncludedWhateverItsTime) {
  at(groceries_, "1.00", sys_days{2025y / March / 31} + 23h + 59min);
  at(groceries_, "5.00", sys_days{2025y / April / 1});
  const std::vector<std::int64_t> ids{groceries_};
  // The end counts as a whole day: midnight still takes in the 23:59 row, and the last microsecond
  // does not reach the April 1 row.
  const core::DateTime ends[] = {sys_days{2025y / March / 31},
                                 sys_days{2025y / March / 31} + 23h + 59min + 59s + 999999us};
  EXPECT_EQ(ledger::get_category_spending(session(), ids, first_, last_), base::Decimal("1.00"));
  for (const auto& end : ends) {
    EXPECT_EQ(ledger::get_category_spending(session(), ids, first_, end), base::Decimal("1.00"));
  }
}

}  // namespace
