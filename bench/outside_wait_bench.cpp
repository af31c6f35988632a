// Writes beside pages that wait on an outside peer: the time of an add from another tab while
// a receipt reading, a chat question and a Sync Mobile relay pull each wait on a loopback peer
// (8 s by default), and the captures stored of those pulled beside eight tabs that add without
// pause.
// Usage: bench_outside_wait [--wait-ms=N] [--captures=N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/create_app.h"
#include "base/log.h"
#include "db/session.h"
#include "receipts/capture/capture_relay.h"
#include "request_timing.h"
#include "support/fake_cloud_proxy.h"
#include "support/test_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first category of the fresh ledger, which every add files under.
std::string g_category;

// Only the description differs between adds. g_category has to be set before the first call; main
// does so before any thread starts, so the threads only read it.
web::Params add_form(const std::string& description) {
  return {{"amount", "2.00"},
          {"description", description},
          {"date", "2025-03-10"},
          {"category_id", g_category},
          {"transaction_type", "expense"}};
}

// Each call gives a separate client that has visited the login page, so tabs used on different
// threads share no client.
std::unique_ptr<test_support::HttpClient> signed_in_tab(const test_support::TestApp& app) {
  auto tab = app.client();
  tab->get("/auth/login");
  return tab;
}

// Adds from another tab, one after another, while `slow_call` waits on the peer.
void time_adds_beside(const char* name, test_support::TestApp& app,
                      test_support::FakeCloudProxy& proxy,
                      const std::function<int(test_support::HttpClient&)>& slow_call) {
  // One tab makes the slow call and the other the adds, so no client is used by two threads at
  // once.
  auto waiting = signed_in_tab(app);
  auto other = signed_in_tab(app);
  // Noted before the slow call starts: if the peer has had 3 requests so far, the wait below is
  // for the fourth, which is the one this call causes.
  const std::size_t asked = proxy.peer().request_count();
  std::atomic<bool> answered = false;
  int slow_status = 0;
  const auto started = Clock::now();
  // The status is a plain int because it is written before the thread ends and read only after the
  // join; the flag is polled meanwhile and has to be atomic.
  std::thread slow([&] {
    slow_status = slow_call(*waiting);
    answered = true;
  });
  // Adds begin once the slow call has reached the peer, or after ten seconds at the latest.
  // Starting earlier would time adds made before there was anything to wait beside.
  proxy.peer().wait_for_requests(asked + 1, std::chrono::seconds(10));
  std::vector<double> times;
  int refused = 0;
  // Stops at 20 adds or when the slow call has its answer. If an add were held up until the peer
  // answered, the loop would end with it and its time would show up as the worst.
  for (int i = 0; i < 20 && !answered; ++i) {
    const auto add_start = Clock::now();
    if (other->post_form("/transactions/add", add_form(std::string(name) + " " + std::to_string(i)))
            .status != 302) {
      ++refused;
    }
    times.push_back(ms_since(add_start));
  }
  slow.join();
  std::sort(times.begin(), times.end());
  // For an even count this is the upper of the two middle values: of 20 sorted times, index 10.
  const double median = times.empty() ? 0 : times[times.size() / 2];
  const double worst = times.empty() ? 0 : times.back();
  std::printf(
      "%-16s waits %.0f ms (HTTP %d): %zu adds beside it, median %.1f ms, worst %.1f ms, "
      "%d refused\n",
      name, ms_since(started), slow_status, times.size(), median, worst, refused);
}

// The text the peer returns for capture i: number 3 gives "Shop 3" with a total of 13.00 and one
// item of the same price. The number sets the readings apart, and the "Shop " prefix is what the
// final count looks for.
std::string reading(int i) {
  const std::string total = std::to_string(10 + i) + ".00";
  return "STORE: Shop " + std::to_string(i) + "\nDATE: 2025-03-09\nTOTAL: " + total +
         "\nITEMS:\nThing | 1 | " + total;
}

// Queues the captures and their readings first, then starts eight writers, and pulls on this
// thread while they add without pause. The writers are stopped and joined before the stored rows
// are counted.
void pull_beside_writers(test_support::TestApp& app, test_support::FakeCloudProxy& proxy,
                         int captures) {
  proxy.clear_captures();
  // This reading names the shop without a number. The count below needs a space after "Shop", so a
  // row described by this text alone would not be counted.
  proxy.peer().answer(test_support::FakeCloudProxy::kVisionPath,
                      {200, Json{{"result", "STORE: Shop\nTOTAL: 1.00"}}.dump()});
  for (int i = 0; i < captures; ++i) {
    const std::string id = "many" + std::to_string(i);
    proxy.queue_capture({id, std::nullopt, std::nullopt, "jpeg-" + id});
    // One reading is queued for each capture, so 20 captures have 20 different ones ready.
    proxy.peer().answer_once(test_support::FakeCloudProxy::kVisionPath,
                             {200, Json{{"result", reading(i)}}.dump()});
  }
  // Replaces the long wait set for the single pull before, so the time measured here is not mainly
  // the relay's delay.
  proxy.relay_waits(std::chrono::milliseconds(50));
  std::atomic<bool> stop = false;
  std::atomic<int> adds = 0;
  std::atomic<int> refused = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      auto tab = signed_in_tab(app);
      for (int i = 0; !stop; ++i) {
        const auto status =
            tab->post_form("/transactions/add",
                           add_form("Writer " + std::to_string(w) + "-" + std::to_string(i)))
                .status;
        (status == 302 ? adds : refused)++;
      }
    });
  }
  db::Session session(app.database());
  const auto user = session.scalar_int(R"(SELECT id FROM "user" ORDER BY id LIMIT 1)");
  // Ends the read begun by the query above. Otherwise this session could hold its old view of the
  // database through the pull, and the count afterwards could miss the new rows.
  session.rollback();
  const auto started = Clock::now();
  // Called directly and not through a page, so the time is that of the pull alone.
  const receipts::PullOutcome outcome = app.app().capture_pull().pull_pending_captures(user);
  const double took = ms_since(started);
  stop = true;
  for (auto& writer : writers) writer.join();
  // The writers' descriptions start with "Writer", so their rows stay out of this count.
  const auto stored =
      session.scalar_int(R"(SELECT COUNT(*) FROM "transaction" WHERE description LIKE 'Shop %')");
  std::printf(
      "pull of %d captures beside 8 writers: %d pulled, %d errors, %lld stored in %.0f ms; "
      "%d adds acknowledged, %d refused meanwhile\n",
      captures, outcome.pulled, outcome.errors, static_cast<long long>(stored.value_or(0)), took,
      adds.load(), refused.load());
}

}  // namespace

int main(int argc, char** argv) {
  const auto wait = std::chrono::milliseconds(bench::argument(argc, argv, "--wait-ms=", 8000));
  const int captures = bench::argument(argc, argv, "--captures=", 20);
  base::log::set_stderr_enabled(false);

  // Declared before the app, which takes the proxy's address in its options, and therefore
  // destroyed after it.
  test_support::FakeCloudProxy proxy;
  test_support::TestAppOptions options;
  options.env = {{"USE_AI_PROXY", "true"},
                 {"AI_PROXY_URL", proxy.ask_url()},
                 {"CLOUD_PROXY_KEY", "bench-credential"}};
  test_support::TestApp app(options);
  {
    db::Session session(app.database());
    g_category = std::to_string(
        session.scalar_int("SELECT id FROM category ORDER BY id LIMIT 1").value_or(0));
  }
  proxy.vision_stalls(wait);
  // The upload page is fetched first because the token in its form has to be posted along with the
  // image.
  time_adds_beside("receipt reading", app, proxy, [](test_support::HttpClient& client) {
    const std::string token = bench::form_token(client.get("/receipts/upload").body);
    return client
        .post_multipart("/receipts/upload", {{"csrf_token", token}},
                        {{"receipt_image", "shot.jpg", "image/jpeg", "jpeg-bench"}})
        .status;
  });
  proxy.ask_stalls(wait);
  time_adds_beside("chat question", app, proxy, [](test_support::HttpClient& client) {
    return client.post_json("/ai/analyze", {{"question", "How am I doing?"}}).status;
  });
  // Gives the pull one capture to fetch. The long wait now lies on the relay, while the reading of
  // the image gets a prepared answer.
  proxy.queue_capture({"slow", std::nullopt, std::nullopt, "jpeg-slow"});
  proxy.relay_waits(wait);
  proxy.vision_answers("STORE: Kiosk\nTOTAL: 2.00");
  time_adds_beside("Sync Mobile pull", app, proxy, [](test_support::HttpClient& client) {
    return client.post_json("/pwa/sync-pending", Json::object()).status;
  });
  // Runs last, since it clears the queued captures and changes the relay's wait and the peer's
  // answers.
  pull_beside_writers(app, proxy, captures);
  return 0;
}
