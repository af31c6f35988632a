// Pages that wait on an outside peer (a model reading a receipt, a chat question, the capture
// relay) hold nothing of the ledger meanwhile: another tab's add answers at once, a second
// Sync Mobile press says "busy" at once, and a pull beside a stream of adds stores every
// capture.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/create_app.h"
#include "base/clock.h"
#include "base/dates.h"
#include "db/session.h"
#include "receipts/capture/capture_relay.h"
#include "statements/import_road_support.h"
#include "support/fake_cloud_proxy.h"
#include "support/test_app.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

using import_road::form_token;

constexpr auto kPeerDelay = 1500ms;

// Points the app at the fake proxy. The proxy must already exist, because its address is read
// here.
test_support::TestAppOptions with_proxy(const test_support::FakeCloudProxy& proxy) {
  test_support::TestAppOptions options;
  options.env = {{"USE_AI_PROXY", "true"},
                 {"AI_PROXY_URL", proxy.ask_url()},
                 {"CLOUD_PROXY_KEY", "install-credential"}};
  return options;
}

// The answer of the fake vision model, as text. reading("Store c0", "10.00") names the store,
// gives 10.00 as the total and lists one item, "Thing | 1 | 10.00", so the items add up to the
// total.
std::string reading(const std::string& store, const std::string& total) {
  return "STORE: " + store + "\nDATE: 2025-03-09\nTOTAL: " + total + "\nITEMS:\nThing | 1 | " +
         total;
}

// A running app whose outside calls end at a fake proxy that can be told to stall. The tests start
// a slow call from one tab on a thread of its own, wait until the proxy has received it, and then
// watch what another tab gets.
class OutsideCallsHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DISABLE_AI_FEATURES"}) {
      ::unsetenv(name);
    }
    // Noon on the day that add_form posts, and one day after the date on the receipts. The fixed
    // clock is shared by the whole process, so TearDown has to reset it.
    base::Clock::set_fixed_local(base::midnight(*base::make_date(2025, 3, 10)) + 12h);
    waiting_ = app_.client();
    waiting_->get("/auth/login");
    // The adds need a category that exists, and the first one will do.
    category_ = count("SELECT id FROM category ORDER BY id LIMIT 1");
  }
  void TearDown() override { base::Clock::reset(); }

  web::Params add_form(const std::string& description) {
    return {{"amount", "2.00"},
            {"description", description},
            {"date", "2025-03-10"},
            {"category_id", std::to_string(category_)},
            {"transaction_type", "expense"}};
  }

  // Gives the first value of any query, so it fetches ids as well as counts. The -1 for no value
  // cannot be mistaken for a real count.
  std::int64_t count(const std::string& sql) {
    db::Session session(app_.database());
    return session.scalar_int(sql).value_or(-1);
  }

  // Starts `slow_call` from its own tab, waits until the peer holds it, and adds from another
  // tab: the add is acknowledged before the peer answers.
  void expect_an_add_meanwhile(const std::string& name,
                               const std::function<test_support::HttpResponse()>& slow_call) {
    // Taken before the thread starts. The cases of one test share the proxy, so the requests of
    // earlier cases are already in this number.
    const std::size_t asked = proxy_.peer().request_count();
    std::atomic<bool> answered = false;
    test_support::HttpResponse slow_answer;
    std::thread slow([&] {
      slow_answer = slow_call();
      answered = true;
    });
    // Without this wait the add could be over before the slow call had reached the peer, and the
    // test would show nothing.
    ASSERT_TRUE(proxy_.peer().wait_for_requests(asked + 1)) << name;
    auto other_tab = app_.client();
    other_tab->get("/auth/login");
    const auto started = SteadyClock::now();
    const auto added = other_tab->post_form("/transactions/add", add_form("Beside " + name));
    const auto took = SteadyClock::now() - started;
    // Read before the join, since after it the flag is true in any case.
    const bool peer_still_waiting = !answered;
    // slow_answer is a plain variable written by the thread. It may be read only after the join.
    slow.join();
    EXPECT_EQ(added.status, 302) << name << ": " << added.body.substr(0, 300);
    EXPECT_TRUE(peer_still_waiting) << name << ": the add waited for the peer";
    EXPECT_LT(took, kPeerDelay / 2) << name;
    // Whether the slow call succeeded is not the point here, only that it did not end in a server
    // error.
    EXPECT_LT(slow_answer.status, 500) << name << ": " << slow_answer.body.substr(0, 300);
    EXPECT_EQ(
        count(R"(SELECT COUNT(*) FROM "transaction" WHERE description = 'Beside )" + name + "'"),
        1);
  }

  receipts::CapturePull& pull() { return app_.app().capture_pull(); }

  // Must stay declared before app_, which takes the proxy's address while it is being constructed.
  // Members are destroyed in reverse order, so the app also goes before the proxy it calls.
  test_support::FakeCloudProxy proxy_;
  test_support::TestApp app_{with_proxy(proxy_)};
  std::unique_ptr<test_support::HttpClient> waiting_;
  std::int64_t category_ = 0;
};

TEST_F(OutsideCallsHttp, AnAddFromAnotherTabAnswersWhileAPeerTakesItsTime) {
  const std::string token = form_token(waiting_->get("/receipts/upload").body);
  ASSERT_FALSE(token.empty());
  struct Case {
    const char* name;
    // Runs just before the case's own call, so that each stall is set up for the call it belongs
    // to.
    std::function<void()> slow_peer;
    std::function<test_support::HttpResponse()> call;
  };
  const Case cases[] = {
      {"receipt reading", [&] { proxy_.vision_stalls(kPeerDelay); },
       [&] {
         return waiting_->post_multipart("/receipts/upload", {{"csrf_token", token}},
                                         {{"receipt_image", "shot.jpg", "image/jpeg", "jpeg-1"}});
       }},
      {"chat question", [&] { proxy_.ask_stalls(kPeerDelay); },
       [&] {
         return waiting_->post_json("/ai/analyze", {{"question", "How am I doing?"}});
       }},
      {"Sync Mobile",
       [&] {
         // Gives the pull a capture to bring in besides the wait at the relay.
         proxy_.queue_capture({"c1", std::nullopt, std::nullopt, "jpeg-2"});
         proxy_.relay_waits(kPeerDelay);
       },
       [&] { return waiting_->post_json("/pwa/sync-pending", Json::object()); }},
  };
  for (const auto& c : cases) {
    c.slow_peer();
    expect_an_add_meanwhile(c.name, c.call);
  }
}

TEST_F(OutsideCallsHttp, ASecondSyncMobilePressAnswersBusyAtOnce) {
  proxy_.relay_waits(kPeerDelay);
  std::atomic<bool> first_answered = false;
  std::thread first([&] {
    waiting_->post_json("/pwa/sync-pending", Json::object());
    first_answered = true;
  });
  // The proxy is new in each test, so one request means that the first press has reached it and is
  // still under way when the second is sent.
  ASSERT_TRUE(proxy_.peer().wait_for_requests(1));
  auto other_tab = app_.client();
  other_tab->get("/auth/login");
  const auto started = SteadyClock::now();
  const Json second = other_tab->post_json("/pwa/sync-pending", Json::object()).json();
  const auto took = SteadyClock::now() - started;
  const bool first_still_running = !first_answered;
  first.join();
  EXPECT_EQ(second["busy"], true);
  EXPECT_TRUE(first_still_running);
  EXPECT_LT(took, kPeerDelay / 2);
}

// Eight tabs add without pause while the background pull brings in five captures, each read
// to a different store: every capture and every acknowledged add is stored once.
TEST_F(OutsideCallsHttp, APullBesideAStreamOfAddsStoresEveryCapture) {
  constexpr int kCaptures = 5;
  for (int i = 0; i < kCaptures; ++i) {
    const std::string id = "c" + std::to_string(i);
    proxy_.queue_capture({id, std::nullopt, std::nullopt, "jpeg-" + id});
    // Captures c0 to c4 get the totals 10.00 to 14.00. Their store names begin with "Store c",
    // which is what the count at the end looks for.
    proxy_.peer().answer_once(
        test_support::FakeCloudProxy::kVisionPath,
        {200, Json{{"result", reading("Store " + id, std::to_string(10 + i) + ".00")}}.dump()});
  }
  // Stretches the pull a little, so that many adds fall in the middle of it.
  proxy_.relay_waits(100ms);

  std::atomic<bool> stop = false;
  std::mutex mutex;
  std::vector<std::string> acknowledged;
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    // w is copied because the loop changes it, and then ends, while the threads are still running.
    writers.emplace_back([&, w] {
      auto tab = app_.client();
      tab->get("/auth/login");
      for (int i = 0; !stop; ++i) {
        const std::string description = "Stream " + std::to_string(w) + "-" + std::to_string(i);
        // A redirect is the acknowledgement. An add answered in another way is not noted, and so
        // is not expected in the table.
        if (tab->post_form("/transactions/add", add_form(description)).status == 302) {
          const std::lock_guard lock(mutex);
          acknowledged.push_back(description);
        }
      }
    });
  }
  const std::int64_t user_id = count(R"(SELECT id FROM "user" ORDER BY id LIMIT 1)");
  const receipts::PullOutcome outcome = pull().pull_pending_captures(user_id);
  // Set only once the pull has returned, so the adds go on beside it to its end.
  stop = true;
  for (auto& writer : writers) writer.join();

  EXPECT_EQ(outcome, (receipts::PullOutcome{kCaptures, 0}));
  EXPECT_EQ(count(R"(SELECT COUNT(*) FROM "transaction" WHERE description LIKE 'Store c%')"),
            kCaptures);
  EXPECT_GT(acknowledged.size(), 0u);
  // Equal numbers rule out both a lost add, which would leave fewer rows than acknowledgements,
  // and one stored twice, which would leave more. The list is read without the lock because its
  // writers have been joined.
  EXPECT_EQ(count(R"(SELECT COUNT(*) FROM "transaction" WHERE description LIKE 'Stream %')"),
            static_cast<std::int64_t>(acknowledged.size()));
}

}  // namespace
