/*
 * Checks the period arithmetic and the carry-forward walk directly, without HTTP. Reference dates
 * are passed in as arguments, so the results do not depend on the clock. The period tests compare
 * bounds as text, while the carry tests insert a budget, date some spending, run the walk and
 * reload the row to see what was saved. A budget's last_carry_date marks where the walk resumes,
 * so most of those tests set it first.
 */
#include "planning/budgets/budgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/dates.h"
#include "core/core_fixture.h"
#include "days.h"

namespace {

using planning::Budget;
using planning::PeriodBounds;

using planning_test::d;

// Nineteen characters keep "2026-03-31 23:59:59" and drop any fraction of a second, so the
// expected bounds can be written to the second.
std::string text(const PeriodBounds& bounds) {
  return base::format_datetime(bounds.start).substr(0, 19) + " .. " +
         base::format_datetime(bounds.end).substr(0, 19);
}

// A yearly budget with an end date is treated as one fixed term instead of following calendar
// years. The result is not inserted and has no category or amount; a test that stores it must fill
// those in.
Budget fixed_term(const char* start, const char* end) {
  Budget budget;
  budget.budget_period = "yearly";
  budget.start_date = core::start_of_day(d(start));
  budget.end_date = core::start_of_day(d(end));
  return budget;
}

// Each row gives the period holding the reference date and the one before it. The weekly row
// expects whole-month bounds, and its 2028 date makes the previous month a leap February of 29
// days. January and first-quarter references must step back into the year before.
TEST(BudgetPeriods, CurrentAndPreviousBounds) {
  struct Case {
    const char* period;
    const char* reference;
    const char* current;
    const char* previous;
  };
  const std::vector<Case> cases = {
      {"monthly", "2026-03-10", "2026-03-01 00:00:00 .. 2026-03-31 23:59:59",
       "2026-02-01 00:00:00 .. 2026-02-28 23:59:59"},
      {"monthly", "2026-01-31", "2026-01-01 00:00:00 .. 2026-01-31 23:59:59",
       "2025-12-01 00:00:00 .. 2025-12-31 23:59:59"},
      {"weekly", "2028-03-01", "2028-03-01 00:00:00 .. 2028-03-31 23:59:59",
       "2028-02-01 00:00:00 .. 2028-02-29 23:59:59"},
      {"quarterly", "2026-08-05", "2026-07-01 00:00:00 .. 2026-09-30 23:59:59",
       "2026-04-01 00:00:00 .. 2026-06-30 23:59:59"},
      {"quarterly", "2026-02-14", "2026-01-01 00:00:00 .. 2026-03-31 23:59:59",
       "2025-10-01 00:00:00 .. 2025-12-31 23:59:59"},
      {"yearly", "2026-06-30", "2026-01-01 00:00:00 .. 2026-12-31 23:59:59",
       "2025-01-01 00:00:00 .. 2025-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(planning::get_period_bounds(c.period, d(c.reference))), c.current)
        << c.period << " " << c.reference;
    EXPECT_EQ(text(planning::get_previous_period_bounds(c.period, d(c.reference))), c.previous)
        << c.period << " " << c.reference;
  }
}

// The term's own dates win over the reference, even for dates outside it, and the end stays at
// midnight as stored instead of 23:59:59. Stepping back a year from 2024-02-29 lands on
// 2023-02-28, since 2023 has no 29th.
TEST(BudgetPeriods, FixedTermIsTheSameForEveryDateAndStepsBackAWholeYear) {
  const Budget term = fixed_term("2024-02-29", "2025-02-28");
  for (const char* reference : {"2020-01-01", "2024-06-01", "2031-12-31"}) {
    EXPECT_EQ(text(planning::get_period_bounds("yearly", d(reference), &term)),
              "2024-02-29 00:00:00 .. 2025-02-28 00:00:00");
  }
  EXPECT_EQ(text(planning::get_previous_period_bounds("yearly", d("2024-06-01"), &term)),
            "2023-02-28 00:00:00 .. 2024-02-28 00:00:00");
  // Quarterly moves three months on, yearly jumps to the next 1 January even from November, and an
  // unknown period moves one month.
  EXPECT_EQ(planning::advance_period("quarterly", d("2026-11-01")), d("2027-02-01"));
  EXPECT_EQ(planning::advance_period("yearly", d("2026-11-01")), d("2027-01-01"));
  EXPECT_EQ(planning::advance_period("other", d("2026-12-01")), d("2027-01-01"));
}

class CarryForwardTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    groceries_ = add_category("Groceries");
    market_ = add_category("Market", groceries_);
  }

  // Category 0 stands for groceries, because a default argument cannot use the member. The
  // transaction is added first and then redated to 18:00 on the wanted day, well inside that day.
  // The table name is quoted because TRANSACTION is an SQL keyword.
  void spend(const char* day, const char* amount, std::int64_t category = 0,
             const char* type = "expense") {
    core::Transaction t = add_transaction(category ? category : groceries_, amount, type);
    session().execute("UPDATE \"transaction\" SET date = ? WHERE id = ?",
                      core::start_of_day(d(day)) + std::chrono::hours(18), t.id);
  }

  // Stores a carrying budget with no last_carry_date, as if it had never been visited. A test that
  // wants finished periods walked must set that date and call update.
  Budget budget(const char* period = "monthly", const char* amount = "100.00") {
    Budget b;
    b.category_id = groceries_;
    b.amount = base::Decimal(amount);
    b.budget_period = period;
    b.start_date = core::start_of_day(d("2025-01-01"));
    b.carry_forward = true;
    b.insert(session());
    return b;
  }

  // Reads the row again, so an assertion on it proves the change was saved and not just made on
  // the object in memory. The row must exist, as the result is dereferenced unchecked.
  Budget reload(const Budget& b) { return *Budget::find(session(), b.id); }

  std::int64_t groceries_ = 0;
  std::int64_t market_ = 0;
};

// February leaves 90 of 100 unspent, yet nothing is carried: without an earlier stamp the visit
// just records the start of the current month.
TEST_F(CarryForwardTest, FirstVisitOnlyStamps) {
  Budget b = budget();
  spend("2026-02-10", "10.00");
  planning::process_carry_forward(session(), b, d("2026-03-10"));
  const Budget stored = reload(b);
  EXPECT_EQ(stored.last_carry_date, d("2026-03-01"));
  EXPECT_TRUE(stored.carried_amount.is_zero());
}

TEST_F(CarryForwardTest, WalksFinishedPeriodsOldestFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> spending;  // day, amount
    const char* carried;
  };
  // With the stamp at 1 January and the visit on 10 March, January and February are closed in that
  // order. Row one carries 40 + 70 = 110. Row two carries 40, then loses it because February
  // leaves nothing. Row three drops to 0 after January and then gains 75. Row four gains 100 twice
  // and ignores March.
  const std::vector<Case> cases = {
      {"both months under budget", {{"2026-01-05", "60.00"}, {"2026-02-27", "30.00"}}, "110.00"},
      {"February spent exactly", {{"2026-01-05", "60.00"}, {"2026-02-27", "100.00"}}, "0.00"},
      {"January overspent, February adds again",
       {{"2026-01-05", "120.00"}, {"2026-02-01", "25.00"}},
       "75.00"},
      {"the current month never adds", {{"2026-03-02", "1.00"}}, "200.00"},
  };
  for (const auto& c : cases) {
    // Spending from the previous case would otherwise count again, since the cases share one
    // category and the same months.
    session().execute("DELETE FROM \"transaction\"");
    Budget b = budget();
    b.last_carry_date = d("2026-01-01");
    b.update(session());
    for (const auto& [day, amount] : c.spending) spend(day, amount);
    planning::process_carry_forward(session(), b, d("2026-03-10"));
    const Budget stored = reload(b);
    EXPECT_EQ(stored.carried_amount, base::Decimal(c.carried)) << c.what;
    EXPECT_EQ(stored.last_carry_date, d("2026-03-01")) << c.what;
  }
}

// Spending 120 fits within 100 + 50 = 150, but the check is against the budget's own amount of
// 100, so the balance goes to zero and not to 30.
TEST_F(CarryForwardTest, OverspendingResetsEvenWhenTheCarriedBalanceCovers) {
  Budget b = budget();
  b.carried_amount = base::Decimal("50.00");
  b.last_carry_date = d("2026-02-01");
  b.update(session());
  spend("2026-02-14", "120.00");
  planning::process_carry_forward(session(), b, d("2026-03-01"));
  EXPECT_TRUE(reload(b).carried_amount.is_zero());
}

TEST_F(CarryForwardTest, RefundsSplitsAndSubcategoriesCountAcrossTheYearEnd) {
  Budget b = budget("quarterly", "300.00");
  b.last_carry_date = d("2025-10-01");
  b.update(session());
  spend("2025-10-03", "200.00", market_);               // subcategory counts
  spend("2025-11-03", "150.00", groceries_, "income");  // refund lowers spending
  // A split expense counts only its grocery share.
  core::Transaction split = add_transaction(add_category("Home"), "80.00");
  session().execute(
      "UPDATE \"transaction\" SET is_split = 1, date = '2025-12-30 10:00:00.000000' "
      "WHERE id = ?",
      split.id);
  session().execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 30)",
      split.id, groceries_);
  // Spent 200 - 150 + 30 = 80: unspent 220 carried into the new year.
  planning::process_carry_forward(session(), b, d("2026-01-15"));
  EXPECT_EQ(reload(b).carried_amount, base::Decimal("220.00"));
}

TEST_F(CarryForwardTest, FixedTermNeverCarriesAndOffDoesNothing) {
  Budget term = fixed_term("2025-03-01", "2026-02-28");
  term.category_id = groceries_;
  term.amount = base::Decimal("500.00");
  term.carry_forward = true;
  term.insert(session());
  // The first call stamps the start of the term, not the start of the current year. The second
  // falls after the term has ended and must leave both the stamp and the zero balance alone.
  planning::process_carry_forward(session(), term, d("2025-06-01"));
  planning::process_carry_forward(session(), term, d("2026-06-01"));
  EXPECT_TRUE(reload(term).carried_amount.is_zero());
  EXPECT_EQ(reload(term).last_carry_date, d("2025-03-01"));

  Budget off = budget();
  off.carry_forward = false;
  off.update(session());
  planning::process_carry_forward(session(), off, d("2026-06-01"));
  // With carrying off, not even the first-visit stamp is written.
  EXPECT_FALSE(reload(off).last_carry_date);
}

}  // namespace
