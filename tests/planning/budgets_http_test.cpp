/*
 * Drives the budget pages over HTTP and checks both the returned HTML and the rows left in the
 * database. The form helper builds a complete valid submission, each test bends it, posts it, and
 * then reads the stored budget back through a separate session. Viewing the list is itself part of
 * the flow, because that visit stamps and moves the carried balance. Dates follow the fixed clock,
 * which stands in March 2026 until a test moves it.
 */
#include <gtest/gtest.h>

#include "planning/budgets/budgets.h"
#include "planning/income/income_sources.h"
#include "planning_http_fixture.h"

namespace {

class BudgetsHttpTest : public planning_test::PlanningHttpTest {
 protected:
  void SetUp() override {
    PlanningHttpTest::SetUp();
    food_ = add_category("Food");
    cafe_ = add_category("Cafe", food_);
  }
  // A complete form that the add page accepts, so a test can change or erase one field and know
  // what caused the result. It reads food_, so it works only after SetUp has run. The
  // carry_forward field is present here, and a test erases it to switch carrying off.
  web::Params budget(const std::string& amount, const std::string& period = "monthly") {
    return {{"category_id", std::to_string(food_)},
            {"amount", amount},
            {"start_date", "2026-01-01"},
            {"end_date", ""},
            {"budget_period", period},
            {"notes", ""},
            {"carry_forward", "1"}};
  }
  // Gives a value only when the table holds exactly one budget; none or several give nullopt.
  // Callers dereference the result directly, so they must have stored exactly one. A new session
  // is opened per call, so the values come from what the request committed.
  std::optional<planning::Budget> only_budget() {
    db::Session session(app_.database());
    const auto all = planning::Budget::load_all(session);
    if (all.size() != 1) return std::nullopt;
    return all.front();
  }
  std::int64_t food_ = 0;
  std::int64_t cafe_ = 0;
};

TEST_F(BudgetsHttpTest, ProgressAndCarryIntoTheNextMonth) {
  EXPECT_TRUE(has(post_and_follow("/budgets/add", budget("400.00")), "Budget added successfully!"));
  add_transaction(food_, "100.00", "2026-03-02");
  // Cafe is a child of Food, so its spending counts toward the Food budget.
  add_transaction(cafe_, "50.00", "2026-03-05");
  add_transaction(food_, "20.00", "2026-03-06", "Refund", "income");
  add_transaction(food_, "999.00", "2026-02-27");  // last month, not this one

  std::string body = page("/budgets/");
  // 100 + 50 - 20 = 130 of 400.
  EXPECT_TRUE(has(body, "data-spent>$130.00"));
  EXPECT_TRUE(has(body, "data-remaining>$270.00"));
  // 130 / 400 is 32.5 percent, and the page shows the whole number 32.
  EXPECT_TRUE(has(body, "data-percentage>32%"));
  EXPECT_TRUE(has(body, "Mar 01, 2026 – Mar 31, 2026"));
  // The page view above wrote this stamp. Without that visit in March, the April visit would have
  // no starting point to carry from.
  EXPECT_EQ(only_budget()->last_carry_date, base::parse_date("2026-03-01"));

  // In April the unspent 270 is carried and available grows to 670.
  using namespace std::chrono;
  // The page has to be loaded again after the clock moves, since the view is what closes March:
  // 400 - 130 = 270 carried, and 400 + 270 = 670 available.
  base::Clock::set_fixed_local(local_days{2026y / April / 2} + 9h);
  body = page("/budgets/");
  EXPECT_TRUE(has(body, "data-carried>$270.00"));
  EXPECT_TRUE(has(body, "data-available>$670.00"));
  EXPECT_EQ(only_budget()->carried_amount, base::Decimal("270"));

  const auto id = std::to_string(only_budget()->id);
  EXPECT_TRUE(has(post_and_follow("/budgets/reset-carry/" + id, {}),
                  "Carried balance for Food has been reset."));
  EXPECT_TRUE(only_budget()->carried_amount.is_zero());
  // The reset clears the stamp along with the balance, so the budget is back in the state it had
  // before its first visit.
  EXPECT_FALSE(only_budget()->last_carry_date);
}

TEST_F(BudgetsHttpTest, AddRefusalsFlashAndStoreNothing) {
  auto reversed = budget("100");
  // One day before the start date of 2026-01-01, the nearest date that is refused.
  reversed.set("end_date", "2025-12-31");
  auto no_notes = budget("100");
  no_notes.erase("notes");
  auto bad_category = budget("100");
  bad_category.set("category_id", "999");
  const std::vector<std::pair<web::Params, const char*>> cases = {
      {budget("ten"), "Error adding budget: Amount must be a number."},
      {budget("inf"), "Error adding budget: Amount must be a number."},
      {reversed, "Error adding budget: The end date must not be before the start date."},
      {no_notes, "Error adding budget: The form is missing the field \"notes\"."},
      {bad_category, "Error adding budget: The chosen category does not exist."},
  };
  for (const auto& [form, message] : cases) {
    const auto response = post("/budgets/add", form);
    // A refusal renders a page at once with 200, where a redirect would answer 302.
    EXPECT_EQ(response.status, 200) << message;
    // The message about the missing field holds quotes, which are escaped in HTML, so the body is
    // unescaped before the search.
    EXPECT_TRUE(has(planning_test::unescaped(response.body), message)) << message;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM budget"), 0);
}

TEST_F(BudgetsHttpTest, EditLinksSourcesAndTurningCarryOffClearsIt) {
  std::int64_t salary = 0;
  {
    db::Session session(app_.database());
    planning::IncomeSource source;
    source.name = "Salary";
    source.amount = base::Decimal("2000");
    source.insert(session);
    // The request reads through its own session, so the source must be committed before the form
    // can link to it.
    session.commit();
    salary = source.id;
  }
  auto form = budget("400.00");
  form.add("income_source_ids", std::to_string(salary));
  post_and_follow("/budgets/add", form);
  const auto id = only_budget()->id;
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM income_budget_link WHERE budget_id = " + std::to_string(id)), 1);
  {
    db::Session session(app_.database());
    // Plants a carried balance directly, which saves walking the clock through a finished month.
    session.execute("UPDATE budget SET carried_amount = 55, last_carry_date = '2026-03-01'");
    session.commit();
  }
  auto off = budget("300.00", "quarterly");
  // Browsers leave an unticked checkbox out of the form, so erasing the field is how carrying is
  // switched off.
  off.erase("carry_forward");
  EXPECT_TRUE(has(post_and_follow("/budgets/edit/" + std::to_string(id), off),
                  "Budget updated successfully!"));
  const auto stored = only_budget();
  EXPECT_EQ(stored->budget_period, "quarterly");
  EXPECT_FALSE(stored->carry_forward);
  EXPECT_TRUE(stored->carried_amount.is_zero());
  EXPECT_FALSE(stored->last_carry_date);
  // The edit form sends no income_source_ids, and the stored links are replaced by that empty
  // choice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM income_budget_link"), 0);

  // Unknown ids go back to the list with a message, never a not-found page.
  const auto unknown = client_->get("/budgets/edit/999");
  EXPECT_EQ(unknown.status, 302);
  EXPECT_TRUE(has(page(unknown.location()), "Error loading budget: Budget 999 not found"));
  EXPECT_TRUE(has(post_and_follow("/budgets/delete/999", {}),
                  "Error deleting budget: Budget 999 not found"));
  EXPECT_TRUE(has(post_and_follow("/budgets/delete/" + std::to_string(id), {}),
                  "Budget deleted successfully!"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM budget"), 0);
}

TEST_F(BudgetsHttpTest, ZeroAvailableShowsNoPercentage) {
  // The form refuses a budget of nothing; an older file may hold one.
  post_and_follow("/budgets/add", budget("10"));
  {
    db::Session session(app_.database());
    session.execute("UPDATE budget SET amount = 0");
    session.commit();
  }
  add_transaction(food_, "10.00", "2026-03-02");
  // Spending 10 against an available amount of 0 would divide by zero; the page must show 0%
  // instead. This is the budget's first view, so no carried balance raises the available amount.
  EXPECT_TRUE(has(page("/budgets/"), "data-percentage>0%"));
}

}  // namespace
