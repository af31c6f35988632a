/*
 * Drives the runway pages end to end: tests seed rows straight into the application's database,
 * send requests through a test client, and then check the redirect, the message on the page it
 * leads to, the JSON answer or the stored rows. Seeded rows are committed before a request is
 * sent, because the handlers read them from the same database. The expected dates and per-day
 * figures rest on the day the tests run under, 2026-03-10. Within a test the steps build on each
 * other, so balances, counts and names checked late depend on the earlier requests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "planning/budgets/budgets.h"
#include "planning/income/income_sources.h"
#include "planning/runway/credit_cards.h"
#include "planning/runway/runway.h"
#include "planning_http_fixture.h"

namespace {

using planning::RunwayPeriod;

// Adds seeding and lookup helpers to the shared HTTP fixture. Each database helper opens a session
// of its own and lets it end on return, so no session stays open across a request.
class RunwayHttpTest : public planning_test::PlanningHttpTest {
 protected:
  // The id is read from the object after the insert. The day is a day of the month, so a source
  // paid on day 1 is next due on 2026-04-01 when today is 2026-03-10.
  std::int64_t add_source(const std::string& name, const char* amount, int day) {
    db::Session session(app_.database());
    planning::IncomeSource source;
    source.name = name;
    source.amount = base::Decimal(amount);
    source.payment_day = day;
    source.insert(session);
    session.commit();
    return source.id;
  }
  // The parsed dates are dereferenced without a check, so callers must pass real dates in
  // YYYY-MM-DD form. The row is inserted directly and does not go through the form's checks; the
  // name is built from the two dates.
  std::int64_t add_period(const char* start, const char* end, const char* balance = "0") {
    db::Session session(app_.database());
    RunwayPeriod period;
    period.start_date = *base::parse_date(start);
    period.end_date = *base::parse_date(end);
    period.name = planning::period_name(period.start_date, period.end_date);
    period.starting_balance = base::Decimal(balance);
    period.insert(session);
    session.commit();
    return period.id;
  }
  // Status is left at its default, which matters for reserves: they lower living money only once
  // they are done. The period id must be that of a stored period.
  std::int64_t add_line(std::int64_t period, const char* type, const char* amount,
                        const std::string& name = "Line") {
    db::Session session(app_.database());
    planning::RunwayItem item;
    item.period_id = period;
    item.name = name;
    item.item_type = type;
    item.amount = base::Decimal(amount);
    item.insert(session);
    session.commit();
    return item.id;
  }
  // The result of the lookup is dereferenced, so the id must exist. Callers use the returned copy,
  // its lines included, after the session here has ended.
  RunwayPeriod period(std::int64_t id) {
    db::Session session(app_.database());
    return *RunwayPeriod::find(session, id);
  }
  // Formatting in SQL gives text with two decimals, so tests compare exact strings such as
  // "620.00" and not floating-point values.
  std::string balance(const std::string& card) {
    return text("SELECT printf('%.2f', current_balance) FROM credit_card WHERE name = '" + card +
                "'");
  }
  // Looks the card up by name, so it is only useful while a single card bears that name.
  std::string card_id(const std::string& card) {
    return std::to_string(count("SELECT id FROM credit_card WHERE name = '" + card + "'"));
  }
  // A script call as the period page makes it.
  test_support::HttpResponse script(const std::string& path, const nlohmann::json& body) {
    return client_->post_json(path, body, {{"X-CSRF-Token", token()}});
  }
  // Loads the page a redirect points to, for tests that check the redirect target and the message
  // separately. The response must carry a location.
  std::string page_of(const test_support::HttpResponse& response) {
    return planning_test::unescaped(client_->get(response.location()).body);
  }
  std::string p(std::int64_t id) { return "/runway/period/" + std::to_string(id); }
};

TEST_F(RunwayHttpTest, EveryRouteAsksAnonymousVisitorsToSignIn) {
  // This local string hides the fixture's period() helper for the rest of the test.
  const auto period = std::to_string(add_period("2026-03-07", "2026-03-20"));
  auto anonymous = app_.client();
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/runway/"},
           {"GET", "/runway/api/next-payday?x=1"},
           {"POST", "/runway/item/1/status"},
           {"POST", "/runway/period/" + period + "/close"},
           {"GET", "/runway/cards"},
           {"POST", "/runway/sync-all"}}) {
    // The POST calls carry no CSRF token, yet the expected answer is the sign-in redirect, so the
    // sign-in check has to come before any token check.
    const auto response =
        method == "GET" ? anonymous->get(path) : anonymous->post_json(path, {{"status", "done"}});
    EXPECT_EQ(response.status, 302) << path;
    EXPECT_TRUE(has(response.location(), "/auth/login?next=")) << response.location();
    // The whole address is compared, so a query string has to survive:
    // "/runway/api/next-payday?x=1" must come back unchanged after "next=".
    EXPECT_EQ(response.location(), "/auth/login?next=" + path);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM runway_item"), 0);
  const auto calendar = anonymous->get("/calendar?month=3&year=2026");
  EXPECT_EQ(calendar.status, 302);
  EXPECT_TRUE(has(calendar.location(), "/auth/login?next=/calendar"));
  // The walk-in sign-in sends the browser on, where the runway's message waits.
  const auto login = anonymous->get("/auth/login");
  // The login address may answer with a page or with a further redirect. Both are accepted, and in
  // the second case the message is looked for on the page the redirect leads to.
  const std::string shown =
      login.status == 302 ? anonymous->get(login.location()).body : login.body;
  EXPECT_TRUE(has(shown, "Please log in to access this feature.")) << login.status;
}

TEST_F(RunwayHttpTest, CreateEditAndDeletePeriods) {
  // An empty name is made from the dates; the same start and end day is accepted.
  std::string page = post_and_follow("/runway/period/new", {{"name", " "},
                                                            {"start_date", "2026-03-10"},
                                                            {"end_date", "2026-03-23"},
                                                            {"starting_balance", "1,000.005"},
                                                            {"notes", ""}});
  EXPECT_TRUE(has(page, "Period \"Mar 10 - Mar 23, 2026\" created successfully!"));
  // The thousands comma is accepted and half a cent rounds up: "1,000.005" is stored as 1000.01.
  EXPECT_EQ(text("SELECT printf('%.2f', starting_balance) FROM runway_period"), "1000.01");
  page = post_and_follow(
      "/runway/period/new",
      {{"name", "One day"}, {"start_date", "2026-03-10"}, {"end_date", "2026-03-10"}});
  EXPECT_TRUE(has(page, "Period \"One day\" created successfully!"));

  // 2026-02-30 has the right shape but is no real day, so it gets the same message as a malformed
  // date. An absent start date is also reported as a format error, and "nan" does not pass as a
  // number.
  const std::vector<std::pair<web::Params, const char*>> refusals = {
      {{{"start_date", "2026-03-10"}, {"end_date", "2026-03-09"}},
       "End date must be after start date."},
      {{{"start_date", "2026-03-10"}, {"end_date", "2026-02-30"}},
       "Error creating period: End date must be a date in the form YYYY-MM-DD."},
      {{{"end_date", "2026-03-10"}},
       "Error creating period: Start date must be a date in the form YYYY-MM-DD."},
      {{{"start_date", "2026-03-10"}, {"end_date", "2026-03-12"}, {"starting_balance", "nan"}},
       "Error creating period: Starting balance must be a number."},
  };
  // A refused form redirects back to itself, and the reason appears on the next page load. The
  // count after the loop shows that only the two accepted periods were stored.
  for (const auto& [fields, message] : refusals) {
    const auto response = post("/runway/period/new", fields);
    EXPECT_EQ(response.location(), "/runway/period/new");
    EXPECT_TRUE(has(page_of(response), message)) << message;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM runway_period"), 2);

  // A closed period warns when its starting balance changes, not when only its notes do.
  const auto id = count("SELECT id FROM runway_period WHERE name = 'One day'");
  // A line of zero keeps the projection at 0 and gives the later delete something to remove along
  // with the period. Closing at -5 then leaves a non-zero adjustment, which is needed because a
  // period whose projection matches exactly does not count as reconciled.
  add_line(id, "reserve", "0");
  post_and_follow(p(id) + "/close", {{"actual_balance", "-5"}});
  // The starting balance equals the stored 0, so this edit must not warn: closing keeps its
  // adjustment apart from the starting balance. The empty name keeps "One day", unlike on
  // creation, where an empty name is built from the dates.
  web::Params edit = {{"name", ""},
                      {"start_date", "2026-03-10"},
                      {"end_date", "2026-03-10"},
                      {"starting_balance", "0"},
                      {"notes", "just notes"}};
  // The local string named page hides the fixture method, hence the explicit this.
  EXPECT_TRUE(has(this->page(p(id) + "/edit"), "value=\"One day\""));
  page = post_and_follow(p(id) + "/edit", edit);
  EXPECT_TRUE(has(page, "Period updated successfully!"));
  EXPECT_FALSE(has(page, "This period was closed."));
  edit.set("starting_balance", "10");
  page = post_and_follow(p(id) + "/edit", edit);
  EXPECT_TRUE(has(page,
                  "This period was closed. Changing the starting balance may invalidate "
                  "the reconciliation — re-close this period to correct it."));
  EXPECT_TRUE(has(page, "Period updated successfully!"));
  EXPECT_EQ(period(id).name, "One day");

  page = post_and_follow(p(id) + "/delete", {});
  EXPECT_TRUE(has(page, "Period \"One day\" deleted."));
  EXPECT_EQ(count("SELECT COUNT(*) FROM runway_item"), 0);
  EXPECT_EQ(client_->get(p(id)).status, 404);
  EXPECT_EQ(client_->get(p(id) + "/edit").status, 404);

  // A stale form changes nothing.
  const auto stale = client_->post_form(
      "/runway/period/new",
      {{"csrf_token", "forged"}, {"start_date", "2026-03-10"}, {"end_date", "2026-03-12"}});
  EXPECT_EQ(stale.status, 302);
  // The period with the made-up name is still there after "One day" was deleted, so one row is
  // left and the forged request added none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM runway_period"), 1);
}

TEST_F(RunwayHttpTest, NextPaydayPresetAndNewPeriodSuggestions) {
  auto preset = [this] { return client_->get("/runway/api/next-payday").json(); };
  EXPECT_EQ(preset(),
            (nlohmann::json{{"success", false},
                            {"error", "No active income sources with payment schedules found"}}));
  EXPECT_TRUE(has(page("/runway/period/new"), "value=\"2026-03-10\""));

  // With today at 2026-03-10 and payment on day 1, the next payday is April 1 and the one after is
  // May 1. The suggested period ends the day before that second payday, on April 30.
  add_source("Salary", "2500.50", 1);
  auto answer = preset();
  EXPECT_EQ(answer["start_payday"], "2026-04-01");
  EXPECT_EQ(answer["suggested_start"], "2026-04-01");
  EXPECT_EQ(answer["suggested_end"], "2026-04-30");
  EXPECT_EQ(answer["end_payday"], "2026-05-01");
  EXPECT_EQ(answer["start_source"], "Salary");
  // The amount is a JSON number here, while the line status answers give money as strings with two
  // decimals.
  EXPECT_EQ(answer["start_amount"], 2500.5);

  const auto last = add_period("2026-03-01", "2026-03-10", "300");
  add_line(last, "income", "50.00");
  // With two sources the nearest payday starts the period and the next one ends it, whichever
  // source pays. Side job on March 15 comes first, then Salary on April 1, so the suggested end is
  // March 31.
  add_source("Side job", "100.00", 15);
  answer = preset();
  EXPECT_EQ(answer["suggested_start"], "2026-03-15");
  EXPECT_EQ(answer["start_source"], "Side job");
  EXPECT_EQ(answer["suggested_end"], "2026-03-31");
  EXPECT_EQ(answer["end_payday"], "2026-04-01");

  // The form starts the day after the last period, with its living money.
  const std::string form = page("/runway/period/new");
  // The last period ends on March 10, so the form offers March 11 to March 24, 14 days with both
  // ends counted. The balance is 300 + 50 of income = 350.
  EXPECT_TRUE(has(form, "value=\"2026-03-11\""));
  EXPECT_TRUE(has(form, "value=\"2026-03-24\""));
  EXPECT_TRUE(has(form, "value=\"350.00\""));
}

TEST_F(RunwayHttpTest, PeriodPageShowsFiguresLinesAndBudgetSpending) {
  const auto food = add_category("Food");
  const auto restaurants = add_category("Restaurants", food);
  add_transaction(food, "20.00", "2026-03-08");
  add_transaction(restaurants, "12.50", "2026-03-09");
  add_transaction(food, "99.00", "2026-03-21");  // after the period
  // This income falls before the period, so it plays no part in the budget's spending but does
  // count towards today's balance.
  add_transaction(food, "1000.00", "2026-03-01", "Pay", "income");
  const auto id = add_period("2026-03-07", "2026-03-20", "1000.00");
  add_line(id, "income", "2000.00", "Salary");
  add_line(id, "expense", "1200.00", "Rent");
  // The odd capitals are deliberate input: the budget line has to find the Food category
  // regardless of case.
  add_line(id, "budget", "300.00", "fOOD");
  add_line(id, "reserve", "50.00", "Savings");

  const std::string html = page(p(id));
  // 1000 + 2000 - 1200 - 300 = 1500; the pending reserve of 50 is not taken off. Spread over March
  // 10 to March 20 that gives 1500 / 11 = 136.36 a day.
  EXPECT_TRUE(has(html, "data-figure=\"living_money\">$1,500.00<"));
  // Eleven days left, today included.
  EXPECT_TRUE(has(html, "data-figure=\"dollars_per_day\">$136.36<"));
  // Spending includes the subcategory: 20.00 for Food plus 12.50 for Restaurants. The 99.00 dated
  // March 21 lies outside the period.
  EXPECT_TRUE(has(html, "data-actual-spending>spent $32.50<"));
  EXPECT_TRUE(has(html, "href=\"/runway/item/new/" + std::to_string(id) + "?type=reserve\""));
  // Today's balance is every income less every expense.
  EXPECT_TRUE(has(html, "data-current-balance>$868.50<"));
  // 1000 - 20 - 12.50 - 99 = 868.50, which includes the expense dated after today, and 868.50 / 11
  // = 78.95.
  EXPECT_TRUE(has(html, "data-actual-per-day>$78.95<"));
  const std::string list = page("/runway/");
  EXPECT_TRUE(has(list, "data-current-period"));
  EXPECT_TRUE(has(list, "data-living-money>$1,500.00<"));
}

TEST_F(RunwayHttpTest, LinesAddEditStatusToggleAndDelete) {
  const auto id = add_period("2026-03-07", "2026-03-20", "1000.00");
  std::string html = post_and_follow("/runway/item/new/" + std::to_string(id),
                                     {{"name", " Rent "}, {"amount", "1200"}, {"due_date", ""}});
  // The name is trimmed, a line sent without a type becomes an expense, and an empty due date is
  // accepted.
  EXPECT_TRUE(has(html, "Expense \"Rent\" added."));
  const std::string self = "/runway/item/new/" + std::to_string(id);
  // The second case has both an empty name and a bad amount and reports the amount, so amounts are
  // parsed before the name is checked.
  for (const auto& [fields, message] : std::vector<std::pair<web::Params, const char*>>{
           {{{"name", ""}}, "Item name is required."},
           {{{"name", ""}, {"amount", "abc"}}, "Error adding item: Amount must be a number."},
           {{{"name", "X"}, {"due_date", "2026-13-01"}},
            "Error adding item: Due date must be a date in the form YYYY-MM-DD."},
           {{{"name", "X"}, {"target_period_id", "999"}},
            "Error adding item: Target period 999 does not exist."}}) {
    const auto response = post(self, fields);
    EXPECT_EQ(response.location(), self);
    EXPECT_TRUE(has(page_of(response), message)) << message;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM runway_item"), 1);

  html = post_and_follow(self, {{"name", "Holiday"},
                                {"item_type", "reserve"},
                                {"amount", "100"},
                                {"target_period_id", std::to_string(id)}});
  EXPECT_TRUE(has(html, "Reserve \"Holiday\" added."));
  const auto reserve = std::to_string(count("SELECT id FROM runway_item WHERE name = 'Holiday'"));

  // A pending reserve does not lower living money; done does, and the answer says so.
  auto answer = script("/runway/item/" + reserve + "/toggle", {}).json();
  // Toggling changes only whether the line is enabled. Living money is 1000 - 1200 = -200 both
  // times, since the reserve is still pending.
  EXPECT_EQ(answer["is_enabled"], false);
  EXPECT_EQ(answer["living_money"], "-200.00");
  answer = script("/runway/item/" + reserve + "/toggle", {}).json();
  EXPECT_EQ(answer["is_enabled"], true);
  EXPECT_EQ(answer["living_money"], "-200.00");
  answer = script("/runway/item/" + reserve + "/status", {{"status", "done"}}).json();
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["status"], "done");
  // Done takes the reserve off: -200 - 100 = -300, and over the 11 days left -300 / 11 = -27.27.
  // The answer carries the new totals, so the caller need not reload the page.
  EXPECT_EQ(answer["living_money"], "-300.00");
  EXPECT_EQ(answer["total_reserves"], "100.00");
  EXPECT_EQ(answer["dollars_per_day"], "-27.27");

  const auto refused = script("/runway/item/" + reserve + "/status", {{"status", "closed"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json(), (nlohmann::json{{"success", false}, {"error", "Invalid status"}}));
  const auto forged = client_->post_json("/runway/item/" + reserve + "/status",
                                         {{"status", "skipped"}}, {{"X-CSRF-Token", "forged"}});
  EXPECT_EQ(forged.status, 400);
  // The status may also come as a form field.
  EXPECT_EQ(post("/runway/item/" + reserve + "/status", {{"status", "skipped"}}).json()["status"],
            "skipped");
  // No token header is passed here, and the unknown id is still expected to give 404, not the 400
  // of a forged token.
  EXPECT_EQ(client_->post_json("/runway/item/999/status", {{"status", "done"}}).status, 404);

  // Edit keeps status and links; an empty actual clears it.
  html = post_and_follow("/runway/item/" + reserve + "/edit", {{"name", ""},
                                                               {"amount", "80"},
                                                               {"actual_amount", "75.5"},
                                                               {"due_date", "2026-03-15"},
                                                               {"target_period_id", ""}});
  EXPECT_TRUE(has(html, "Item updated."));
  // The reserve was added last, so it is the last line. It is copied because the period returned
  // by the helper is gone once this statement ends.
  auto stored = period(id).items.back();
  // An empty name or an absent type keeps the stored value, but an empty target period removes the
  // link.
  EXPECT_EQ(stored.name, "Holiday");
  EXPECT_EQ(stored.item_type, "reserve");
  EXPECT_EQ(stored.status, "skipped");
  EXPECT_EQ(stored.actual_amount, base::Decimal("75.50"));
  EXPECT_FALSE(stored.target_period_id);
  EXPECT_TRUE(has(post_and_follow("/runway/item/" + reserve + "/edit",
                                  {{"amount", "x"}, {"actual_amount", ""}}),
                  "Error updating item: Amount must be a number."));
  post_and_follow("/runway/item/" + reserve + "/edit", {{"amount", "80"}, {"actual_amount", ""}});
  EXPECT_FALSE(period(id).items.back().actual_amount);

  html = post_and_follow("/runway/item/" + reserve + "/delete", {});
  EXPECT_TRUE(has(html, "Item \"Holiday\" deleted."));
  EXPECT_EQ(client_->get("/runway/item/" + reserve + "/edit").status, 404);
}

TEST_F(RunwayHttpTest, CardsAndEntriesMoveBalancesAtOnce) {
  const auto id = add_period("2026-03-07", "2026-03-20");
  const auto entries = "/runway/cc/new/" + std::to_string(id);
  EXPECT_TRUE(has(
      post_and_follow("/runway/cards/new",
                      {{"name", "Visa"}, {"current_balance", "500"}, {"credit_limit", "1000.005"}}),
      "Card \"Visa\" created."));
  // The same input rounds differently in the two fields: 1000.005 becomes 1000.00 as a credit
  // limit and 1000.01 as a balance just below.
  EXPECT_EQ(text("SELECT printf('%.2f', credit_limit) FROM credit_card"), "1000.00");
  post_and_follow("/runway/cards/new", {{"name", "Amex"}, {"current_balance", "1000.005"}});
  EXPECT_EQ(balance("Amex"), "1000.01");
  for (const auto& [fields, message] : std::vector<std::pair<web::Params, const char*>>{
           {{{"name", " "}}, "Card name is required."},
           {{{"name", "Visa"}}, "A card named \"Visa\" already exists."},
           {{{"name", "New"}, {"credit_limit", "lots"}},
            "Error creating card: Credit limit must be a number."}}) {
    EXPECT_TRUE(has(post_and_follow("/runway/cards/new", fields), message)) << message;
  }

  // Kept as an id because the other card is later renamed to "Visa" too, after which a lookup by
  // name could find either one.
  const auto visa = card_id("Visa");
  EXPECT_TRUE(
      has(post_and_follow(
              entries,
              {{"card_id", visa}, {"entry_type", "charge"}, {"amount", "120"}, {"entry_date", ""}}),
          "Credit card charge added."));
  // A charge raises what is owed: 500 + 120 = 620. The empty date is stored as today.
  EXPECT_EQ(balance("Visa"), "620.00");
  EXPECT_EQ(text("SELECT entry_date FROM credit_card_entry"), "2026-03-10");
  for (const auto& [card, message] : std::vector<std::pair<std::string, const char*>>{
           {"", "Please select a card."}, {"999", "Invalid card selected."}}) {
    EXPECT_TRUE(has(post_and_follow(entries, {{"card_id", card}, {"amount", "5"}}), message));
  }
  EXPECT_TRUE(
      has(post_and_follow(entries, {{"card_id", visa}, {"amount", "5"}, {"entry_date", "x"}}),
          "Error adding entry: Date must be a date in the form YYYY-MM-DD."));
  EXPECT_EQ(balance("Visa"), "620.00");

  const auto entry = "/runway/cc/" + text("SELECT id FROM credit_card_entry");
  EXPECT_TRUE(has(page(entry + "/edit"), "value=\"120.00\""));
  EXPECT_TRUE(has(page("/runway/cards/" + visa + "/edit"), "value=\"1000.00\""));
  EXPECT_TRUE(has(page(entries + "?type=payment&card_id=" + visa), "selected>Payment<"));
  EXPECT_TRUE(has(post_and_follow(entry + "/edit",
                                  {{"card_id", visa}, {"entry_type", "payment"}, {"amount", "20"}}),
                  "Entry updated."));
  // An edit first undoes the old effect and then applies the new one: 620 - 120 = 500, then the
  // payment of 20 gives 480.
  EXPECT_EQ(balance("Visa"), "480.00");
  // Refused without a card, so the balance still matches the entries.
  EXPECT_TRUE(has(post_and_follow(entry + "/edit", {{"card_id", ""}, {"amount", "900"}}),
                  "Please select a card."));
  EXPECT_EQ(balance("Visa"), "480.00");
  // Moving a charge of 50 from Visa to Amex.
  post_and_follow(entry + "/edit", {{"card_id", visa}, {"entry_type", "charge"}, {"amount", "50"}});
  // Undoing the payment brings 480 back to 500, and the charge of 50 makes 550.
  EXPECT_EQ(balance("Visa"), "550.00");
  post_and_follow(entry + "/edit", {{"card_id", card_id("Amex")}, {"amount", "50"}});
  // The old card loses the charge and the new one gains it, so Visa returns to 500 and Amex goes
  // from 1000.01 to 1050.01. Deleting the entry then has to adjust Amex, the card it now belongs
  // to.
  EXPECT_EQ(balance("Visa"), "500.00");
  EXPECT_EQ(balance("Amex"), "1050.01");
  EXPECT_TRUE(has(post_and_follow(entry + "/delete", {}), "Credit card entry deleted."));
  EXPECT_EQ(balance("Amex"), "1000.01");

  // Clearing takes each entry's effect off its card.
  post_and_follow(entries, {{"card_id", visa}, {"amount", "10"}});
  post_and_follow(entries,
                  {{"card_id", card_id("Amex")}, {"entry_type", "payment"}, {"amount", "4"}});
  // The entry sent without a type counts as a charge. Before clearing, Visa stands at 510 and Amex
  // at 996.01; clearing subtracts the 10 and adds the 4 back.
  EXPECT_TRUE(has(page(p(id)), "data-cc-charges>$10.00<"));
  EXPECT_TRUE(has(post_and_follow(p(id) + "/clear-cc-entries", {}),
                  "Cleared 2 credit card entries from this period."));
  EXPECT_EQ(balance("Visa"), "500.00");
  EXPECT_EQ(balance("Amex"), "1000.01");
  EXPECT_TRUE(
      has(post_and_follow(p(id) + "/clear-cc-entries", {}), "No credit card entries to clear."));

  // Rebuild, rename onto a used name, and delete with and without entries.
  post_and_follow(entries, {{"card_id", visa}, {"amount", "80"}});
  post_and_follow(entries, {{"card_id", visa}, {"entry_type", "payment"}, {"amount", "30"}});
  // Recalculating rebuilds the balance from the entries alone, from zero if no starting balance is
  // sent: 80 - 30 = 50. The 500 entered when the card was created is dropped.
  EXPECT_TRUE(has(post_and_follow("/runway/cards/" + visa + "/recalculate", {}),
                  "Balance recalculated: $50.00"));
  EXPECT_TRUE(
      has(post_and_follow("/runway/cards/" + visa + "/recalculate", {{"starting_balance", "ten"}}),
          "Starting balance must be a number."));
  EXPECT_EQ(balance("Visa"), "50.00");
  // Creating a card refuses a name in use, but editing allows it, so two cards are called "Visa"
  // from here on.
  EXPECT_TRUE(
      has(post_and_follow("/runway/cards/" + card_id("Amex") + "/edit",
                          {{"name", "Visa"}, {"current_balance", "7"}, {"is_active", "on"}}),
          "Card updated."));
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_card WHERE name = 'Visa'"), 2);
  EXPECT_TRUE(has(post_and_follow("/runway/cards/" + visa + "/delete", {}),
                  "deactivated (has existing entries)."));
  const std::string cards = page("/runway/cards");
  EXPECT_TRUE(has(cards, "data-inactive-cards"));
  // The total counts only active cards: the renamed card's 7, without the 50 on the deactivated
  // one.
  EXPECT_TRUE(has(cards, "data-total-balance>$7.00<"));
  // The renamed card was created last, so the highest id picks it out where its name no longer
  // can. Its entries are gone, so it is really deleted and not just deactivated.
  const auto unused = count("SELECT MAX(id) FROM credit_card");
  EXPECT_TRUE(has(post_and_follow("/runway/cards/" + std::to_string(unused) + "/delete", {}),
                  "Card \"Visa\" deleted."));
  EXPECT_EQ(client_->get("/runway/cards/999/edit").status, 404);
}

TEST_F(RunwayHttpTest, GeneratePopulateSyncAndClose) {
  EXPECT_TRUE(has(post_and_follow("/runway/period/generate-multiple", {{"count", "2"}}),
                  "Create at least one period first before generating multiple."));
  add_source("Salary", "2000.00", 20);
  const auto first = add_period("2026-03-07", "2026-03-20", "100.00");
  // The payday on March 20 is the last day of the period and still counts as inside it. A second
  // run adds nothing, so populating can be repeated without duplicates.
  EXPECT_TRUE(has(post_and_follow(p(first) + "/populate", {}),
                  "Added 1 items (income, bills, and budget categories)."));
  EXPECT_TRUE(
      has(post_and_follow(p(first) + "/populate", {}), "No new items to add for this period."));
  EXPECT_TRUE(has(post_and_follow("/runway/period/generate-multiple", {{"count", "two"}}),
                  "Error generating periods: Count must be a whole number."));
  EXPECT_TRUE(has(post_and_follow("/runway/period/generate-multiple", {{"count", "2"}}),
                  "Generated 2 periods through Apr 21 - May 20, 2026."));
  // Offset 2 is the third period. The first closes with 100 + 2000 = 2100, which opens the second,
  // and that one's salary of 2000 brings the third to 4100.
  EXPECT_EQ(text("SELECT printf('%.2f', starting_balance) FROM runway_period ORDER BY start_date "
                 "LIMIT 1 OFFSET 2"),
            "4100.00");

  EXPECT_TRUE(
      has(post_and_follow(p(first) + "/sync", {}), "All linked items are already in sync."));
  {
    db::Session session(app_.database());
    // Changing the source directly leaves the copied line amounts as they were, which gives the
    // sync something to do.
    session.execute("UPDATE income_source SET amount = 2100");
    session.commit();
  }
  EXPECT_TRUE(has(post_and_follow(p(first) + "/sync", {}),
                  "Updated 1 item(s) to match current bill amounts."));
  // The first period was synced just before, so only the salary lines of the two generated periods
  // change. Their starting balances follow in date order: 100 + 2100 = 2200, then 2200 + 2100 =
  // 4300.
  EXPECT_TRUE(has(post_and_follow("/runway/sync-all", {}),
                  "Synced 2 item(s) and 2 starting balance(s) across all periods."));
  EXPECT_TRUE(has(post_and_follow("/runway/sync-all", {}), "All periods already in sync."));

  // The projection is 100 + 2100 = 2200, so an actual balance of 2000 gives an adjustment of -200.
  EXPECT_TRUE(has(post_and_follow(p(first) + "/close", {{"actual_balance", "2000"}}),
                  "Period closed. Adjustment: -$200.00 (overspent). Return to Runway and click "
                  "\"Sync All\" to cascade to future periods."));
  // Closing again measures from the projection without the earlier adjustment: 2300.50 - 2200 =
  // +100.50. Adding to the old -200 would give a different figure.
  EXPECT_TRUE(has(post_and_follow(p(first) + "/close", {{"actual_balance", "2,300.50"}}),
                  "Period closed. Adjustment: +$100.50 (underspent)."));
  EXPECT_EQ(period(first).living_money(), base::Decimal("2300.50"));
  EXPECT_TRUE(has(post_and_follow(p(first) + "/close", {{"actual_balance", "oops"}}),
                  "Error closing period: Actual balance must be a number."));
  // A refused close leaves the earlier reconciliation in place.
  EXPECT_TRUE(period(first).is_reconciled());
  // A closed period syncs on request, with the warning.
  {
    db::Session session(app_.database());
    session.execute("UPDATE income_source SET amount = 2200");
    session.commit();
  }
  const std::string synced = post_and_follow(p(first) + "/sync", {});
  EXPECT_TRUE(has(synced, "This period was closed."));
  // After the sync the projection is 100 + 2200 = 2300, an exact match once the old +100.50 is
  // left out. A zero adjustment replaces the old one, so the period no longer counts as
  // reconciled.
  EXPECT_TRUE(has(post_and_follow(p(first) + "/close", {{"actual_balance", "2300"}}),
                  "Period closed. No adjustment needed - projection matched actual!"));
  EXPECT_FALSE(period(first).is_reconciled());
  EXPECT_EQ(client_->post_form("/runway/period/999/close", {{"csrf_token", token()}}).status, 404);
}

// A date past the year 9999 cannot be stored: generation stops before such a period.
TEST_F(RunwayHttpTest, GenerationStopsAtTheLastStorableDay) {
  // The two-week period is followed by December 4 to 17 and December 18 to 31. A third would start
  // in the year 10000, so two of the three requested are made and both messages appear.
  add_period("9999-11-20", "9999-12-03");
  const std::string page = post_and_follow("/runway/period/generate-multiple", {{"count", "3"}});
  EXPECT_TRUE(has(page, "Generated 2 periods through Dec 18 - Dec 31, 9999.")) << page;
  EXPECT_TRUE(has(page, "Periods cannot go past 9999-12-31. Stopping."));
  EXPECT_TRUE(has(post_and_follow("/runway/period/generate-multiple", {{"count", "1"}}),
                  "Periods cannot go past 9999-12-31. Stopping."));
  // The count matters as well as the latest date: compared as text, a five-digit year sorts before
  // "9999", so the maximum alone would not reveal a period beyond the limit.
  EXPECT_EQ(text("SELECT COUNT(*) || ' ' || MAX(end_date) FROM runway_period"), "3 9999-12-31");
}

}  // namespace
