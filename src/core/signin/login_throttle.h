#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace core {

// Slows password guessing at the sign-in forms down. Each client (the socket's peer address)
// has a few failures free, then waits a doubling time before its next try; all clients
// together have a burst of failures, then one a second. Nobody is locked out for good: a wait
// always ends, and a client's failures are forgotten a while after its last one or at its
// first success.
class LoginThrottle {
 public:
  struct Limits {
    int free_failures = 5;
    std::chrono::seconds first_wait{1};
    std::chrono::seconds longest_wait{300};
    int overall_burst = 20;
    std::chrono::milliseconds overall_interval{1000};
    std::chrono::minutes forget_after{60};
  };

  LoginThrottle() : LoginThrottle(Limits{}) {}
  explicit LoginThrottle(Limits limits) : limits_(limits) {}

  // Whole seconds the client must still wait before its next try (rounded up); 0: try now.
  long long wait_seconds(std::string_view client);
  void failed(std::string_view client);
  void succeeded(std::string_view client);

 private:
  struct Client {
    int failures = 0;
    base::Clock::TimePoint next_try{};
    base::Clock::TimePoint last_failure{};
  };

  void forget_old(base::Clock::TimePoint now);
  // The overall allowance as it stands now, refilled one failure per interval.
  double overall_allowance(base::Clock::TimePoint now);

  const Limits limits_;
  std::mutex mutex_;
  std::map<std::string, Client, std::less<>> clients_;
  double allowance_ = -1;  // failures the burst still allows; -1 until first used
  base::Clock::TimePoint allowance_at_{};
};

}  // namespace core
