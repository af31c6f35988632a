/*
 * Works out how long a sign-in try must wait, from a failure record per client and one allowance
 * shared by all clients. wait_seconds reports the longer of the two waits and charges nothing;
 * failed takes one from the allowance and lengthens the client's own wait, and succeeded drops
 * that client's record only. These three lock mutex_, which is not recursive, and the private
 * helpers rely on their caller holding it.
 */
#include "core/signin/login_throttle.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

long long seconds_until(base::Clock::TimePoint when, base::Clock::TimePoint now) {
  if (when <= now) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
  // Rounds up, so 1 ms left reports 1 s and 1001 ms reports 2 s.
  return (left + 999) / 1000;
}

}  // namespace

void LoginThrottle::forget_old(base::Clock::TimePoint now) {
  std::erase_if(clients_, [&](const auto& entry) {
    return now - entry.second.last_failure > limits_.forget_after;
  });
}

double LoginThrottle::overall_allowance(base::Clock::TimePoint now) {
  const double burst = limits_.overall_burst;
  if (allowance_ < 0) {
    allowance_ = burst;
  } else {
    const double interval = static_cast<double>(limits_.overall_interval.count());
    const double elapsed = std::chrono::duration<double, std::milli>(now - allowance_at_).count();
    // A clock set back counts as no time passed, so the allowance never shrinks here. With a 1000
    // ms interval, 500 ms adds 0.5.
    allowance_ = std::min(burst, allowance_ + std::max(0.0, elapsed) / interval);
  }
  allowance_at_ = now;
  return allowance_;
}

long long LoginThrottle::wait_seconds(std::string_view client) {
  const std::lock_guard lock(mutex_);
  const auto now = base::Clock::now_utc();
  forget_old(now);
  long long wait = 0;
  if (const auto it = clients_.find(client); it != clients_.end()) {
    wait = seconds_until(it->second.next_try, now);
  }
  const double allowance = overall_allowance(now);
  if (allowance < 1) {
    const auto refill = std::chrono::duration<double, std::milli>(
        (1 - allowance) * static_cast<double>(limits_.overall_interval.count()));
    wait = std::max<long long>(wait, static_cast<long long>(std::ceil(refill.count() / 1000.0)));
  }
  return wait;
}

void LoginThrottle::failed(std::string_view client) {
  const std::lock_guard lock(mutex_);
  const auto now = base::Clock::now_utc();
  forget_old(now);
  overall_allowance(now);
  allowance_ = std::max(0.0, allowance_ - 1);
  auto it = clients_.find(client);
  if (it == clients_.end()) it = clients_.emplace(std::string(client), Client{}).first;
  Client& entry = it->second;
  entry.last_failure = now;
  ++entry.failures;
  // With 5 free failures the sixth gives over = 1 and a 1 s wait, the tenth 16 s, and the
  // fifteenth 512 s, cut to 300 s. Capping the shift at 20 keeps the doubling from overflowing.
  const int over = entry.failures - limits_.free_failures;
  if (over <= 0) return;
  // 1 s, 2 s, 4 s, ... up to the longest wait.
  const auto doubled = limits_.first_wait * (1LL << std::min(over - 1, 20));
  entry.next_try = now + std::min<std::chrono::seconds>(doubled, limits_.longest_wait);
}

void LoginThrottle::succeeded(std::string_view client) {
  const std::lock_guard lock(mutex_);
  if (const auto it = clients_.find(client); it != clients_.end()) clients_.erase(it);
}

}  // namespace core
