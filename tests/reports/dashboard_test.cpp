/*
 * Lays down small ledgers in a test session, runs the whole dashboard computation on them and
 * compares the figures with values worked out by hand. A typical test adds categories, sources,
 * bills, budgets and rows through the fixture's helpers, commits, then computes and reads the
 * result. The shared helper fixes the day to the fixture's clock, so tests that need another day
 * call the computation directly. Order matters, because one computation can affect the next: a
 * finished checklist shows once and is then gone. One test compares two ways of reading the same
 * ledger instead of using fixed numbers.
 */
#include "reports/dashboard/dashboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/records/ledger_sums.h"
#include "reports/reports_fixture.h"

namespace {

using base::Decimal;
using reports_test::ReportsTest;

class DashboardTest : public ReportsTest {
 protected:
  // Takes the request by value and overwrites its time, so a caller may set other fields, but a
  // time it sets is lost. Rows must be committed by the test itself, as this helper does not do
  // it.
  reports::Dashboard compute(reports::DashboardRequest request = {}) {
    request.now = now();
    return reports::compute_dashboard(session(), request);
  }
  // Returns a reference into the dashboard passed in. With a temporary, as in progress(compute(),
  // "Food"), the caller has to copy the result, because the reference dangles once the statement
  // ends. A missing budget throws, which fails the test with the name in the message instead of
  // reading a wrong entry.
  const reports::BudgetProgress& progress(const reports::Dashboard& d, const std::string& name) {
    for (const auto& p : d.budget_progress) {
      if (p.category == name) return p;
    }
    throw std::runtime_error("no budget for " + name);
  }
};

// One small ledger whose every figure was worked out by hand (today is 10 March 2026).
TEST_F(DashboardTest, FiguresOfOneLedger) {
  const auto groceries = add_category("Groceries");
  const auto housing = add_category("Housing");
  const auto salary = add_category("Salary");
  // The third argument flags the category as one kept out of the income and expense totals. Its
  // rows still move the balance: the 200 below is part of the 3080 and of the 580 change, but not
  // of the 1320 spent.
  const auto transfers = add_category("Transfers", {}, true);
  const auto dining = add_category("Dining Out");
  const auto utilities = add_category("Utilities");
  source("Acme Payroll", "2000", 15);
  bill("Rent", "1200", "2026-03-01", housing);
  bill("Phone", "50", "2026-03-12", utilities);
  bill("Car Loan", "300", "2026-03-20", utilities);
  budget(groceries, "300", "2026-01-01");
  goal("Emergency Fund", "5000", "1980");
  income(salary, "3000", "2026-02-20", "Acme Payroll");
  row(groceries, "500", "2026-02-08", {.description = "Market"});
  // Pays the Rent bill although the description differs in case and has a word added: the name is
  // looked for inside the description, and the amount agrees.
  row(housing, "1200", "2026-03-01", {.description = "RENT March"});
  income(salary, "2000", "2026-03-05", "ACME PAYROLL DEPOSIT");
  income(salary, "100", "2026-03-06", "Side gig");
  row(groceries, "80", "2026-03-07", {.description = "Market"});
  row(transfers, "200", "2026-03-08", {.description = "Card payment"});
  row(dining, "40", "2026-03-09", {.description = "Cafe"});
  session().commit();

  const auto d = compute();
  // All rows count here, transfer included: 5100 of income less 2020 paid out gives 3080. The
  // change below takes only March: 2100 - 1200 - 80 - 200 - 40 = 580.
  EXPECT_EQ(d.current_balance, Decimal("3080"));
  ASSERT_TRUE(d.balance_change);
  EXPECT_EQ(*d.balance_change, Decimal("580"));
  EXPECT_EQ(d.total_monthly_income, Decimal("2000"));
  EXPECT_EQ(d.additional_income, Decimal("100"));  // the payroll deposit names its source
  EXPECT_EQ(d.month_income, Decimal("2100"));
  EXPECT_EQ(d.month_expenses, Decimal("1320"));  // the transfer is kept out of totals
  EXPECT_EQ(d.paid_fixed_expenses, Decimal("1200"));
  EXPECT_EQ(d.discretionary_spending, Decimal("120"));
  EXPECT_EQ(d.budgeted_fixed_expenses, Decimal("1550"));
  // The unpaid Phone and Car Loan, 50 + 300. The paid Rent is out of it, although it stays in the
  // 1550 budgeted above.
  EXPECT_EQ(d.remaining_fixed_expenses, Decimal("350"));
  EXPECT_EQ(d.total_budget_amount, Decimal("300"));
  EXPECT_EQ(d.end_of_month_projection, Decimal("2330"));  // 3080 + (2000 - 2100) - 350 - 300
  // The balance less the bills still to pay, 3080 - 350. Unlike the projection, it takes off no
  // budget and adds no expected income.
  EXPECT_EQ(d.available_to_spend, Decimal("2730"));
  // Of the 2100 received, 780 is left after spending 1320, or 37.14 %, held to one decimal.
  EXPECT_EQ(d.savings_rate, Decimal("37.1"));
  // The Car Loan's 300 against the 2000 expected from the source, not against the 2100 that came
  // in.
  EXPECT_EQ(d.debt_to_income_ratio, Decimal("15.0"));
  // The goal's saved 1980 over this month's expenses of 1320.
  EXPECT_EQ(d.emergency_fund_months, Decimal("1.5"));
  EXPECT_EQ(d.fixed_expenses, Decimal("1200"));
  EXPECT_EQ(d.discretionary_expenses, Decimal("120"));

  ASSERT_EQ(d.top_categories.size(), 3u);
  EXPECT_EQ(d.top_categories[0].name, "Housing");
  // 1200 of 1320. The share is rounded only here, so the field itself may hold more digits.
  EXPECT_EQ(d.top_categories[0].percentage.round(2), Decimal("90.91"));
  EXPECT_EQ(d.top_categories[2].name, "Dining Out");
  EXPECT_EQ(d.total_expenses, Decimal("1320"));

  const auto& g = progress(d, "Groceries");
  EXPECT_EQ(g.spent, Decimal("80"));
  EXPECT_NEAR(g.percentage, 26.667, 0.001);
  EXPECT_EQ(g.remaining, Decimal("220"));
  EXPECT_EQ(g.trend, "down");
  // Spending fell from 500 to 80, and 420 / 500 is 84 %. The Market row of 8 February counts
  // because it lies within the first ten days of that month.
  EXPECT_EQ(g.trend_percentage, 84);
  EXPECT_EQ(g.period_word, "month");

  ASSERT_EQ(d.monthly_expenses.size(), 3u);
  EXPECT_EQ(d.monthly_expenses[0].first, "Jan");
  EXPECT_EQ(d.monthly_expenses[1].second, Decimal("500"));
  EXPECT_EQ(d.monthly_expenses[2].second, Decimal("1320"));

  ASSERT_TRUE(d.next_payday);
  EXPECT_EQ(base::format_date(d.next_payday->date), "2026-03-15");
  EXPECT_EQ(d.days_until_payday, 5);
  // Rent is paid (and moves on to April); the phone bill is due after today.
  ASSERT_EQ(d.upcoming_bills_before_payday.size(), 1u);
  EXPECT_EQ(d.upcoming_bills_before_payday[0].name, "Phone");
  EXPECT_EQ(d.upcoming_bills_before_payday[0].status, "pending");
  // Rent was laid down as due on 2026-03-01, so this reads the stored bill back after the
  // computation to see that its date has advanced. It is found by id 1, which means Rent has to
  // stay the first bill added in this test.
  EXPECT_EQ(base::format_date(
                core::day_of(planning::Subscription::find(session(), 1)->next_payment_date)),
            "2026-04-01");
  // Rent still belongs to March's list although its next date is now in April; only the unpaid
  // list leaves it out.
  ASSERT_EQ(d.current_month_payments.size(), 3u);
  ASSERT_EQ(d.unpaid_current_month_payments.size(), 2u);
  EXPECT_EQ(d.unpaid_current_month_payments[0].name, "Phone");
  EXPECT_EQ(d.unpaid_current_month_payments[1].name, "Car Loan");

  ASSERT_EQ(d.financial_insights.achievements.size(), 1u);  // saved 37.1 %
  // Groceries is the one category with spending in both February and March, and it fell, while the
  // total rose from 500 to 1320. The decrease therefore has to be judged by category.
  ASSERT_EQ(d.financial_insights.spending_insights.size(), 1u);
  EXPECT_EQ(d.financial_insights.spending_insights[0].type, "spending_decrease");
}

TEST_F(DashboardTest, EmptyLedger) {
  const auto food = add_category("Food");
  source("Job", "1000", 1);
  bill("Gym", "40", "2026-03-20", food);
  budget(food, "200");
  session().commit();
  const auto d = compute();
  EXPECT_EQ(d.current_balance.to_string(), "0.00");
  EXPECT_FALSE(d.balance_change);
  // With no income row this month, the month's income falls back to the 1000 expected from the
  // source. The projection below still adds that 1000 as money to come, since none of it is in the
  // balance yet.
  EXPECT_EQ(d.month_income, d.total_monthly_income);
  EXPECT_EQ(d.end_of_month_projection, Decimal("760"));  // 1000 - 40 - 200
  // There is no spending in either period. That is a different answer from "no_prior_spend", which
  // needs spending in the current one.
  EXPECT_EQ(progress(d, "Food").trend, "none");
  EXPECT_EQ(d.savings_rate, Decimal(0));
  EXPECT_FALSE(d.show_archive_prompt);
}

TEST_F(DashboardTest, BalanceChangeNeedsARowBeforeThisMonth) {
  const auto c = add_category("Misc");
  income(c, "100", "2026-03-02", "Refund");
  session().commit();
  // Without an earlier row there is no starting balance to compare with, so the field is empty
  // rather than 100. The February row added next makes it appear, but its own 30 stays out of the
  // change.
  EXPECT_FALSE(compute().balance_change);
  row(c, "30", "2026-02-27");
  session().commit();
  EXPECT_EQ(*compute().balance_change, Decimal("100"));
}

TEST_F(DashboardTest, FixedAndAdditionalIncome) {
  const auto c = add_category("Income");
  const auto job = source("Job", "1000", 1);
  // Three ways to judge income are mixed here, and the amounts 10, 20, 40 and 80 are chosen so
  // that any sum shows which rows went into it. The first is regular by its description, the
  // second by its link to the source although its text does not name it.
  row(c, "10", "2026-03-02", {.description = "SOCIAL SECURITY", .type = "income"});
  row(c, "20", "2026-03-02", {.description = "Bonus", .type = "income", .income_source = job});
  row(c, "40", "2026-03-02", {.description = "", .type = "income"});
  row(c, "80", "2026-03-02", {.description = "Garage sale", .type = "income"});
  session().commit();
  EXPECT_EQ(compute().additional_income, Decimal("120"));  // the empty and the garage sale rows
}

TEST_F(DashboardTest, BillMatchingRules) {
  const auto c = add_category("Bills");
  bill("Internet", "60", "2026-03-28", c, "monthly", "Checking");
  // This row gives no account and still counts for the bill, which is tied to Checking. The next
  // one names the same account and counts too, while the one on Savings is turned away: 60 + 60 is
  // paid, and the other two rows make up the discretionary 120.
  row(c, "60", "2026-03-02", {.description = "internet march"});
  row(c, "60", "2026-03-03", {.description = "INTERNET again", .account = "Checking"});
  row(c, "60", "2026-03-04", {.description = "Internet", .account = "Savings"});
  row(c, "60", "2026-03-05");  // no description: never a bill
  session().commit();
  const auto d = compute();
  EXPECT_EQ(d.paid_fixed_expenses, Decimal("120"));
  EXPECT_EQ(d.discretionary_spending, Decimal("120"));
  // Still to pay is what the month's list shows unpaid: the bill's own check finds no payment
  // near its date, the 28th, however many rows this month matched its name and amount.
  EXPECT_EQ(d.remaining_fixed_expenses, Decimal("60"));
  ASSERT_EQ(d.unpaid_current_month_payments.size(), 1u);
}

// The bill checks before payday find a payment by the bill's case-folded name: at the bill's
// amount, or "payment for <name>" at any amount; a row naming no bill pays none.
TEST_F(DashboardTest, BillsBeforePaydayAreFoundPaidByName) {
  const auto c = add_category("Bills");
  source("Job", "1000", 15);
  bill("Gym", "40", "2026-03-12", c);
  bill("Straße Parking", "60", "2026-03-13", c);
  bill("Water", "25", "2026-03-14", c);
  row(c, "35", "2026-03-09", {.description = "Payment for GYM"});
  // Case folding turns the bill's "ß" into "ss", so this upper-case text matches; plain
  // lower-casing would leave the two spellings apart. The Gym row above pays by the "payment for"
  // wording although 35 is not the bill's 40.
  row(c, "60", "2026-03-08", {.description = "STRASSE PARKING march"});
  row(c, "25", "2026-03-08", {.description = "City utilities"});
  session().commit();
  const auto d = compute();
  ASSERT_EQ(d.upcoming_bills_before_payday.size(), 1u);
  EXPECT_EQ(d.upcoming_bills_before_payday[0].name, "Water");
  EXPECT_EQ(d.upcoming_bills_before_payday[0].status, "pending");
}

TEST_F(DashboardTest, BudgetTrends) {
  struct Case {
    const char* previous;
    const char* current;
    const char* trend;
    long percentage;
  };
  // The trend is judged on the exact change and the percentage is rounded for show: 0.99 % is
  // still "same" yet reads as 1, while a full 1 % is "up". A previous spend of zero gives no
  // percentage, as there is nothing to divide by.
  for (const Case& c : std::vector<Case>{{"100", "100.99", "same", 1},
                                         {"100", "101", "up", 1},
                                         {"100", "50", "down", 50},
                                         {"0", "50", "no_prior_spend", 0}}) {
    // Every case starts from an empty ledger, otherwise the rows of the case before would add to
    // its sums. Rows and budgets go before the categories they refer to.
    session().execute("DELETE FROM \"transaction\"");
    session().execute("DELETE FROM budget");
    session().execute("DELETE FROM category");
    const auto food = add_category("Food");
    budget(food, "500");
    row(food, c.previous, "2026-02-10");
    row(food, c.current, "2026-03-05");
    session().commit();
    // A copy, not a reference, because the dashboard it comes from is gone after this line.
    const auto p = progress(compute(), "Food");
    EXPECT_EQ(p.trend, c.trend) << c.previous << " -> " << c.current;
    EXPECT_EQ(p.trend_percentage, c.percentage) << c.previous << " -> " << c.current;
  }
}

// A trend weighs the period so far against as many days of the period before, held to that
// period's end: never part of a month against a whole one.
TEST_F(DashboardTest, TrendComparesTheSameDaysOfThePreviousPeriod) {
  struct Case {
    const char* today;
    std::vector<std::pair<const char*, const char*>> before;  // day, amount
    const char* trend;
    long percentage;
    const char* compared;
  };
  // In the first case 18 February lies one day past the compared span, so 50 stands against 100
  // and not 500. The two cases on a 31st stop at the shorter month's last day. The last one
  // crosses a year, so its label carries the year, and its only real spending falls on the 18th,
  // outside the span.
  const std::vector<Case> cases = {
      {"2026-03-17", {{"2026-02-17", "100"}, {"2026-02-18", "400"}}, "down", 50, "Feb 1–17"},
      {"2026-05-31", {{"2026-04-30", "100"}}, "down", 50, "Apr 1–30"},
      {"2026-03-31", {{"2026-02-28", "100"}}, "down", 50, "Feb 1–28"},
      {"2026-01-17",
       {{"2025-12-01", "0"}, {"2025-12-18", "100"}},
       "no_prior_spend",
       0,
       "Dec 1–17, 2025"},
  };
  for (const auto& c : cases) {
    session().execute("DELETE FROM \"transaction\"");
    session().execute("DELETE FROM budget");
    session().execute("DELETE FROM category");
    const auto food = add_category("Food");
    budget(food, "500", "2025-01-01");
    for (const auto& [day, amount] : c.before) row(food, amount, day);
    const base::Date today = *base::parse_date(c.today);
    row(food, "50", c.today);
    // Counted by mistake, the 70 would turn the first case from 50 against 100, down 50 %, into
    // 120 against 100, up 20 %.
    row(food, "70", base::format_date(base::add_days(today, 1)).c_str());  // not yet run
    session().commit();
    // Called directly because the helper would replace the case's day with the fixture's.
    const auto d = reports::compute_dashboard(session(), {.now = reports_test::at(c.today, 12)});
    const auto& p = progress(d, "Food");
    EXPECT_EQ(p.trend, c.trend) << c.today;
    EXPECT_EQ(p.trend_percentage, c.percentage) << c.today;
    EXPECT_EQ(p.compared_span, c.compared) << c.today;
  }
}

// The figures read from the kept sums (budget spending over whole months, the insights'
// earlier months) match the row reads to the cent on a mixed ledger: an archived year, a
// flagged category, split rows with shares in both, a row marked split without shares, a
// refund, fractions of a cent, and budget periods of every length, one not on month bounds.
TEST_F(DashboardTest, KeptSumsGiveTheFiguresOfTheRows) {
  const auto food = add_category("Food");
  const auto snacks = add_category("Snacks", food);
  const auto travel = add_category("Travel");
  const auto transfers = add_category("Transfers", {}, true);
  budget(food, "300");
  const auto quarterly = budget(snacks, "200");
  const auto yearly = budget(travel, "900");
  const auto term = budget(food, "2000", "2025-11-15", "2026-11-14");
  // The periods are set by SQL after the budgets are added. The term budget runs from 15 November
  // to 14 November, so its window cuts through months and whole-month sums alone cannot answer for
  // it.
  session().execute("UPDATE budget SET budget_period = 'quarterly' WHERE id = ?", quarterly);
  session().execute("UPDATE budget SET budget_period = 'yearly' WHERE id IN (?, ?)", yearly, term);
  // Lays down a row under Food and marks it split, with one share in Snacks and one in the flagged
  // Transfers. A reader that mixes up the row's own category and its shares' categories gets
  // different sums.
  const auto split = [&](const char* day, const char* amount, const char* share) {
    const auto id = row(food, amount, day);
    session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", id);
    for (const auto& [category, part] : {std::pair{snacks, share}, std::pair{transfers, "1.00"}}) {
      session().execute(
          "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, ?)",
          id, category, Decimal(part));
    }
  };
  // The days sit on the edges where an error would show: both sides of the term budget's start,
  // the last day of a month and of a year, and the first day of the next.
  const char* days[] = {"2024-11-20", "2025-01-31", "2025-06-15", "2025-11-14", "2025-11-15",
                        "2025-12-31", "2026-01-01", "2026-02-14", "2026-03-02", "2026-03-09"};
  int i = 0;
  for (const char* day : days) {
    const std::string amount = std::to_string(10 + i) + ".005";
    // ISO dates sort as text, so the year is found by comparing strings: "2024-11-20" sorts before
    // "2025", while "2025-01-31" does not. The std::string is needed, as two char pointers would
    // compare addresses.
    const std::optional<std::int64_t> archived =
        day < std::string("2025") ? std::optional<std::int64_t>(2024) : std::nullopt;
    row(i % 2 ? food : snacks, amount.c_str(), day, {.archived_year = archived});
    row(travel, "40.10", day);
    row(transfers, "99", day);
    income(snacks, "2.50", day, "Refund");
    split(day, "30", "12.345");
    ++i;
  }
  // A closed year inside the budgets' windows, a split row of it too.
  row(travel, "33.335", "2025-06-20", {.archived_year = 2025});
  const auto archived_split = row(food, "20", "2025-12-20", {.archived_year = 2025});
  session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", archived_split);
  session().execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 20)",
      archived_split, snacks);
  // Streaks that the insights' earlier months decide: a closed year's split row over its
  // budget (counted under its own category) ends one; a flagged category's spending counts
  // toward none.
  const auto gifts = add_category("Gifts");
  budget(gifts, "50");
  budget(transfers, "50");
  const auto gift = row(gifts, "60", "2025-12-10", {.archived_year = 2025});
  session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", gift);
  session().execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 60)",
      gift, snacks);
  session().commit();

  // Puts every budget's figures and all insights into one text, so that a single comparison covers
  // them and a failure shows both sides in full.
  const auto figures = [&](const reports::Dashboard& d) {
    std::string text;
    for (const auto& p : d.budget_progress) {
      text += p.category + " " + p.spent.to_string() + " " + p.trend + " " +
              std::to_string(p.trend_percentage) + "\n";
    }
    return text + reports::to_json(d.financial_insights).dump();
  };
  // A row that adds nothing, dated as no month's rows are filed, sends every reader to the rows.
  const auto zero = row(food, "0", "2000-01-01");
  // Computes the same ledger twice, changing only how the zero row's date is written. With a time
  // of day the monthly sums can be used; as a bare date they cannot, and the rows are read. The
  // two assertions prove that each road was really taken, without which the comparison could pass
  // by running one road twice. A failed assertion leaves only this lambda, not the test.
  const auto both_roads = [&](const std::string& step) {
    session().execute("UPDATE \"transaction\" SET date = '2000-01-01 00:00:00' WHERE id = ?", zero);
    session().commit();
    ASSERT_TRUE(core::ledger_sums_by_month(session()));
    const std::string kept = figures(compute());
    session().execute("UPDATE \"transaction\" SET date = '2000-01-01' WHERE id = ?", zero);
    session().commit();
    ASSERT_FALSE(core::ledger_sums_by_month(session()));
    EXPECT_EQ(kept, figures(compute())) << step;
  };
  both_roads("every split row with its shares");
  // The second round adds a row that says it is split but has no shares to count it by, so both
  // roads must agree on how to treat it.
  const auto marked = row(snacks, "7.77", "2026-02-20");
  session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", marked);
  both_roads("a row marked split without shares");
}

TEST_F(DashboardTest, BudgetOfZeroAndSubcategories) {
  const auto food = add_category("Food");
  const auto snacks = add_category("Snacks", food);
  budget(food, "0");
  row(snacks, "25", "2026-03-03");
  income(snacks, "5", "2026-03-04", "Refund");
  session().commit();
  const auto p = progress(compute(), "Food");
  // The subcategory's spending counts for its parent's budget, and the refund lowers it: 25 - 5.
  // The percentage stays 0 because a zero budget cannot be divided by, so being over budget has to
  // be told by the flag. The displayed amount is the overspend as a positive number.
  EXPECT_EQ(p.spent, Decimal("20"));
  EXPECT_DOUBLE_EQ(p.percentage, 0);
  EXPECT_TRUE(p.over_budget);
  EXPECT_EQ(p.display_remaining, Decimal("20"));
}

// 0.70 + 0.10 is a hair below 0.80 in binary; the budget spent to the cent is not over.
TEST_F(DashboardTest, CarriedBudgetSpentToTheCentIsNotOver) {
  const auto food = add_category("Food");
  // The budget is added while the arguments are evaluated, so its row exists when the update runs.
  session().execute(
      "UPDATE budget SET carry_forward = 1, carried_amount = 0.10, last_carry_date = '2026-03-01' "
      "WHERE id = ?",
      budget(food, "0.70"));
  row(food, "0.80", "2026-03-03");
  session().commit();
  const auto p = progress(compute(), "Food");
  EXPECT_EQ(p.budget, Decimal("0.80"));
  EXPECT_FALSE(p.over_budget);
  EXPECT_TRUE(p.remaining.is_zero());
  EXPECT_DOUBLE_EQ(p.percentage, 100);
}

// With nothing due this month the month's list is empty (next month's bills stand under next
// month), and nothing is left to pay.
TEST_F(DashboardTest, NoBillListedUnderAMonthWithoutBillsDue) {
  const auto c = add_category("Bills");
  source("Job", "1000", 25);
  bill("Rent", "900", "2026-04-01", c);
  bill("Phone", "40", "2026-04-12", c);
  bill("Insurance", "300", "2026-05-01", c, "yearly");
  session().commit();
  const auto d = compute();
  EXPECT_TRUE(d.current_month_payments.empty());
  // Rent and Phone fall in April; the yearly Insurance is due in May and belongs to neither list.
  ASSERT_EQ(d.next_month_payments.size(), 2u);
  EXPECT_EQ(d.next_month_payments[0].name, "Rent");
  EXPECT_TRUE(d.upcoming_bills_before_payday.empty());
  EXPECT_EQ(d.remaining_fixed_expenses, Decimal("0"));
  EXPECT_EQ(d.available_to_spend, d.current_balance);
}

TEST_F(DashboardTest, ArchivePrompt) {
  const auto c = add_category("Misc");
  // A row already archived under its year asks for nothing. Only the second 2025 row, left
  // unarchived, brings up the prompt, and a dismissal hides it while that row is still there.
  row(c, "5", "2025-06-01", {.archived_year = 2025});
  session().commit();
  EXPECT_FALSE(compute().show_archive_prompt);
  row(c, "5", "2025-07-01");
  session().commit();
  EXPECT_EQ(compute().archive_prompt_year, 2025);
  EXPECT_FALSE(compute({.archive_prompt_dismissed = true}).show_archive_prompt);
}

TEST_F(DashboardTest, ChecklistShowsAllSetOnce) {
  const auto id = user();
  const auto c = add_category("Food");
  session().commit();
  auto d = compute({.user_id = id});
  ASSERT_TRUE(d.setup_checklist);
  EXPECT_EQ(d.setup_checklist_mode, "steps");
  EXPECT_EQ(d.setup_checklist->remaining, 4);
  source("Job", "100", 1);
  budget(c, "10");
  row(c, "1", "2026-03-01");
  session().commit();
  // The first computation after the last step is done shows the finished state once for this user.
  // The same request repeated below gets no checklist at all, so an extra call in between would
  // break the test.
  d = compute({.user_id = id});
  EXPECT_EQ(d.setup_checklist_mode, "all_set");
  d = compute({.user_id = id});
  EXPECT_FALSE(d.setup_checklist);
  EXPECT_TRUE(d.setup_checklist_mode.empty());
}

TEST_F(DashboardTest, BackupAgeReadsOnlyBackupFiles) {
  const auto folder = path_.parent_path() / (path_.stem().string() + "_backups");
  std::filesystem::create_directories(folder);
  // A file that is not a backup must not give an age, even when it is the only one in the folder.
  std::ofstream(folder / "notes.sql") << "x";
  EXPECT_FALSE(compute({.backup_folder = folder}).days_since_backup);
  std::ofstream(folder / "corbalt_backup_20260301_100000.db") << "x";
  // The file's write time is set, and the expected 3 follows from it. The extra hour keeps the age
  // clear of the three-day boundary while whole days are counted.
  const auto three_days_ago = std::chrono::file_clock::from_sys(
      base::Clock::now_utc() - std::chrono::days(3) - std::chrono::hours(1));
  std::filesystem::last_write_time(folder / "corbalt_backup_20260301_100000.db", three_days_ago);
  const auto d = compute({.backup_folder = folder});
  EXPECT_TRUE(d.last_backup_date);
  EXPECT_EQ(d.days_since_backup, 3);
  EXPECT_FALSE(compute({.backup_folder = folder / "missing"}).days_since_backup);
  // The checks above are EXPECTs, which carry on after a failure, so this cleanup is still
  // reached; an ASSERT that failed would leave the folder behind.
  std::filesystem::remove_all(folder);
}

}  // namespace
