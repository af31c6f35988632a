#include "base/clock.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "base/dates.h"

namespace base {
namespace {

// The fixed time in microseconds since the epoch, or kNotFixed. One atomic word, so that
// "now" costs no lock: many threads ask for it while an import reads its rows.
constexpr std::int64_t kNotFixed = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> fixed_time{kNotFixed};

}  // namespace

Clock::TimePoint Clock::now_utc() {
  const std::int64_t fixed = fixed_time.load(std::memory_order_acquire);
  if (fixed != kNotFixed) return TimePoint(Duration(fixed));
  return std::chrono::floor<Duration>(std::chrono::system_clock::now());
}

Clock::LocalTime Clock::now_local() {
  return to_local(now_utc());
}

std::chrono::year_month_day Clock::today_local() {
  return date_of(now_local());
}

std::chrono::year_month_day Clock::today_utc() {
  return date_of(now_utc());
}

void Clock::set_fixed(TimePoint utc) {
  fixed_time.store(utc.time_since_epoch().count(), std::memory_order_release);
}

void Clock::set_fixed_local(LocalTime local) {
  set_fixed(to_utc(local));
}

void Clock::advance(Duration by) {
  std::int64_t fixed = fixed_time.load(std::memory_order_acquire);
  while (fixed != kNotFixed &&
         !fixed_time.compare_exchange_weak(fixed, fixed + by.count(), std::memory_order_acq_rel)) {
  }
}

void Clock::reset() {
  fixed_time.store(kNotFixed, std::memory_order_release);
}

bool Clock::is_fixed() {
  return fixed_time.load(std::memory_order_acquire) != kNotFixed;
}

}  // namespace base
