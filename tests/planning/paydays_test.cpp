/*
 * Checks the payday arithmetic of an income source, first on sources built in memory and then on
 * rows in a database. Small builders fill just the fields one schedule type reads, and dates are
 * compared as text so that a failure shows readable days. The tests cover the next payday, the
 * paydays in a range, the paydays of whole months, the wording of a schedule and the monthly value
 * of an amount. The database tests then pick the earliest payday among active sources.
 */
#include "planning/income/paydays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "planning/income/income_sources.h"
#include "days.h"

namespace {

using planning::IncomeSource;

using planning_test::d;

IncomeSource fixed(std::optional<std::int64_t> day) {
  IncomeSource s;
  s.payment_schedule_type = "fixed_day";
  s.payment_day = day;
  return s;
}
// Weekdays count from Monday as 0, so 4 is Friday. An n of -1 asks for the last such weekday of
// the month.
IncomeSource nth(std::optional<std::int64_t> n, std::optional<std::int64_t> weekday) {
  IncomeSource s;
  s.payment_schedule_type = "nth_weekday";
  s.payment_nth = n;
  s.payment_weekday = weekday;
  return s;
}
// The anchor is any known payday; the schedule repeats from it both forwards and backwards in
// time.
IncomeSource anchored(const char* type, std::optional<const char*> anchor) {
  IncomeSource s;
  s.payment_schedule_type = type;
  if (anchor) s.anchor_date = d(*anchor);
  return s;
}
// The days are stored in the order given, unsorted, so that the tests can see the source put them
// in order itself.
IncomeSource pair(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  IncomeSource s;
  s.payment_schedule_type = "semi_monthly";
  s.pay_day_1 = a;
  s.pay_day_2 = b;
  return s;
}

struct NextCase {
  const char* what;
  IncomeSource source;
  const char* from;
  const char* expected;  // "" = no payday
};

// The start date itself counts as a payday, and a day past the end of the month is pulled back to
// its last day: 31 gives 30 April. Bi-weekly dates keep the rhythm of the anchor: from 2 January
// six steps of 14 days reach 27 March, the first payday on or after 14 March. April 2026 has
// Mondays on 6, 13, 20 and 27, so a fifth Monday falls back to 30 April.
TEST(Paydays, NextPaymentDate) {
  const std::vector<NextCase> cases = {
      {"fixed 31 in April", fixed(31), "2026-04-10", "2026-04-30"},
      {"fixed 31 in May", fixed(31), "2026-05-01", "2026-05-31"},
      {"fixed day passed rolls into January", fixed(15), "2026-12-20", "2027-01-15"},
      {"fixed day on the date itself", fixed(15), "2026-03-15", "2026-03-15"},
      {"fixed 29 in a leap February", fixed(29), "2028-02-01", "2028-02-29"},
      {"fixed 29 in a common February", fixed(29), "2026-02-01", "2026-02-28"},
      {"fixed 0 means no day", fixed(0), "2026-03-01", ""},
      {"fixed empty means no day", fixed(std::nullopt), "2026-03-01", ""},
      {"fixed below 1 pays the last day", fixed(-3), "2026-04-01", "2026-04-30"},
      {"weekly before a future anchor", anchored("weekly", "2026-03-20"), "2026-03-01",
       "2026-03-06"},
      {"bi-weekly before a future anchor", anchored("bi_weekly", "2026-03-20"), "2026-03-07",
       "2026-03-20"},
      {"bi-weekly on the anchor", anchored("bi_weekly", "2026-03-20"), "2026-03-20", "2026-03-20"},
      {"bi-weekly after a past anchor", anchored("bi_weekly", "2026-01-02"), "2026-03-14",
       "2026-03-27"},
      {"weekly without an anchor", anchored("weekly", std::nullopt), "2026-03-01", ""},
      {"nth 5th Monday, April has four", nth(5, 0), "2026-04-01", "2026-04-30"},
      {"nth 5th Monday in March", nth(5, 0), "2026-03-01", "2026-03-30"},
      {"nth last Friday", nth(-1, 4), "2026-03-01", "2026-03-27"},
      {"nth second Tuesday passed", nth(2, 1), "2026-03-11", "2026-04-14"},
      {"nth empty reads as last", nth(std::nullopt, 4), "2026-03-01", "2026-03-27"},
      {"nth without weekday: last day", nth(1, std::nullopt), "2026-02-03", "2026-02-28"},
      {"nth weekday out of range does not fail", nth(1, 9), "2026-02-03", "2026-02-28"},
      {"pair 28 and 31 in February, once", pair(28, 31), "2026-02-01", "2026-02-28"},
      {"pair default 1st and 15th", pair(std::nullopt, std::nullopt), "2026-03-02", "2026-03-15"},
      {"pair half set reads as default", pair(20, std::nullopt), "2026-03-02", "2026-03-15"},
      {"pair rolls into next month", pair(10, -1), "2026-04-30", "2026-04-30"},
      {"pair after last day", pair(10, -1), "2026-05-01", "2026-05-10"},
  };
  for (const auto& c : cases) {
    // An empty result becomes an empty text, which lets the table hold "no payday" beside real
    // dates.
    const auto next = c.source.get_next_payment_date(d(c.from));
    const std::string got = next ? base::format_date(*next) : "";
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // A schedule type the source does not know gives no payday and does not throw.
  IncomeSource unknown;
  unknown.payment_schedule_type = "lunar";
  EXPECT_FALSE(unknown.get_next_payment_date(d("2026-01-01")));
}

std::vector<std::string> texts(const std::vector<base::Date>& dates) {
  std::vector<std::string> out;
  for (const auto& date : dates) out.push_back(base::format_date(date));
  return out;
}

TEST(Paydays, DatesBetweenListsCollapsedPairsTwice) {
  using V = std::vector<std::string>;
  // Both ends of the range count. Days 28 and 31 both land on 28 February, and each remains a
  // payment of its own, so the date is listed twice; dropping the duplicate would lose one pay.
  EXPECT_EQ(texts(pair(28, 31).get_payment_dates_between(d("2026-02-01"), d("2026-02-28"))),
            (V{"2026-02-28", "2026-02-28"}));
  EXPECT_EQ(texts(pair(30, -1).get_payment_dates_between(d("2026-04-01"), d("2026-04-30"))),
            (V{"2026-04-30", "2026-04-30"}));
  // The 31st is absent for April because 30 April lies after the end of the range, 20 April.
  EXPECT_EQ(texts(pair(31, 15).get_payment_dates_between(d("2026-03-10"), d("2026-04-20"))),
            (V{"2026-03-15", "2026-03-31", "2026-04-15"}));
  // The list begins before the anchor: 20 March less 14 days is 6 March.
  EXPECT_EQ(texts(anchored("bi_weekly", "2026-03-20")
                      .get_payment_dates_between(d("2026-03-01"), d("2026-04-30"))),
            (V{"2026-03-06", "2026-03-20", "2026-04-03", "2026-04-17"}));
  // 31 March is one day past the end of the range, so the list stops at the shortened February
  // date.
  EXPECT_EQ(texts(fixed(31).get_payment_dates_between(d("2026-01-15"), d("2026-03-30"))),
            (V{"2026-01-31", "2026-02-28"}));
  // A range whose end lies before its start gives an empty list, not an error.
  EXPECT_TRUE(fixed(5).get_payment_dates_between(d("2026-03-10"), d("2026-03-01")).empty());
}

// The value -1 stands for the last day and so sorts after 10 despite being smaller. A half-set
// pair is replaced as a whole: 7 with no partner gives 1 and 15, not 7 and 15.
TEST(Paydays, PairIsSortedWithLastDayLast) {
  EXPECT_EQ(pair(31, 15).pair_days(), (std::pair{15, 31}));
  EXPECT_EQ(pair(-1, 10).pair_days(), (std::pair{10, -1}));
  EXPECT_EQ(pair(7, std::nullopt).pair_days(), (std::pair{1, 15}));
}

TEST(Paydays, CurrentMonthsTreatMissingOccurrencesAsNoPayday) {
  using V = std::vector<std::string>;
  // Here a fifth Monday that April lacks gives nothing, while get_next_payment_date falls back to
  // the last day of the month. The two rules differ on purpose of the test, as does an empty
  // occurrence, which reads as "last" there and as no payday here.
  EXPECT_TRUE(planning::get_income_payment_dates(nth(5, 0), d("2026-04-10")).empty());
  EXPECT_EQ(texts(planning::get_income_payment_dates(nth(5, 0), d("2026-03-31"))),
            (V{"2026-03-30"}));
  EXPECT_TRUE(planning::get_income_payment_dates(nth(std::nullopt, 0), d("2026-03-31")).empty());
  // Fixed-day dates before today are still listed; two months roll over December.
  EXPECT_EQ(texts(planning::get_income_payment_dates(fixed(31), d("2026-12-31"), 2)),
            (V{"2026-12-31", "2027-01-31"}));
  // The date passed in selects the month, not a starting day: 6 February is listed although the
  // date is the 10th. The anchor lies in March, so the weeks are counted backwards.
  EXPECT_EQ(
      texts(planning::get_income_payment_dates(anchored("weekly", "2026-03-06"), d("2026-02-10"))),
      (V{"2026-02-06", "2026-02-13", "2026-02-20", "2026-02-27"}));
}

// The weekday in a weekly sentence comes from the anchor, as 2026-03-20 is a Friday. A weekday of
// 7 lies outside 0 to 6 and gives a sentence about the invalid setup instead of a failure.
TEST(Paydays, ScheduleSentencesAndOrdinals) {
  EXPECT_EQ(pair(std::nullopt, std::nullopt).payment_schedule_description(),
            "1st and 15th of each month");
  EXPECT_EQ(pair(10, -1).payment_schedule_description(), "10th and last day of each month");
  EXPECT_EQ(anchored("weekly", "2026-03-20").payment_schedule_description(), "Every Friday");
  EXPECT_EQ(anchored("bi_weekly", "2026-03-20").payment_schedule_description(),
            "Every other Friday");
  EXPECT_EQ(anchored("bi_weekly", std::nullopt).payment_schedule_description(),
            "Every two weeks (no payday set yet)");
  EXPECT_EQ(fixed(31).payment_schedule_description(), "31st of each month");
  EXPECT_EQ(fixed(0).payment_schedule_description(), "No specific day set");
  EXPECT_EQ(nth(-1, 4).payment_schedule_description(), "Last Friday of each month");
  EXPECT_EQ(nth(5, 0).payment_schedule_description(), "5th Monday of each month");
  EXPECT_EQ(nth(1, 7).payment_schedule_description(), "Invalid schedule configuration");
  EXPECT_EQ(nth(1, std::nullopt).payment_schedule_description(), "No specific schedule set");
  // The numbers 11 to 13 take "th" although they end in 1, 2 and 3, and 111 shows that the last
  // two digits decide this.
  for (const auto& [day, suffix] : std::vector<std::pair<int, const char*>>{{1, "st"},
                                                                            {2, "nd"},
                                                                            {3, "rd"},
                                                                            {4, "th"},
                                                                            {11, "th"},
                                                                            {12, "th"},
                                                                            {13, "th"},
                                                                            {21, "st"},
                                                                            {22, "nd"},
                                                                            {23, "rd"},
                                                                            {31, "st"},
                                                                            {111, "th"},
                                                                            {-1, "th"}}) {
    EXPECT_EQ(planning::ordinal_suffix(day), suffix) << day;
  }
}

// With an amount of 1000, weekly pay counts 4.33 times a month, bi-weekly 2.17 times and
// semi-monthly twice, and yearly pay is divided by 12. The fortnightly amount comes back
// unchanged.
TEST(Paydays, MonthlyEquivalent) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"monthly", "1000"},      {"yearly", "83.333333333333333333"},
      {"weekly", "4330"},       {"bi-weekly", "2170"},
      {"semi-monthly", "2000"}, {"fortnightly", "1000"}};
  for (const auto& [frequency, expected] : cases) {
    IncomeSource s;
    s.amount = base::Decimal("1000.00");
    s.frequency = frequency;
    EXPECT_EQ(s.monthly_amount(), base::Decimal(expected)) << frequency;
  }
  IncomeSource zero;
  EXPECT_TRUE(zero.monthly_amount().is_zero());
}

class NextPaydayTest : public test::DatabaseTest {
 protected:
  // Takes the source by value, so the name, amount and active flag are set on a copy before it is
  // inserted.
  void add(const char* name, IncomeSource source, bool active = true) {
    source.name = name;
    source.amount = base::Decimal("100.00");
    source.active = active;
    source.insert(session());
  }
};

// Salary and Pension both fall on 20 March. Salary was added first and wins, although Pension
// comes first by name, so the tie is not settled alphabetically.
TEST_F(NextPaydayTest, EarliestActiveSourceFirstListedOnTies) {
  add("Paused", fixed(11), false);
  add("Salary", fixed(20));
  add("Pension", fixed(20));
  add("Benefit", fixed(5));  // already passed this month: next is 5 April
  const auto next = planning::get_next_payday(session(), d("2026-03-12"));
  ASSERT_TRUE(next);
  EXPECT_EQ(base::format_date(next->date), "2026-03-20");
  EXPECT_EQ(next->source, "Salary");
  EXPECT_EQ(next->amount, base::Decimal("100"));
}

// The one stored source is paused, so the result is empty even though its schedule has a payday on
// the 11th.
TEST_F(NextPaydayTest, NoActiveSourcesMeansNone) {
  add("Paused", fixed(11), false);
  EXPECT_FALSE(planning::get_next_payday(session(), d("2026-03-01")));
}

}  // namespace
