/*
 * Drives the bill, goal and reminder pages through HTTP requests and checks both what the user
 * reads and what the database then holds. Most steps post a form, follow the redirect and look for
 * a message, then query the tables directly, because a right message alone would not prove a right
 * write. A recurring concern is repetition: paying or completing the same thing twice must not
 * store it twice. Steps within a test build on the rows left by earlier ones, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include "planning/bills/bills.h"
#include "planning/goals/goals.h"
#include "planning/goals/reminders.h"
#include "planning_http_fixture.h"

namespace {

class BillsHttpTest : public planning_test::PlanningHttpTest {
 protected:
  void SetUp() override {
    PlanningHttpTest::SetUp();
    housing_ = add_category("Home costs");
  }
  // A complete, valid form for a monthly bill of 50.00; tests override the name and due date or
  // add fields to it. The vendor address is a script on purpose, so that the list page can be
  // checked for not turning it into a link.
  web::Params bill(const std::string& name, const std::string& due = "2026-03-31") {
    return {{"name", name},
            {"amount", "50.00"},
            {"description", ""},
            {"start_date", "2026-01-01"},
            {"end_date", ""},
            {"billing_cycle", "monthly"},
            {"next_payment_date", due},
            {"category_id", std::to_string(housing_)},
            {"active", "1"},
            {"vendor_url", "javascript:alert(1)"}};
  }
  // Returns the first bill with the name. If there is none, the test is marked as failed but goes
  // on with an empty bill, so later checks may fail as a consequence.
  planning::Subscription only(const std::string& name) {
    db::Session session(app_.database());
    for (auto& b : planning::Subscription::load_all(session)) {
      if (b.name == name) return b;
    }
    ADD_FAILURE() << "no bill " << name;
    return {};
  }
  std::int64_t housing_ = 0;
};

TEST_F(BillsHttpTest, AddMarkPaidAndPay) {
  // This row exists to bring an account name into the ledger. The name is committed and the
  // session closed before the bill form is posted, so that the request can find it.
  add_transaction(housing_, "10.00", "2026-02-01", "Shop");
  {
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET account_name = 'Chase Visa'");
    session.commit();
  }
  auto form = bill("Rent");
  // Asks for a new account whose name differs from "Chase Visa" in letter case and spacing alone.
  // The existing account must be used, in its own spelling, instead of a near duplicate being
  // made.
  form.add("account_choice", "new:");
  form.add("new_account_name", "  chase   visa ");
  const std::string list = post_and_follow("/subscriptions/add", form);
  EXPECT_TRUE(has(list, "Account Payable added successfully!"));
  EXPECT_TRUE(has(list, "Used your existing account \"Chase Visa\""));
  // A script address is shown as text, never as a link.
  EXPECT_FALSE(has(list, "href=\"javascript:"));
  EXPECT_EQ(only("Rent").account_name, "Chase Visa");

  // Marking paid without a match records one payment and moves the bill a month on.
  const auto rent = std::to_string(only("Rent").id);
  EXPECT_TRUE(has(post_and_follow("/subscriptions/mark_paid/" + rent, {}),
                  "Payment for Rent recorded successfully!"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\" WHERE description = 'Payment for Rent' "
                  "AND account_name = 'Chase Visa' AND subscription_id = " +
                  rent),
            1);
  // A month on from 2026-03-31 would be the 31st of April, so the date is held to the 30th. The
  // query needs no WHERE because Rent is the sole bill so far.
  EXPECT_EQ(text("SELECT substr(next_payment_date, 1, 10) FROM subscription"), "2026-04-30");

  // With an imported 49.00 this month, mark paid links it instead.
  post_and_follow("/subscriptions/add", bill("Water", "2026-03-15"));
  // The amount need not be equal for a match: 49.00 is taken for a bill of 50.00.
  const auto imported = add_transaction(housing_, "49.00", "2026-03-04", "CITY WATER");
  const auto water = std::to_string(only("Water").id);
  EXPECT_TRUE(
      has(post_and_follow("/subscriptions/mark_paid/" + water, {}),
          "Matched with existing transaction from 2026-03-04 ($49.00). No duplicate created."));
  // The imported row itself now carries the bill's id, which is how the payment is recorded
  // without a second row.
  EXPECT_EQ(
      count("SELECT subscription_id FROM \"transaction\" WHERE id = " + std::to_string(imported)),
      only("Water").id);

  // The pay page.
  const std::vector<std::pair<web::Params, const char*>> refusals = {
      {{{"bill_id", water}, {"payment_date", ""}, {"payment_amount", "5"}},
       "All fields are required."},
      {{{"bill_id", "x"}, {"payment_date", "2026-03-10"}, {"payment_amount", "5"}},
       "Bill not found."},
      {{{"bill_id", water}, {"payment_date", "2026-03-10"}, {"payment_amount", "-5"}},
       "Payment amount must be greater than zero."},
      {{{"bill_id", water}, {"payment_date", "10/03/2026"}, {"payment_amount", "5"}},
       "Payment date must be a date in the form YYYY-MM-DD."},
  };
  // Counted after the two payments above, so that a refused post which still stored something
  // would show up.
  const auto rows = count("SELECT COUNT(*) FROM \"transaction\"");
  for (const auto& [fields, message] : refusals) {
    const auto response = post("/subscriptions/pay", fields);
    // A refused payment answers 200 with the message in the page, not a redirect. The body is
    // unescaped first so that the message can be compared as plain text.
    EXPECT_EQ(response.status, 200) << message;
    EXPECT_TRUE(has(planning_test::unescaped(response.body), message)) << message;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), rows);
  EXPECT_TRUE(has(post_and_follow("/subscriptions/pay", {{"bill_id", water},
                                                         {"payment_date", "2026-03-10"},
                                                         {"payment_amount", "12.345"}}),
                  "Payment for Water recorded successfully!"));
  // An amount of 12.345 is stored as 12.35. The half cent goes up, where rounding to the even
  // digit would give 12.34. The highest id is the payment just posted.
  EXPECT_EQ(text("SELECT amount FROM \"transaction\" ORDER BY id DESC LIMIT 1"), "12.35");
}

// A payment post names the due date its page showed: the same post sent again (a double click,
// a page left open) finds that payment recorded and stores nothing more, on the list and on the
// pay page alike.
TEST_F(BillsHttpTest, TheSamePaymentPostedTwiceIsRecordedOnce) {
  // The flag picks the route: false marks the bill paid from the list, true goes through the pay
  // page.
  const struct {
    const char* bill;
    bool pay_page;
  } cases[] = {{"Car insurance", false}, {"Gym", true}};
  for (const auto& c : cases) {
    post_and_follow("/subscriptions/add", bill(c.bill, "2026-03-12"));
    const std::string id = std::to_string(only(c.bill).id);
    const std::string shown = page(c.pay_page ? "/subscriptions/pay" : "/subscriptions/");
    // The page must offer the due date as a form field, since that value is what lets the server
    // recognise a repeated post.
    EXPECT_TRUE(has(shown, "name=\"payment_due\" value=\"2026-03-12\"")) << c.bill;
    web::Params fields{{"payment_due", "2026-03-12"}};
    // The pay page takes the bill, date and amount from the form, while the list route names the
    // bill in its path.
    if (c.pay_page) {
      fields.add("bill_id", id);
      fields.add("payment_date", "2026-03-10");
      fields.add("payment_amount", "50.00");
    }
    const std::string path = c.pay_page ? "/subscriptions/pay" : "/subscriptions/mark_paid/" + id;
    EXPECT_TRUE(has(post_and_follow(path, fields),
                    std::string("Payment for ") + c.bill + " recorded successfully!"))
        << c.bill;
    // The identical fields are sent again. By now the bill is due on 2026-04-12, so the 2026-03-12
    // in the post no longer matches its next date.
    EXPECT_TRUE(has(post_and_follow(path, fields),
                    std::string("The payment for ") + c.bill +
                        " due Mar 12, 2026 was already recorded; nothing was stored twice."))
        << c.bill;
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM \"transaction\" WHERE description = "
                                "'Payment for ") +
                    c.bill + "'"),
              1)
        << c.bill;
    // One step from 2026-03-12, not two: the repeated post must not move the bill on to May.
    EXPECT_EQ(text("SELECT substr(next_payment_date, 1, 10) FROM subscription WHERE id = " + id),
              "2026-04-12")
        << c.bill;
  }
}

TEST_F(BillsHttpTest, ListAdvancesPaidBillsAndTheRepairNeedsAPost) {
  post_and_follow("/subscriptions/add", bill("Internet", "2026-03-05"));
  // Same amount as the bill, two days before it is due and with its name in the text, so it counts
  // as the payment.
  add_transaction(housing_, "50.00", "2026-03-03", "Internet provider");
  // A GET of the repair changes nothing.
  EXPECT_EQ(client_->get("/subscriptions/update_next_dates").status, 302);
  EXPECT_EQ(text("SELECT substr(next_payment_date, 1, 10) FROM subscription"), "2026-03-05");
  // Opening the list is what moves the paid bill on, from 2026-03-05 to 2026-04-05. That is why
  // the repair posted afterwards finds nothing to update.
  const std::string body = page("/subscriptions/");
  EXPECT_EQ(text("SELECT substr(next_payment_date, 1, 10) FROM subscription"), "2026-04-05");
  EXPECT_TRUE(has(body, "Paid"));
  EXPECT_TRUE(has(post_and_follow("/subscriptions/update_next_dates", {}),
                  "No subscriptions needed date updates."));
  // A name made of spaces counts as missing.
  auto blank = bill(" ");
  EXPECT_TRUE(has(post_and_follow("/subscriptions/add", blank),
                  "Invalid input data: Enter a name for the bill."));
  const auto id = std::to_string(only("Internet").id);
  EXPECT_TRUE(has(post_and_follow("/subscriptions/delete/" + id, {}),
                  "Account Payable deleted successfully!"));
  // After the delete no transaction may still point at a bill.
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\" WHERE subscription_id IS NOT NULL"), 0);
  EXPECT_EQ(client_->post_form("/subscriptions/toggle/" + id, {{"csrf_token", token()}}).status,
            404);
}

TEST_F(BillsHttpTest, GoalsCompleteAtTheTarget) {
  const web::Params goal = {
      {"name", "Holiday"}, {"target_amount", "1000.00"}, {"target_date", ""}, {"category_id", ""}};
  EXPECT_TRUE(has(post_and_follow("/goals/add", goal), "Financial goal added successfully!"));
  db::Session session(app_.database());
  const auto id = std::to_string(planning::FinancialGoal::load_all(session).front().id);
  // The session object lives until the end of the test, so it is released before the posts below
  // write to the same database.
  session.release();
  // One cent below the target keeps the goal in progress; reaching 1000 exactly completes it.
  post_and_follow("/goals/update-progress/" + id, {{"current_amount", "999.99"}});
  EXPECT_EQ(text("SELECT status FROM financial_goal"), "in_progress");
  EXPECT_TRUE(has(post_and_follow("/goals/update-progress/" + id, {{"current_amount", "1000"}}),
                  "Goal progress updated successfully!"));
  EXPECT_EQ(text("SELECT status FROM financial_goal"), "completed");
  EXPECT_TRUE(
      has(post_and_follow("/goals/delete/999", {}), "Error deleting goal: Goal 999 not found"));
  const auto refused = post("/goals/add", {{"name", "X"}, {"target_amount", "lots"}});
  EXPECT_TRUE(has(planning_test::unescaped(refused.body),
                  "Error adding goal: Target amount must be a number."));
  // The refused goal was not stored, so Holiday is still the sole row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM financial_goal"), 1);
}

TEST_F(BillsHttpTest, RemindersListAndCompleteOnce) {
  // Posts the full reminder form. Without a pattern the field is sent empty, which makes a
  // reminder that does not repeat.
  const auto add = [&](const std::string& title, const std::string& due,
                       const std::string& pattern = "") {
    return post("/reminders/add", {{"title", title},
                                   {"description", ""},
                                   {"due_date", due},
                                   {"amount", ""},
                                   {"recurrence_pattern", pattern}});
  };
  EXPECT_EQ(add("Today", "2026-03-10", "weekly").status, 302);
  add("Yesterday", "2026-03-09");
  // Seen from 2026-03-10, 9 April is 30 days ahead and is listed, while 10 April is 31 days ahead
  // and is not. The overdue one from yesterday stays on the list.
  add("In thirty", "2026-04-09");
  add("In thirty-one", "2026-04-10");
  const std::string body = page("/reminders/");
  EXPECT_TRUE(has(body, "Today"));
  EXPECT_TRUE(has(body, "Yesterday"));
  // The closing "<" ends the title, so this cannot be satisfied by "In thirty-one".
  EXPECT_TRUE(has(body, "In thirty<"));
  EXPECT_FALSE(has(body, "In thirty-one"));
  // An empty amount is stored as 0, not refused.
  EXPECT_EQ(text("SELECT amount FROM reminder WHERE title = 'Today'"), "0");
  const auto id = text("SELECT id FROM reminder WHERE title = 'Today'");
  post_and_follow("/reminders/complete/" + id, {});
  // A second completion adds no second successor.
  EXPECT_TRUE(
      has(post_and_follow("/reminders/complete/" + id, {}), "Reminder marked as completed!"));
  // The two rows are the completed reminder and its one weekly successor, due seven days after
  // 2026-03-10.
  EXPECT_EQ(count("SELECT COUNT(*) FROM reminder WHERE title = 'Today'"), 2);
  EXPECT_EQ(text("SELECT substr(due_date, 1, 10) FROM reminder WHERE title = 'Today' AND "
                 "completed = 0"),
            "2026-03-17");
  // Leaving out the due date field altogether is a bad request, 400. A blank title in a full form
  // is instead answered with a page, status 200, not the redirect of an accepted reminder.
  EXPECT_EQ(post("/reminders/add", {{"title", "No date"}, {"description", ""}}).status, 400);
  EXPECT_EQ(add(" ", "2026-03-10").status, 200);
  EXPECT_EQ(client_->get("/reminders/edit/999").status, 404);
}

}  // namespace
