/*
 * Checks how a runway period's money, days and line items are worked out, and how periods are
 * filled, chained, synced and closed against a database. The first tests build periods and cards
 * in memory and compare figures directly. The others use a fixture that stores income sources,
 * bills and budgets, runs a planning call, and then mostly reloads the period, so that they judge
 * what was saved and not the object in hand. Expected values are written as decimal text and
 * compared exactly, to the cent.
 */
#include "planning/runway/runway.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "planning/runway/credit_cards.h"
#include "planning/runway/runway_filling.h"
#include "days.h"

namespace {

using planning::RunwayItem;
using planning::RunwayPeriod;

using planning_test::d;

base::Decimal money(const char* text) {
  return base::Decimal(text);
}

// Builds a line in memory with no due date, actual amount or link to a source. The name is a
// parameter because it matters to the figures: a done line named "Reconciliation Adjustment" is
// treated apart from an ordinary one.
RunwayItem line(const char* type, const char* amount, const char* status = "pending",
                const char* name = "Line") {
  RunwayItem item;
  item.name = name;
  item.item_type = type;
  item.amount = money(amount);
  item.status = status;
  return item;
}

// The period is neither stored nor given items, so its living money equals the starting balance.
// The day tests rely on this to set living money directly.
RunwayPeriod period(const char* start, const char* end, const char* balance = "0") {
  RunwayPeriod p;
  p.name = "P";
  p.start_date = d(start);
  p.end_date = d(end);
  p.starting_balance = money(balance);
  return p;
}

// The worked example: 1000 + 2000 - 1200 - 300 - 100 (done reserve) = 1400.
RunwayPeriod example() {
  RunwayPeriod p = period("2026-03-07", "2026-03-20", "1000.00");
  // The two reserves differ in status on purpose. The done 100.00 lowers living money, while the
  // pending 50.00 leaves it alone and shows up in pending_reserves().
  p.items = {line("income", "2000.00"), line("expense", "1200.00"), line("budget", "300.00"),
             line("reserve", "100.00", "done"), line("reserve", "50.00")};
  return p;
}

// Each case appends its extra lines to a new copy of the example, so the expected figures are
// always measured against 1400.00 living, 2000.00 income and 100.00 reserves.
TEST(RunwayFigures, LivingMoneyFromTheLines) {
  struct Case {
    const char* label;
    std::vector<RunwayItem> extra;
    const char* living;
    const char* income;
    const char* reserves;
  };
  // An actual amount of zero is a real value, not a missing one. If the code fell back to the
  // planned 500.00, living money would come out as 1900.00.
  RunwayItem actual_zero = line("income", "500.00");
  actual_zero.actual_amount = money("0.00");
  RunwayItem disabled = line("expense", "70.00");
  disabled.is_enabled = false;
  // This amount tells the two rounding orders apart. Rounding the line first gives 10.01 and
  // 1400.00 - 10.01 = 1389.99, whereas summing first gives 1389.995, which the same rounding would
  // turn into 1390.00.
  RunwayItem unrounded = line("expense", "0");
  unrounded.amount = money("10.005");  // held in memory only
  RunwayItem disabled_adjustment = line("reserve", "40.00", "done", "Reconciliation Adjustment");
  disabled_adjustment.is_enabled = false;
  // A done adjustment moves living money but stays out of the income and reserve totals: the 40.00
  // reserve gives 1360.00 with reserves still at 100.00, and the 40.00 income gives 1440.00 with
  // income still at 2000.00. It has to be both done and enabled to have this effect.
  const std::vector<Case> cases = {
      {"plain", {}, "1400.00", "2000.00", "100.00"},
      {"overspent adjustment",
       {line("reserve", "40.00", "done", "Reconciliation Adjustment")},
       "1360.00",
       "2000.00",
       "100.00"},
      {"underspent adjustment",
       {line("income", "40.00", "done", "Reconciliation Adjustment")},
       "1440.00",
       "2000.00",
       "100.00"},
      {"a pending adjustment is no adjustment",
       {line("reserve", "40.00", "pending", "Reconciliation Adjustment")},
       "1400.00",
       "2000.00",
       "100.00"},
      {"a disabled adjustment is no adjustment",
       {disabled_adjustment},
       "1400.00",
       "2000.00",
       "100.00"},
      {"actual of zero counts as zero", {actual_zero}, "1400.00", "2000.00", "100.00"},
      {"skipped lines count nowhere",
       {line("income", "900.00", "skipped"), line("expense", "80.00", "skipped"),
        line("reserve", "60.00", "skipped")},
       "1400.00",
       "2000.00",
       "100.00"},
      {"disabled lines count nowhere", {disabled}, "1400.00", "2000.00", "100.00"},
      {"each line to cents first", {unrounded}, "1389.99", "2000.00", "100.00"},
      {"unknown types count nowhere", {line("savings", "99.00")}, "1400.00", "2000.00", "100.00"},
  };
  for (const auto& c : cases) {
    RunwayPeriod p = example();
    p.items.insert(p.items.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(p.living_money(), money(c.living)) << c.label;
    EXPECT_EQ(p.total_income(), money(c.income)) << c.label;
    EXPECT_EQ(p.total_reserves(), money(c.reserves)) << c.label;
  }
  EXPECT_EQ(example().pending_reserves(), money("50.00"));
  RunwayPeriod closed = example();
  closed.items.push_back(line("reserve", "40.00", "done", "Reconciliation Adjustment"));
  EXPECT_TRUE(closed.is_reconciled());
  // The sign follows the line type, since the stored amount is positive either way: a reserve
  // means less money than planned and reads as 40.00, an income means more and reads as -40.00.
  EXPECT_EQ(closed.reconciliation_amount(), money("40.00"));
  closed.items.back().item_type = "income";
  EXPECT_EQ(closed.reconciliation_amount(), money("-40.00"));
  EXPECT_FALSE(example().is_reconciled());
}

// Both ends of a period count, so 7 to 20 March is 14 days, and on the 18th three remain: the
// 18th, 19th and 20th. Before the start the whole length remains. After the end nothing remains
// and the daily figure is 0.00, which avoids a division by zero.
TEST(RunwayFigures, DaysAndMoneyPerDayCountToday) {
  struct Case {
    const char* start;
    const char* end;
    const char* today;
    int total;
    int remaining;
    const char* living;
    const char* per_day;
  };
  // The daily figure is rounded to the nearest cent rather than cut off: 0.05 over 3 days is
  // 0.0166..., giving 0.02. A negative balance keeps its sign, so -100.00 over 3 days is -33.33.
  const std::vector<Case> cases = {
      {"2026-03-01", "2026-03-01", "2026-03-01", 1, 1, "100.00", "100.00"},
      {"2026-03-07", "2026-03-20", "2026-03-01", 14, 14, "140.00", "10.00"},
      {"2026-03-07", "2026-03-20", "2026-03-18", 14, 3, "100.00", "33.33"},
      {"2026-03-07", "2026-03-20", "2026-03-18", 14, 3, "-100.00", "-33.33"},
      {"2026-03-07", "2026-03-20", "2026-03-20", 14, 1, "5.00", "5.00"},
      {"2026-03-07", "2026-03-20", "2026-03-21", 14, 0, "500.00", "0.00"},
      {"2026-03-07", "2026-03-20", "2026-03-18", 14, 3, "0.05", "0.02"},
  };
  for (const auto& c : cases) {
    const RunwayPeriod p = period(c.start, c.end, c.living);
    const auto today = d(c.today);
    EXPECT_EQ(p.total_days(), c.total) << c.start << " " << c.today;
    EXPECT_EQ(p.days_remaining(today), c.remaining) << c.start << " " << c.today;
    EXPECT_EQ(p.dollars_per_day(today), money(c.per_day)) << c.living << " " << c.today;
  }
}

// A line becomes overdue the day after its due date, not on it. Being done clears that, but being
// skipped does not.
TEST(RunwayFigures, LineValues) {
  RunwayItem item = line("expense", "120.00");
  item.due_date = d("2026-03-10");
  EXPECT_FALSE(item.is_overdue(d("2026-03-10")));
  EXPECT_TRUE(item.is_overdue(d("2026-03-11")));
  item.status = "skipped";
  EXPECT_TRUE(item.is_overdue(d("2026-03-11")));
  item.status = "done";
  EXPECT_FALSE(item.is_overdue(d("2026-03-11")));
  EXPECT_FALSE(item.variance());
  // The effective amount keeps its third decimal, and the variance is rounded after the
  // subtraction: 99.995 - 120.00 = -20.005, which becomes -20.01. Rounding the actual to 100.00
  // first would give -20.00.
  item.actual_amount = money("99.995");
  EXPECT_EQ(item.effective_amount(), money("99.995"));
  EXPECT_EQ(*item.variance(), money("-20.01"));
  EXPECT_EQ(planning::period_name(d("2026-03-07"), d("2026-03-20")), "Mar 07 - Mar 20, 2026");
}

// 10 March lies in both of the first two periods, and the one that starts later wins. 4 April is
// one day past the last end, so no period holds it and the result is null.
TEST(RunwayFigures, CurrentPeriodIsTheLatestStartHoldingToday) {
  std::vector<RunwayPeriod> periods = {period("2026-03-01", "2026-03-20"),
                                       period("2026-03-05", "2026-03-12"),
                                       period("2026-03-21", "2026-04-03")};
  periods[1].name = "later start";
  EXPECT_EQ(planning::current_period(periods, d("2026-03-10"))->name, "later start");
  EXPECT_EQ(planning::current_period(periods, d("2026-04-04")), nullptr);
}

TEST(CardFigures, Utilization) {
  struct Case {
    const char* balance;
    const char* limit;    // "" for none
    const char* percent;  // "" for none
  };
  // The percentage is kept to one decimal and is not capped, so a balance above the limit gives
  // 120.0. A balance of 0.25 on 1000.00 is 0.025 percent and shows as 0.0, while 0.75 is 0.075
  // percent and shows as 0.1. A zero limit yields no percentage, just like a missing one.
  const std::vector<Case> cases = {{"250.00", "1000.00", "25.0"},  {"250.00", "", ""},
                                   {"250.00", "0.00", ""},         {"333.33", "1000.00", "33.3"},
                                   {"0.25", "1000.00", "0.0"},     {"0.75", "1000.00", "0.1"},
                                   {"1200.00", "1000.00", "120.0"}};
  for (const auto& c : cases) {
    planning::CreditCard card;
    card.current_balance = money(c.balance);
    if (*c.limit) card.credit_limit = money(c.limit);
    const auto percent = card.utilization_percent();
    // Comparing text rather than numbers also fixes the number of decimals, so 25 in place of 25.0
    // would fail.
    EXPECT_EQ(percent ? percent->to_string() : "", c.percent) << c.balance << " " << c.limit;
  }
}

// Gives the record tests a database session, one category shared by the bills and budgets, and
// helpers that insert rows. The helpers hand back objects that carry their row's id, so a test can
// change a field and call update on the same row.
class RunwayRecordsTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the category is added through what it prepares.
    DatabaseTest::SetUp();
    category_ = add_category("Groceries");
  }

  RunwayPeriod stored(const char* start, const char* end, const char* balance = "0") {
    RunwayPeriod p = period(start, end, balance);
    p.name = planning::period_name(p.start_date, p.end_date);
    p.insert(session());
    return p;
  }
  // The source is inserted before it is copied into the deque, so the kept copy has its id. Adding
  // to the end of a deque does not move its elements, so a returned reference stays valid when
  // more sources are added; a vector could leave it dangling.
  planning::IncomeSource& source(planning::IncomeSource source) {
    source.insert(session());
    sources_.push_back(source);
    return sources_.back();
  }
  // Weekday 4 is Friday, counting from Monday as 0, and the anchor of 6 March 2026 is a Friday
  // too. The source is not stored until it is passed to source().
  planning::IncomeSource weekly_friday(const char* amount = "500.00") {
    planning::IncomeSource s;
    s.name = "Wages";
    s.amount = money(amount);
    s.frequency = "weekly";
    s.payment_schedule_type = "weekly";
    s.payment_weekday = 4;
    s.anchor_date = d("2026-03-06");
    return s;
  }
  planning::Subscription bill(const char* name, const char* amount, const char* cycle,
                              const char* next) {
    planning::Subscription b;
    b.name = name;
    b.amount = money(amount);
    b.billing_cycle = cycle;
    b.start_date = core::start_of_day(d("2026-01-01"));
    b.next_payment_date = core::start_of_day(d(next));
    b.category_id = category_;
    b.insert(session());
    return b;
  }
  planning::Budget budget(const char* amount, const char* period = "monthly",
                          const char* start = "2026-01-01") {
    planning::Budget b;
    b.category_id = category_;
    b.amount = money(amount);
    b.budget_period = period;
    b.start_date = core::start_of_day(d(start));
    b.insert(session());
    return b;
  }
  // The id must belong to a stored period, since the result of find is dereferenced without a
  // check.
  RunwayPeriod reload(std::int64_t id) { return *RunwayPeriod::find(session(), id); }

  std::int64_t category_ = 0;
  std::deque<planning::IncomeSource> sources_;
};

TEST_F(RunwayRecordsTest, StoredPeriodRoundTripsAndDeletesWithoutMovingCards) {
  // The later period is stored first on purpose. When load_all then returns the other one at the
  // front, the order must come from the start date and not from insertion.
  RunwayPeriod target = stored("2026-03-21", "2026-04-03");
  RunwayPeriod p = stored("2026-03-07", "2026-03-20", "1000.00");
  RunwayItem reserve = line("reserve", "100.00", "done");
  reserve.period_id = p.id;
  reserve.target_period_id = target.id;
  reserve.due_date = d("2026-03-15");
  reserve.insert(session());
  planning::CreditCard card;
  card.name = "Visa";
  card.current_balance = money("500.00");
  card.insert(session());
  planning::CreditCardEntry entry;
  entry.period_id = p.id;
  entry.card_id = card.id;
  entry.amount = money("20.00");
  entry.entry_date = d("2026-03-08");
  entry.insert(session());

  const RunwayPeriod loaded = reload(p.id);
  EXPECT_EQ(loaded.living_money(), money("900.00"));
  EXPECT_EQ(loaded.items.at(0).due_date, d("2026-03-15"));
  EXPECT_EQ(RunwayPeriod::load_all(session()).front().id, p.id);

  // Removing the period a reserve points to clears the link but keeps the reserve. Removing the
  // period that owns the lines deletes them and its card entries, yet the card's balance stays at
  // 500.00 because it is not worked back.
  RunwayPeriod::remove(session(), target.id);
  EXPECT_FALSE(RunwayItem::find(session(), reserve.id)->target_period_id);
  RunwayPeriod::remove(session(), p.id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM runway_item"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_card_entry"), 0);
  EXPECT_EQ(planning::CreditCard::find(session(), card.id)->current_balance, money("500.00"));
}

TEST_F(RunwayRecordsTest, CardRebuildAndPeriodSummary) {
  RunwayPeriod p = stored("2026-03-07", "2026-03-20");
  planning::CreditCard visa;
  visa.name = "Visa";
  visa.insert(session());
  // An entry without a card id is known by its name alone. One with an id also stores a name,
  // which may differ from the card's current name.
  auto add = [&](std::optional<std::int64_t> card, const char* name, const char* type,
                 const char* amount, const char* day) {
    planning::CreditCardEntry e;
    e.period_id = p.id;
    e.card_id = card;
    e.card_name = name;
    e.entry_type = type;
    e.amount = money(amount);
    e.entry_date = d(day);
    e.insert(session());
  };
  add(visa.id, "Old name", "charge", "100.00", "2026-03-08");
  add(std::nullopt, "Store card", "charge", "12.00", "2026-03-09");
  add(visa.id, "Visa", "payment", "30.00", "2026-03-10");
  add(visa.id, "Visa", "charge", "5.00", "2026-03-11");

  // Charges add and payments subtract: 100.00 - 30.00 + 5.00 = 75.00. The 12.00 store charge has
  // no card id and so does not count towards this card.
  EXPECT_EQ(visa.recalculate_balance(session()), money("75.00"));
  // The second argument is the balance to start from. The rebuild begins again from 20.00 and
  // reaches 95.00 rather than adding to the 75.00 just found, and the result is saved to the card.
  EXPECT_EQ(visa.recalculate_balance(session(), money("20.00")), money("95.00"));
  EXPECT_EQ(planning::CreditCard::find(session(), visa.id)->current_balance, money("95.00"));

  const auto summary = planning::get_period_summary(session(), p.id);
  EXPECT_EQ(summary.total_charges, money("117.00"));
  EXPECT_EQ(summary.total_payments, money("30.00"));
  // Net is payments minus charges, 30.00 - 117.00, so it is negative when more was charged than
  // paid. This is the opposite sign to a card balance.
  EXPECT_EQ(summary.net(), money("-87.00"));
  ASSERT_EQ(summary.by_card.size(), 2u);
  // Grouped by card, named by the card's current name; legacy entries by their own name.
  EXPECT_EQ(summary.by_card[0].card_name, "Visa");
  EXPECT_EQ(summary.by_card[0].net(), money("-75.00"));
  EXPECT_EQ(summary.by_card[0].entries.size(), 3u);
  EXPECT_EQ(summary.by_card[1].card_name, "Store card");
  EXPECT_FALSE(summary.by_card[1].card_id);
  EXPECT_EQ(summary.entries.at(0).display_card_name(), "Visa");
}

// A period ends on the first payday that is at least six days after its start. From Tuesday 10
// March the earliest end is the 16th, so Friday the 13th is passed over for the 20th.
TEST_F(RunwayRecordsTest, PeriodEndFromPaydays) {
  struct Case {
    const char* start;
    const char* end;
  };
  const std::vector<planning::IncomeSource> weekly = {weekly_friday()};
  // Start Saturday: start + 6 is a payday. Start Tuesday: the first payday is too close.
  for (const auto& c : std::vector<Case>{{"2026-03-07", "2026-03-13"},
                                         {"2026-03-10", "2026-03-20"},
                                         {"2026-03-13", "2026-03-20"}}) {
    EXPECT_EQ(planning::find_next_period_end(weekly, d(c.start)), d(c.end)) << c.start;
  }
  // Two twice-a-month paydays both before start + 6: the later one ends the period.
  planning::IncomeSource pair;
  // From 9 March the earliest normal end is the 15th, and both paydays, the 10th and 12th, fall
  // before it. The period then ends on the 12th instead of running on to April.
  pair.name = "Pair";
  pair.amount = money("1");
  pair.payment_schedule_type = "semi_monthly";
  pair.pay_day_1 = 10;
  pair.pay_day_2 = 12;
  EXPECT_EQ(planning::find_next_period_end({pair}, d("2026-03-09")), d("2026-03-12"));
  // An inactive source offers no payday, so no end date is found. Callers must handle the empty
  // result.
  pair.active = false;
  EXPECT_FALSE(planning::find_next_period_end({pair}, d("2026-03-09")));
}

TEST_F(RunwayRecordsTest, BillDateInsideAPeriod) {
  struct Case {
    const char* cycle;
    const char* next;
    const char* start;
    const char* end;
    const char* date;  // "" for none
  };
  // Monthly and yearly dates are fitted to the month's length: day 31 becomes 30 April, and 29
  // February becomes the 28th in 2026. Weekly bills also count back from the next payment, so 20
  // March yields the 13th, the earlier of two dates inside. Bi-weekly bills do not: 27 March is
  // two weeks before 10 April and inside the period, yet 10 April is returned. A quarterly bill
  // gets no date even when its next payment lies inside. The period's last day counts.
  const std::vector<Case> cases = {
      {"monthly", "2026-01-31", "2026-04-20", "2026-05-05", "2026-04-30"},
      {"monthly", "2026-01-15", "2026-04-20", "2026-05-05", ""},
      {"monthly", "2026-01-02", "2026-04-20", "2026-05-05", "2026-05-02"},
      {"quarterly", "2026-04-25", "2026-04-20", "2026-05-05", ""},
      {"yearly", "2025-01-03", "2026-12-20", "2027-01-10", "2027-01-03"},
      {"yearly", "2024-02-29", "2026-02-20", "2026-03-05", "2026-02-28"},
      {"weekly", "2026-03-20", "2026-03-07", "2026-03-20", "2026-03-13"},
      {"weekly", "2026-03-20", "2026-03-07", "2026-03-09", ""},
      {"bi-weekly", "2026-02-27", "2026-03-14", "2026-03-27", "2026-03-27"},
      {"bi-weekly", "2026-02-27", "2026-03-14", "2026-03-26", ""},
      {"bi-weekly", "2026-04-10", "2026-03-14", "2026-04-30", "2026-04-10"},
      {"", "2026-03-15", "2026-03-01", "2026-03-31", ""},
  };
  for (const auto& c : cases) {
    planning::Subscription b;
    b.billing_cycle = c.cycle;
    b.next_payment_date = core::start_of_day(d(c.next));
    const auto date = planning::get_subscription_payment_in_period(b, d(c.start), d(c.end));
    EXPECT_EQ(date ? base::format_date(*date) : "", c.date) << c.cycle << " " << c.next;
  }
}

TEST_F(RunwayRecordsTest, BudgetLineAmounts) {
  struct Case {
    const char* amount;
    const char* period;
    bool carry;
    const char* carried;
    int days;
    const char* line;
    const char* notes;
  };
  // The monthly amount is spread over 30 days and the carried sum is then added whole: 400.00 * 14
  // / 30 = 186.67, plus 25.00 is 211.67. Quarterly amounts are first divided by 3 and yearly ones
  // by 12, while a weekly budget is taken as if monthly. The notes mention a positive carried sum
  // even when it is not added, and leave out a negative one.
  const std::vector<Case> cases = {
      {"400.00", "monthly", true, "25.00", 14, "211.67", "$400/mo budget + $25.00 carried"},
      {"400.00", "monthly", false, "25.00", 14, "186.67", "$400/mo budget + $25.00 carried"},
      {"400.50", "monthly", false, "0", 30, "400.50", "$400.50/mo budget"},
      {"400.00", "monthly", true, "-10.00", 15, "190.00", "$400/mo budget"},
      {"900.00", "quarterly", false, "0", 14, "140.00", "$300/mo budget"},
      {"1200.00", "yearly", false, "0", 14, "46.67", "$100/mo budget"},
      {"1000.00", "quarterly", false, "0", 30, "333.33", "$333.33/mo budget"},
      {"300.00", "weekly", false, "0", 10, "100.00", "$300/mo budget"},
  };
  // The notes are written in the person's currency.
  planning::Budget euros;
  euros.amount = money("110.00");
  euros.carry_forward = true;
  euros.carried_amount = money("3.50");
  EXPECT_EQ(planning::budget_line(euros, 31, "€").notes, "€110/mo budget + €3.50 carried");
  for (const auto& c : cases) {
    planning::Budget b;
    b.amount = money(c.amount);
    b.budget_period = c.period;
    b.carry_forward = c.carry;
    b.carried_amount = money(c.carried);
    const auto line = planning::budget_line(b, c.days, "$");
    EXPECT_EQ(line.amount, money(c.line)) << c.amount << " " << c.period;
    EXPECT_EQ(line.notes, c.notes) << c.amount << " " << c.period;
  }
}

// A semi-monthly source yields two lines, even when both paydays land on one date: days 28 and 31
// are both 28 February here. Inactive sources and bills, the quarterly bill and the budget
// starting after the period add nothing.
TEST_F(RunwayRecordsTest, PopulatePlacesEachSourceOnceAndAgainAddsNothing) {
  planning::IncomeSource pair;
  pair.name = "Salary";
  pair.amount = money("1500.00");
  pair.frequency = "semi-monthly";
  pair.payment_schedule_type = "semi_monthly";
  pair.pay_day_1 = 28;
  pair.pay_day_2 = 31;
  source(pair);
  planning::IncomeSource fixed;
  fixed.name = "Rent income";
  fixed.amount = money("700.00");
  fixed.payment_day = 5;
  source(fixed);
  planning::IncomeSource off = fixed;
  off.name = "Old job";
  off.active = false;
  source(off);
  bill("Phone", "45.00", "monthly", "2026-01-20");
  bill("Insurance", "300.00", "quarterly", "2026-02-10");
  // The bill is stored as it stands by the helper, so switching it off needs an update of its own
  // to reach the database.
  planning::Subscription inactive = bill("Gym", "30.00", "monthly", "2026-02-03");
  inactive.active = false;
  inactive.update(session());
  budget("300.00");
  budget("100.00", "monthly", "2026-03-12");  // starts on the period's last day
  budget("100.00", "monthly", "2026-03-13");  // starts after it

  // 40 days: February and the start of March hold two fixed-day paydays; one is placed.
  RunwayPeriod p = stored("2026-02-01", "2026-03-12");
  // Budget lines use the full 40 days, even for the budget that starts on the last one: 300.00 *
  // 40 / 30 = 400.00 and 100.00 * 40 / 30 = 133.33.
  const auto sources = planning::RunwaySources::load(session(), "$");
  EXPECT_EQ(planning::populate_period_items(session(), p, sources), 2 + 1 + 1 + 2);
  const RunwayPeriod filled = reload(p.id);
  std::vector<std::string> lines;
  for (const auto& item : filled.items) {
    lines.push_back(item.item_type + " " + item.name + " " +
                    (item.due_date ? base::format_date(*item.due_date) : "-") + " " +
                    item.amount.to_cents_string());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "income Salary 2026-02-28 1500.00", "income Salary 2026-02-28 1500.00",
                       "income Rent income 2026-02-05 700.00", "expense Phone 2026-02-20 45.00",
                       "budget Groceries - 400.00", "budget Groceries - 133.33"}));
  // Reloading brings in the lines just saved, and the second run must recognise them and add none.
  RunwayPeriod again = reload(p.id);
  EXPECT_EQ(planning::populate_period_items(session(), again, sources), 0);
  EXPECT_EQ(reload(p.id).items.size(), 6u);
}

TEST_F(RunwayRecordsTest, GenerateFillsEachPeriodAndChainsBalances) {
  source(weekly_friday("500.00"));
  bill("Phone", "45.00", "weekly", "2026-03-06");
  stored("2026-02-01", "2026-02-14");
  // The period ending last ends Friday 03-06 with 200.00 of living money.
  stored("2026-02-28", "2026-03-06", "200.00");

  // New periods start the day after the latest end, 7 March, and the gap between the two stored
  // periods is left as it is. Each new one takes the living money of the one before as its
  // starting balance, so a period must be filled before the next is created.
  const auto result = planning::generate_periods(session(), 2, "$");
  EXPECT_TRUE(result.had_periods);
  EXPECT_EQ(result.created,
            (std::vector<std::string>{"Mar 07 - Mar 13, 2026", "Mar 14 - Mar 20, 2026"}));
  EXPECT_TRUE(result.overlap_name.empty());
  const auto periods = RunwayPeriod::load_all(session());
  ASSERT_EQ(periods.size(), 4u);
  // Each week: +500 wages, -45 phone.
  EXPECT_EQ(periods[2].starting_balance, money("200.00"));
  EXPECT_EQ(periods[2].items.size(), 2u);
  EXPECT_EQ(periods[2].living_money(), money("655.00"));
  EXPECT_EQ(periods[3].starting_balance, money("655.00"));
  EXPECT_EQ(periods[3].living_money(), money("1110.00"));
}

// With no income source there is no payday to end on, so each period runs 14 days. The requested
// count is held between 1 and 12: 0 makes one period and 20 makes twelve.
TEST_F(RunwayRecordsTest, GenerateHoldsTheCountAndFallsBackToTwoWeeks) {
  stored("2026-03-01", "2026-03-06");
  const auto one = planning::generate_periods(session(), 0, "$");
  EXPECT_EQ(one.created, (std::vector<std::string>{"Mar 07 - Mar 20, 2026"}));
  const auto many = planning::generate_periods(session(), 20, "$");
  EXPECT_EQ(many.created.size(), 12u);
  EXPECT_EQ(many.created.back(), "Aug 22 - Sep 04, 2026");
  // Generation continues from an existing period, so with none stored it reports that through
  // had_periods.
  session().execute("DELETE FROM runway_period");
  EXPECT_FALSE(planning::generate_periods(session(), 3, "$").had_periods);
}

TEST_F(RunwayRecordsTest, SyncRetakesLinkedAmountsAndKeepsTypedActuals) {
  auto& wages = source(weekly_friday("500.00"));
  planning::Subscription phone = bill("Phone", "45.00", "weekly", "2026-03-06");
  planning::Budget food = budget("300.00");
  RunwayPeriod p = stored("2026-03-07", "2026-03-13");
  planning::populate_period_items(session(), p, planning::RunwaySources::load(session(), "$"));
  // Typing an actual amount on the budget line must not make it look changed. The sync that
  // follows expects 0, although this line now has 55.00 as its actual.
  for (auto& item : p.items) {
    if (item.budget_id) {
      item.actual_amount = money("55.00");
      item.update(session());
    }
  }
  RunwayPeriod fresh = reload(p.id);
  EXPECT_EQ(planning::sync_period(session(), fresh, planning::RunwaySources::load(session(), "$")),
            0);

  wages.amount = money("520.00");
  wages.update(session());
  phone.amount = money("50.00");
  phone.update(session());
  food.amount = money("600.00");
  food.update(session());
  // The period and the sources are both loaded again, so that the sync compares saved lines with
  // the new amounts. The budget line becomes 600.00 * 7 / 30 = 140.00 and its notes follow, while
  // the typed actual of 55.00 stays.
  fresh = reload(p.id);
  EXPECT_EQ(planning::sync_period(session(), fresh, planning::RunwaySources::load(session(), "$")),
            3);
  const RunwayPeriod synced = reload(p.id);
  for (const auto& item : synced.items) {
    if (item.income_source_id) {
      EXPECT_EQ(item.amount, money("520.00"));
    }
    if (item.subscription_id) {
      EXPECT_EQ(item.amount, money("50.00"));
    }
    if (item.budget_id) {
      EXPECT_EQ(item.amount, money("140.00"));
      EXPECT_EQ(item.notes, "$600/mo budget");
      EXPECT_EQ(item.actual_amount, money("55.00"));
    }
  }
}

TEST_F(RunwayRecordsTest, SyncAllChainsBalancesAndLeavesClosedPeriodsAlone) {
  auto& wages = source(weekly_friday("500.00"));
  RunwayPeriod first = stored("2026-03-07", "2026-03-13", "0");
  RunwayPeriod second = stored("2026-03-14", "2026-03-20", "1.00");
  RunwayPeriod third = stored("2026-03-21", "2026-03-27", "2.00");
  const auto sources = planning::RunwaySources::load(session(), "$");
  for (auto* p : {&first, &second, &third}) planning::populate_period_items(session(), *p, sources);

  // The wrong starting balances of 1.00 and 2.00 are replaced in date order: the first period ends
  // with 500.00, which feeds the second, and the second's 1000.00 feeds the third. A second run
  // finds nothing to change, so syncing can be repeated freely.
  auto result = planning::sync_all_periods(session(), "$");
  EXPECT_EQ(result.items, 0);
  EXPECT_EQ(result.balances, 2);
  EXPECT_EQ(reload(second.id).starting_balance, money("500.00"));
  EXPECT_EQ(reload(third.id).starting_balance, money("1000.00"));
  result = planning::sync_all_periods(session(), "$");
  EXPECT_EQ(result.items + result.balances, 0);

  // Close the second at 450.00: its own amounts stay, its living money feeds the third.
  RunwayPeriod closing = reload(second.id);
  // The first period's living money rises to 600.00 after the wage change, but the closed second
  // one keeps its 500.00 start. The third starts from the closed 450.00 and adds its own 600.00,
  // giving 1050.00.
  planning::close_period(session(), closing, money("450.00"), "$");
  wages.amount = money("600.00");
  wages.update(session());
  result = planning::sync_all_periods(session(), "$");
  EXPECT_EQ(result.items, 2);  // the first and the third period's wages
  EXPECT_EQ(result.balances, 1);
  EXPECT_EQ(reload(second.id).starting_balance, money("500.00"));
  EXPECT_EQ(reload(second.id).living_money(), money("450.00"));
  EXPECT_EQ(reload(third.id).starting_balance, money("450.00"));
  EXPECT_EQ(reload(third.id).living_money(), money("1050.00"));
}

// The base leaves out any earlier adjustment, so it remains 1400.00 however often the period is
// closed. Otherwise the second step would start from 1360.00 and the differences would pile up.
TEST_F(RunwayRecordsTest, CloseReplacesTheAdjustment) {
  RunwayPeriod p = stored("2026-03-07", "2026-03-20", "1400.00");
  struct Step {
    const char* actual;
    const char* difference;
    const char* type;  // "" when no adjustment is left
    const char* notes;
  };
  // The difference is base minus actual: 1400.00 - 1360.00 = 40.00 is stored as a reserve, and
  // 1400.00 - 1500.25 = -100.25 as an income. A difference of zero removes the old adjustment
  // without adding another, leaving no items.
  for (const auto& step : std::vector<Step>{
           {"1360.00", "40.00", "reserve", "Base $1400.00, Actual $1360.00"},
           {"1500.25", "-100.25", "income", "Base $1400.00, Actual $1500.25"},
           {"1400.00", "0.00", "", ""},
       }) {
    // Each step works on a newly loaded period, so the adjustment saved by the step before is
    // among its items and can be replaced.
    RunwayPeriod current = reload(p.id);
    const auto result = planning::close_period(session(), current, money(step.actual), "$");
    EXPECT_EQ(result.base, money("1400.00")) << step.actual;
    EXPECT_EQ(result.difference, money(step.difference)) << step.actual;
    const RunwayPeriod closed = reload(p.id);
    EXPECT_EQ(closed.items.size(), *step.type ? 1u : 0u) << step.actual;
    if (*step.type) {
      EXPECT_EQ(closed.items[0].item_type, step.type);
      EXPECT_EQ(closed.items[0].notes, step.notes);
      EXPECT_EQ(closed.living_money(), money(step.actual));
    }
  }
}

}  // namespace
