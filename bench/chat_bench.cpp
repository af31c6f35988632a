// One question to the assistant end to end over real HTTP on a generated ledger, against a
// provider fake that answers at once: the time the program itself takes (quota, snapshot,
// prompt, link check, counting), with the snapshot built afresh and taken from its cache.
// Usage: bench_chat [--rows=N] [--requests=N]
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "assistant/snapshot.h"
#include "base/log.h"
#include "db/session.h"
#include "generated_app.h"
#include "request_timing.h"
#include "support/fake_ai_providers.h"
#include "support/test_app.h"

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 100);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::FakeAiProviders ai;
  ai.answers(test_support::AiProvider::Gemini, "You are doing fine.");
  test_support::TestAppOptions options;
  options.env = {{"USE_AI_PROXY", "false"},
                 {"GEMINI_API_KEY", "bench-key"},
                 {"GEMINI_API_BASE", ai.base_url()}};
  test_support::TestApp app(options);
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::included);

  // The fair-use limit would stop the run after 50 questions a day.
  const auto question = [&client, &app](bool cold) {
    return [&client, &app, cold] {
      if (cold) assistant::invalidate_snapshot_cache();
      db::Session session(app.database());
      session.execute("DELETE FROM user_usage");
      session.commit();
      return client
          ->post_json("/ai/analyze", {{"question", "How is my spending this month?"},
                                      {"page_context", "Dashboard"}})
          .status;
    };
  };
  std::printf("chat, %d transactions, provider answering at once\n", rows);
  bench::report("POST /ai/analyze, snapshot built", bench::measure(question(true), 200, requests));
  bench::report("POST /ai/analyze, snapshot cached",
                bench::measure(question(false), 200, requests));
  return 0;
}
