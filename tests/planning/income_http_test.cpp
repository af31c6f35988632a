/*
 * Runs income sources through their pages: adding, listing, refusing, editing, pausing and
 * deleting. Forms are built from a small base, to which tests add the schedule fields a frequency
 * needs. After each request the outcome is judged by the page text, and by reading the source back
 * through a new session. One test skips the form and inserts a row directly, because the form
 * would not accept it in that state.
 */
#include <gtest/gtest.h>

#include "planning/income/income_sources.h"
#include "planning_http_fixture.h"

namespace {

using planning_test::PlanningHttpTest;

// Holds the general fields and no schedule fields at all. That absence matters: on an edit, a
// field left out and a field sent blank do not mean the same thing.
web::Params income(const std::string& name, const std::string& amount,
                   const std::string& frequency) {
  return {{"name", name},           {"amount", amount}, {"description", ""},
          {"frequency", frequency}, {"notes", ""},      {"active", "1"}};
}

class IncomeHttpTest : public PlanningHttpTest {
 protected:
  // Returns the first source with this name, or nullopt. Several callers dereference it at once,
  // so there a source missing under the expected name breaks the test itself, not just one check.
  std::optional<planning::IncomeSource> find(const std::string& name) {
    db::Session session(app_.database());
    for (auto& s : planning::IncomeSource::load_all(session)) {
      if (s.name == name) return s;
    }
    return std::nullopt;
  }
};

TEST_F(IncomeHttpTest, ListShowsTotalsNextPaydayAndSchedules) {
  auto monthly = income("Salary", "1000.00", "monthly");
  monthly.add("payment_day", "25");
  post_and_follow("/income/add", monthly);
  auto biweekly = income("Side job", "500.00", "bi-weekly");
  biweekly.add("anchor_date", "2026-03-06");
  const std::string list = post_and_follow("/income/add", biweekly);
  EXPECT_TRUE(has(list, "Income source added successfully!"));
  auto paused = income("Old job", "900.00", "monthly");
  // Leaving out the active field stores the source as paused, as an unticked checkbox would.
  paused.erase("active");
  paused.add("payment_day", "1");
  post_and_follow("/income/add", paused);

  const std::string body = page("/income/");
  // 1000 + 500 x 2.17 = 2085 a month; the paused source is left out.
  EXPECT_TRUE(has(body, "$2,085.00"));
  // 2,085 x 12 = 25,020 a year, again without the paused source.
  EXPECT_TRUE(has(body, "$25,020.00"));
  // The wording comes from the anchor: 6 March 2026 is a Friday.
  EXPECT_TRUE(has(body, "Every other Friday"));
  EXPECT_TRUE(has(body, "Bi-weekly"));
  EXPECT_TRUE(has(body, "25th of each month"));
  // The bi-weekly grid from 6 March gives 20 March, before the 25th.
  EXPECT_TRUE(has(body, "data-next-payday>Mar 20, 2026"));
  EXPECT_TRUE(has(body, "Paused"));
}

TEST_F(IncomeHttpTest, RefusalsFlashAndKeepNothing) {
  struct Case {
    const char* what;
    web::Params form;
    const char* message;
  };
  auto weekly_blank = income("Wages", "100", "weekly");
  // The field is sent but empty. A weekly source needs a known payday to count from, so this is
  // refused.
  weekly_blank.add("anchor_date", "");
  auto blank_name = income("  ", "100", "monthly");
  auto bad_amount = income("Wages", "lots", "monthly");
  auto huge_amount = income("Wages", "1e12", "monthly");
  auto nan_amount = income("Wages", "NaN", "monthly");
  auto bad_category = income("Wages", "100", "monthly");
  // The category is sent as a name where the form expects an id.
  bad_category.add("category_id", "food");
  const std::vector<Case> cases = {
      {"anchor left blank", weekly_blank,
       "Enter a payday you know (any date) so every paycheck can be placed."},
      {"blank name", blank_name, "Enter a name for the income source."},
      {"amount not a number", bad_amount, "Amount must be a number."},
      {"amount beyond the column", huge_amount, "Amount must be less than 100,000,000."},
      {"not a finite amount", nan_amount, "Amount must be a number."},
      {"category not a number", bad_category, "Category must be a whole number."},
  };
  for (const auto& c : cases) {
    const auto response = post("/income/add", c.form);
    // Refusals render the page again with 200 instead of redirecting, and the count after the loop
    // confirms that none of them stored a row.
    EXPECT_EQ(response.status, 200) << c.what;
    EXPECT_TRUE(has(planning_test::unescaped(response.body), c.message)) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM income_source"), 0);

  auto missing = income("Wages", "100", "monthly");
  missing.erase("notes");
  // A missing field is answered with 400, apart from the messages above, which are for fields that
  // were sent with bad values.
  EXPECT_EQ(post("/income/add", missing).status, 400);
  // Without the form token nothing is saved either.
  auto stale = income("Wages", "100", "monthly");
  stale.set("csrf_token", "forged");
  // A wrong token answers with a redirect, as a successful post may do too, so the row count is
  // what proves nothing was saved.
  EXPECT_EQ(post("/income/add", stale).status, 302);
  EXPECT_EQ(count("SELECT COUNT(*) FROM income_source"), 0);
}

TEST_F(IncomeHttpTest, EditKeepsOrClearsScheduleFieldsToggleAndDelete) {
  auto weekly = income("Wages", "400.00", "weekly");
  weekly.add("anchor_date", "2026-03-20");
  post_and_follow("/income/add", weekly);
  const auto id = std::to_string(find("Wages")->id);

  // A post without the anchor field keeps the stored anchor.
  post_and_follow("/income/edit/" + id, income("Wages", "450.00", "weekly"));
  EXPECT_EQ(find("Wages")->anchor_date, base::parse_date("2026-03-20"));
  EXPECT_EQ(find("Wages")->amount, base::Decimal("450"));

  auto nth = income("Wages", "450.00", "monthly");
  nth.add("payment_schedule_type", "nth_weekday");
  nth.add("payment_nth", "-1");
  nth.add("payment_weekday", "4");
  post_and_follow("/income/edit/" + id, nth);
  // The post changed the schedule type and again sent no anchor, but this time the anchor is
  // cleared, since an nth-weekday schedule does not count from one.
  auto stored = find("Wages");
  EXPECT_EQ(stored->payment_schedule_type, "nth_weekday");
  EXPECT_FALSE(stored->anchor_date);

  // A refused edit shows the stored source again and changes nothing.
  auto refused = income("Renamed", "1", "semi-monthly");
  refused.add("pay_day_1", "15");
  refused.add("pay_day_2", "15");
  const auto response = post("/income/edit/" + id, refused);
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(has(planning_test::unescaped(response.body),
                  "The two paydays must be different days of the month."));
  EXPECT_EQ(find("Wages")->payment_schedule_type, "nth_weekday");

  EXPECT_TRUE(
      has(post_and_follow("/income/toggle/" + id, {}), "Income source deactivated successfully!"));
  // The same address switches both ways, so two posts return the source to active.
  EXPECT_FALSE(find("Wages")->active);
  EXPECT_TRUE(
      has(post_and_follow("/income/toggle/" + id, {}), "Income source activated successfully!"));

  // Delete clears what pointed at the source.
  const auto category = add_category("Pay");
  const auto row = add_transaction(category, "450.00", "2026-03-01", "Pay", "income");
  {
    db::Session session(app_.database());
    // Ties the transaction to the source directly in the table. The commit is needed for the
    // delete request to see the link.
    session.execute("UPDATE \"transaction\" SET income_source_id = ? WHERE id = ?",
                    find("Wages")->id, row);
    session.commit();
  }
  EXPECT_TRUE(
      has(post_and_follow("/income/delete/" + id, {}), "Income source deleted successfully!"));
  EXPECT_FALSE(find("Wages"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\" WHERE income_source_id IS NOT NULL"), 0);
  // An unknown income source gives 404, whereas the budget pages redirect to their list with a
  // message.
  EXPECT_EQ(client_->get("/income/edit/" + id).status, 404);
  // Deleting takes a POST; a plain GET on the address is refused with 405.
  EXPECT_EQ(client_->get("/income/delete/" + id).status, 405);
}

TEST_F(IncomeHttpTest, OlderOnceAMonthRowsShowTheHint) {
  db::Session session(app_.database());
  planning::IncomeSource old_row;
  old_row.name = "Old";
  old_row.amount = base::Decimal("10");
  // A weekly source that has a day of the month but no anchor cannot have each paycheck placed.
  // The hint must then appear both in the list and on the edit page.
  old_row.frequency = "weekly";
  old_row.payment_day = 5;
  old_row.insert(session);
  session.commit();
  EXPECT_TRUE(has(page("/income/"), "Add a payday you know to place every paycheck."));
  EXPECT_TRUE(has(page("/income/edit/" + std::to_string(old_row.id)),
                  "Add a payday you know to place every paycheck."));
}

}  // namespace
