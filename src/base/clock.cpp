#include "base/clock.h"

#include <mutex>
#include <optional>

#include "base/dates.h"

namespace base {
namespace {

struct ClockState {
  std::mutex mutex;
  std::optional<Clock::TimePoint> fixed;
};

ClockState& state() {
  static ClockState instance;
  return instance;
}

}  // namespace

Clock::TimePoint Clock::now_utc() {
  ClockState& s = state();
  const std::lock_guard lock(s.mutex);
  return s.fixed ? *s.fixed : std::chrono::floor<Duration>(std::chrono::system_clock::now());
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
  ClockState& s = state();
  const std::lock_guard lock(s.mutex);
  s.fixed = utc;
}

void Clock::set_fixed_local(LocalTime local) {
  set_fixed(to_utc(local));
}

void Clock::advance(Duration by) {
  ClockState& s = state();
  const std::lock_guard lock(s.mutex);
  if (s.fixed) *s.fixed += by;
}

void Clock::reset() {
  ClockState& s = state();
  const std::lock_guard lock(s.mutex);
  s.fixed.reset();
}

bool Clock::is_fixed() {
  ClockState& s = state();
  const std::lock_guard lock(s.mutex);
  return s.fixed.has_value();
}

}  // namespace base
