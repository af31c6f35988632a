/*
 * Checks how a posted income form becomes a pay schedule. Each form goes through resolve_schedule,
 * and outcome() turns either the resolved fields or the FormError text into one string, so
 * accepted and refused forms share one comparison. The first test passes no stored source, which
 * leaves the form as the single input. The second passes one and shows that a value left out of
 * the form comes from the stored row while the schedule type is unchanged.
 */
#include "planning/income/income_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using planning::IncomeSource;
using planning::resolve_schedule;

std::string text(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

// frequency/type plus the six schedule fields, "-" for empty.
std::string summary(const planning::ResolvedSchedule& r) {
  return r.frequency + " " + r.payment_schedule_type + " day=" + text(r.payment_day) +
         " nth=" + text(r.payment_nth) + " wd=" + text(r.payment_weekday) +
         " anchor=" + (r.anchor_date ? base::format_date(*r.anchor_date) : "-") +
         " pair=" + text(r.pay_day_1) + "," + text(r.pay_day_2);
}

// An expected text that starts with a frequency and a type means the form was accepted; a full
// sentence means it was refused.
struct Case {
  const char* what;
  web::Params form;
  const char* expected;  // the summary, or the refusal text
};

// Catches FormError alone, so another kind of exception still fails the test instead of passing as
// a refusal text. A null existing means there is no stored row to fall back on.
std::string outcome(const web::Params& form, const IncomeSource* existing) {
  try {
    return summary(resolve_schedule(form, existing));
  } catch (const planning::FormError& refusal) {
    return refusal.what();
  }
}

TEST(IncomeSchedule, ResolvesPostedSchedules) {
  // The posted type can be overruled: weekly replaces fixed_day, monthly with bi_weekly becomes
  // fixed_day, and semi_monthly turns the frequency monthly into semi-monthly. Fields the resolved
  // type does not use come out empty, as payment_day 5 does beside a pair. A pair is put in order,
  // so 31 and 15 give 15,31, while -1, the last day, sorts after 10. An empty payment day passes
  // when no type was posted, but is refused when monthly came with bi_weekly.
  const std::vector<Case> cases = {
      {"weekly forces the weekly type",
       {{"frequency", "weekly"},
        {"payment_schedule_type", "fixed_day"},
        {"anchor_date", "2026-03-20"}},
       "weekly weekly day=- nth=- wd=- anchor=2026-03-20 pair=-,-"},
      {"weekly with an empty anchor",
       {{"frequency", "weekly"}, {"anchor_date", " "}},
       "Enter a payday you know (any date) so every paycheck can be placed."},
      {"weekly without an anchor field",
       {{"frequency", "weekly"}},
       "Enter a payday you know (any date) so every paycheck can be placed."},
      {"impossible anchor",
       {{"frequency", "bi-weekly"}, {"anchor_date", "2026-13-01"}},
       "The payday you know must be a date in the form YYYY-MM-DD."},
      {"monthly with bi_weekly falls back to the fixed day",
       {{"frequency", "monthly"}, {"payment_schedule_type", "bi_weekly"}, {"payment_day", "15"}},
       "monthly fixed_day day=15 nth=- wd=- anchor=- pair=-,-"},
      {"monthly with bi_weekly and no day",
       {{"frequency", "monthly"}, {"payment_schedule_type", "bi_weekly"}, {"payment_day", ""}},
       "Enter a Payment Day for monthly pay."},
      {"semi_monthly type sets the frequency",
       {{"frequency", "monthly"},
        {"payment_schedule_type", "semi_monthly"},
        {"pay_day_1", "31"},
        {"pay_day_2", "15"},
        {"payment_day", "5"}},
       "semi-monthly semi_monthly day=- nth=- wd=- anchor=- pair=15,31"},
      {"pair with the last day",
       {{"frequency", "semi-monthly"}, {"pay_day_1", "-1"}, {"pay_day_2", "10"}},
       "semi-monthly semi_monthly day=- nth=- wd=- anchor=- pair=10,-1"},
      {"pair both blank",
       {{"frequency", "semi-monthly"}, {"pay_day_1", ""}, {"pay_day_2", " "}},
       "semi-monthly semi_monthly day=- nth=- wd=- anchor=- pair=-,-"},
      {"pair the same",
       {{"frequency", "semi-monthly"}, {"pay_day_1", "15"}, {"pay_day_2", "15"}},
       "The two paydays must be different days of the month."},
      {"pair zero",
       {{"frequency", "semi-monthly"}, {"pay_day_1", "0"}, {"pay_day_2", "15"}},
       "A payday must be a day of the month (1-31) or the last day of the month."},
      {"pair not a number",
       {{"frequency", "semi-monthly"}, {"pay_day_1", "x"}, {"pay_day_2", "15"}},
       "A payday must be a day of the month (1-31) or the last day of the month."},
      {"pair one blank",
       {{"frequency", "semi-monthly"}, {"pay_day_1", "15"}, {"pay_day_2", ""}},
       "Choose both paydays for twice-a-month pay, or leave both blank for the 1st and the 15th."},
      {"nth weekday",
       {{"frequency", "monthly"},
        {"payment_schedule_type", "nth_weekday"},
        {"payment_nth", "-1"},
        {"payment_weekday", "4"},
        {"anchor_date", "2026-01-01"}},
       "monthly nth_weekday day=- nth=-1 wd=4 anchor=- pair=-,-"},
      {"nth weekday half given",
       {{"frequency", "yearly"},
        {"payment_schedule_type", "nth_weekday"},
        {"payment_nth", "2"},
        {"payment_weekday", ""}},
       "For nth weekday schedule, both occurrence and day of week must be specified."},
      {"fixed day not a number",
       {{"frequency", "monthly"}, {"payment_day", "fifth"}},
       "Payment day must be a whole number."},
      {"missing type means fixed day",
       {{"frequency", "monthly"}, {"payment_day", ""}},
       "monthly fixed_day day=- nth=- wd=- anchor=- pair=-,-"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.form, nullptr), c.expected) << c.what;
}

TEST(IncomeSchedule, KeepsStoredValuesOnlyWhileTheTypeStays) {
  IncomeSource weekly;
  weekly.frequency = "weekly";
  weekly.payment_schedule_type = "weekly";
  weekly.anchor_date = base::parse_date("2026-03-20");
  // The form has no anchor_date field at all, so the stored 2026-03-20 fills it. Without a stored
  // row the same form is refused in the table above.
  EXPECT_EQ(outcome({{"frequency", "weekly"}}, &weekly),
            "weekly weekly day=- nth=- wd=- anchor=2026-03-20 pair=-,-");
  // A change to nth_weekday drops the stored anchor, so it cannot linger in a schedule that does
  // not use it.
  EXPECT_EQ(outcome({{"frequency", "monthly"},
                     {"payment_schedule_type", "nth_weekday"},
                     {"payment_nth", "1"},
                     {"payment_weekday", "0"}},
                    &weekly),
            "monthly nth_weekday day=- nth=1 wd=0 anchor=- pair=-,-");
  // The same anchor is not offered to a bi-weekly schedule.
  EXPECT_EQ(outcome({{"frequency", "bi-weekly"}}, &weekly),
            "Enter a payday you know (any date) so every paycheck can be placed.");

  // The stored pair is kept in the same way, because the form posts neither pay_day_1 nor
  // pay_day_2.
  IncomeSource twice;
  twice.frequency = "semi-monthly";
  twice.payment_schedule_type = "semi_monthly";
  twice.pay_day_1 = 5;
  twice.pay_day_2 = 20;
  EXPECT_EQ(outcome({{"frequency", "semi-monthly"}}, &twice),
            "semi-monthly semi_monthly day=- nth=- wd=- anchor=- pair=5,20");

  // An older row marked by the hint must now give an anchor.
  IncomeSource old_row;
  // Frequency weekly with type fixed_day is the mismatch the hint reports. The form resolves to
  // the type weekly, which differs from the stored one, and the row has no anchor either, so
  // nothing can stand in for the missing payday.
  old_row.frequency = "weekly";
  old_row.payment_schedule_type = "fixed_day";
  old_row.payment_day = 5;
  EXPECT_TRUE(planning::needs_anchor_hint(old_row));
  EXPECT_EQ(
      outcome(
          {{"frequency", "weekly"}, {"payment_schedule_type", "fixed_day"}, {"payment_day", "5"}},
          &old_row),
      "Enter a payday you know (any date) so every paycheck can be placed.");
  // A weekly row that already has the weekly type and an anchor needs no hint.
  EXPECT_FALSE(planning::needs_anchor_hint(weekly));
}

}  // namespace
