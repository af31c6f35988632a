// Refused planning forms come back with what was typed and store nothing; the money texts of
// the planning pages read as money reads everywhere else.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/records/user.h"
#include "planning/runway/credit_cards.h"
#include "planning/runway/runway.h"
#include "planning_http_fixture.h"
#include "support/refused_marks.h"

namespace {

// Starts each test with one category, one runway period named March and one card named Visa. Tests
// that count rows in those tables must leave these out, which is why some conditions read name !=
// 'March' or ask for another card's name.
class RefusedFormsTest : public planning_test::PlanningHttpTest {
 protected:
  // This override replaces the base SetUp, so it has to call it for the fixed clock and the
  // signed-in client. The period and the card share one session, and the commit at the end is what
  // lets the app's requests see them.
  void SetUp() override {
    PlanningHttpTest::SetUp();
    housing_ = add_category("Home costs");
    db::Session session(app_.database());
    planning::RunwayPeriod period;
    period.name = "March";
    period.start_date = *base::parse_date("2026-03-01");
    period.end_date = *base::parse_date("2026-03-31");
    period.insert(session);
    period_ = period.id;
    planning::CreditCard card;
    card.name = "Visa";
    card.insert(session);
    session.commit();
  }

  // The form a refused post shows: the page it redirects to, or the page it answers with.
  std::string refused(const std::string& path, const web::Params& fields) {
    const auto response = post(path, fields);
    // Some handlers redirect back to the form and others answer with it directly. Both are
    // accepted, so a test does not depend on which way a page uses. After a redirect, page() also
    // checks that the form loads with status 200.
    if (response.status == 302) return page(response.location());
    EXPECT_EQ(response.status, 200) << path;
    // Unescaping lets the tests look for plain text such as value="..." whatever entities the page
    // wrote.
    return planning_test::unescaped(response.body);
  }

  // Another account, which holds an e-mail the signed-in one may not take.
  void add_account(const std::string& name, const std::string& email) {
    db::Session session(app_.database());
    core::User user;
    user.username = name;
    user.email = email;
    user.insert(session);
    session.commit();
  }

  // The ids are known once SetUp has inserted the rows; until then they are zero.
  std::int64_t housing_ = 0;
  std::int64_t period_ = 0;
};

// Posts one bad form after another and checks four things for each: an error is shown, the typed
// values are back in their fields, no password is repeated, and no row was stored. The forms share
// one database, so a refusal that did store something could also upset the counts of later cases.
TEST_F(RefusedFormsTest, TypedFieldsComeBack) {
  const std::string category = std::to_string(housing_);
  const std::string period = std::to_string(period_);
  const std::string visa = text("SELECT id FROM credit_card WHERE name = 'Visa'");
  // The edit cases need rows that already exist, so a keyword rule and an income source are added
  // first through the real forms. Their ids are then read back to build the edit paths.
  post_and_follow("/categories/mappings/add", {{"keyword", "cafe"}, {"category_id", category}});
  const std::string rule = text("SELECT id FROM category_mapping WHERE keyword = 'cafe'");
  post_and_follow("/income/add", {{"name", "Salary"},
                                  {"amount", "3400"},
                                  {"description", ""},
                                  {"frequency", "monthly"},
                                  {"payment_schedule_type", "fixed_day"},
                                  {"payment_day", "1"},
                                  {"notes", ""},
                                  {"active", "1"}});
  const std::string salary = text("SELECT id FROM income_source WHERE name = 'Salary'");
  // The edit of an income source, refused for its amount: everything typed comes back.
  const auto income_edit = [&](const char* amount) {
    // Each value differs from what the stored Salary row holds, so a form refilled from the
    // database instead of from the post would be noticed. The amount is the one bad part, and the
    // caller chooses it: "-1" reads as a number but is too low, "3k" does not read at all.
    return web::Params{{"name", "Salary (new job)"},
                       {"amount", amount},
                       {"description", "Hospital"},
                       {"frequency", "semi-monthly"},
                       {"payment_schedule_type", "semi_monthly"},
                       {"pay_day_1", "10"},
                       {"pay_day_2", "25"},
                       {"category_id", category},
                       {"notes", "Raise in May"}};
  };
  // Mirrors income_edit field by field: text inputs are looked for as value, choices as a selected
  // option and the notes as text area content. A change to a value in one of the two must be made
  // in the other.
  const auto income_kept = [&](const char* amount) {
    return std::vector<std::string>{"value=\"" + std::string(amount) + "\"",
                                    "value=\"Salary (new job)\"",
                                    "value=\"Hospital\"",
                                    "<option value=\"semi-monthly\" selected>",
                                    "<option value=\"semi_monthly\" selected>",
                                    "<option value=\"10\" selected>",
                                    "<option value=\"25\" selected>",
                                    "<option value=\"" + category + "\" selected>",
                                    ">Raise in May</textarea>"};
  };
  // The text in untouched is placed after "SELECT COUNT(*) FROM ", so it may be a bare table name
  // or a table with a condition. A bare name works where the table starts empty, as subscription
  // does. Tables that already hold rows need a condition that matches nothing unless the refused
  // form was stored: for the income edits, a row whose name is not Salary or whose amount is not
  // 3400. The strings in kept are searched for anywhere in the page.
  const struct {
    const char* what;
    std::string path;
    web::Params fields;
    std::string untouched;  // rows that must not be there after the refusal; empty: none to count
    std::vector<std::string> kept;
  } cases[] = {
      {"bill without an amount",
       "/subscriptions/add",
       {{"name", "Water"},
        {"amount", ""},
        {"description", "City water"},
        {"start_date", "2026-01-01"},
        {"end_date", ""},
        {"billing_cycle", "quarterly"},
        {"next_payment_date", "2026-04-02"},
        {"category_id", category},
        {"vendor_url", "https://water.example"},
        {"notes", "Meter 12"}},
       "subscription",
       {"value=\"Water\"", "value=\"City water\"", "value=\"2026-04-02\"",
        "value=\"https://water.example\"", ">Meter 12</textarea>",
        "<option value=\"quarterly\" selected>", "<option value=\"" + category + "\" selected>"}},
      {"card charge without a card",
       "/runway/cc/new/" + std::to_string(period_),
       {{"card_id", ""},
        {"entry_type", "payment"},
        {"amount", "42.10"},
        {"entry_date", "2026-03-09"},
        {"description", "Groceries"},
        {"notes", "Split later"}},
       "credit_card_entry",
       {"value=\"42.10\"", "value=\"Groceries\"", "value=\"2026-03-09\"", ">Split later</textarea>",
        "<option value=\"payment\" selected>"}},
      {"income edited below zero", "/income/edit/" + salary, income_edit("-1"),
       "income_source WHERE name != 'Salary' OR amount != 3400", income_kept("-1")},
      {"income edited with an amount that does not read", "/income/edit/" + salary,
       income_edit("3k"), "income_source WHERE name != 'Salary' OR amount != 3400",
       income_kept("3k")},
      {"reminder without a title",
       "/reminders/add",
       {{"title", " "},
        {"description", "Call the office"},
        {"due_date", "2026-03-20"},
        {"amount", "75.50"},
        {"recurrence_pattern", "monthly"},
        {"category_id", category}},
       "reminder",
       {"value=\"Call the office\"", "value=\"75.50\"", "value=\"2026-03-20\"",
        "<option value=\"monthly\" selected>", "<option value=\"" + category + "\" selected>"}},
      {"goal with an unreadable target",
       "/goals/add",
       {{"name", "Car"},
        {"target_amount", "lots"},
        {"current_amount", "300"},
        {"description", "A used one"},
        {"target_date", "2027-01-31"},
        {"priority", "high"},
        {"category_id", category},
        {"notes", "Ask Sam"}},
       "financial_goal",
       {"value=\"lots\"", "value=\"300\"", "value=\"A used one\"", "value=\"2027-01-31\"",
        "<option value=\"high\" selected>", "<option value=\"" + category + "\" selected>",
        ">Ask Sam</textarea>"}},
      {"period ending before it starts",
       "/runway/period/new",
       {{"name", "Spring"},
        {"start_date", "2026-06-10"},
        {"end_date", "2026-06-01"},
        {"starting_balance", "120.50"},
        {"notes", "Trip"}},
       "runway_period WHERE name = 'Spring'",
       {"value=\"Spring\"", "value=\"2026-06-10\"", "value=\"2026-06-01\"", "value=\"120.50\"",
        ">Trip</textarea>"}},
      {"line with an unreadable amount",
       "/runway/item/new/" + period,
       {{"name", "Holiday"},
        {"item_type", "reserve"},
        {"amount", "lots"},
        {"due_date", "2026-03-15"},
        {"target_period_id", period},
        {"notes", "Half"}},
       "runway_item",
       {"value=\"Holiday\"", "value=\"lots\"", "value=\"2026-03-15\"", ">Half</textarea>",
        "<option value=\"reserve\" selected>", "<option value=\"" + period + "\" selected>"}},
      {"close with an unreadable balance",
       "/runway/period/" + period + "/close",
       {{"actual_balance", "about 90"}},
       "runway_item",
       {"value=\"about 90\""}},
      {"generate an unreadable count",
       "/runway/period/generate-multiple",
       {{"count", "many"}},
       "runway_period WHERE name != 'March'",
       {"value=\"many\""}},
      {"card with an unreadable balance",
       "/runway/cards/new",
       {{"name", "Store card"}, {"current_balance", "some"}, {"credit_limit", "500"}},
       "credit_card WHERE name = 'Store card'",
       {"value=\"Store card\"", "value=\"some\"", "value=\"500\""}},
      {"rebuild of a card's balance",
       "/runway/cards/" + visa + "/recalculate",
       {{"starting_balance", "x1"}},
       "",
       {"value=\"x1\""}},
      {"category with a name taken",
       "/categories/add",
       {{"name", "Home costs"},
        {"description", "Pipes"},
        {"icon", "fa-wrench"},
        {"color", "#336699"},
        {"parent_category_id", category},
        {"exclude_from_totals", "1"}},
       "category WHERE description = 'Pipes'",
       {"value=\"Pipes\"", "value=\"fa-wrench\"", "value=\"#336699\"",
        "<option value=\"" + category + "\" selected>", "value=\"1\" checked"}},
      {"keyword rule without a category",
       "/categories/mappings/add",
       {{"keyword", "plumber"}, {"category_id", ""}, {"payment_method", "Card"}},
       "category_mapping WHERE keyword = 'plumber'",
       {"value=\"plumber\"", "value=\"Card\""}},
      {"keyword rule edited without a category",
       "/categories/mappings/edit/" + rule,
       {{"keyword", "latte"}, {"category_id", ""}, {"payment_method", "Cash"}},
       "category_mapping WHERE keyword = 'latte'",
       {"value=\"latte\"", "value=\"Cash\""}},
      {"keyword rule of the older editor without a category",
       "/transactions/category-mappings",
       {{"action", "add"}, {"keyword", "bakery"}, {"category_id", ""}},
       "category_mapping WHERE keyword = 'bakery'",
       {"value=\"bakery\""}},
      {"secondary backup folder in a system folder",
       "/backup/settings",
       {{"secondary_backup_path", "/srv"}},
       "",
       {"value=\"/srv\""}},
      {"profile with a username taken",
       "/auth/edit_profile",
       {{"username", "other"},
        {"email", "new@example.com"},
        {"first_name", "Ann"},
        {"last_name", "Lee"},
        {"currency_preference", "EUR"}},
       "user WHERE first_name = 'Ann'",
       {"value=\"other\"", "value=\"new@example.com\"", "value=\"Ann\"", "value=\"Lee\"",
        "<option value=\"EUR\" selected>"}},
      {"app lock with a recovery email taken",
       "/auth/app-lock",
       {{"new_password", "typed-secret"},
        {"confirm_password", "typed-secret"},
        {"recovery_email", "other@example.com"},
        {"understand_no_recovery", "y"}},
       "user WHERE password_hash IS NOT NULL",
       {"value=\"other@example.com\"", "value=\"y\" checked"}},
      {"reset asked for an unknown email",
       "/auth/forgot_password",
       {{"email", "nobody@example.com"}},
       "user WHERE reset_token IS NOT NULL",
       {"value=\"nobody@example.com\""}},
  };
  add_account("other", "other@example.com");
  for (const auto& c : cases) {
    const std::string body = refused(c.path, c.fields);
    // Without this check a form that was accepted and then shown again with the same values could
    // pass the checks for kept fields.
    EXPECT_TRUE(has(body, "alert-danger")) << c.what << ": no refusal shown";
    for (const auto& part : c.kept) EXPECT_TRUE(has(body, part)) << c.what << ": lost " << part;
    // A password is the exception to giving back what was typed. The value is searched for in the
    // whole page, so a test password has to be a text the page would not otherwise contain, like
    // "typed-secret", and must not be empty, because an empty text is found in any page.
    for (const auto& [name, value] : c.fields) {
      if (has(name, "password")) {
        EXPECT_FALSE(has(body, value)) << c.what << ": shows a password";
      }
    }
    // The cases with no condition, the card balance rebuild and the backup folder, are checked by
    // the page alone.
    if (!c.untouched.empty()) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM " + c.untouched), 0) << c.what;
    }
  }
  // What was kept for a refused form is shown once: the next visit starts afresh.
  EXPECT_FALSE(has(page("/subscriptions/add"), "value=\"City water\""));
}

// The bills page holds one payment form for each bill, with the same field names in each. A
// refused payment must put the typed values and the error mark into the form of the bill it was
// for, and leave the other bill's form at its usual values.
TEST_F(RefusedFormsTest, ARefusedPaymentComesBackInItsOwnRow) {
  // Both bills have the same amount and due date, so a difference between their forms can come
  // only from the refused payment.
  for (const char* name : {"Water", "Power"}) {
    post_and_follow("/subscriptions/add", {{"name", name},
                                           {"amount", "40"},
                                           {"description", ""},
                                           {"start_date", "2026-01-01"},
                                           {"billing_cycle", "monthly"},
                                           {"next_payment_date", "2026-03-20"},
                                           {"category_id", std::to_string(housing_)},
                                           {"active", "1"}});
  }
  const std::string power = text("SELECT id FROM subscription WHERE name = 'Power'");
  // The negative amount causes the refusal. The date is valid but differs from the fixed today, 10
  // March, so it shows whether a good value is kept along with the bad one.
  const std::string body =
      refused("/subscriptions/pay",
              {{"bill_id", power}, {"payment_date", "2026-03-08"}, {"payment_amount", "-41.25"}});
  EXPECT_TRUE(has(body, "greater than zero"));
  // Each row's form, from its card to the next: only Power's holds what was typed.
  const auto row = [&body](const std::string& id) {
    // The closing quote is part of the search text, so id 1 does not match id 12. The slice runs
    // from that mark to the end of the next form. If the id is not on the page the result is
    // empty, which makes the positive checks below fail.
    const auto start = body.find("data-id=\"" + id + "\"");
    return start == std::string::npos ? std::string()
                                      : body.substr(start, body.find("</form>", start) - start);
  };
  const std::string water = row(text("SELECT id FROM subscription WHERE name = 'Water'"));
  const std::string typed = row(power);
  EXPECT_TRUE(has(typed, "value=\"2026-03-08\"") && has(typed, "value=\"-41.25\"")) << typed;
  EXPECT_TRUE(has(typed, "aria-invalid"));
  // Water shows the defaults: today's date from the fixed clock and the bill's own amount with two
  // decimals. This positive check also gives the next one its meaning, since an empty slice would
  // contain no aria-invalid either.
  EXPECT_TRUE(has(water, "value=\"2026-03-10\"") && has(water, "value=\"40.00\"")) << water;
  EXPECT_FALSE(has(water, "aria-invalid"));
  // The table name is quoted because TRANSACTION is a keyword in SQL. The count of zero shows that
  // the refused payment did not reach the ledger.
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 0);
}

using test_support::marked_fields;

// The rule editor lists an edit form for each rule and an add form, all posting to one path with
// the same field names. A mark therefore cannot be tied to its form by path and name, so the test
// cuts out single rows and looks for marks inside them.
TEST_F(RefusedFormsTest, ARefusedRuleEditComesBackInItsOwnRow) {
  const std::string editor = "/transactions/category-mappings";
  const std::string housing = std::to_string(housing_);
  const std::string food = std::to_string(add_category("Food"));
  // Two rules with the same category are stored: cafe is the one edited, and plumber shows whether
  // its neighbour stays as it was.
  for (const char* keyword : {"cafe", "plumber"}) {
    post_and_follow(editor, {{"action", "add"}, {"keyword", keyword}, {"category_id", housing}});
  }
  const std::string cafe = text("SELECT id FROM category_mapping WHERE keyword = 'cafe'");
  const std::string plumber = text("SELECT id FROM category_mapping WHERE keyword = 'plumber'");
  // Joins the keywords and category ids of all the rules into one text; with a category id of 7 it
  // would read like cafe7,plumber7. Comparing this text at the end catches a changed, added or
  // removed rule in a single check.
  const std::string before =
      text("SELECT group_concat(keyword || category_id) FROM category_mapping");
  // Each case spoils one part of the edit: an empty keyword, an empty category, or the id 987,
  // which no category here is expected to have. The first two share a message, so the marked field
  // is what tells them apart.
  const struct {
    const char* what;
    std::string keyword;
    std::string category;
    const char* message;
    const char* marked;
    std::vector<std::string> kept;  // in the refused row, as typed
  } cases[] = {
      {"no keyword",
       "",
       food,
       "Missing required information.",
       "keyword",
       {"name=\"keyword\" value=\"\"", "<option value=\"" + food + "\" selected>"}},
      {"no category",
       "brunch",
       "",
       "Missing required information.",
       "category_id",
       {"value=\"brunch\""}},
      {"a category that is gone",
       "brunch",
       "987",
       "Please select a valid category",
       "category_id",
       {"value=\"brunch\""}},
  };
  // A row's edit form, from its form tag to the next.
  const auto row = [](const std::string& body, const std::string& id) {
    // The hidden mapping_id input identifies the row but sits inside its form. The search
    // therefore steps back to the nearest form tag before it and then forward to the closing tag,
    // so that fields placed ahead of the hidden input are part of the slice too.
    const auto at = body.find("name=\"mapping_id\" value=\"" + id + "\"");
    if (at == std::string::npos) return std::string();
    const auto start = body.rfind("<form", at);
    return body.substr(start, body.find("</form>", at) - start);
  };
  for (const auto& c : cases) {
    const std::string body = refused(editor, {{"action", "edit"},
                                              {"mapping_id", cafe},
                                              {"keyword", c.keyword},
                                              {"category_id", c.category}});
    EXPECT_TRUE(has(body, c.message)) << c.what;
    const std::string typed = row(body, cafe);
    // marked_fields gives entries of the form path|field, so comparing the whole list checks the
    // right field and also that no second field of this row is marked.
    EXPECT_EQ(marked_fields(typed), std::vector<std::string>{editor + "|" + c.marked}) << c.what;
    // The row check above cannot see the rest of the page. A total of one rules out a mark in
    // plumber's row or in the add form.
    EXPECT_EQ(marked_fields(body).size(), 1u) << c.what << ": only the refused row is marked";
    for (const auto& part : c.kept) EXPECT_TRUE(has(typed, part)) << c.what << ": lost " << part;
    const std::string other = row(body, plumber);
    // The other row must still show its stored keyword and category. These are positive checks, so
    // they also fail if the row is missing from the page.
    EXPECT_TRUE(has(other, "value=\"plumber\"") &&
                has(other, "<option value=\"" + housing + "\" selected>"))
        << c.what << ": " << other;
    // The add form has a keyword field as well. It must stay empty, or the text typed for an edit
    // could be sent as a new rule.
    EXPECT_TRUE(has(body, "value=\"\" placeholder=\"Keyword\"")) << c.what << ": add form typed";
  }
  // A refused add marks the add form alone, none of the rows' fields of the same names.
  EXPECT_EQ(
      marked_fields(refused(editor, {{"action", "add"}, {"keyword", "x"}, {"category_id", ""}})),
      std::vector<std::string>{editor + "|category_id"});
  // Covers the three refused edits and the refused add together: both rules are as they were, and
  // x was not added.
  EXPECT_EQ(text("SELECT group_concat(keyword || category_id) FROM category_mapping"), before);
  // Shown once: the next visit shows the stored rule again.
  EXPECT_TRUE(has(row(page(editor), cafe), "value=\"cafe\""));
}

// Each case breaks a form in one place and expects exactly one field on the whole page to be
// marked as wrong. It also checks that the mark points to the element that holds the message: the
// shared flash area for most planning forms, or a text beside the field for the account forms.
TEST_F(RefusedFormsTest, TheRefusedFieldIsMarked) {
  const std::string period = std::to_string(period_);
  // This session stays open for the whole test, because the user is read through it here and again
  // at the end. Each write is committed at once so that the app's requests work with the new
  // state.
  db::Session session(app_.database());
  planning::CreditCard card;
  // Amex joins the Visa card from SetUp, so the card list has two rows with the same field and a
  // mark on both would be noticed. The goals Boat and Roof below serve the same purpose.
  card.name = "Amex";
  card.insert(session);
  session.commit();
  const std::string amex = std::to_string(card.id);
  post_and_follow("/goals/add", {{"name", "Boat"}, {"target_amount", "900"}});
  post_and_follow("/goals/add", {{"name", "Roof"}, {"target_amount", "800"}});
  const std::string roof = text("SELECT id FROM financial_goal WHERE name = 'Roof'");
  // The parts of an income form that are valid. The cases add the schedule fields, so the schedule
  // is the one thing left to refuse.
  const web::Params income = {
      {"name", "Pay"}, {"amount", "100"}, {"description", ""}, {"notes", ""}};
  // Works on a copy, so the shared forms stay as they are. Since set() replaces a value already
  // present, with(relock, ...) can swap the right current password for "nope" without leaving two
  // values under one name.
  const auto with = [](web::Params fields, const web::Params& more) {
    for (const auto& [key, value] : more) fields.set(key, value);
    return fields;
  };
  // The account forms show a field's message beside it, where its mark points.
  add_account("other", "other@example.com");
  // Gives the signed-in account a password, which the current password cases need in order to have
  // something to be wrong about. The browser signed in during SetUp, before the password existed.
  // The lookup is dereferenced directly, so the account must be named "me".
  core::User me = *core::User::find_by_username(session, "me");
  me.set_password("lock-pass");
  me.update(session);
  session.commit();
  // The current password is right and the two new ones agree, so a case built from this fails for
  // its own reason. Posted unchanged to the app lock it is refused for the recovery email it
  // lacks.
  const web::Params relock = {
      {"current_password", "lock-pass"}, {"new_password", "abcd"}, {"confirm_password", "abcd"}};
  // A case that names neither described_by nor message uses the flash area and skips the check for
  // a text beside the field. An entry in marked has the form's path, a bar and the field's name.
  // For the app lock removal the message element is called remove_current_password-error while the
  // field is still current_password, so the element's id cannot be worked out from the field's
  // name.
  const struct {
    const char* what;
    std::string path;
    web::Params fields;
    std::string marked;
    std::string described_by = "flash-messages";
    std::string message = "";  // shown beside the field, when it is not the flashed one
  } cases[] = {
      {"budget ending before it starts",
       "/budgets/add",
       {{"category_id", std::to_string(housing_)},
        {"amount", "10"},
        {"start_date", "2026-03-10"},
        {"end_date", "2026-03-01"},
        {"notes", ""}},
       "/budgets/add|end_date"},
      {"paydays on the same day", "/income/add",
       with(income, {{"frequency", "semi-monthly"}, {"pay_day_1", "5"}, {"pay_day_2", "5"}}),
       "/income/add|pay_day_2"},
      {"nth weekday without its weekday", "/income/add",
       with(income, {{"frequency", "monthly"},
                     {"payment_schedule_type", "nth_weekday"},
                     {"payment_nth", "2"},
                     {"payment_weekday", ""}}),
       "/income/add|payment_weekday"},
      {"line aimed at a period that is gone",
       "/runway/item/new/" + period,
       {{"name", "Move"}, {"amount", "5"}, {"target_period_id", "999"}},
       "/runway/item/new/" + period + "|target_period_id"},
      {"close with an unreadable balance",
       "/runway/period/" + period + "/close",
       {{"actual_balance", "abc"}},
       "/runway/period/" + period + "/close|actual_balance"},
      {"generate an unreadable count",
       "/runway/period/generate-multiple",
       {{"count", "many"}},
       "/runway/period/generate-multiple|count"},
      // On a list of row forms only the refused row's field is marked.
      {"rebuild of one card's balance",
       "/runway/cards/" + amex + "/recalculate",
       {{"starting_balance", "x"}},
       "/runway/cards/" + amex + "/recalculate|starting_balance"},
      {"progress of one goal",
       "/goals/update-progress/" + roof,
       {{"current_amount", "x"}},
       "/goals/update-progress/" + roof + "|current_amount"},
      {"password change with a wrong current password", "/auth/change_password",
       with(relock, {{"current_password", "nope"}}), "/auth/change_password|current_password",
       "current_password-error", "Current password is incorrect"},
      {"app lock with a wrong current password", "/auth/app-lock",
       with(relock, {{"current_password", "nope"}}), "/auth/app-lock|current_password",
       "current_password-error", "Current password is incorrect"},
      {"app lock with a recovery email taken", "/auth/app-lock",
       with(relock, {{"recovery_email", "other@example.com"}}), "/auth/app-lock|recovery_email",
       "recovery_email-error", "That email is already in use by another account."},
      {"app lock without a recovery email", "/auth/app-lock", relock,
       "/auth/app-lock|recovery_email", "recovery_email-error",
       "Add a recovery email so you can reset"},
      {"app lock removal with a wrong password",
       "/auth/remove-app-lock",
       {{"current_password", "nope"}},
       "/auth/remove-app-lock|current_password",
       "remove_current_password-error",
       "Current password is incorrect"},
      {"profile with a username taken",
       "/auth/edit_profile",
       {{"username", "other"}, {"currency_preference", "USD"}},
       "/auth/edit_profile|username",
       "username-error",
       "That username is already taken."},
      {"profile with an email taken",
       "/auth/edit_profile",
       {{"username", "me"}, {"email", "other@example.com"}, {"currency_preference", "USD"}},
       "/auth/edit_profile|email",
       "email-error",
       "That email is already taken."},
      {"reset asked for an unknown email",
       "/auth/forgot_password",
       {{"email", "nobody@example.com"}},
       "/auth/forgot_password|email",
       "email-error",
       "Email address not found"},
  };
  for (const auto& c : cases) {
    const std::string body = refused(c.path, c.fields);
    // The whole list is compared, so a missing mark, a mark on the wrong field and an extra mark
    // in another row all fail here.
    EXPECT_EQ(marked_fields(body), std::vector<std::string>{c.marked}) << c.what;
    // Assistive technology reads the element named by aria-describedby together with the field, so
    // it has to be the one that holds the message.
    EXPECT_TRUE(has(body, "aria-describedby=\"" + c.described_by + "\"")) << c.what;
    if (!c.message.empty()) {
      // The text must come directly after the element opens, which ties the message to the id the
      // field points at. It may continue past the part given, so a case can name just the start of
      // a long sentence.
      EXPECT_TRUE(has(body, "id=\"" + c.described_by + "\"><div>" + c.message)) << c.what;
    }
  }
  // The user is looked up afresh, so this reads what is stored: none of the refused forms replaced
  // the password with "abcd".
  EXPECT_TRUE(core::User::find_by_username(session, "me")->check_password("lock-pass"));
  // The mark is shown once, like the typed values.
  EXPECT_TRUE(marked_fields(page("/goals/")).empty());
}

// Checks zero in two spellings and a negative target on the add form, then the same rule on the
// edit form.
TEST_F(RefusedFormsTest, GoalTargetMustBeAboveZero) {
  for (const char* target : {"0", "0.00", "-5"}) {
    const std::string body = refused(
        "/goals/add", {{"name", "Nothing"}, {"target_amount", target}, {"current_amount", "0"}});
    EXPECT_TRUE(has(body, "Error adding goal: Target amount must be greater than zero.")) << target;
  }
  // This has to run before the Trip goal is added below, while the table is still expected to be
  // empty.
  EXPECT_EQ(count("SELECT COUNT(*) FROM financial_goal"), 0);
  // An edit is held to the same rule and leaves the stored goal as it was.
  post_and_follow("/goals/add", {{"name", "Trip"}, {"target_amount", "900"}});
  // The query needs no condition, because the refused goals left nothing and Trip is the single
  // row.
  const std::string id = text("SELECT id FROM financial_goal");
  const std::string body =
      refused("/goals/edit/" + id, {{"name", "Trip"}, {"target_amount", "-1"}});
  EXPECT_TRUE(has(body, "Error updating goal: Target amount must be greater than zero."));
  EXPECT_TRUE(has(body, "value=\"-1\""));
  // The target is read as text and must be exactly "900", so the refused -1 did not replace it.
  EXPECT_EQ(text("SELECT target_amount FROM financial_goal"), "900");
}

// An optional amount may be left empty, but one that was typed has to be a number. The sample "7o"
// ends in a letter: a reader that stopped at the first wrong character would take it as 7, and
// dropping it would quietly store no amount. Both would hide the typing error from the user.
TEST_F(RefusedFormsTest, AnOptionalAmountThatDoesNotReadIsRefused) {
  // Tax is stored with an amount of 12 and an empty description, the state that the edit case must
  // find unchanged.
  post_and_follow(
      "/reminders/add",
      {{"title", "Tax"}, {"description", ""}, {"due_date", "2026-04-15"}, {"amount", "12"}});
  const std::string tax = text("SELECT id FROM reminder WHERE title = 'Tax'");
  // The condition for the edit, amount != 12 OR description IS NOT NULL, expects the empty
  // description of Tax to be stored as NULL. The refused edit posts "Car" as its description, so
  // this also catches a save that skips the bad amount but keeps the other fields.
  const struct {
    const char* what;
    std::string path;
    web::Params fields;
    const char* message;
    std::string marked;
    std::string untouched;  // no row may match after the refusal
  } cases[] = {
      {"reminder added with an amount of 7o",
       "/reminders/add",
       {{"title", "Insurance"},
        {"description", "Car"},
        {"due_date", "2026-04-01"},
        {"amount", "7o"}},
       "Error adding reminder: Amount must be a number.",
       "/reminders/add|amount",
       "reminder WHERE title = 'Insurance'"},
      {"reminder edited to an amount of 7o",
       "/reminders/edit/" + tax,
       {{"title", "Tax"}, {"description", "Car"}, {"due_date", "2026-04-15"}, {"amount", "7o"}},
       "Error updating reminder: Amount must be a number.",
       "/reminders/edit/" + tax + "|amount",
       "reminder WHERE amount != 12 OR description IS NOT NULL"},
      {"goal with a current amount of 7o",
       "/goals/add",
       {{"name", "Bike"}, {"target_amount", "400"}, {"current_amount", "7o"}},
       "Current amount must be a number.",
       "/goals/add|current_amount",
       "financial_goal"},
      {"card with a credit limit of 7o",
       "/runway/cards/new",
       {{"name", "Store card"}, {"current_balance", "0"}, {"credit_limit", "7o"}},
       "Credit limit must be a number.",
       "/runway/cards/new|credit_limit",
       "credit_card WHERE name = 'Store card'"},
  };
  for (const auto& c : cases) {
    const std::string body = refused(c.path, c.fields);
    EXPECT_TRUE(has(body, c.message)) << c.what;
    EXPECT_EQ(test_support::marked_fields(body), std::vector<std::string>{c.marked}) << c.what;
    // Looks for each typed value as a value attribute, so it suits text inputs. A field shown in a
    // text area would need a different check, as in the tests above.
    for (const auto& [name, value] : c.fields) {
      if (name != "description" || !value.empty()) {
        EXPECT_TRUE(has(body, "value=\"" + value + "\"")) << c.what << ": lost " << name;
      }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + c.untouched), 0) << c.what;
  }
  // Left empty, the optional amounts are none.
  post_and_follow(
      "/reminders/add",
      {{"title", "Call"}, {"description", ""}, {"due_date", "2026-04-02"}, {"amount", " "}});
  post_and_follow("/goals/add",
                  {{"name", "Rainy"}, {"target_amount", "50"}, {"current_amount", ""}});
  // A single space counts as empty just like an empty text does, and both are stored as 0 rather
  // than refused. This is the other side of the rule: leaving the field blank is fine, and only
  // text that does not read is an error.
  EXPECT_EQ(text("SELECT amount FROM reminder WHERE title = 'Call'"), "0");
  EXPECT_EQ(text("SELECT current_amount FROM financial_goal WHERE name = 'Rainy'"), "0");
}

// Posts seven forms with four amounts each, 28 refusals in all. The last amount, -0.004, is closer
// to zero than half a cent, so it would round to zero cents and is refused like the others.
TEST_F(RefusedFormsTest, AmountsAtOrBelowZeroAreRefused) {
  const std::string category = std::to_string(housing_);
  const std::string visa = text("SELECT id FROM credit_card WHERE name = 'Visa'");
  const std::string charges = "/runway/cc/new/" + std::to_string(period_);
  // Holds everything a card charge needs except its amount. It serves both to add a charge and to
  // edit one.
  const web::Params charge = {
      {"card_id", visa}, {"entry_type", "charge"}, {"entry_date", "2026-03-09"}};
  // One valid charge of 20 is stored from a copy, which leaves charge itself without an amount.
  // The edit case needs the id of this entry, and the balance check at the end relies on its 20.
  auto first = charge;
  first.add("amount", "20");
  post_and_follow(charges, first);
  const std::string entry = text("SELECT id FROM credit_card_entry");
  // Takes the fields by value, so each round starts from the form as listed and no amount is left
  // over from the round before.
  const auto with_amount = [](web::Params fields, const char* field, const char* amount) {
    fields.set(field, amount);
    return fields;
  };
  // The forms leave out the field under test, which the loop fills in; the rest is meant to be
  // acceptable, so the amount is the reason for the refusal. Some messages begin with "Error
  // adding" and others do not, so the full expected text is given for each form. As in the first
  // test, table may carry a condition that leaves out rows stored on purpose, such as the first
  // charge.
  const struct {
    const char* what;
    std::string path;
    web::Params fields;
    const char* field;
    const char* message;
    std::string table;
  } forms[] = {
      {"budget",
       "/budgets/add",
       {{"category_id", category},
        {"start_date", "2026-03-01"},
        {"budget_period", "monthly"},
        {"notes", ""}},
       "amount",
       "Error adding budget: Amount must be greater than zero.",
       "budget"},
      {"bill",
       "/subscriptions/add",
       {{"name", "Water"},
        {"description", ""},
        {"start_date", "2026-01-01"},
        {"billing_cycle", "monthly"},
        {"next_payment_date", "2026-03-20"},
        {"category_id", category}},
       "amount",
       "Amount must be greater than zero.",
       "subscription"},
      {"income",
       "/income/add",
       {{"name", "Pay"}, {"description", ""}, {"frequency", "monthly"}, {"notes", ""}},
       "amount",
       "Amount must be greater than zero.",
       "income_source"},
      {"card's credit limit",
       "/runway/cards/new",
       {{"name", "Store card"}, {"current_balance", "0"}},
       "credit_limit",
       "Credit limit must be greater than zero.",
       "credit_card WHERE name = 'Store card'"},
      {"card charge", charges, charge, "amount",
       "Error adding entry: Amount must be greater than zero.",
       "credit_card_entry WHERE id != " + entry},
      {"card charge edited", "/runway/cc/" + entry + "/edit", charge, "amount",
       "Error updating entry: Amount must be greater than zero.",
       "credit_card_entry WHERE amount != 20"},
      {"reminder",
       "/reminders/add",
       {{"title", "Tax"}, {"description", ""}, {"due_date", "2026-03-20"}},
       "amount",
       "Error adding reminder: Amount must be greater than zero.",
       "reminder"},
  };
  for (const auto& form : forms) {
    for (const char* amount : {"0", "0.00", "-10", "-0.004"}) {
      const std::string what = std::string(form.what) + " of " + amount;
      const std::string body = refused(form.path, with_amount(form.fields, form.field, amount));
      EXPECT_TRUE(has(body, form.message)) << what;
      // The mark names the path the form was posted to, so the form shown again must send to that
      // same path.
      EXPECT_EQ(test_support::marked_fields(body),
                std::vector<std::string>{form.path + "|" + form.field})
          << what;
      // The text must come back as typed: "0.00" may not turn into "0", nor "-0.004" into a
      // rounded amount.
      EXPECT_TRUE(has(body, "value=\"" + std::string(amount) + "\"")) << what;
    }
    // Counted once after the four amounts of a form, so a row stored by any of them is found here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + std::string(form.table)), 0) << form.what;
  }
  // The balance still holds the first charge alone. A refused charge that changed the card before
  // failing, or an edit that undid the old 20 first, would show up as another number.
  EXPECT_EQ(text("SELECT current_balance FROM credit_card WHERE id = " + visa), "20");
  // 0.005 is a cent to money read half-up, but a credit limit is held half to even: 0.00.
  EXPECT_TRUE(has(refused("/runway/cards/new", {{"name", "Store card"}, {"credit_limit", "0.005"}}),
                  "Credit limit must be greater than zero."));
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_card WHERE name = 'Store card'"), 0);
}

// Checks money inside sentences, where a bare number could slip through: cents are always written
// out in the expected texts, and thousands are separated by a comma.
TEST_F(RefusedFormsTest, MoneyTextsReadAsEverywhereElse) {
  post_and_follow("/budgets/add", {{"category_id", std::to_string(housing_)},
                                   {"amount", "100"},
                                   {"budget_period", "monthly"},
                                   {"start_date", "2026-03-01"},
                                   {"end_date", ""},
                                   {"notes", ""}});
  // Against the monthly budget of 100, spending of 105.99 leaves an overrun of 5.99.
  add_transaction(housing_, "105.99", "2026-03-05", "Plumber");
  // The rent gets a category of its own. In the budgeted one its 1400 would count as spending too,
  // and the overrun would be 1405.99 instead of 5.99.
  const std::int64_t rent_category = add_category("Rent");
  post_and_follow("/subscriptions/add", {{"name", "Rent"},
                                         {"amount", "1400"},
                                         {"description", ""},
                                         {"start_date", "2026-01-01"},
                                         {"billing_cycle", "monthly"},
                                         {"next_payment_date", "2026-03-10"},
                                         {"category_id", std::to_string(rent_category)},
                                         {"active", "1"}});
  // The same amount and category as the bill, one day before its due date of 10 March, so marking
  // the bill paid finds this row and does not add a second one.
  add_transaction(rent_category, "1400.00", "2026-03-09", "Rent March");
  const std::string bill = text("SELECT id FROM subscription");
  // The pages are requested while this table is being built, in the order written: the budget page
  // is read first, and then the bill is marked paid. The loop below just compares the finished
  // texts.
  const struct {
    const char* what;
    std::string body;
    const char* text;
  } cases[] = {
      {"a budget overrun", page("/budgets/"), "Over by <strong data-remaining>$5.99</strong>"},
      {"the mark-paid match", post_and_follow("/subscriptions/mark_paid/" + bill, {}),
       "Matched with existing transaction from 2026-03-09 ($1,400.00). No duplicate created."},
  };
  for (const auto& c : cases) EXPECT_TRUE(has(c.body, c.text)) << c.what;
}

// Stores a bill without a vendor address, a goal without a target date and a recurring reminder
// without a pattern. The pages must then leave out the whole phrase around the missing part, not
// print it with a gap.
TEST_F(RefusedFormsTest, EmptyOptionalPartsAreLeftOut) {
  post_and_follow("/subscriptions/add", {{"name", "Gym"},
                                         {"amount", "30"},
                                         {"description", ""},
                                         {"start_date", "2026-01-01"},
                                         {"billing_cycle", "monthly"},
                                         {"next_payment_date", "2026-03-20"},
                                         {"category_id", std::to_string(housing_)},
                                         {"vendor_url", ""},
                                         {"active", "1"}});
  post_and_follow("/goals/add", {{"name", "Fund"}, {"target_amount", "500"}, {"target_date", ""}});
  post_and_follow("/reminders/add", {{"title", "Renew"},
                                     {"description", ""},
                                     {"due_date", "2026-03-15"},
                                     {"recurring", "1"},
                                     {"recurrence_pattern", ""}});
  const std::string bills = page("/subscriptions/");
  // Two checks, because a link could fail in two ways: its words could be shown with no address,
  // or an empty href could remain, which a browser resolves to the current page.
  EXPECT_FALSE(has(bills, "vendor site"));
  EXPECT_FALSE(has(bills, "href=\"\""));
  // The separator and the word "by" belong to the target date, so they have to go when there is no
  // date.
  EXPECT_FALSE(has(page("/goals/"), " · by"));
  const std::string reminders = page("/reminders/");
  // The reminder is still labelled as recurring, with nothing added after the word, since the
  // pattern was left empty.
  EXPECT_TRUE(has(reminders, "text-dark\">recurring</span>"));
  // No separator may trail the due date when nothing follows it.
  EXPECT_FALSE(has(reminders, "Mar 15, 2026 · "));
}

}  // namespace
