#include "db/checkpointer.h"

#include <sqlite3.h>

#include <string>

#include "base/log.h"

namespace db {

namespace {

// Opens the file for one checkpoint and closes it again; true when the whole log went in,
// else `failure` (when given) says why not.
bool checkpoint(const std::filesystem::path& path, int mode, std::chrono::milliseconds wait,
                std::string* failure = nullptr) {
  sqlite3* handle = nullptr;
  bool whole = false;
  std::string why = "the file cannot be opened";
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(handle, static_cast<int>(wait.count()));
    // A fresh connection finds the log only once it has read the file.
    sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    int log_pages = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, mode, &log_pages, &copied);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      base::log::warning(std::string("Checkpoint of the database log failed: ") +
                         sqlite3_errmsg(handle));
    }
    whole = rc == SQLITE_OK && copied == log_pages;
    why = rc == SQLITE_OK || rc == SQLITE_BUSY ? "another program holds the file open for reading"
                                               : sqlite3_errmsg(handle);
  }
  sqlite3_close_v2(handle);
  if (!whole && failure) *failure = why;
  return whole;
}

}  // namespace

Checkpointer::Checkpointer(std::filesystem::path path, const FileHealth& health)
    : path_(std::move(path)), health_(health) {}

Checkpointer::~Checkpointer() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  changed_.notify_all();
  thread_.join();
}

void Checkpointer::start_thread() {
  if (!thread_.joinable()) {
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
}

void Checkpointer::log_grew(int pages) {
  if (pages <= 0) return;
  {
    const std::lock_guard lock(mutex_);
    if (asked_ || held_) return;
    if (pages >= kLogPages) {
      asked_ = true;
      due_at_.reset();
    } else if (!due_at_) {
      // Not moved by later commits: a steady stream of writes is still copied every so often.
      due_at_ = Clock::now() + kAfterWrites;
    } else {
      return;
    }
    start_thread();
  }
  changed_.notify_all();
}

void Checkpointer::hold_off() {
  std::unique_lock lock(mutex_);
  held_ = true;
  asked_ = false;
  due_at_.reset();
  changed_.wait(lock, [&] { return !running_; });
  changed_.notify_all();
}

void Checkpointer::resume() {
  const std::lock_guard lock(mutex_);
  held_ = false;
}

void Checkpointer::wait_until_idle() {
  std::unique_lock lock(mutex_);
  if (due_at_) {
    due_at_.reset();
    asked_ = true;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return !asked_ && !running_; });
}

bool Checkpointer::fold_all(std::chrono::milliseconds wait, std::string* failure) const {
  if (health_.damaged()) {
    if (failure) *failure = "the file is damaged";
    return false;
  }
  return checkpoint(path_, SQLITE_CHECKPOINT_TRUNCATE, wait, failure);
}

bool Checkpointer::due() const {
  return asked_ || (due_at_ && Clock::now() >= *due_at_);
}

// A passive checkpoint copies what no reader still needs and never waits for anyone; what it
// leaves is copied by a later one.
void Checkpointer::serve(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (due_at_ && !asked_) {
      changed_.wait_until(lock, stop, *due_at_, [&] { return due(); });
    } else {
      changed_.wait(lock, stop, [&] { return asked_ || due_at_.has_value(); });
    }
    if (stop.stop_requested() || !due()) continue;
    asked_ = false;
    due_at_.reset();
    running_ = true;
    lock.unlock();
    if (!health_.damaged())
      checkpoint(path_, SQLITE_CHECKPOINT_PASSIVE, std::chrono::milliseconds(0));
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace db
