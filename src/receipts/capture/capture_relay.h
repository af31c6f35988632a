// Collecting the photos a phone filed at the capture relay while away from home: the list of
// pending captures, each photo downloaded, stored, read into a transaction by the capture
// processors and confirmed so the relay deletes it. One pull at a time per process; a second
// one never waits, it returns at once.
//
// Typical use: the update check calls start_background_pull(user) after each check by a
// signed-in user; the Sync Mobile button calls try_pull(user) on its request thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace core {
class Config;
}
namespace db {
class Database;
}

namespace receipts {

class CaptureRosterPush;

inline constexpr std::chrono::seconds kPendingTimeout{10};
inline constexpr std::chrono::seconds kImageTimeout{30};
inline constexpr std::chrono::seconds kConfirmTimeout{10};

struct PullOutcome {
  int pulled = 0;
  int errors = 0;
  bool operator==(const PullOutcome&) const = default;
};

// Whether the capture relay can work at all: a proxy credential is set and the proxy address
// is not one that never resolves (the ".invalid" default). No call is made.
bool capture_relay_configured(const core::Config& config);

// The label the phone chose when it is exactly one of the live roster's labels, else none.
std::optional<std::string> resolve_capture_account(const std::optional<std::string>& sent,
                                                   const std::set<std::string>& roster);

class CapturePull {
 public:
  // All three must outlive the object; its destructor waits for background pulls.
  CapturePull(core::Config& config, db::Database& database, CaptureRosterPush& roster_push);
  ~CapturePull();
  CapturePull(const CapturePull&) = delete;
  CapturePull& operator=(const CapturePull&) = delete;

  // The pull for that user; (0, 0) when another pull holds the lock.
  PullOutcome pull_pending_captures(std::optional<std::int64_t> user_id);
  // The same, but none when the lock was taken by another pull.
  std::optional<PullOutcome> try_pull(std::optional<std::int64_t> user_id);
  bool pull_is_running() const;
  // Runs a pull on a thread of its own, off every request's path; returns at once.
  void start_background_pull(std::int64_t user_id);
  // Waits for the background pulls started so far (the program's exit).
  void finish_background_pulls();

 private:
  PullOutcome pull_locked(std::int64_t user_id);

  core::Config& config_;
  db::Database& database_;
  CaptureRosterPush& roster_push_;
  std::mutex pull_lock_;
  std::atomic<bool> running_{false};
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::mutex workers_mutex_;
  std::vector<Worker> workers_;
};

}  // namespace receipts
