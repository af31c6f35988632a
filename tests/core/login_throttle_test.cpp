/*
 * Checks how long sign-in attempts are held up after failures, for one client and for all of them
 * together. The caller asks wait_seconds first and then reports failed or succeeded. Time is a
 * fixed clock that the tests move by hand, so nothing sleeps.
 */
#include "core/signin/login_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono;

class LoginThrottleTest : public ::testing::Test {
 protected:
  // Holds the time still until a test advances it, which makes the waits exact.
  const base::FixedClock clock{sys_days{2025y / March / 1} + 9h};
};

TEST_F(LoginThrottleTest, OneClientWaitsDoublingTimesUpToTheLongest) {
  core::LoginThrottle throttle({.free_failures = 2, .longest_wait = seconds(8)});
  // Two failures are free; from the third on the wait doubles from 1 second, and the 16 that would
  // come last is held to 8.
  const long long expected[] = {0, 0, 0, 1, 2, 4, 8, 8};  // before each failure
  for (const long long wait : expected) {
    EXPECT_EQ(throttle.wait_seconds("10.0.0.7"), wait);
    base::Clock::advance(seconds(throttle.wait_seconds("10.0.0.7")));
    throttle.failed("10.0.0.7");
  }
  EXPECT_EQ(throttle.wait_seconds("10.0.0.8"), 0);  // others are not held up
  throttle.succeeded("10.0.0.7");
  EXPECT_EQ(throttle.wait_seconds("10.0.0.7"), 0);
}

TEST_F(LoginThrottleTest, ClientsTogetherGetABurstThenOneASecond) {
  // The high free allowance keeps the waits of single clients out of the way, so just the shared
  // burst of 3 can cause one.
  core::LoginThrottle throttle({.free_failures = 100, .overall_burst = 3});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(throttle.wait_seconds("client" + std::to_string(i)), 0);
    throttle.failed("client" + std::to_string(i));
  }
  EXPECT_EQ(throttle.wait_seconds("another"), 1);
  base::Clock::advance(milliseconds(1000));
  EXPECT_EQ(throttle.wait_seconds("another"), 0);
  throttle.failed("another");
  EXPECT_EQ(throttle.wait_seconds("yet another"), 1);
}

TEST_F(LoginThrottleTest, FailuresAreForgottenAfterAQuietHour) {
  // With one free failure, the second costs a second.
  core::LoginThrottle throttle({.free_failures = 1});
  throttle.failed("10.0.0.7");
  throttle.failed("10.0.0.7");
  EXPECT_EQ(throttle.wait_seconds("10.0.0.7"), 1);
  base::Clock::advance(minutes(61));
  throttle.failed("10.0.0.7");  // the first again after the hour: free
  EXPECT_EQ(throttle.wait_seconds("10.0.0.7"), 0);
}

}  // namespace
