/*
 * Turns small sets of ledger rows, budgets and bills into financial insights and checks which
 * messages come out. A test lays rows down through the fixture's helpers, then calls insights(),
 * which commits them and builds a new result, so it can add a row and ask again. Tests that loop
 * over cases share one database and delete what the previous pass left. The dates only make sense
 * against the fixture's clock, held at noon on 10 March 2026.
 */
#include "reports/dashboard/insights_generator.h"

#include <gtest/gtest.h>

#include "reports/reports_fixture.h"

namespace {

using reports::FinancialInsights;
using reports_test::ReportsTest;
using reports_test::Row;

class InsightsTest : public ReportsTest {
 protected:
  // Passed to the generator on each call to insights(), so a test can change it between two calls
  // and compare the wording.
  std::string currency = "$";
  FinancialInsights insights() {
    // Commits whatever the helpers inserted before the generator reads, so callers needn't do it
    // themselves.
    session().commit();
    return reports::generate_financial_insights(session(), now(), currency);
  }
};

TEST_F(InsightsTest, NothingGivesFourEmptyLists) {
  EXPECT_EQ(reports::to_json(insights()).dump(),
            R"({"achievements":[],"spending_insights":[],"saving_opportunities":[],)"
            R"("upcoming_reminders":[]})");
}

TEST_F(InsightsTest, BudgetStreaks) {
  struct Case {
    const char* name;
    std::vector<const char*> spending;  // this month, then one, two and three months back
    int streak;                         // 0: no achievement
  };
  // The budget is 100 a month and the walk goes back from March. With 90, 90, 90, 150 it stops at
  // December and counts 3. One month over the limit in February or March leaves too short a run,
  // whatever the older months hold.
  const std::vector<Case> cases = {
      {"kept three months", {"90", "90", "90", "150"}, 3},
      {"kept four months", {"90", "90", "90", "90"}, 4},
      {"over last month", {"90", "150", "90", "90"}, 0},
      {"over this month", {"150", "90", "90", "90"}, 0},
  };
  const char* days[] = {"2026-03-05", "2026-02-05", "2026-01-05", "2025-12-05"};
  for (const auto& c : cases) {
    // Transactions and budgets refer to a category by id, so they go before the categories.
    session().execute("DELETE FROM \"transaction\"");
    session().execute("DELETE FROM budget");
    session().execute("DELETE FROM category");
    const auto food = add_category("Food");
    budget(food, "100", "2025-11-01");  // no end: it covers every month of the walk
    for (int i = 0; i < 4; ++i) row(food, c.spending[i], days[i]);
    const auto found = insights().achievements;
    if (c.streak == 0) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].fields["streak"], c.streak) << c.name;
    EXPECT_EQ(found[0].description, "You've stayed under your Food budget for " +
                                        std::to_string(c.streak) + " consecutive months! 🎉");
  }
}

// January has spending of 10 but no budget, because the budget starts on 1 February. That leaves
// March and February, and two months are too few for an achievement.
TEST_F(InsightsTest, AStreakNeedsABudgetInEachEarlierMonth) {
  const auto food = add_category("Food");
  budget(food, "100", "2026-02-01");
  for (const char* day : {"2026-03-05", "2026-02-05", "2026-01-05"}) row(food, "10", day);
  EXPECT_TRUE(insights().achievements.empty());
}

TEST_F(InsightsTest, SavingsRate) {
  // The limit is inclusive and is applied before rounding: 800 of 1000 saves exactly 20%, while
  // 800.01 saves 19.999%, which would also print as 20.0% but earns nothing.
  for (const auto& [spent, expected] :
       std::vector<std::pair<const char*, bool>>{{"800", true}, {"800.01", false}}) {
    session().execute("DELETE FROM \"transaction\"");
    // Categories aren't deleted between passes, so each pass makes one under a new name.
    const auto c = add_category("Cat " + std::string(spent));
    income(c, "1000", "2026-03-02", "Pay");
    row(c, spent, "2026-03-03");
    const auto found = insights().achievements;
    ASSERT_EQ(found.size(), expected ? 1u : 0u) << spent;
    if (expected) {
      EXPECT_EQ(found[0].description, "You saved 20.0% of your income this month! 💰");
    }
  }
}

TEST_F(InsightsTest, SpendingChanges) {
  // Today is the 10th: this month so far against 1 to 10 February.
  struct Case {
    const char* current;
    const char* previous;
    const char* previous_day;
    const char* type;  // "" for none
    const char* description;
  };
  // 60 against 50 is a rise of 20%, and 40 against 60 is a fall of 33.3%. 40 against 45 is only
  // about 11% down, which is too little to report, and a previous amount of 0 gives no base for a
  // percentage.
  const std::vector<Case> cases = {
      {"60", "50", "2026-02-04", "spending_increase",
       "Your Fuel spending is trending upward. Consider reviewing your fuel expenses."},
      {"40", "60", "2026-02-10", "spending_decrease",
       "Great job reducing your Fuel spending by 33.3% compared with the same days last month "
       "(Feb 1–10)!"},
      {"40", "60", "2026-02-11", "", ""},  // later in February than today is in March
      {"40", "45", "2026-02-04", "", ""},
      {"40", "0", "2026-02-04", "", ""},
  };
  for (const auto& c : cases) {
    session().execute("DELETE FROM \"transaction\"");
    session().execute("DELETE FROM category");
    const auto fuel = add_category("Fuel");
    row(fuel, c.current, "2026-03-04");
    row(fuel, "500", "2026-03-20");  // dated ahead: not yet spent
    row(fuel, c.previous, c.previous_day);
    const auto found = insights().spending_insights;
    if (*c.type == 0) {
      EXPECT_TRUE(found.empty()) << c.current << " vs " << c.previous;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.current << " vs " << c.previous;
    EXPECT_EQ(found[0].type, c.type);
    EXPECT_EQ(found[0].description, c.description);
  }
}

TEST_F(InsightsTest, SavingOpportunities) {
  const auto dining = add_category("Dining Out");
  const auto streaming = add_category("Streaming");
  for (const char* day : {"2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05"}) {
    row(dining, "30", day);
  }
  row(streaming, "55", "2026-03-02");
  // This month's rows alone would qualify; the advice waits until last month holds a row too. The
  // single 1.00 added next is enough.
  EXPECT_TRUE(insights().saving_opportunities.empty()) << "nothing counted last month";
  row(dining, "1", "2026-02-10");
  const auto found = insights().saving_opportunities;
  ASSERT_EQ(found.size(), 2u);
  // Four dinners at 30 make 120, and the suggested saving of 60 is half of that.
  EXPECT_EQ(found[0].description,
            "Based on your spending patterns, you could save approximately $60/month by bringing "
            "lunch from home twice a week.");
  EXPECT_EQ(found[1].description,
            "You're spending $55.00 on subscriptions and entertainment. Consider reviewing which "
            "services you use regularly.");
  // In the person's currency.
  currency = "€";
  const auto in_euros = insights().saving_opportunities;
  ASSERT_EQ(in_euros.size(), 2u);
  EXPECT_NE(in_euros[0].description.find("approximately €60/month"), std::string::npos);
  EXPECT_NE(in_euros[1].description.find("spending €55.00 on"), std::string::npos);
}

// These three rows add up to 150, more than the 120 that earns advice in the test above, so it is
// the number of rows that holds it back.
TEST_F(InsightsTest, ThreeDiningRowsAreNotEnough) {
  const auto dining = add_category("Restaurants");
  for (const char* day : {"2026-03-02", "2026-03-03", "2026-03-04"}) row(dining, "50", day);
  row(dining, "1", "2026-02-10");
  EXPECT_TRUE(insights().saving_opportunities.empty());
}

TEST_F(InsightsTest, UpcomingBillsThatAreNotMonthly) {
  const auto c = add_category("Bills");
  // From 10 March to 9 May is 21 + 30 + 9 = 60 days. The bill falls at midnight and the clock
  // stands at noon, so only 59.5 days remain, yet the text must say 60.
  bill("Car insurance", "420", "2026-05-09", c, "quarterly");  // 60 days ahead, after noon
  bill("Phone", "40", "2026-03-11", c, "monthly");
  bill("Domain", "15", "2026-03-10", c, "yearly");   // midnight today: before now
  bill("Licence", "90", "2026-05-10", c, "yearly");  // past the 60 days
  const auto found = insights().upcoming_reminders;
  // Phone is due tomorrow but is left out because it is monthly.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].description, "Car insurance due in 60 days. Estimated cost: $420.00");
  EXPECT_EQ(found[0].fields["date"], "2026-05-09");
}

}  // namespace
