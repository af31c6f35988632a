/*
 * Checks which days the calendar gives to paydays, bills, reminders and notifications, and how its
 * three-month view is chosen and laid out. Most tests store a few rows, ask for the events from a
 * first month onward and compare the days on which a given title appears. The sources step through
 * dates by different rules at month ends, so their expected days differ even where their patterns
 * look alike. The last test follows the same choices through the rendered page.
 */
#include "planning/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "planning/bills/bills.h"
#include "planning/goals/reminders.h"
#include "planning/income/income_sources.h"
#include "days.h"
#include "planning_http_fixture.h"

namespace {

using planning_test::d;

TEST(CalendarMonth, FirstShownMonthFromTheQuery) {
  struct Case {
    const char* month;  // nullptr: absent
    const char* year;
    const char* first;
  };
  // Both values must be present and usable, or the month of the given day is shown. A month
  // outside 1 to 12, text after the digits, a number too long to hold and year 0 all fall back.
  // Other years are clamped between 1 and 9998, and spaces around the number are ignored. Stopping
  // at 9998 leaves room for the view: December 9998 runs to February 9999.
  const std::vector<Case> cases = {
      {nullptr, nullptr, "2026-03-01"}, {"12", "2026", "2026-12-01"},
      {"13", "2026", "2026-03-01"},     {"2", nullptr, "2026-03-01"},
      {"x", "2026", "2026-03-01"},      {"0", "2026", "2026-03-01"},
      {"5", "0", "2026-03-01"},         {"1", "99999999999", "9998-01-01"},
      {"1", "-40", "0001-01-01"},       {"7", " 2030 ", "2030-07-01"},
      {"7", "2030abc", "2026-03-01"},   {"99999999999999999999", "2026", "2026-03-01"},
  };
  for (const auto& c : cases) {
    const std::string month = c.month ? c.month : "";
    const std::string year = c.year ? c.year : "";
    // A null pointer means the parameter was absent, which differs from an empty string. The two
    // strings outlive the call, so the pointers stay valid.
    const auto first = planning::calendar_first_month(c.month ? &month : nullptr,
                                                      c.year ? &year : nullptr, d("2026-03-10"));
    EXPECT_EQ(base::format_date(first), c.first)
        << (c.month ? c.month : "-") << " " << (c.year ? c.year : "-");
  }
}

class CalendarTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    category_ = add_category("Home");
  }
  void source(planning::IncomeSource s) { s.insert(session()); }
  // Returns an unsaved source so that a test can fill in the schedule fields its type needs before
  // passing it to source().
  planning::IncomeSource paid(const char* name, const char* amount, const char* type) {
    planning::IncomeSource s;
    s.name = name;
    s.amount = base::Decimal(amount);
    s.payment_schedule_type = type;
    return s;
  }
  void bill(const char* name, const char* cycle, const char* next, bool active = true) {
    planning::Subscription b;
    b.name = name;
    b.amount = base::Decimal("10.00");
    b.billing_cycle = cycle;
    // Starts years before the months shown, so the start date does not cut off the cycle dates
    // that lie before the next payment.
    b.start_date = core::start_of_day(d("2020-01-01"));
    b.next_payment_date = core::start_of_day(d(next));
    b.category_id = category_;
    b.active = active;
    b.insert(session());
  }
  // An empty pattern makes a one-time reminder and an empty notify leaves it without a
  // notification. The recurring flag is set from the pattern, so the two cannot disagree.
  void reminder(const std::string& title, const char* due, const char* pattern = "",
                const char* notify = "", const char* amount = "0", bool completed = false) {
    planning::Reminder r;
    r.title = title;
    r.due_date = core::start_of_day(d(due));
    r.amount = base::Decimal(amount);
    r.recurring = *pattern != '\0';
    if (*pattern) r.recurrence_pattern = pattern;
    if (*notify) r.notification_date = core::start_of_day(d(notify));
    r.completed = completed;
    r.insert(session());
  }
  // Days of the three months from `first` holding an event of `type` titled `title`.
  std::vector<std::string> days_of(const char* first, const std::string& type,
                                   const std::string& title) {
    const base::Date start = d(first);
    // Three months on, less a day, is the last day of the third month: 2026-02-01 gives
    // 2026-04-30.
    const base::Date last = base::add_days(base::add_months(start, 3), -1);
    std::vector<std::string> days;
    for (const auto& [day, events] : planning::calendar_events(session(), start, last, money_)) {
      for (const auto& event : events) {
        // Adds the day once per matching event, so two paydays on one day appear as two equal
        // entries.
        if (event.type == type && event.title == title) days.push_back(base::format_date(day));
      }
    }
    return days;
  }
  std::int64_t category_ = 0;
  core::MoneyFormat money_;
};

using Days = std::vector<std::string>;

TEST_F(CalendarTest, PaydaysOfEachSchedule) {
  auto pair = paid("Pair", "1500.00", "semi_monthly");
  // Days past the end of a month move to its last day. February 2026 therefore has both paydays on
  // the 28th, while April has them on the 28th and 30th.
  pair.pay_day_1 = 28;
  pair.pay_day_2 = 31;
  source(pair);
  auto fixed = paid("Yearly bonus", "1200.00", "fixed_day");
  fixed.frequency = "yearly";  // shown as its monthly equivalent
  fixed.payment_day = 31;
  source(fixed);
  auto nth = paid("Second Tuesday", "300.00", "nth_weekday");
  // Weekdays count from Monday as 0, so 1 is Tuesday, and the second Tuesday of February 2026 is
  // the 10th.
  nth.payment_nth = 2;
  nth.payment_weekday = 1;
  source(nth);
  auto weekly = paid("Weekly", "100.00", "weekly");
  weekly.anchor_date = d("2026-01-02");
  weekly.payment_weekday = 4;
  source(weekly);
  auto fortnight = paid("Fortnight", "800.00", "bi_weekly");
  // The 14-day steps run on from the anchor across months: 6 February, 20 February, then 6 March,
  // the first one in the view from March.
  fortnight.anchor_date = d("2026-02-06");
  fortnight.frequency = "bi-weekly";
  source(fortnight);
  // A fixed-day schedule without a day cannot be placed, so it gives no events instead of falling
  // on some default day.
  auto unset = paid("No day", "5.00", "fixed_day");
  source(unset);
  auto off = paid("Off", "5.00", "fixed_day");
  off.payment_day = 3;
  off.active = false;
  source(off);

  EXPECT_EQ(
      days_of("2026-02-01", "income", "Pair: $1,500.00"),
      (Days{"2026-02-28", "2026-02-28", "2026-03-28", "2026-03-31", "2026-04-28", "2026-04-30"}));
  // February 28 carries both twice-a-month paydays.
  const auto feb = planning::calendar_events(session(), d("2026-02-28"), d("2026-02-28"), money_);
  EXPECT_EQ(feb.at(d("2026-02-28")).size(), 2u + 1u);  // and the bonus on its last day
  // A yearly 1,200 is shown as 1,200 / 12 = 100 on each month's payday.
  EXPECT_EQ(days_of("2026-02-01", "income", "Yearly bonus: $100.00"),
            (Days{"2026-02-28", "2026-03-31", "2026-04-30"}));
  EXPECT_EQ(days_of("2026-02-01", "income", "Second Tuesday: $300.00"),
            (Days{"2026-02-10", "2026-03-10", "2026-04-14"}));
  // Fridays from 6 March to 29 May 2026 make 13.
  EXPECT_EQ(days_of("2026-03-01", "income", "Weekly: $100.00").size(), 13u);
  EXPECT_EQ(days_of("2026-03-01", "income", "Fortnight: $800.00"),
            (Days{"2026-03-06", "2026-03-20", "2026-04-03", "2026-04-17", "2026-05-01",
                  "2026-05-15", "2026-05-29"}));
  EXPECT_TRUE(days_of("2026-03-01", "income", "No day: $5.00").empty());
  EXPECT_TRUE(days_of("2026-03-01", "income", "Off: $5.00").empty());
}

// The next payment date is an anchor that repeats in both directions. From 20 March the weekly
// bill steps back to the 13th and 6th; from 2025-04-02 the yearly bill steps forward to 2026.
// Blank or unknown cycles count as monthly, and the case of the cycle name does not matter.
TEST_F(CalendarTest, BillsOnEveryCycleDateBeforeAndAfterTheNextPayment) {
  bill("Weekly", "weekly", "2026-03-20");
  bill("Monthly", "monthly", "2026-03-31");
  bill("Blank", " ", "2026-03-31");
  bill("Odd", "fortnightly-ish", "2026-03-31");
  bill("Fortnight", "Bi-Weekly", "2026-04-01");
  bill("Quarterly", "quarterly", "2026-05-15");
  bill("Yearly", "yearly", "2025-04-02");
  bill("Inactive", "monthly", "2026-03-05", false);

  EXPECT_EQ(days_of("2026-03-01", "subscription", "Weekly: $10.00").size(), 13u);
  EXPECT_EQ(days_of("2026-03-01", "subscription", "Weekly: $10.00").front(), "2026-03-06");
  // Each step starts from the date before it, so a shortened day is not restored. Back from 31
  // March comes 28 February and then 28 January; forward come 30 April and then 30 May, not the
  // 31st.
  const Days month_ends = {"2026-01-28", "2026-02-28", "2026-03-31"};
  EXPECT_EQ(days_of("2026-01-01", "subscription", "Monthly: $10.00"), month_ends);
  EXPECT_EQ(days_of("2026-04-01", "subscription", "Monthly: $10.00"),
            (Days{"2026-04-30", "2026-05-30", "2026-06-30"}));
  EXPECT_EQ(days_of("2026-01-01", "subscription", "Blank: $10.00"), month_ends);
  EXPECT_EQ(days_of("2026-01-01", "subscription", "Odd: $10.00"), month_ends);
  EXPECT_EQ(days_of("2026-03-01", "subscription", "Fortnight: $10.00"),
            (Days{"2026-03-04", "2026-03-18", "2026-04-01", "2026-04-15", "2026-04-29",
                  "2026-05-13", "2026-05-27"}));
  EXPECT_EQ(days_of("2026-01-01", "subscription", "Quarterly: $10.00"), (Days{"2026-02-15"}));
  EXPECT_EQ(days_of("2026-03-01", "subscription", "Yearly: $10.00"), (Days{"2026-04-02"}));
  EXPECT_TRUE(days_of("2026-03-01", "subscription", "Inactive: $10.00").empty());
}

TEST_F(CalendarTest, RemindersRepeatAndNotify) {
  reminder("Month end", "2026-01-31", "monthly");
  reminder("Leap day", "2024-02-29", "yearly");
  reminder("A reminder titled thirty chars", "2026-03-12", "", "", "25.5");
  reminder("Water plants", "2026-03-13", "weekly", "2026-03-11");
  reminder("Odd", "2026-03-02", "biweekly");
  reminder("Done already", "2026-03-05", "daily", "", "0", true);

  // Unlike bills, a monthly reminder skips months that lack its day: the 31st gives March and May
  // but nothing in April. The yearly one on 29 February likewise waits for 2028.
  EXPECT_EQ(days_of("2026-03-01", "reminder", "Month end (monthly)"),
            (Days{"2026-03-31", "2026-05-31"}));
  EXPECT_TRUE(days_of("2027-01-01", "reminder", "Leap day (yearly)").empty());
  EXPECT_EQ(days_of("2028-01-01", "reminder", "Leap day (yearly)"), (Days{"2028-02-29"}));
  // The 30-character title is cut to 22 characters plus three dots, and the amount follows with
  // two decimals. Reminders without an amount show their pattern instead.
  EXPECT_EQ(days_of("2026-03-01", "reminder", "A reminder titled thir...: $25.50"),
            (Days{"2026-03-12"}));
  EXPECT_EQ(days_of("2026-03-01", "reminder", "Water plants (weekly)").front(), "2026-03-13");
  // The notification falls two days before the first due date, and it repeats weekly along with
  // the reminder.
  const auto notices =
      days_of("2026-03-01", "notification", "\xF0\x9F\x94\x94 Reminder for: Water plants");
  // Must stop the test here on failure, because the next check reads three entries from the start
  // of the list.
  ASSERT_GE(notices.size(), 3u);
  EXPECT_EQ(Days(notices.begin(), notices.begin() + 3),
            (Days{"2026-03-11", "2026-03-18", "2026-03-25"}));
  // Every 14 days from 2 March reaches 25 May, which makes seven dates.
  EXPECT_EQ(days_of("2026-03-01", "reminder", "Odd (biweekly)").size(), 7u);
  EXPECT_TRUE(days_of("2026-03-01", "reminder", "Done already (daily)").empty());
}

TEST_F(CalendarTest, GridWeeksStartOnMonday) {
  const auto months = planning::calendar_months(d("2026-03-01"), {}, d("2026-03-10"));
  ASSERT_EQ(months.size(), 3u);
  const auto& march = months[0];
  // Six empty cells before Sunday the 1st plus 31 days fill 37 cells, which need six rows of
  // seven. Cells outside the month hold day 0. The third row runs from the 9th to the 15th, so its
  // second cell is the 10th.
  EXPECT_EQ(march.weeks.size(), 6u);     // Sunday the 1st ... Tuesday the 31st
  EXPECT_EQ(march.weeks[0][6].day, 1u);  // the 1st is a Sunday
  EXPECT_EQ(march.weeks[0][0].day, 0u);
  EXPECT_TRUE(march.weeks[2][1].is_today);  // Tuesday the 10th
  EXPECT_EQ(months[2].month, 5u);
}

class CalendarHttpTest : public planning_test::PlanningHttpTest {};

TEST_F(CalendarHttpTest, PageTitlesLinksAndOddYears) {
  std::string html = page("/calendar?month=12&year=2026");
  EXPECT_TRUE(has(html, "December 2026 - February 2027"));
  // The ampersand may be written plain or escaped in the link, and either form passes. The links
  // checked lead to the month before the first one shown and to the month after the last one
  // shown.
  EXPECT_TRUE(has(html, "/calendar?month=11&amp;year=2026") ||
              has(html, "/calendar?month=11&year=2026"));
  EXPECT_TRUE(has(html, "month=3&amp;year=2027") || has(html, "month=3&year=2027"));
  // An invalid month falls back to the month of the fixed clock, whose day, the 10th, must carry
  // the highlight.
  html = page("/calendar?month=13&year=2026");
  EXPECT_TRUE(has(html, "March 2026 - May 2026"));
  EXPECT_TRUE(has(html, "table-primary\" data-day=\"10\""));
  EXPECT_TRUE(has(page("/calendar?month=1&year=99999999"), "January 9998 - March 9998"));
  // The limits of the range must still render, although the view then touches the first year or
  // runs on into 9999.
  EXPECT_EQ(client_->get("/calendar?month=1&year=1").status, 200);
  EXPECT_EQ(client_->get("/calendar?month=12&year=9998").status, 200);
}

}  // namespace
