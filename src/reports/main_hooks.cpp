/*
 * Holds three callbacks in one shared, mutex-guarded place, so that the main pages can trigger
 * work without depending on the code that does it. Setters replace a callback under the lock;
 * users copy it under the lock and call the copy after releasing it. A slow callback therefore
 * blocks nobody, and one that calls a setter cannot deadlock.
 */
#include "reports/main_hooks.h"

#include <mutex>
#include <thread>

#include "base/log.h"

namespace reports {
namespace {

struct Hooks {
  std::mutex mutex;
  std::function<void()> reset_listener;
  std::function<void(std::int64_t)> capture_pull;
  std::function<std::filesystem::path()> backup_folder;
};

// Built on the first call, which C++ makes thread-safe, so registration does not depend on the
// start-up order of other static objects.
Hooks& hooks() {
  static Hooks shared;
  return shared;
}

}  // namespace

void set_data_reset_listener(std::function<void()> listener) {
  const std::lock_guard lock(hooks().mutex);
  hooks().reset_listener = std::move(listener);
}

void set_capture_pull(std::function<void(std::int64_t)> pull) {
  const std::lock_guard lock(hooks().mutex);
  hooks().capture_pull = std::move(pull);
}

void set_backup_folder_source(std::function<std::filesystem::path()> source) {
  const std::lock_guard lock(hooks().mutex);
  hooks().backup_folder = std::move(source);
}

std::filesystem::path backup_folder() {
  std::function<std::filesystem::path()> source;
  {
    const std::lock_guard lock(hooks().mutex);
    source = hooks().backup_folder;
  }
  // An exception from the source goes through to the caller, unlike in the two functions below,
  // which log it.
  return source ? source() : std::filesystem::path();
}

void notify_data_reset() {
  std::function<void()> listener;
  {
    const std::lock_guard lock(hooks().mutex);
    listener = hooks().reset_listener;
  }
  // Calling an empty std::function would throw std::bad_function_call, so an unregistered listener
  // ends here.
  if (!listener) return;
  try {
    listener();
  } catch (const std::exception& error) {
    base::log::warning(std::string("Clearing cached figures after the reset failed: ") +
                       error.what());
  }
}

void start_capture_pull(std::int64_t user_id) {
  std::function<void(std::int64_t)> pull;
  {
    const std::lock_guard lock(hooks().mutex);
    pull = hooks().capture_pull;
  }
  if (!pull) return;
  try {
    // The thread owns copies of the callback and the id, because it is detached and may run on
    // after this function has returned.
    std::thread([pull, user_id] {
      try {
        // An exception that leaves a thread's function ends the whole process, and the outer try
        // cannot see it, so it has to be caught inside the thread.
        pull(user_id);
      } catch (const std::exception& error) {
        base::log::warning(std::string("Startup capture sync failed (non-fatal): ") + error.what());
      }
    }).detach();
  } catch (const std::exception&) {
    // A thread that cannot start only means no pull this time.
  }
}

}  // namespace reports
