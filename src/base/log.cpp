/*
 * Sends log messages to standard error and console lines to standard output, and hands each to the
 * live captures. Both paths meet in one process-wide registry, whose mutex keeps output lines
 * whole and the capture list stable. Each capture guards its own records with a second mutex,
 * taken after the registry's when a message is delivered; taking them in the reverse order could
 * deadlock.
 */
#include "base/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace base::log {

struct Capture::State {
  mutable std::mutex mutex;
  std::vector<Record> records;
};

namespace {

struct Registry {
  std::mutex mutex;  // guards captures and serialises console writes
  std::vector<Capture*> captures;
  std::atomic<Level> level{Level::Info};
  std::atomic<bool> stderr_enabled{true};
};

// Built on first use, so logging also works during static initialisation.
Registry& registry() {
  static Registry instance;
  return instance;
}

// The caller must hold r.mutex.
void record(Registry& r, Level level, std::string_view message) {
  for (Capture* capture : r.captures) capture->add(level, message);
}

}  // namespace

const char* level_name(Level level) {
  switch (level) {
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warning:
      return "WARNING";
    case Level::Error:
      return "ERROR";
  }
  return "INFO";
}

void write(Level level, std::string_view message) {
  Registry& r = registry();
  // Tested before locking, so a dropped message costs no wait and reaches no capture either: at
  // Warning, Info stops here.
  if (level < r.level.load()) return;
  const std::lock_guard lock(r.mutex);
  if (r.stderr_enabled.load()) {
    // The precision bounds the read, since a string_view need not end in a null byte.
    std::fprintf(stderr, "%s %.*s\n", level_name(level), static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
  }
  record(r, level, message);
}

void debug(std::string_view message) {
  write(Level::Debug, message);
}
void info(std::string_view message) {
  write(Level::Info, message);
}
void warning(std::string_view message) {
  write(Level::Warning, message);
}
void error(std::string_view message) {
  write(Level::Error, message);
}

void set_level(Level level) {
  registry().level.store(level);
}
void set_stderr_enabled(bool enabled) {
  registry().stderr_enabled.store(enabled);
}

// Ignores both the level and the standard error switch.
void console(std::string_view line) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  record(r, Level::Info, line);
}

Capture::Capture() : state_(std::make_unique<State>()) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  // Comes after state_ is built, because another thread may call add as soon as the lock is
  // released.
  r.captures.push_back(this);
}

Capture::~Capture() {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  // Waits for any delivery in progress, so no writer can reach state_ once it is destroyed.
  std::erase(r.captures, this);
}

void Capture::add(Level level, std::string_view message) {
  const std::lock_guard lock(state_->mutex);
  state_->records.push_back(Record{level, std::string(message)});
}

std::vector<Record> Capture::records() const {
  const std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<std::string> Capture::lines() const {
  std::vector<std::string> out;
  // Walks a copy, so writers are not held up.
  for (const Record& r : records()) out.push_back(r.message);
  return out;
}

// Empty text matches any record, but gives false when there are none.
bool Capture::contains(std::string_view text) const {
  const std::lock_guard lock(state_->mutex);
  return std::any_of(state_->records.begin(), state_->records.end(),
                     [&](const Record& r) { return r.message.find(text) != std::string::npos; });
}

bool Capture::contains(Level level, std::string_view text) const {
  const std::lock_guard lock(state_->mutex);
  return std::any_of(state_->records.begin(), state_->records.end(), [&](const Record& r) {
    return r.level == level && r.message.find(text) != std::string::npos;
  });
}

void Capture::clear() {
  const std::lock_guard lock(state_->mutex);
  state_->records.clear();
}

}  // namespace base::log
