/*
 * Checks the date and money rules behind bills, goals and reminders below the web layer. The first
 * tests build bills and payments in memory and run them through tables of cases, mostly placed on
 * either side of a limit. The database tests then cover which stored transactions are read or
 * matched as payments, and how a payment moves a bill's due date. Dates are passed in rather than
 * taken from the clock, so the results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/core_fixture.h"
#include "planning/bills/bill_payments.h"
#include "planning/bills/bills.h"
#include "planning/goals/goals.h"
#include "planning/goals/reminders.h"
#include "days.h"

namespace {

using planning::BillPayment;
using planning::Subscription;

using planning_test::d;
core::DateTime at(const char* text) {
  return core::start_of_day(d(text));
}
// Drops the time of day, so results can be compared as plain dates.
std::string day(const core::DateTime& t) {
  return base::format_date(core::day_of(t));
}

// An in-memory bill with a fixed id and no category or account; tests that need those set them
// afterwards.
Subscription bill(const char* name, const char* amount, const char* cycle, const char* due) {
  Subscription b;
  b.id = 1;
  b.name = name;
  b.amount = base::Decimal(amount);
  b.billing_cycle = cycle;
  b.next_payment_date = at(due);
  return b;
}

// The description is case-folded here because the payment record holds folded text. The time is
// 10:00 instead of midnight, so the due window has to work in whole days.
BillPayment paid(const char* description, const char* amount, const char* date,
                 std::optional<std::string> account = {}) {
  BillPayment p;
  p.id = 7;
  p.folded_description = base::case_fold(description);
  p.amount = base::Decimal(amount);
  p.date = at(date) + std::chrono::hours(10);
  p.account_name = std::move(account);
  return p;
}

// A step starts from the current due date, not from the day the bill first had. So 31 January goes
// to 28 February, and from there to 28 March, not back to the 31st. An empty cycle counts as
// monthly, letter case is ignored, and an unknown cycle such as "fortnightly" leaves the date
// alone.
TEST(Bills, CycleStepsClampFromTheCurrentDay) {
  struct Case {
    const char* cycle;
    const char* due;
    const char* next;
  };
  const std::vector<Case> cases = {
      {"monthly", "2026-01-31", "2026-02-28"},     {"monthly", "2026-02-28", "2026-03-28"},
      {"Monthly", "2028-01-31", "2028-02-29"},     {"", "2026-05-15", "2026-06-15"},
      {"quarterly", "2026-11-30", "2027-02-28"},   {"yearly", "2024-02-29", "2025-02-28"},
      {"weekly", "2026-03-30", "2026-04-06"},      {"bi-weekly", "2026-12-25", "2027-01-08"},
      {"fortnightly", "2026-03-01", "2026-03-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(day(planning::advance_next_payment_date(bill("B", "1", c.cycle, c.due))), c.next)
        << c.cycle << " " << c.due;
  }
  // The pay page steps only the exact lower-case cycles.
  EXPECT_EQ(day(planning::advance_next_payment_date_exact(bill("B", "1", "Monthly", "2026-01-10"))),
            "2026-01-10");
}

TEST(Bills, CostFigures) {
  std::vector<Subscription> bills = {bill("Gym", "10.00", "weekly", "2026-03-01"),
                                     bill("Car", "90.00", "quarterly", "2026-03-01"),
                                     bill("Old", "50.00", "monthly", "2026-03-01")};
  // An inactive bill adds nothing to the figures, so its 50.00 is missing from the total.
  bills[2].active = false;
  const auto costs = planning::bill_costs(bills);
  // The weekly 10.00 counts as 43.30 a month, a factor of 4.33, and the quarterly 90.00 as 30.00,
  // which makes 73.30.
  EXPECT_EQ(costs.total_monthly_cost, base::Decimal("73.30"));
  // These two figures cover bills of that very cycle. The one monthly bill is inactive and there
  // is no yearly one, so both are zero although the total is not.
  EXPECT_TRUE(costs.monthly_cost.is_zero());
  EXPECT_TRUE(costs.yearly_cost.is_zero());
}

TEST(BillPaid, DueWindowTable) {
  struct Case {
    const char* what;
    Subscription bill;
    BillPayment payment;
    bool paid;
  };
  // Due on 2026-03-20 with a window from seven days before to ten days after, so payments from 13
  // to 30 March count. The table tries both ends and the day beyond each.
  const auto netflix = bill("Netflix", "15.49", "monthly", "2026-03-20");
  // The same bill tied to an account. A payment naming another account is rejected, but one
  // without an account is still accepted.
  auto visa = netflix;
  visa.account_name = "Visa";
  // A weekly bill has a shorter early side: six days count, seven do not, because the payment
  // seven days earlier belongs to the week before.
  const auto weekly = bill("Cleaner", "40.00", "weekly", "2026-03-20");
  // Outside the "payment for" wording the amount must be equal to the cent. The name "50%_off"
  // holds the SQL LIKE wildcards: used as a pattern it would match "5000 offers", so the
  // comparison has to treat both characters literally.
  const std::vector<Case> cases = {
      {"seven days early", netflix, paid("NETFLIX monthly plan", "15.49", "2026-03-13"), true},
      {"ten days late", netflix, paid("Netflix monthly plan", "15.49", "2026-03-30"), true},
      {"eight days early", netflix, paid("Netflix monthly plan", "15.49", "2026-03-12"), false},
      {"eleven days late", netflix, paid("Netflix monthly plan", "15.49", "2026-03-31"), false},
      {"amount differs", netflix, paid("Netflix monthly plan", "15.50", "2026-03-20"), false},
      {"payment for, any amount", netflix, paid("Payment for netflix", "20.00", "2026-03-18"),
       true},
      {"other account", visa, paid("Netflix", "15.49", "2026-03-20", "Checking"), false},
      {"no account", visa, paid("Netflix", "15.49", "2026-03-20"), true},
      {"same account", visa, paid("Netflix", "15.49", "2026-03-20", "Visa"), true},
      {"weekly: last week's payment", weekly, paid("Cleaner", "40.00", "2026-03-13"), false},
      {"weekly: six days early", weekly, paid("Cleaner", "40.00", "2026-03-14"), true},
      {"pattern characters are plain", bill("50%_off", "5.00", "monthly", "2026-03-20"),
       paid("5000 offers", "5.00", "2026-03-20"), false},
      {"pattern characters match themselves", bill("50%_off", "5.00", "monthly", "2026-03-20"),
       paid("Club 50%_OFF", "5.00", "2026-03-20"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(planning::is_bill_paid(c.bill, {c.payment}), c.paid) << c.what;
  }
}

// Sets up a category tree for matching: Gas and Electric are siblings under Utilities, and Meter
// lies under Gas. Bills are stored under Gas, which gives them a parent, a sibling and a child.
class BillPaymentsTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    utilities_ = add_category("Utilities");
    gas_ = add_category("Gas", utilities_);
    electric_ = add_category("Electric", utilities_);
    meter_ = add_category("Meter", gas_);
  }
  // Adds the transaction first, then sets its date and description by SQL. The time is 09:00, so
  // month limits are tested with times that are not midnight.
  std::int64_t expense(std::int64_t category, const char* amount, const char* date,
                       const char* description = "Energy co") {
    core::Transaction t = add_transaction(category, amount);
    session().execute("UPDATE \"transaction\" SET date = ?, description = ? WHERE id = ?",
                      at(date) + std::chrono::hours(9), description, t.id);
    return t.id;
  }
  // The stored name is "Gas bill", which the payment descriptions in these tests refer to or
  // deliberately miss.
  Subscription stored(const char* amount, const char* cycle, const char* due) {
    Subscription b = bill("Gas bill", amount, cycle, due);
    b.category_id = gas_;
    b.start_date = at("2025-01-01");
    b.insert(session());
    return b;
  }
  std::int64_t utilities_ = 0, gas_ = 0, electric_ = 0, meter_ = 0;
};

TEST_F(BillPaymentsTest, SearchTakesTheClosestUnlinkedAmountInRelatedCategories) {
  const auto b = stored("100.00", "monthly", "2026-03-20");
  // The current month is taken from this moment, so the search covers March 2026.
  const auto now = at("2026-03-25") + std::chrono::hours(12);
  expense(electric_, "100.00", "2026-03-05");  // a sibling never counts
  // Five percent of 100.00 allows 95.00 at the lowest, so 94.99 misses by one cent.
  expense(gas_, "94.99", "2026-03-06");        // outside the 5 % band
  const auto linked = expense(gas_, "100.00", "2026-03-07");
  // An exact amount in the right category, but already linked to a bill, so it may not be used
  // again.
  session().execute("UPDATE \"transaction\" SET subscription_id = ? WHERE id = ?", b.id, linked);
  expense(gas_, "100.00", "2026-02-27");  // before the month
  // The parent category counts, but this is 2.00 off. The later row in the child category is 1.00
  // off and wins.
  expense(utilities_, "98.00", "2026-03-08");
  const auto closest = expense(meter_, "101.00", "2026-03-09");
  const auto found = planning::find_matching_transaction(session(), b, now);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, closest);
  EXPECT_EQ(found->amount, base::Decimal("101"));

  const auto weekly = stored("100.00", "weekly", "2026-03-20");
  // The rows that suit a monthly bill, dated 9 March at the latest, are not taken for a weekly
  // bill due on the 20th.
  EXPECT_FALSE(planning::find_matching_transaction(session(), weekly, now));
}

TEST_F(BillPaymentsTest, AutomaticAdvanceAndStatus) {
  auto due_today = stored("30.00", "monthly", "2026-03-20");
  auto tomorrow = stored("30.00", "monthly", "2026-03-21");
  expense(gas_, "12.00", "2026-03-18", "Payment for Gas bill");
  // Loaded once, before the checks below, with both bills passed in because the rows read depend
  // on their names and amounts.
  const auto payments = planning::load_bill_payments(session(), d("2026-03-01"), d("2026-03-31"),
                                                     {due_today, tomorrow});
  // With no payments given, a bill due the next day is "pending"; on the due day itself it is
  // "due".
  EXPECT_EQ(planning::check_bill_payment_status(session(), tomorrow, {}, d("2026-03-20")),
            "pending");
  // A copy is checked, so that the bill used for the paid case below is left as it was.
  auto unpaid = due_today;
  EXPECT_EQ(planning::check_bill_payment_status(session(), unpaid, {}, d("2026-03-20")), "due");
  // A paid bill has no status to show. The check also stores the new due date, 2026-04-20, so it
  // is not a pure query. The 12.00 counts against a bill of 30.00 because its text says "Payment
  // for Gas bill".
  EXPECT_FALSE(
      planning::check_bill_payment_status(session(), due_today, payments, d("2026-03-20")));
  EXPECT_EQ(day(Subscription::find(session(), due_today.id)->next_payment_date), "2026-04-20");
  // The current-month check wants the exact amount and the name, not "payment for".
  auto again = *Subscription::find(session(), tomorrow.id);
  EXPECT_FALSE(planning::is_bill_paid_any_date(session(), again, payments, d("2026-03-21")));
}

// Only rows that could pay a bill are read: of a bill's exact amount (fractions of a cent rounded
// as everywhere) whose text names it in any letter case, or saying "payment for" it at any amount.
TEST_F(BillPaymentsTest, ReadsOnlyTheRowsThatCanPay) {
  auto street = stored("30.00", "monthly", "2026-03-20");
  // The name is changed in memory alone, after the insert, so the read has to go by the bills
  // passed in. Case folding turns "Straße" into "strasse", which is why "STRASSE works" names it.
  street.name = "Straße";
  auto gas = stored("45.50", "monthly", "2026-03-25");
  // Rounded to cents, 30.004 becomes 30.00 and 45.495 becomes 45.50, so both equal their bill's
  // amount. The list is in date order, and the comparison below expects the rows back in that
  // order.
  const std::vector<std::int64_t> can_pay = {
      expense(gas_, "30.00", "2026-03-02", "STRASSE works"),
      expense(gas_, "30.004", "2026-03-03", "Straße works"),
      expense(gas_, "45.495", "2026-03-04", "gas BILL"),
      expense(gas_, "12.00", "2026-03-05", "PAYMENT FOR Gas bill"),
  };
  expense(gas_, "12.00", "2026-03-06", "Gas bill");             // another amount
  expense(gas_, "30.00", "2026-03-07", "Energy co");            // names no bill
  expense(gas_, "45.50", "2026-03-08", "Payment for the gas");  // names no bill either
  std::vector<std::int64_t> read;
  for (const auto& payment :
       planning::load_bill_payments(session(), d("2026-03-01"), d("2026-03-31"), {street, gas})) {
    read.push_back(payment.id);
  }
  EXPECT_EQ(read, can_pay);
  const auto payments =
      planning::load_bill_payments(session(), d("2026-03-01"), d("2026-03-31"), {street});
  // The payments of 2 and 3 March lie more than two weeks before the due date of the 20th, outside
  // the usual window. This check accepts them because it looks at the current month instead.
  EXPECT_TRUE(planning::is_bill_paid_any_date(session(), street, payments, d("2026-03-21")));
}

TEST(Goals, ProgressAndOnTrack) {
  const base::Date today = d("2026-03-10");
  // Builds a goal from day offsets around the fixed date. A negative target offset puts the target
  // in the past, and none leaves the goal without a target date.
  const auto goal = [&](const char* current, const char* target, int started_days_ago,
                        std::optional<int> target_in_days) {
    planning::FinancialGoal g;
    g.current_amount = base::Decimal(current);
    g.target_amount = base::Decimal(target);
    g.start_date = core::start_of_day(base::add_days(today, -started_days_ago));
    if (target_in_days) g.target_date = core::start_of_day(base::add_days(today, *target_in_days));
    return g;
  };
  // A target of zero counts as fully reached, which avoids dividing by it. Progress beyond the
  // target is held at 100.
  EXPECT_EQ(goal("5", "0", 0, {}).progress_percentage(), 100.0);
  EXPECT_EQ(goal("1500", "1000", 0, {}).progress_percentage(), 100.0);
  struct Case {
    const char* what;
    planning::FinancialGoal g;
    std::optional<bool> on_track;
  };
  // Started 100 days ago with 100 to go, a goal is at half time, where 50 % would be level. There
  // 45 % still passes and 44 % does not. Once the target date has passed, 99 % is no longer
  // enough.
  const std::vector<Case> cases = {
      {"45 % at half time", goal("450", "1000", 100, 100), true},
      {"44 % at half time", goal("440", "1000", 100, 100), false},
      {"past target at 99 %", goal("990", "1000", 100, -1), false},
      {"past target reached", goal("1000", "1000", 100, -1), true},
      {"starts today", goal("0", "1000", 0, 30), true},
      {"no target date", goal("0", "1000", 10, {}), std::nullopt},
  };
  // The result is optional, so a goal without a target date gives no answer, which is different
  // from false.
  for (const auto& c : cases) EXPECT_EQ(c.g.is_on_track(today), c.on_track) << c.what;
  // Days past the target date are reported as 0, not as a negative number.
  EXPECT_EQ(goal("0", "1", 10, -5).days_remaining(today), 0);
  EXPECT_EQ(goal("0", "1", 10, 12).days_remaining(today), 12);
}

TEST(Reminders, NextOccurrence) {
  struct Case {
    const char* pattern;
    const char* due;
    const char* next;  // "" = none
  };
  // Month and year steps are held to the last day of the shorter month, as for bills. The spelling
  // here is "biweekly", while the bill cycles use "bi-weekly". An unknown pattern gives no next
  // reminder.
  const std::vector<Case> cases = {
      {"monthly", "2026-01-31", "2026-02-28"},
      {"monthly", "2026-02-28", "2026-03-28"},
      {"monthly", "2026-12-15", "2027-01-15"},
      {"yearly", "2024-02-29", "2025-02-28"},
      {"daily", "2026-12-31", "2027-01-01"},
      {"biweekly", "2026-03-10", "2026-03-24"},
      {"hourly", "2026-03-10", ""},
  };
  for (const auto& c : cases) {
    planning::Reminder r;
    r.recurring = true;
    r.recurrence_pattern = c.pattern;
    r.due_date = at(c.due);
    const auto next = planning::next_occurrence(r);
    EXPECT_EQ(next ? day(next->due_date) : "", c.next) << c.pattern << " " << c.due;
  }
  planning::Reminder weekly;
  weekly.recurring = true;
  weekly.recurrence_pattern = "weekly";
  weekly.due_date = at("2026-03-10");
  // The notice comes three days before the due date, and that distance must survive the step: 7
  // March becomes 14 March as the due date goes from the 10th to the 17th.
  weekly.notification_date = at("2026-03-07");
  const auto next = planning::next_occurrence(weekly);
  EXPECT_EQ(day(next->due_date), "2026-03-17");
  EXPECT_EQ(day(*next->notification_date), "2026-03-14");
  // Being marked as recurring is not enough; without a pattern there is no next reminder.
  planning::Reminder no_pattern;
  no_pattern.recurring = true;
  EXPECT_FALSE(planning::next_occurrence(no_pattern));
}

}  // namespace
