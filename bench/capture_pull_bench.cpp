// A relay pull of 50 waiting captures from a loopback relay, each photo read by a loopback AI
// provider: the pull's total time on its background thread, and how long a page request takes
// while it runs (it must not wait for the pull).
// Usage: bench_capture_pull [--captures=N]
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/create_app.h"
#include "base/log.h"
#include "receipts/capture/capture_relay.h"
#include "request_timing.h"
#include "support/fake_ai_providers.h"
#include "support/fake_cloud_proxy.h"
#include "support/test_app.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const int captures = bench::argument(argc, argv, "--captures=", 50);
  base::log::set_stderr_enabled(false);

  test_support::FakeAiProviders ai;
  test_support::FakeCloudProxy relay;
  test_support::TestAppOptions options;
  // All three provider addresses lead to the same fake, but only Anthropic gets a key, and the
  // answers below are queued on its path alone.
  options.env = {{"ANTHROPIC_API_KEY", "bench-key"}, {"ANTHROPIC_API_BASE", ai.base_url()},
                 {"OPENAI_API_BASE", ai.base_url()}, {"GEMINI_API_BASE", ai.base_url()},
                 {"AI_PROXY_URL", relay.ask_url()},  {"CLOUD_PROXY_KEY", "bench-credential"}};
  test_support::TestApp app(options);
  auto client = app.client();
  client->get("/auth/login");

  for (int i = 0; i < captures; ++i) {
    const std::string id = "cap" + std::to_string(i);
    // Captures 0, 5, 10 and so on carry the kind "bill" and the others none: of the default 50,
    // ten are bills.
    relay.queue_capture({id, i % 5 == 0 ? std::optional<std::string>("bill") : std::nullopt,
                         std::nullopt, "jpeg-bytes-" + id});
    // The day is 1 + i % 9, a single digit that fits after the fixed zero: capture 8 is dated
    // 2025-03-09 and capture 9 is back at 2025-03-01. The one item costs the total, so capture 3
    // reads 13.50 in both places.
    const std::string reading = "STORE: Shop " + std::to_string(i) + "\nDATE: 2025-03-0" +
                                std::to_string(1 + i % 9) + "\nTOTAL: " + std::to_string(10 + i) +
                                ".50\nITEMS:\nThing | 1 | " + std::to_string(10 + i) + ".50";
    ai.peer().answer_once(
        ai.path(test_support::AiProvider::Anthropic),
        {200, nlohmann::json{{"content", {{{"type", "text"}, {"text", reading}}}}}.dump()});
  }

  receipts::CapturePull& pull = app.app().capture_pull();
  const auto started = Clock::now();
  pull.start_background_pull(1);
  // The page request has to overlap the pull, so it waits until the pull is seen running. The
  // five-second limit ends the wait if that state is never observed.
  while (!pull.pull_is_running() && Clock::now() - started < std::chrono::seconds(5)) {
    std::this_thread::yield();
  }
  const auto page_start = Clock::now();
  const int status = client->get("/receipts/all").status;
  const auto page_ms = std::chrono::duration<double, std::milli>(Clock::now() - page_start).count();
  while (pull.pull_is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The total starts before the thread is launched and ends after the page request, so it can't be
  // shorter than that request.
  const auto total_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  std::printf(
      "relay pull of %d captures: %.1f ms in all (%zu confirmed); a page during it: %.1f ms (HTTP "
      "%d)\n",
      captures, total_ms, relay.confirmed_ids().size(), page_ms, status);
  return 0;
}
