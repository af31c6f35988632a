#pragma once

#include <chrono>

namespace base {

// Every "now" and "today" of the program comes from here, so tests can fix time.
// Stored time stamps are naive UTC; calendar rules use the local date.
// The clock is process-wide and thread-safe; set_fixed()/reset() are meant for tests.
// Time points count microseconds, the stored text's own resolution, which reaches every
// calendar year from 1 to 9999 (nanoseconds since 1970 end in 1677 and 2262).
class Clock {
 public:
  using Duration = std::chrono::microseconds;
  using TimePoint = std::chrono::sys_time<Duration>;
  using LocalTime = std::chrono::local_time<Duration>;

  static TimePoint now_utc();
  static LocalTime now_local();
  static std::chrono::year_month_day today_local();
  static std::chrono::year_month_day today_utc();

  // Freeze the clock at a UTC instant / at a local wall-clock time (converted with the
  // process time zone).
  static void set_fixed(TimePoint utc);
  static void set_fixed_local(LocalTime local);
  // Move a fixed clock forward (no effect on the real clock).
  static void advance(Duration by);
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
