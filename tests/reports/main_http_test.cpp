// The main group's pages over real HTTP: the dashboard and its dismissals, the chart data, the
// health and insight pages, the reset, the update check, the splash, the about and help pages.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/records/ledger_sums_upkeep.h"
#include "ledger/schema.h"
#include "planning/planning_http_fixture.h"
#include "reports/main_hooks.h"
#include "reports/update_check.h"
#include "support/fake_cloud_proxy.h"

namespace {

using planning_test::PlanningHttpTest;
using planning_test::unescaped;

// Points the update check at a local fake server, so these tests need no outside network, and
// clears the global hooks that some of them install.
class MainHttpTest : public PlanningHttpTest {
 protected:
  void SetUp() override {
    PlanningHttpTest::SetUp();
    // The fake server is a member, so it already exists when SetUp runs and its address can be put
    // in the configuration.
    app_.config().set("UPDATE_CHECK_URL", proxy_.peer().url("/version"));
  }
  void TearDown() override {
    // The hooks installed by the tests capture local variables by reference. They must be removed
    // here, or a later test could call into variables that no longer exist.
    reports::set_capture_pull({});
    reports::set_data_reset_listener({});
    PlanningHttpTest::TearDown();
  }
  std::string dashboard() { return page("/enhanced"); }
  test_support::FakeCloudProxy proxy_;
};

TEST_F(MainHttpTest, AnonymousVisitorsAreSentToTheLogin) {
  // A client of its own, with no sign-in, unlike client_.
  auto anonymous = app_.client();
  for (const char* path : {"/enhanced", "/financial-health", "/api/category-spending", "/about",
                           "/help/", "/api/financial-insights"}) {
    const auto response = anonymous->get(path);
    EXPECT_EQ(response.status, 302) << path;
    EXPECT_TRUE(has(response.location(), "/auth/login")) << path << " " << response.location();
  }
  // The right confirmation word makes no difference: without a sign-in, the reset also ends at the
  // login page.
  const auto reset = anonymous->post_form("/reset-application", {{"confirmation_text", "RESET"}});
  EXPECT_EQ(reset.status, 302);
  EXPECT_TRUE(has(reset.location(), "/auth/login"));
}

// The visitor never posts a login, yet /enhanced answers 200 after the visit to /. A client that
// asks for /enhanced first is sent to the login, as the test above shows, so the order of these
// two requests matters.
TEST_F(MainHttpTest, HomeLandsOnTheDashboard) {
  auto visitor = app_.client();
  const auto home = visitor->get("/");
  EXPECT_EQ(home.status, 302);
  EXPECT_EQ(home.location(), "/enhanced");
  EXPECT_EQ(visitor->get("/enhanced").status, 200);
}

TEST_F(MainHttpTest, DashboardShowsFiguresAndTheChecklistUntilHidden) {
  const auto food = add_category("Food");
  add_transaction(food, "42.50", "2026-03-03", "Market");
  std::string body = dashboard();
  // One expense and its category leave three steps open, the ones whose links are checked next.
  EXPECT_TRUE(has(body, "id=\"setup-checklist\" data-remaining=\"3\""));
  for (const char* link : {"/income/add", "/budgets/add", "/financial-health"}) {
    EXPECT_TRUE(has(body, "<a href=\"" + std::string(link) + "\">")) << link;
  }
  EXPECT_TRUE(has(body, "data-figure=\"month_expenses\">$42.50"));
  // There is no income, so the balance is the expense below zero, with the minus sign in front of
  // the currency symbol.
  EXPECT_TRUE(has(body, "data-figure=\"current_balance\">-$42.50"));

  // Without the form token nothing is stored.
  client_->post_form("/dismiss-setup-checklist", {});
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"user\" WHERE setup_checklist_dismissed_at IS NOT NULL"),
            0);
  // Unlike the bare post_form above, post() sends the form token along, so this time the dismissal
  // is stored.
  const auto hidden = post("/dismiss-setup-checklist", {});
  EXPECT_EQ(hidden.status, 302);
  EXPECT_EQ(hidden.location(), "/enhanced");
  EXPECT_FALSE(has(dashboard(), "id=\"setup-checklist\""));
}

// A row from 2025 brings up the prompt to archive that year. Dismissing it lasts for one browser
// session only, so a second client must still be shown it.
TEST_F(MainHttpTest, ArchivePromptDismissedForTheSession) {
  const auto food = add_category("Food");
  add_transaction(food, "5", "2025-11-03");
  EXPECT_TRUE(has(dashboard(), "data-archive-prompt"));
  const auto dismissed = client_->get("/dismiss-archive-prompt/2025");
  EXPECT_EQ(dismissed.status, 302);
  EXPECT_FALSE(has(dashboard(), "data-archive-prompt"));
  auto other = app_.client();
  // Opening the login page is what gives this client a session; no credentials are posted.
  other->get("/auth/login");
  EXPECT_TRUE(has(other->get("/enhanced").body, "data-archive-prompt"))
      << "another browser session still sees it";
}

// The five largest categories are kept, 700 down to 300. Housing, sixth with 200, is added to
// them, and G with 100 is dropped.
TEST_F(MainHttpTest, CategorySpendingKeepsFiveAndAddsHousing) {
  // With no expenses the answer is still complete: an empty list and a total of 0.00.
  EXPECT_EQ(client_->get("/api/category-spending").json(),
            nlohmann::json({{"categories", nlohmann::json::array()}, {"total_expenses", "0.00"}}));
  const char* amounts[] = {"700", "600", "500", "400", "300", "200", "100"};
  const char* names[] = {"A", "B", "C", "D", "E", "Housing", "G"};
  for (int i = 0; i < 7; ++i) {
    // Housing may already be among the categories of a new database. It is then reused, so that
    // the name isn't added twice.
    const auto housing = count("SELECT id FROM category WHERE name = 'Housing'");
    const auto id =
        names[i] == std::string("Housing") && housing > 0 ? housing : add_category(names[i]);
    add_transaction(id, amounts[i], "2026-03-02");
  }
  const auto answer = client_->get("/api/category-spending").json();
  ASSERT_EQ(answer["categories"].size(), 6u);
  // The percentage is measured against the largest category, not the total: 700 of 700 is 100,
  // whereas 700 of 2800 would be 25.
  EXPECT_EQ(answer["categories"][0]["percentage"], "100");
  EXPECT_EQ(answer["categories"][5]["name"], "Housing");
  EXPECT_EQ(answer["categories"][5]["amount"], "200.00");
  // The total still counts G, which isn't listed: 700 + 600 + 500 + 400 + 300 + 200 + 100 = 2800.
  EXPECT_EQ(answer["total_expenses"], "2800.00");
}

// The largest amount is the divisor for the percentages, and here it is zero. The answer must be
// "0" and not an error or a value that isn't a number.
TEST_F(MainHttpTest, CategorySpendingOfOnlyZeroAmounts) {
  add_transaction(add_category("Food"), "0", "2026-03-02");
  const auto response = client_->get("/api/category-spending");
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(response.json()["categories"][0]["percentage"], "0");
}

TEST_F(MainHttpTest, HealthAndInsightPages) {
  const std::string health = page("/financial-health");
  // With nothing recorded the score sits at 50 and reads Fair, so an empty ledger is neither
  // praised nor marked as failing.
  EXPECT_TRUE(has(health, "data-figure=\"health_score\">50<"));
  EXPECT_TRUE(has(health, "data-figure=\"health_status\">Fair<"));
  EXPECT_TRUE(has(health, "Build your emergency fund to cover at least 3-6 months of expenses"));
  EXPECT_TRUE(has(health, "Oct 2025"));

  const auto record = client_->get("/api/financial-insights");
  // Compares the raw text and not parsed JSON, so the order of the four keys is fixed as well.
  EXPECT_EQ(record.body,
            "{\"achievements\":[],\"spending_insights\":[],\"saving_opportunities\":[],"
            "\"upcoming_reminders\":[]}");
  EXPECT_EQ(page("/debug-insights").empty(), false);
  EXPECT_TRUE(has(page("/debug-insights-view"), "upcoming_reminders"));
}

// A reset needs three things together: the form token, the word RESET in capitals and the ticked
// box. Each refused attempt lacks exactly one of them, so a failure points to the check that
// broke.
TEST_F(MainHttpTest, ResetNeedsTokenAndExactConfirmation) {
  const auto food = add_category("Food");
  add_transaction(food, "9", "2026-03-02");
  // Atomic because the listener may be called from a server thread while the test thread reads the
  // count.
  std::atomic<int> cleared = 0;
  reports::set_data_reset_listener([&cleared] { ++cleared; });

  client_->post_form("/reset-application",
                     {{"confirmation_text", "RESET"}, {"confirm_checkbox", "1"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 1) << "no form token";
  // First the word in lower case with the box ticked, then the right word without the box.
  for (const auto& fields : {web::Params{{"confirmation_text", "reset"}, {"confirm_checkbox", "1"}},
                             web::Params{{"confirmation_text", "RESET"}}}) {
    EXPECT_TRUE(
        has(post_and_follow("/reset-application", fields), "Reset was not confirmed properly."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 1);
  }
  const auto done =
      post("/reset-application", {{"confirmation_text", "RESET"}, {"confirm_checkbox", "1"}});
  EXPECT_EQ(done.status, 302);
  EXPECT_EQ(done.location(), "/help/topic/getting-started");
  EXPECT_TRUE(has(page(done.location()), "Application has been reset. Welcome to a fresh start!"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 0);
  // The reset puts a starting set of 12 categories in place. Food, added by this test, isn't among
  // them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM category"), 12);
  EXPECT_EQ(count("SELECT COUNT(*) FROM category WHERE name = 'Food'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"user\""), 1);
  // Four attempts were made and only the last went through, so the listener must have run exactly
  // once.
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(client_->get("/enhanced").status, 200) << "still signed in";
}

// The reset empties the kept sums and the search with the rows, and puts back the upkeep it
// set aside: a row added afterwards is summed and found, and nothing removed is.
TEST_F(MainHttpTest, ResetLeavesTheKeptFiguresAndTheSearchRight) {
  const auto food = add_category("Food");
  const auto rent = add_category("Rent");
  // The three rows take different paths through the kept sums: this one is divided over two
  // categories, the next is archived, and the last is plain. The word "market" appears in all of
  // them for the search.
  const auto split = add_transaction(food, "30", "2026-03-02", "Corner market");
  const auto archived = add_transaction(rent, "800", "2025-03-01", "Market hall rent");
  add_transaction(food, "12.5", "2026-03-04", "Market stall");
  {
    db::Session session(app_.database());
    // Changes the rows by plain SQL. The two split parts, 10 and 20, add up to the row's 30, so
    // the sums by category and by month can agree.
    session.execute(R"(UPDATE "transaction" SET is_split = 1 WHERE id = ?)", split);
    session.execute(
        "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?1, ?2, 10), "
        "(?1, ?3, 20)",
        split, food, rent);
    session.execute(R"(UPDATE "transaction" SET archived_year = 2025 WHERE id = ?)", archived);
    // Without this commit the changes would be lost with the session, and the requests below
    // wouldn't see them.
    session.commit();
  }
  // Counts the search index entries that match a term, asking the index itself and not the search
  // page.
  const auto indexed = [&](const char* term) {
    return count(std::string("SELECT COUNT(*) FROM ") + std::string(ledger::kSearchIndexTable) +
                 " WHERE " + std::string(ledger::kSearchIndexTable) + " MATCH '" + term + "'");
  };
  // Compares the kept sums and the search text with the ledger rows. An empty list and a zero mean
  // that nothing differs.
  const auto kept_right = [&] {
    db::Session session(app_.database());
    EXPECT_EQ(core::ledger_sums_differences(session), std::vector<std::string>{});
    EXPECT_EQ(ledger::search_text_differences(session), 0);
  };
  // "ket" stands inside "market", so this also shows that the index finds parts of words. The
  // count of 3 before the reset gives the later 0 its meaning.
  ASSERT_EQ(indexed("ket"), 3);

  post("/reset-application", {{"confirmation_text", "RESET"}, {"confirm_checkbox", "1"}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_splits"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_month_totals"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledger_category_totals"), 0);
  EXPECT_EQ(indexed("ket"), 0);
  kept_right();
  // Archived rows are asked for as well, so an empty page can't be explained by the archived row
  // being hidden.
  EXPECT_TRUE(has(page("/transactions/search?search_term=market&show_archived=true"),
                  "No transactions found matching your search criteria."));

  // The ids in food and rent went with the reset, so the new row takes the first category that
  // exists now.
  const auto after =
      add_transaction(count("SELECT MIN(id) FROM category"), "7", "2026-03-05", "Market again");
  EXPECT_EQ(indexed("ket"), 1);
  kept_right();
  EXPECT_TRUE(has(page("/transactions/search?search_term=market"),
                  "data-id=\"" + std::to_string(after) + "\""));
  // One row in the monthly sums shows that the upkeep on insert works again and counted the new
  // row once.
  EXPECT_EQ(count("SELECT SUM(row_count) FROM ledger_month_totals"), 1);

  // The per-row upkeep of a delete is back too.
  post("/transactions/delete/" + std::to_string(after), {});
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 0);
  EXPECT_EQ(indexed("ket"), 0);
  kept_right();
}

// Whatever the endpoint sends, the page answers 200 with the current version; a failure only means
// that no update is offered.
TEST_F(MainHttpTest, UpdateCheck) {
  struct Case {
    int status;
    std::string body;
    bool available;
  };
  // 2.10 must count as newer than 2.8, since the parts are compared as numbers: 10 is more than 8,
  // though as a decimal 2.10 would be less. The last three cases are an error status, a body that
  // isn't JSON and a version that isn't text.
  const std::vector<Case> cases = {
      {200,
       R"({"latest_version":"2.10","download_url":"https://example.test/d","release_notes":"n"})",
       true},
      {200, R"({"latest_version":"2.8"})", false},
      {200, R"({"latest_version":"2.8-beta"})", true},
      {200, R"({"latest_version":"2.8rc1"})", false},
      {503, "{}", false},
      {200, "not json", false},
      {200, R"({"latest_version":3})", false},
  };
  for (const auto& c : cases) {
    proxy_.peer().answer("/version", {.status = c.status, .body = c.body});
    const auto response = client_->get("/api/check-update");
    ASSERT_EQ(response.status, 200) << c.body;
    const auto answer = response.json();
    EXPECT_EQ(answer["update_available"], c.available) << c.body;
    EXPECT_EQ(answer["current_version"], "2.8") << c.body;
    // The latest version is passed on only when the status is 200 and the value is a string. For
    // the number 3 the body lacks the quote after the colon, so the field must be absent.
    EXPECT_EQ(answer.contains("latest_version"),
              c.status == 200 && c.body.starts_with("{\"latest_version\":\""))
        << c.body;
  }
  const auto sent = proxy_.peer().requests().back();
  EXPECT_EQ(sent.path, "/version");
  EXPECT_EQ(sent.query.get("platform"), "win");
  // The check goes out without an authorization value, even though a signed-in user caused it.
  EXPECT_EQ(sent.headers.get("Authorization"), "");
}

TEST_F(MainHttpTest, UpdateCheckPausesWhileTheEndpointIsUnreachable) {
  // Starting a server and closing it again yields an address that was valid a moment ago and now
  // refuses connections.
  auto closed = std::make_unique<test_support::FakePeer>();
  const std::string unreachable = closed->url("/version");
  closed.reset();  // nothing listens there any more
  app_.config().set("UPDATE_CHECK_URL", unreachable);
  // This failed connection is what starts the pause.
  EXPECT_EQ(client_->get("/api/check-update").json()["update_available"], false);

  app_.config().set("UPDATE_CHECK_URL", proxy_.peer().url("/version"));
  proxy_.peer().answer("/version", {.body = R"({"latest_version":"9.0"})"});
  // The endpoint now works and offers 9.0, but the pause still holds, even for a changed address.
  // The request count of zero proves that the answer came without asking.
  EXPECT_EQ(client_->get("/api/check-update").json()["update_available"], false);
  EXPECT_EQ(proxy_.peer().request_count(), 0u);
  // Moves the clock one second past the pause, so the test doesn't have to wait for it.
  base::Clock::advance(reports::UPDATE_CHECK_PAUSE + std::chrono::seconds(1));
  EXPECT_EQ(client_->get("/api/check-update").json()["update_available"], true);
  EXPECT_EQ(proxy_.peer().request_count(), 1u);
}

// The anonymous request goes first, so a pull it started would be counted along with the signed-in
// one.
TEST_F(MainHttpTest, UpdateCheckStartsTheCapturePullOnlyForASignedInUser) {
  std::atomic<int> pulls = 0;
  reports::set_capture_pull([&pulls](std::int64_t) { ++pulls; });
  app_.client()->get("/api/check-update");
  client_->get("/api/check-update");
  // The pull may run after the response has been sent, so the test polls for it: 200 rounds of 5
  // ms, about a second at most, ending as soon as one is seen.
  for (int i = 0; i < 200 && pulls == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pulls, 1);
}

TEST_F(MainHttpTest, Splash) {
  const std::string port = std::to_string(app_.port());
  const std::string body = unescaped(app_.client()->get("/splash").body);
  EXPECT_TRUE(has(body, "port " + port + ")"));
  EXPECT_FALSE(has(body, "data-network-qr"));
  // A Host that does not name this computer on its port never reaches the page.
  const auto odd = app_.client()->get("/splash", {{"Host", "x:<script>"}});
  EXPECT_EQ(odd.status, 403);
  EXPECT_FALSE(has(odd.body, "<script>"));

  // What counts is the address the server really bound, not the setting changed since.
  app_.config().set("ALLOW_LAN_ACCESS", true);
  app_.config().set("ACTUAL_BIND_HOST", std::string("127.0.0.1"));
  // LAN access is switched on, but the server is bound to the loopback address, which other
  // devices can't reach, so no code is shown.
  EXPECT_FALSE(has(app_.client()->get("/splash").body, "data-network-qr"));
  app_.config().set("ACTUAL_BIND_HOST", std::string("0.0.0.0"));
  const std::string lan = app_.client()->get("/splash").body;
  EXPECT_TRUE(has(lan, "data-network-qr"));
  EXPECT_TRUE(has(lan, "src=\"data:image/png;base64,"));
  EXPECT_TRUE(has(lan, ":" + port + "</p>"));
}

TEST_F(MainHttpTest, AboutListsTheReleasesNewestFirst) {
  const std::string body = page("/about");
  const auto newest = body.find("data-release=\"2.8\"");
  const auto oldest = body.find("data-release=\"2.6.1\"");
  // Asserted before the order is compared, because a failed find returns the largest possible
  // position.
  ASSERT_NE(newest, std::string::npos);
  EXPECT_LT(newest, oldest);
  EXPECT_TRUE(has(body, "<strong>Weekly and Bi-weekly Pay</strong> - "));
}

// Feature names lead to a topic that can be called something else: subscriptions opens bills. An
// unknown name answers 200 with the coming-soon page and not a 404. Names such as overview and
// frame_top aren't reachable as topics either, and the encoded tag in the last case isn't echoed
// as the topic.
TEST_F(MainHttpTest, HelpPages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/help/", "overview"},
      {"/help/topic/getting-started", "getting-started"},
      {"/help/topic/multi_user", "multi_user"},
      {"/help/feature/subscriptions", "bills"},
      {"/help/feature/financial-health", "health"},
      {"/help/feature/no-such-feature", "coming-soon"},
      {"/help/topic/overview", "coming-soon"},
      {"/help/topic/frame_top", "coming-soon"},
      {"/help/topic/%3Cb%3E", "coming-soon"},
  };
  for (const auto& [path, topic] : cases) {
    const auto response = client_->get(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_TRUE(has(response.body, "data-help-topic=\"" + topic + "\"")) << path;
  }
}

}  // namespace
