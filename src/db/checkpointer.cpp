#include "db/checkpointer.h"

#include <sqlite3.h>

#include "base/log.h"

namespace db {

Checkpointer::Checkpointer(std::filesystem::path path) : path_(std::move(path)) {}

Checkpointer::~Checkpointer() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  changed_.notify_all();
  thread_.join();
}

void Checkpointer::log_grew(int pages) {
  if (pages < kLogPages) return;
  {
    const std::lock_guard lock(mutex_);
    if (asked_ || held_) return;
    asked_ = true;
    if (!thread_.joinable()) {
      thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
  }
  changed_.notify_all();
}

void Checkpointer::hold_off() {
  std::unique_lock lock(mutex_);
  held_ = true;
  asked_ = false;
  changed_.wait(lock, [&] { return !running_; });
  changed_.notify_all();
}

void Checkpointer::resume() {
  const std::lock_guard lock(mutex_);
  held_ = false;
}

void Checkpointer::wait_until_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !asked_ && !running_; });
}

void Checkpointer::serve(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (changed_.wait(lock, stop, [&] { return asked_; })) {
    asked_ = false;
    running_ = true;
    lock.unlock();
    checkpoint();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

// A passive checkpoint copies what no reader still needs and never waits for anyone; what it
// leaves is copied by a later one.
void Checkpointer::checkpoint() const {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) == SQLITE_OK) {
    // A fresh connection finds the log only once it has read the file.
    sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                             nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      base::log::warning(std::string("Checkpoint of the database log failed: ") +
                         sqlite3_errmsg(handle));
    }
  }
  sqlite3_close_v2(handle);
}

}  // namespace db
