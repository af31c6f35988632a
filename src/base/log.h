#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base::log {

enum class Level { Debug, Info, Warning, Error };

// Process-wide logger. Lines go to standard error as "LEVEL message"; the message is
// written as given, so callers' prefixes such as "[Migration]" stay at its start.
void debug(std::string_view message);
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void write(Level level, std::string_view message);

// Messages below this level are dropped (default Info).
void set_level(Level level);
// Standard error output on or off (tests that expect failures keep their output quiet).
void set_stderr_enabled(bool enabled);

// A line for the person at the console: printed to standard output as given and flushed.
// Captures record it at level Info.
void console(std::string_view line);

const char* level_name(Level level);  // "DEBUG", "INFO", "WARNING", "ERROR"

struct Record {
  Level level;
  std::string message;
};

// Records every message written while it lives (from any thread). Several may be alive.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  // Messages only, in order.
  std::vector<std::string> lines() const;
  // Some recorded message contains `text`.
  bool contains(std::string_view text) const;
  bool contains(Level level, std::string_view text) const;
  void clear();

  // Called by the logger.
  void add(Level level, std::string_view message);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace base::log
