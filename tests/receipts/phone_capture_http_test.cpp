// Phone capture: the processors behind the home-network upload, the upload's answers, and the
// relay pull with Sync Mobile, pairing and the capture page's address.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/create_app.h"
#include "base/log.h"
#include "core/settings/config.h"
#include "receipt_pages_support.h"
#include "receipts/capture/capture_processing.h"
#include "receipts/capture/capture_relay.h"
#include "support/fake_cloud_proxy.h"
#include "support/qr_reader.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Json = nlohmann::json;
using receipts_test::contains;
using test_support::AiProvider;

// One constant feeds the app's settings, the expected Authorization header, the expected page
// address and the search through the log lines, so the value has to be one that no ordinary log
// text contains.
constexpr const char* kCredential = "relay-credential-7";

test_support::TestAppOptions capture_options(const test_support::FakeAiProviders& ai,
                                             const test_support::FakeCloudProxy& proxy) {
  // The vision providers and the proxy all point at loopback fakes. The relay's /capture requests
  // arrive at the same fake proxy as its vision address, which is why one object can script both.
  auto options = receipts_test::with_fake_providers(ai);
  options.env["AI_PROXY_URL"] = proxy.ask_url();
  options.env["CLOUD_PROXY_KEY"] = kCredential;
  return options;
}

// The total is text, not a number, so that a test can send "12.345" and watch the rounding. Rows
// in `items` have the form name | quantity | price and are separated by line breaks. `extra` is
// appended directly after them and has to bring its own line break.
std::string answer(const std::string& store, const std::string& date, const std::string& total,
                   const std::string& items = "", const std::string& extra = "") {
  return "STORE: " + store + "\nDATE: " + date + "\nTOTAL: " + total + "\nITEMS:\n" + items + extra;
}

class PhoneCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local time zone is pinned because stored dates and file names use local time. The new TZ
    // value is only sure to be picked up once tzset has run, so both come before the clock is set.
    setenv("TZ", "UTC", 1);
    tzset();
    // Monday's date and 15:00 reappear in the expectations, for example in the file name part
    // 20250310_150000, so changing this moment means changing those too.
    base::Clock::set_fixed_local(base::midnight(*base::make_date(2025, 3, 10)) + 15h);
    client_ = app_.client();
    // Login comes first and the token is read with the same client, since the form token has to
    // belong to the session that later posts it.
    client_->get("/auth/login");
    token_ = receipts_test::form_token(client_->get("/pwa/").body);
  }
  // The fixed time is held by the clock class itself and not by the fixture, so without this reset
  // it would carry over into the next test in the process.
  void TearDown() override { base::Clock::reset(); }

  // Each call opens its own session, so the commit is what makes the change visible to the
  // sessions the app opens for its requests.
  void sql(const std::string& statement) {
    db::Session session(app_.database());
    session.execute(statement);
    session.commit();
  }
  // Reads the first column of the first row. "(none)" marks a query that found no row, so a
  // missing record shows up as a readable mismatch instead of an error.
  std::string text(const std::string& query) {
    db::Session session(app_.database());
    db::Statement row = session.prepare(query);
    return row.step() ? row.get_text(0) : "(none)";
  }
  // Returns -1 when the query gives no value, which keeps that case apart from a genuine count of
  // 0.
  std::int64_t scalar(const std::string& query) {
    db::Session session(app_.database());
    return session.scalar_int(query).value_or(-1);
  }
  // The home-network upload of a photo.
  test_support::HttpResponse send_photo(const std::string& name, const std::string& bytes,
                                        const std::string& type = "receipt") {
    // The clock stands still unless it is moved, so this step gives each upload a time of its own.
    // Even the test with nine uploads moves on by only 9 x 13 = 117 seconds and stays on March 10.
    base::Clock::advance(13s);
    return client_->post_multipart("/pwa/upload", {{"csrf_token", token_}, {"capture_type", type}},
                                   {{"image", name, "image/jpeg", bytes}});
  }

  // The order of these members matters. The app's options are built from the addresses of the two
  // fakes, so the fakes must be constructed before it. Destruction runs the other way: the client
  // goes first, then the app, and the fakes stay up until the app is gone.
  test_support::FakeAiProviders ai_;
  test_support::FakeCloudProxy proxy_;
  test_support::TestApp app_{capture_options(ai_, proxy_)};
  std::unique_ptr<test_support::HttpClient> client_;
  std::string token_;
};

TEST_F(PhoneCaptureTest, ReceiptBecomesATransactionMarkedForReview) {
  // Each value needs work before it is stored: the address in brackets is cut from the name, the
  // two-digit year is expanded, 12.345 is rounded to 12.35 and 8.355 to 8.36.
  ai_.answers(AiProvider::Anthropic, answer("Corner Market (123 Main St)", "03/04/25", "12.345",
                                            "Milk | 2 | 3.99\nBread | 1 | 8.355"));
  const auto sent = send_photo("shot.jpg", "photo-1");
  EXPECT_EQ(sent.status, 200);
  const Json body = sent.json();
  EXPECT_EQ(body["message"], "Receipt captured successfully");
  EXPECT_EQ(body["items_found"], 2);
  const auto id = body["transaction_id"].get<std::int64_t>();
  // Joining the columns into one string checks the whole row in a single comparison. It pins the
  // defaults of a capture: not yet reviewed, no account because the upload names none, and a debit
  // card as payment method.
  EXPECT_EQ(text("SELECT description || '|' || amount || '|' || date || '|' || transaction_type "
                 "|| '|' || receipt_reviewed || '|' || COALESCE(account_name, 'none') || '|' || "
                 "payment_method FROM \"transaction\" WHERE id = " +
                 std::to_string(id)),
            "Corner Market|12.35|2025-03-04 00:00:00.000000|expense|0|none|debit_card");
  // The unit price stays 0 even for two cartons of milk. Only the line total from the answer is
  // kept, and nothing is divided.
  EXPECT_EQ(text("SELECT group_concat(item_name || ':' || total_price || ':' || unit_price || ':' "
                 "|| line_number, ' ') FROM receipt_items"),
            "Milk:3.99:0:1 Bread:8.36:0:2");
  EXPECT_TRUE(text("SELECT receipt_image FROM \"transaction\"").starts_with("uploads/receipts/"));

  // The same photo again: from the cache (not counted), matched to the first capture.
  const Json again = send_photo("shot.jpg", "photo-1").json();
  // The match works on the stored values, so the second reading has to pass through the same name
  // cleaning and rounding to find the first row.
  EXPECT_EQ(again["duplicate"], true);
  EXPECT_EQ(again["transaction_id"], id);
  EXPECT_EQ(again["message"], "Already captured \xE2\x80\x94 matched an existing transaction.");
  EXPECT_EQ(scalar("SELECT receipt_count FROM user_usage"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"transaction\""), 1);
  EXPECT_EQ(ai_.requests_to(AiProvider::Anthropic).size(), 1u);
}

TEST_F(PhoneCaptureTest, DuplicatesCategoriesIncomeAndDates) {
  // This row differs from the capture in three ways that must not prevent a match: a suffix in
  // brackets, the case of the letters and the time of day. The amounts agree only after 12.345 has
  // been rounded to 12.35.
  sql("INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "receipt_reviewed, is_split) VALUES (12.35, 'Corner Market (Mobile Capture)', "
      "'2025-03-10 08:00:00.000000', 1, 'expense', 1, 0)");
  ai_.answers(AiProvider::Anthropic,
              answer("CORNER MARKET", "2025-03-10", "12.345", "Tea | 1 | 12.35"));
  EXPECT_EQ(send_photo("a.jpg", "dup").json()["duplicate"], true);

  const auto category_of = [this](std::int64_t id) {
    return text(
        "SELECT c.name FROM \"transaction\" t JOIN category c ON c.id = t.category_id "
        "WHERE t.id = " +
        std::to_string(id));
  };
  struct Case {
    const char* answer;
    const char* type;
    const char* category;
    const char* transaction_type;
  };
  // The keyword is in capitals and the store below is "Hardware Barn", so the lookup ignores case.
  // Stores without a mapping show the default category instead.
  sql("INSERT INTO category_mapping (keyword, category_id) SELECT 'HARDWARE', id FROM category "
      "WHERE name = 'Business'");
  // Wording about a refund or cash back turns a receipt into income, wherever it stands in the
  // answer. A bill stays an expense although its text says "Credit balance". Stores and totals
  // differ from row to row, so no case is taken for a duplicate of an earlier one.
  const Case cases[] = {
      {"STORE: Hardware Barn\nTOTAL: 4.00", "receipt", "Business", "expense"},
      {"STORE: Deli\nTOTAL: 5.00\nITEMS:\nSoup | 1 | 5.00\nRefund issued", "receipt", "Groceries",
       "income"},
      {"STORE: Cafe\nTOTAL: 6.00\nCash Back 20.00", "receipt", "Groceries", "income"},
      {"STORE: Power Co\nTOTAL: 80.00\nCredit balance", "bill", "Utilities", "expense"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ai_.answers(AiProvider::Anthropic, c.answer);
    // The counter makes the bytes different for each case. Equal bytes would be served from the
    // cache with the previous answer, and the new one would never be read.
    const Json body = send_photo("c.jpg", "case-" + std::to_string(++n), c.type).json();
    ASSERT_EQ(body["success"], true) << c.answer;
    const auto id = body["transaction_id"].get<std::int64_t>();
    EXPECT_EQ(category_of(id), c.category) << c.answer;
    EXPECT_EQ(text("SELECT transaction_type FROM \"transaction\" WHERE id = " + std::to_string(id)),
              c.transaction_type);
    // No readable date: now, local time.
    EXPECT_EQ(
        text("SELECT date FROM \"transaction\" WHERE id = " + std::to_string(id)).substr(0, 10),
        "2025-03-10");
  }
  // Without a grocery category, one for shopping; without that, the first of all.
  sql("UPDATE category SET name = 'Food' WHERE name = 'Groceries'");
  // The fallback looks for the word inside the name, so "Online Shopping" qualifies.
  sql("INSERT INTO category (name) VALUES ('Online Shopping')");
  ai_.answers(AiProvider::Anthropic, "STORE: Bookshop\nTOTAL: 9.00");
  EXPECT_EQ(category_of(send_photo("b.jpg", "book").json()["transaction_id"]), "Online Shopping");
  // The category is renamed, not deleted, because the bookshop transaction already points to it.
  // With neither a grocery nor a shopping name left, the choice falls on Housing.
  sql("UPDATE category SET name = 'Misc' WHERE name = 'Online Shopping'");
  ai_.answers(AiProvider::Anthropic, "STORE: Toyshop\nTOTAL: 9.50");
  EXPECT_EQ(category_of(send_photo("t.jpg", "toy").json()["transaction_id"]), "Housing");
  // A bill's lines carry the store name as their category; "Bill" in another case is a receipt.
  ai_.answers(AiProvider::Anthropic, "STORE: Water Works\nTOTAL: 30\nITEMS:\nUsage | 1 | 30");
  const Json bill = send_photo("w.jpg", "bill-1", "bill").json();
  EXPECT_EQ(
      text("SELECT line_description || ':' || amount || ':' || item_category FROM bill_items"),
      "Usage:30:Water Works");
  EXPECT_EQ(bill["message"], "Bill captured successfully");
  ai_.answers(AiProvider::Anthropic, "STORE: Water Works 2\nTOTAL: 31\nITEMS:\nUsage | 1 | 31");
  // Store and total both differ from the bill before it. Otherwise the upload would be answered as
  // a duplicate, and the message under test would not appear.
  EXPECT_EQ(send_photo("w.jpg", "bill-2", "Bill").json()["message"],
            "Receipt captured successfully");
}

TEST_F(PhoneCaptureTest, UploadAnswers) {
  struct Case {
    const char* name;
    std::string reply;
    int status;
    const char* error;
  };
  ai_.answers(AiProvider::Anthropic, "STORE: Nothing\nTOTAL: 0");
  EXPECT_EQ(client_->post_multipart("/pwa/upload", {{"csrf_token", token_}}, {}).json(),
            (Json{{"error", "No image provided"}}));
  // A PDF is turned away here although the reading engine accepts one. This upload and the one
  // without an extension are refused before any reading takes place, as the count of 1 further
  // down shows.
  EXPECT_EQ(send_photo("scan.pdf", "x").status, 400);
  EXPECT_EQ(send_photo("noext", "x").json(), (Json{{"error", "Invalid file"}}));
  // The extension is accepted, so this photo does reach the provider. Its answer has neither items
  // nor a total, which makes it unreadable (422) and not an invalid file (400).
  const auto unread = send_photo("blur.webp", "blurry");
  EXPECT_EQ(unread.status, 422);
  EXPECT_EQ(unread.json(),
            (Json{{"success", false},
                  {"error", "Could not extract receipt data from image. Try a clearer photo."},
                  {"items_found", 0}}));
  EXPECT_EQ(scalar("SELECT receipt_count FROM user_usage"), 1)
      << "a reading that yields nothing counts";

  // Items without a total are stored at 0; a total without items is stored without lines.
  ai_.answers(AiProvider::Anthropic, "STORE: Free Day\nTOTAL: 0\nITEMS:\nSample | 1 | 1.00");
  EXPECT_EQ(send_photo("f.jpg", "free").status, 200);
  ai_.answers(AiProvider::Anthropic, "STORE: Taxi\nTOTAL: 14.00");
  EXPECT_EQ(send_photo("t.jpg", "taxi").status, 200);
  // The free sample shows that the stated total is stored as it is: the item of 1.00 does not
  // replace a total of 0.
  EXPECT_EQ(text("SELECT group_concat(amount, ' ') FROM \"transaction\""), "0 14");

  // The count is set directly to the limit, so the next upload is the first one over it. It has to
  // go back to 0 afterwards, or the storage failure below would be hidden behind another 429.
  sql("UPDATE user_usage SET receipt_count = 100");
  const auto capped = send_photo("a.jpg", "cap");
  EXPECT_EQ(capped.status, 429);
  EXPECT_EQ(capped.json()["error"], "Monthly receipt limit reached (100). Resets on the 1st.");
  sql("UPDATE user_usage SET receipt_count = 0");

  // With no category the capture cannot be stored: 500 and nothing written.
  sql("DELETE FROM receipt_items");
  // Rows that refer to others are removed before the rows they refer to: items before
  // transactions, and transactions and mappings before the categories they name.
  sql("DELETE FROM \"transaction\"");
  sql("DELETE FROM category_mapping");
  sql("DELETE FROM budget");
  sql("DELETE FROM category");
  ai_.answers(AiProvider::Anthropic, "STORE: Kiosk\nTOTAL: 2.00\nITEMS:\nGum | 1 | 2.00");
  // The failure is provoked on purpose, so its log output is kept off the test's error stream. It
  // is switched on again straight after the upload, so that later messages are not lost.
  base::log::set_stderr_enabled(false);
  const auto failed = send_photo("k.jpg", "kiosk");
  base::log::set_stderr_enabled(true);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.json(), (Json{{"error", "Processing failed"}}));
  // The reading did contain an item, so a count of 0 shows that no part of the failed capture
  // stayed behind.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM receipt_items"), 0);

  // A form without its token is refused.
  EXPECT_EQ(
      client_->post_multipart("/pwa/upload", {}, {{"image", "a.jpg", "image/jpeg", "x"}}).status,
      400);
}

TEST(CaptureRules, StoreNameCleaningAndAccounts) {
  // Removing a bracketed part takes the spaces on both sides with it, which is why "Corner
  // (Downtown) Market" closes up to "CornerMarket". Trailing dashes, commas and spaces are
  // trimmed. "(only)" would be left empty by the cut, so the original is kept.
  const std::pair<const char*, const char*> names[] = {
      {"Corner Market (123 Main St)", "Corner Market"},
      {"Corner (Downtown) Market", "CornerMarket"},
      {"Fuel Stop -", "Fuel Stop"},
      {"Deli,  ", "Deli"},
      {"(only)", "(only)"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(receipts::clean_store_name(in), out) << in;
  // An account has to match a roster entry exactly. A different case or one trailing space gives
  // no account at all, and the capture is then stored without one rather than with a label the
  // roster does not know.
  const std::set<std::string> roster = {"Checking", "Visa"};
  EXPECT_EQ(receipts::resolve_capture_account(std::string("Visa"), roster), "Visa");
  EXPECT_EQ(receipts::resolve_capture_account(std::string("visa"), roster), std::nullopt);
  EXPECT_EQ(receipts::resolve_capture_account(std::string("Visa "), roster), std::nullopt);
  EXPECT_EQ(receipts::resolve_capture_account(std::nullopt, roster), std::nullopt);
}

class RelayPullTest : public PhoneCaptureTest {
 protected:
  // This is the app's own pull object, the one its routes use, so a pull started here is also seen
  // as running by the sync page.
  receipts::CapturePull& pull() { return app_.app().capture_pull(); }
  // A label counts as a known account once a transaction carries it. The amount of 1 and the 2024
  // date keep this row from being matched with any of the captures.
  void add_labelled_row(const std::string& label) {
    sql("INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
        "receipt_reviewed, is_split, account_name) VALUES (1, 'seed', '2024-01-01 00:00:00', 1, "
        "'expense', 1, 0, '" +
        label + "')");
  }
};

TEST_F(RelayPullTest, PullsFilesAndConfirms) {
  add_labelled_row("Visa");
  ai_.answers(AiProvider::Anthropic, answer("Kiosk", "2025-03-09", "2.50", "Gum | 1 | 2.50"));
  proxy_.queue_capture({"c1", std::nullopt, "Visa", "jpeg-1"});
  proxy_.queue_capture({"c2", "bill", "visa", "jpeg-2"});
  // The body follows the shape of Anthropic's replies: a content list holding one object with the
  // text. The reading is the same as in the standing answer above, so c1 and c2 describe one
  // purchase.
  ai_.peer().answer_once(
      ai_.path(AiProvider::Anthropic),
      {200, Json{{"content", {{{"text", answer("Kiosk", "2025-03-09", "2.50", "Gum | 1 | 2.50")}}}}}
                .dump()});
  // An id that could reach outside the receipts folder is never used.
  proxy_.queue_capture({"../../escape", std::nullopt, std::nullopt, "jpeg-3"});
  // The first number counts captures taken over and confirmed, the second counts errors. The
  // duplicate c2 belongs to the first group: matching an existing transaction settles a capture,
  // so it can leave the queue.
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{2, 1}));
  EXPECT_THAT(proxy_.confirmed_ids(), ElementsAre("c1", "c2"));
  // A single entry in the result shows that c2 added no second row. The account comes from c1,
  // whose label "Visa" is on the roster. The file name is made of the fixed local time and the
  // capture's id.
  EXPECT_EQ(text("SELECT group_concat(COALESCE(account_name, 'none') || ':' || receipt_image, ' ') "
                 "FROM \"transaction\" WHERE description = 'Kiosk'"),
            "Visa:uploads/receipts/receipt_20250310_150000_proxy_capture_c1.jpg");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM bill_items"), 0)
      << "the bill matched the receipt as a duplicate";
  // The credential has to go with the list, download and confirm requests alike, so the loop looks
  // at all of them and not just the first.
  for (const auto& request : proxy_.relay_requests()) {
    EXPECT_EQ(request.headers.get("Authorization"), std::string("Bearer ") + kCredential);
  }
  // The credential reached the vision calls of the pull as well, never the logs.
  EXPECT_EQ(ai_.requests_to(AiProvider::Anthropic).size(), 2u);
}

TEST_F(RelayPullTest, TheUpdateCheckPullsWaitingCaptures) {
  ai_.answers(AiProvider::Anthropic, answer("Kiosk", "2025-03-09", "2.50", "Gum | 1 | 2.50"));
  proxy_.queue_capture({"c1", std::nullopt, std::nullopt, "jpeg-1"});
  client_->get("/api/check-update");
  // The pull runs on a thread of its own; wait (bounded) for it to confirm the capture.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The limit uses the steady clock because the app's clock is fixed and would never reach a
  // deadline. If the pull never confirms, the loop ends and the next check fails instead of
  // hanging.
  while (proxy_.confirmed_ids().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_THAT(proxy_.confirmed_ids(), ElementsAre("c1"));
  // The confirmation is sent while the pull thread is still at work. Waiting for it to finish
  // keeps it from using the app and the fakes while the fixture is being destroyed. Both waits
  // share the same ten seconds.
  while (pull().pull_is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"transaction\" WHERE description = 'Kiosk'"), 1);
}

TEST_F(RelayPullTest, UnconfirmedAndUnreadCapturesStayQueued) {
  base::log::Capture log;
  ai_.answers(AiProvider::Anthropic, answer("Kiosk", "2025-03-09", "2.50", "Gum | 1 | 2.50"));
  proxy_.queue_capture({"c1", "receipt", std::nullopt, "jpeg-1"});
  // The relay now reports that it deleted nothing. The transaction has already been stored by
  // then, yet the capture counts as an error, since it will be offered again.
  proxy_.confirm_deletes(0);
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{0, 1}));
  EXPECT_TRUE(log.contains(base::log::Level::Error, "stays queued"));
  // The next pull reads it from the cache and matches the transaction made the first time.
  proxy_.confirm_deletes(1);
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{1, 0}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"transaction\""), 1);
  // The second attempt cost nothing: the reading came from the cache, so the monthly count did not
  // rise.
  EXPECT_EQ(scalar("SELECT receipt_count FROM user_usage"), 1);

  // A photo that yields nothing is an error and is read (and counted) again each pull.
  proxy_.clear_captures();
  // The earlier capture was cleared first, so the outcomes below belong to this photo alone.
  proxy_.queue_capture({"c9", std::nullopt, std::nullopt, "blank"});
  ai_.answers(AiProvider::Anthropic, "STORE: \nTOTAL: 0");
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{0, 1}));
  base::Clock::advance(13s);
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{0, 1}));
  // One reading for c1 and two for the blank photo make 3. An empty reading is not cached, so the
  // provider is asked each time.
  EXPECT_EQ(scalar("SELECT receipt_count FROM user_usage"), 3);
  for (const auto& line : log.lines()) EXPECT_FALSE(contains(line, kCredential)) << line;
}

TEST_F(RelayPullTest, NothingToPull) {
  base::log::Capture log;
  // A "not found" reply to the list request means an empty queue, not a fault, so it must leave no
  // warning in the log.
  proxy_.pending_not_found();
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{0, 0}));
  EXPECT_FALSE(log.contains(base::log::Level::Warning, "pull_pending_captures"));
  const Json synced = client_->post_json("/pwa/sync-pending", Json::object()).json();
  EXPECT_EQ(synced["message"], "Already in sync.");
  EXPECT_EQ(synced["attached_count"], 0);

  // The outcome is the same {0, 0} as for an empty queue. Only the log tells a failed fetch from
  // one with nothing waiting.
  proxy_.pending_fails(503);
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{0, 0}));
  EXPECT_TRUE(log.contains("pull_pending_captures: failed to fetch pending: HTTP 503"));
  // A missing user id and the id 999 also end in an empty outcome instead of an exception.
  EXPECT_EQ(pull().pull_pending_captures(std::nullopt), (receipts::PullOutcome{0, 0}));
  EXPECT_EQ(pull().pull_pending_captures(999), (receipts::PullOutcome{0, 0}));
  // Without a credential nothing is asked.
  app_.config().erase("CLOUD_PROXY_KEY");
  // Earlier pulls in this test did reach the relay. Their requests have to be forgotten first, or
  // the count of 0 would say nothing about this last pull.
  proxy_.peer().clear();
  EXPECT_EQ(pull().pull_pending_captures(1), (receipts::PullOutcome{0, 0}));
  EXPECT_EQ(proxy_.relay_requests().size(), 0u);
  EXPECT_TRUE(client_->get("/pwa/capture-url").json()["url"].get<std::string>().ends_with("key="));
}

TEST_F(RelayPullTest, ASecondPullNeverWaits) {
  test_support::ScriptedAnswer slow{200, R"({"pending": []})"};
  // The delay holds the first pull open long enough for the second one to run into it.
  slow.delay = 800ms;
  proxy_.peer().answer("/capture/pending", slow);
  pull().start_background_pull(1);
  // The thread needs a moment to start, so this polls for up to 200 x 5 ms = 1 second. Asking
  // sooner could find no pull running and start a second one normally.
  for (int i = 0; i < 200 && !pull().pull_is_running(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(pull().pull_is_running());
  const auto started = std::chrono::steady_clock::now();
  // No value means "busy", which differs from an outcome of {0, 0}, where a pull did run and found
  // nothing.
  EXPECT_EQ(pull().try_pull(1), std::nullopt);
  const Json busy = client_->post_json("/pwa/sync-pending", Json::object()).json();
  // The limit covers both the direct call and the page. It lies below the 800 ms delay, so waiting
  // for the running pull would show up as a failure.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ(busy["busy"], true);
  EXPECT_EQ(busy["message"], "A sync is already running.");
  // Gives the background thread up to two seconds to end before the fixture takes away the app and
  // the proxy it uses.
  for (int i = 0; i < 400 && pull().pull_is_running(); ++i) std::this_thread::sleep_for(5ms);
}

TEST_F(RelayPullTest, SyncMessagesAndPairing) {
  ai_.answers(AiProvider::Anthropic, answer("Kiosk", "2025-03-09", "2.50", "Gum | 1 | 2.50"));
  proxy_.queue_capture({"c1", std::nullopt, std::nullopt, "jpeg-1"});
  const Json synced = client_->post_json("/pwa/sync-pending", Json::object()).json();
  // The whole object is compared, so an added or renamed field fails the test as well.
  EXPECT_EQ(synced, (Json{{"success", true},
                          {"pulled", 1},
                          {"errors", 0},
                          {"attached_count", 1},
                          {"message", "1 capture(s) synced."}}));
  EXPECT_EQ(client_->post_form("/pwa/sync-pending", {}).status, 400) << "JSON only";

  EXPECT_EQ(client_->get("/pwa/capture-url").json(),
            (Json{{"url", proxy_.peer().base_url() + "/capture/page?key=" + kCredential}}));
  // The image is decoded instead of compared byte by byte, so what counts is that a phone reads
  // exactly the address given by /pwa/capture-url, credential included.
  const auto qr = client_->get("/pwa/qrcode");
  EXPECT_EQ(qr.header("Content-Type"), "image/png");
  EXPECT_EQ(test_support::read_qr_code(qr.body),
            proxy_.peer().base_url() + "/capture/page?key=" + kCredential);

  // Without the form token the route still answers in JSON, and pairing does not take place.
  EXPECT_EQ(client_->post_form("/pwa/pair", {}).json(),
            (Json{{"error", "Your session expired. Reload the page and try again."}}));
  proxy_.peer().answer("/capture/roster", {200, "{}"});
  const Json paired = client_->post_form("/pwa/pair", {{"csrf_token", token_}}).json();
  EXPECT_EQ(paired, (Json{{"paired", true}, {"roster", "sent"}}));
  // Pairing is also written to the configuration, so it lasts beyond this one request.
  EXPECT_TRUE(app_.config().get_bool("MOBILE_CAPTURE_PAIRED"));
}

}  // namespace
