/*
 * Checks the financial health score, the six-month history and the setup checklist against ledgers
 * worked out by hand. Most tests walk a table of cases, each with a function that lays down its
 * own rows: the loop empties the tables, runs that function, computes and compares. The score is
 * the sum of four parts of up to 25 points each, for savings, debt, emergency fund and bills, and
 * the recommendations are compared in a fixed order. Cases share one session, so clearing between
 * them is what keeps them apart.
 */
#include "reports/dashboard/financial_health.h"

#include <gtest/gtest.h>

#include <functional>

#include "reports/dashboard/setup_checklist.h"
#include "reports/reports_fixture.h"

namespace {

using reports::FinancialHealth;
using reports_test::ReportsTest;

class FinancialHealthTest : public ReportsTest {
 protected:
  // Commits first, so a test can lay down rows and ask for the result straight away. The commit
  // also covers the deletions made by clear().
  FinancialHealth health() {
    session().commit();
    return reports::calculate_financial_health(session(), now());
  }
  // Empties the tables the cases write to, with the categories last because the other rows refer
  // to them. It does not commit by itself.
  void clear() {
    for (const char* table : {"\"transaction\"", "subscription", "income_source", "financial_goal",
                              "budget", "category"}) {
      session().execute(std::string("DELETE FROM ") + table);
    }
  }
};

TEST_F(FinancialHealthTest, ScoresAndRecommendations) {
  const std::string savings = "Consider increasing your savings rate to at least 15% of income";
  const std::string debt = "Your debt-to-income ratio is high. Consider debt reduction strategies";
  const std::string emergency =
      "Build your emergency fund to cover at least 3-6 months of expenses";
  const std::string bills =
      "Your expenses are high relative to income. Look for areas to reduce spending";
  struct Case {
    const char* name;
    std::function<void()> lay_down;
    long score;
    const char* status;
    std::vector<std::string> recommendations;
  };
  // Lays down one month's pay and spending and returns the category, so that a case can hang its
  // bills on it.
  const auto month = [this](const char* income_amount, const char* spent) {
    const auto c = add_category("Everyday");
    income(c, income_amount, "2026-03-02", "Pay");
    row(c, spent, "2026-03-03");
    return c;
  };
  // With no data the debt and bills parts are full and the other two are zero, which makes 50. A
  // savings rate of 10 % adds 12.5, and 62.5 rounds to the even 62. Spending above income gives
  // zero savings points, not negative ones. Three months of emergency fund reach 87.5, which
  // rounds to the even 88 and drops the recommendation; 2.9 months fall just short of both.
  const std::vector<Case> cases = {
      {"an empty install", [] {}, 50, "Fair", {savings, emergency}},
      {"a savings rate of 10 %", [&] { month("1000", "900"); }, 62, "Good", {savings, emergency}},
      {"spending above income", [&] { month("1000", "1500"); }, 50, "Fair", {savings, emergency}},
      {"debt at 18 % and bills at 25 %",
       [&] {
         const auto c = month("1000", "700");
         source("Job", "1000", 1);
         bill("Car Loan", "180", "2026-03-20", c);
         bill("Gym", "70", "2026-03-20", c);
       },
       // savings 30 % = 25, debt 12.5, emergency 0, bills 12.5
       50,
       "Fair",
       {emergency}},
      {"an emergency fund of three months",
       [&] {
         month("1000", "100");
         goal("My Emergency Fund", "1000", "300");
       },
       // savings 25, debt 25, emergency 12.5, bills 25
       88,
       "Excellent",
       {}},
      {"an emergency fund of 2.9 months",
       [&] {
         month("1000", "100");
         goal("emergency fund", "1000", "290");
       },
       87,
       "Excellent",
       {emergency}},
      {"debt and bills above their limits",
       [&] {
         const auto c = month("100", "90");
         source("Job", "100", 1);
         bill("Mortgage payment", "80", "2026-03-20", c);
       },
       // savings 10 % = 12.5, debt 80 % = 0, emergency 0, bills 80 % = 0: 12.5 rounds to even
       12,
       "Needs Attention",
       {savings, debt, emergency, bills}},
  };
  // The lambdas run here, not when the table is built, so each one writes into a freshly cleared
  // ledger.
  for (const auto& c : cases) {
    clear();
    c.lay_down();
    const auto h = health();
    EXPECT_EQ(h.health_score, c.score) << c.name;
    EXPECT_EQ(h.health_status, c.status) << c.name;
    EXPECT_EQ(h.recommendations, c.recommendations) << c.name;
  }
}

TEST_F(FinancialHealthTest, DebtBillsByCategoryOrKeyword) {
  const auto cards = add_category("Credit Cards");
  const auto other = add_category("Other");
  source("Job", "1000", 1);
  bill("Visa", "100", "2026-03-20", cards);                   // a debt category
  bill("Student LOAN", "50", "2026-03-20", other);            // a keyword in any case
  bill("Payday loan", "500", "2026-03-20", other, "weekly");  // not monthly
  bill("Gym", "30", "2026-03-20", other);
  const auto h = health();
  // 100 by category and 50 by keyword. The weekly loan is left out of this sum and of the bills'
  // share below, which is 100 + 50 + 30 = 180 of the source's 1000.
  EXPECT_EQ(h.debt_payments, base::Decimal("150"));
  EXPECT_DOUBLE_EQ(h.debt_to_income_ratio, 15);
  EXPECT_DOUBLE_EQ(h.expense_to_income_ratio, 18);
}

TEST_F(FinancialHealthTest, SixMonthsOldestFirst) {
  const auto c = add_category("Everyday");
  income(c, "200", "2026-01-15", "Pay");
  row(c, "50", "2026-01-20");
  row(c, "30", "2025-12-20");
  session().commit();
  const auto months = reports::last_six_months(session(), now());
  // Months without rows are listed too: only December and January have any here, yet there are six
  // entries.
  ASSERT_EQ(months.size(), 6u);
  EXPECT_EQ(months.front().month, "Oct 2025");
  EXPECT_EQ(months.back().month, "Mar 2026");
  EXPECT_EQ(months[3].month, "Jan 2026");
  // 150 of January's 200 is kept. December has spending but no income, and its rate is 0 instead
  // of a division by zero.
  EXPECT_DOUBLE_EQ(months[3].savings_rate, 75);
  EXPECT_EQ(months[2].expenses, base::Decimal("30"));
  EXPECT_DOUBLE_EQ(months[2].savings_rate, 0);  // no income that month
}

// An older program stored fractions of a cent; each row counts as the ledger shows it, rounded
// half-up from its decimal text (1.005 is 1.01, though its binary value lies a hair below).
TEST_F(FinancialHealthTest, FractionsOfACentRoundHalfUpAsTheLedgerShowsThem) {
  const auto c = add_category("Everyday");
  // The values are written into the SQL as literals, after row() has added a plain 1, so that the
  // column holds the fraction itself. Rounding from the binary values would give 1.00 + 2.67 -
  // 0.13 = 3.54, not 3.56. The negative half rounds away from zero.
  for (const char* stored : {"1.005", "2.675", "-0.125"}) {
    session().execute(
        "UPDATE \"transaction\" SET amount = " + std::string(stored) + " WHERE id = ?",
        row(c, "1", "2026-03-03"));
  }
  session().execute("UPDATE \"transaction\" SET amount = 10.005 WHERE id = ?",
                    income(c, "1", "2026-03-02", "Pay"));
  const auto h = health();
  EXPECT_EQ(h.month_expenses, base::Decimal("3.56"));  // 1.01 + 2.68 - 0.13
  EXPECT_EQ(h.month_income, base::Decimal("10.01"));
  EXPECT_EQ(h.current_balance, base::Decimal("6.45"));
  EXPECT_EQ(reports::last_six_months(session(), now()).back().expenses, base::Decimal("3.56"));
}

TEST_F(FinancialHealthTest, SetupChecklistSteps) {
  struct Case {
    const char* name;
    std::function<void()> lay_down;
    std::vector<bool> done;
    int remaining;
  };
  // The cases fix what counts as done: a budget that ended years ago does, an inactive source does
  // not, and a single archived row is enough transaction history for the finished list.
  const std::vector<Case> cases = {
      {"nothing yet", [] {}, {false, false, false, false}, 4},
      {"income and a budget",
       [this] {
         source("Job", "10", 1);
         budget(add_category("Food"), "10", "2019-01-01", "2019-12-31");  // long ended
       },
       {true, true, false, false},
       2},
      {"an inactive source only",
       [this] { source("Old job", "10", 1, false); },
       {false, false, false, false},
       4},
      {"everything",
       [this] {
         source("Job", "10", 1);
         const auto c = add_category("Food");
         budget(c, "10");
         row(c, "1", "2020-01-01", {.archived_year = 2020});
       },
       {true, true, true, true},
       0},
  };
  for (const auto& c : cases) {
    clear();
    c.lay_down();
    session().commit();
    const auto checklist = reports::compute_setup_checklist(session());
    std::vector<bool> done;
    for (const auto& step : checklist.steps) done.push_back(step.done);
    // Compares the steps in order, so moving a step in the checklist fails here even if the number
    // remaining is unchanged.
    EXPECT_EQ(done, c.done) << c.name;
    EXPECT_EQ(checklist.remaining, c.remaining) << c.name;
    EXPECT_EQ(checklist.all_done, c.remaining == 0) << c.name;
  }
}

}  // namespace
