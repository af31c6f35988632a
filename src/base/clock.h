#pragma once

#include <chrono>

namespace base {

// Every "now" and "today" of the program comes from here, so tests can fix time.
// Stored time stamps are naive UTC; calendar rules use the local date.
// The clock is process-wide and thread-safe; set_fixed()/reset() are meant for tests.
class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using LocalTime = std::chrono::local_time<std::chrono::system_clock::duration>;

  static TimePoint now_utc();
  static LocalTime now_local();
  static std::chrono::year_month_day today_local();
  static std::chrono::year_month_day today_utc();

  // Freeze the clock at a UTC instant / at a local wall-clock time (converted with the
  // process time zone).
  static void set_fixed(TimePoint utc);
  static void set_fixed_local(LocalTime local);
  // Move a fixed clock forward (no effect on the real clock).
  static void advance(std::chrono::system_clock::duration by);
  // Back to the real clock.
  static void reset();
  static bool is_fixed();
};

// RAII for tests: fixes the clock for a scope and restores the real clock after.
class FixedClock {
 public:
  explicit FixedClock(Clock::TimePoint utc) { Clock::set_fixed(utc); }
  explicit FixedClock(Clock::LocalTime local) { Clock::set_fixed_local(local); }
  ~FixedClock() { Clock::reset(); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace base
