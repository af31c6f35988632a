/*
 * Checks the record of how far a user has set up the app: a state and a note for seven areas, an
 * overall percentage and the next step to recommend. The fixture pins the clock to March 20, 2026,
 * and its helpers insert spending, budgets and bills, whose monthly amounts are weighed against
 * each other. Most tests go through compute_setup_progress, which sees new rows at once; the last
 * one uses get_setup_progress, which keeps its record for five minutes.
 */
#include "assistant/setup_progress.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "core/core_fixture.h"
#include "core/records/transaction_writer.h"

namespace {

using namespace assistant;

class SetupProgressTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    test::DatabaseTest::SetUp();
    clock_ = std::make_unique<base::FixedClock>(base::midnight(
        base::Date{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{20}}));
  }
  void TearDown() override {
    clock_.reset();
    test::DatabaseTest::TearDown();
  }

  // Dates the row March 1, 19 days before the pinned today. Spending is averaged over two months
  // when it is weighed against bills, so 240 here counts as 120 a month.
  void spend(std::int64_t category, const char* amount) {
    core::Transaction t;
    t.amount = base::Decimal(amount);
    t.category_id = category;
    t.transaction_type = "expense";
    t.date = base::to_utc(base::midnight(
        base::Date{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{1}}));
    core::insert_transaction(session(), t);
  }
  void budget(std::int64_t category) {
    session().execute(
        "INSERT INTO budget (category_id, amount, start_date, budget_period) VALUES (?, 100, "
        "'2026-01-01 00:00:00.000000', 'monthly')",
        category);
  }
  // Adds an active bill. Calling it twice for one category gives two bills whose monthly amounts
  // add up.
  void bill(std::int64_t category, const char* amount, const char* cycle = "monthly") {
    session().execute(
        "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
        "category_id, active) VALUES ('Bill', ?, '2026-01-01', ?, '2026-04-01', ?, 1)",
        base::Decimal(amount), cycle, category);
  }
  SetupProgress progress() { return compute_setup_progress(session()); }

  std::unique_ptr<base::FixedClock> clock_;
};

// With nothing set up, transactions are recommended first. The budget note gives a reason of its
// own, as there is no spending yet that would need a budget.
TEST_F(SetupProgressTest, EmptyDatabaseRecommendsTransactions) {
  const SetupProgress p = progress();
  EXPECT_EQ(p.transactions.note, "No transactions yet");
  EXPECT_EQ(p.categories.note, "0 categories");
  EXPECT_EQ(p.budgets.done, AreaState::missing);
  EXPECT_EQ(p.budgets.note, "No budgets set (no spending categories yet)");
  EXPECT_EQ(p.subscriptions.note, "No recurring bills added yet");
  EXPECT_EQ(p.income_sources.note, "No income sources configured");
  EXPECT_EQ(p.goals.note, "No financial goals set");
  EXPECT_EQ(p.receipts.note, "No receipt items uploaded");
  EXPECT_EQ(p.overall_pct, 0);
  EXPECT_EQ(p.next_recommended, "transactions");
}

// A subcategory counts towards the total like any other category: Food, Home and Fun make three,
// which is still missing, and Car as the fourth turns the area to done.
TEST_F(SetupProgressTest, CategoriesNeedMoreThanThree) {
  const auto food = add_category("Food");
  add_category("Home");
  add_category("Fun", food);
  EXPECT_EQ(progress().categories.done, AreaState::missing);
  EXPECT_EQ(progress().categories.note, "3 categories (1 subcategories)");
  add_category("Car");
  EXPECT_EQ(progress().categories.done, AreaState::done);
}

TEST_F(SetupProgressTest, BillsCoverACategoryAtSeventyPercentOfItsSpending) {
  const auto a = add_category("Utilities");
  const auto b = add_category("Groceries");
  bill(a, "100");
  spend(a, "240");  // 120 a month: the bill covers about 0.83
  EXPECT_EQ(progress().budgets.note, "No budgets set (no spending categories yet)");
  // Groceries has a budget but no spending. Utilities has no budget, yet its bill covers it, so
  // the area is done and the note names both ways of being covered.
  budget(b);
  SetupProgress covered = progress();
  EXPECT_EQ(covered.budgets.done, AreaState::done);
  EXPECT_EQ(covered.budgets.note, "All spending categories covered (by budgets or tracked bills)");

  spend(a, "60");  // 150 a month: about 0.67, not covered
  const SetupProgress short_cover = progress();
  EXPECT_EQ(short_cover.budgets.done, AreaState::partial);
  EXPECT_EQ(short_cover.budgets.missing, std::vector<std::string>{"Utilities"});
  EXPECT_EQ(short_cover.budgets.note, "1 of 1 spending categories have budgets");
}

TEST_F(SetupProgressTest, BudgetNotesCountBudgetedAndBillCoveredCategories) {
  const auto food = add_category("Food");
  const auto rent = add_category("Rent");
  const auto fun = add_category("Fun");
  spend(food, "50");
  spend(fun, "20");
  budget(food);
  EXPECT_EQ(progress().budgets.note, "1 of 2 spending categories have budgets");
  budget(fun);
  EXPECT_EQ(progress().budgets.note, "All 2 spending categories have budgets");
  // Spending of 1,000 is 500 a month. The yearly 1,200 comes to 100 a month, a fifth of that; the
  // second bill adds 400, which makes 500 of 500 and covers Rent.
  spend(rent, "1000");
  bill(rent, "1200", "yearly");  // 100 a month against 500: not covered
  EXPECT_EQ(progress().budgets.done, AreaState::partial);
  bill(rent, "400");
  EXPECT_EQ(progress().budgets.note,
            "All 2 spending categories have budgets (1 more covered by tracked bills)");
}

TEST_F(SetupProgressTest, OverallPercentageAndNextStep) {
  for (const char* name : {"A", "B", "C", "D"}) add_category(name);
  const auto food = add_category("Food");
  // Other has no spending at first, so its missing budget does not keep the total from reaching
  // 100.
  const auto other = add_category("Other");
  spend(food, "10");
  budget(food);
  bill(food, "5");
  session().execute(
      "INSERT INTO income_source (name, amount, frequency, active) VALUES ('Job', 1000, "
      "'monthly', 1)");
  session().execute(
      "INSERT INTO financial_goal (name, target_amount, start_date) VALUES ('Fund', 500, "
      "'2026-01-01')");
  // The receipt item needs the id of its transaction, and spend returns none, so the newest id is
  // read back.
  const auto id = session().scalar_int("SELECT MAX(id) FROM \"transaction\"").value();
  session().execute(
      "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (?, 'Milk', 2)",
      id);
  EXPECT_EQ(progress().overall_pct, 100);
  EXPECT_EQ(progress().next_recommended, std::nullopt);

  // Other now has spending without a budget, which makes the budget area partial. Six areas done
  // and one counted as half give 6.5 / 7 = 92.9, rounded to 93.
  spend(other, "10");
  const SetupProgress p = progress();
  EXPECT_EQ(p.budgets.done, AreaState::partial);
  EXPECT_EQ(p.overall_pct, 93);
  EXPECT_EQ(p.next_recommended, "budgets");
}

// At 290 seconds the new category is still unseen. Ten more seconds make exactly 300, where the
// record has already run out, and the read at 290 did not extend its life.
TEST_F(SetupProgressTest, CachedRecordLastsFiveMinutes) {
  const auto first = get_setup_progress(session(), true);
  add_category("Late");
  base::Clock::advance(std::chrono::seconds(290));
  EXPECT_EQ(get_setup_progress(session()), first);
  base::Clock::advance(std::chrono::seconds(10));
  EXPECT_EQ(get_setup_progress(session())->categories.count, first->categories.count + 1);
}

}  // namespace
