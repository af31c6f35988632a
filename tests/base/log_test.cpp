/*
 * Checks that a Capture collects the lines logged while it lives, along with their levels, and
 * that several can listen at once. The stderr switch and the level outlive a single test. Each
 * test therefore turns stderr off first and puts back what it changed before it ends.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace base::log {
namespace {

TEST(Log, CaptureRecordsMessagesAsWritten) {
  set_stderr_enabled(false);
  Capture capture;
  info("[Migration] Copied database");
  warning("Database connection error, retrying (1/3): locked");
  error("500 on GET /x");
  debug("dropped below the level");
  console("[First Run] Copied seed database");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"[Migration] Copied database",
                                      "Database connection error, retrying (1/3): locked",
                                      "500 on GET /x", "[First Run] Copied seed database"}));
  EXPECT_TRUE(capture.contains(Level::Error, "500 on GET"));
  EXPECT_FALSE(capture.contains(Level::Info, "500 on GET"));
  // The level counts at the moment of the call: the earlier debug line stays lost, the next one is
  // kept.
  set_level(Level::Debug);
  debug("now kept");
  set_level(Level::Info);
  EXPECT_TRUE(capture.contains(Level::Debug, "now kept"));
  capture.clear();
  EXPECT_TRUE(capture.lines().empty());
  set_stderr_enabled(true);
}

TEST(Log, CapturesAreIndependentAndThreadSafe) {
  set_stderr_enabled(false);
  Capture outer;
  {
    Capture inner;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([] {
        for (int i = 0; i < 100; ++i) info("tick");
      });
    }
    // Joined before counting, so that the 4 x 100 lines are in.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(inner.lines().size(), 400u);
  }
  info("after");
  EXPECT_EQ(outer.lines().size(), 401u);
  set_stderr_enabled(true);
}

}  // namespace
}  // namespace base::log
