#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "db/health.h"

namespace db {

// Copies the write-ahead log back into the database file on a thread of its own, so a commit
// answers without waiting for the copy. Connections of this process leave SQLite's automatic
// checkpoint off and report each commit here: a log grown past kLogPages is copied at once,
// a smaller one kAfterWrites after the first commit that grew it, so the file alone (copied by
// a sync tool, or left by a crash) is never far behind. Each checkpoint opens a connection of
// its own and closes it again, so no handle on the file is kept between checkpoints. Once the
// file is known to be damaged, no checkpoint runs: the log stays beside the file, unfolded.
class Checkpointer {
 public:
  // SQLite's own threshold for its automatic checkpoint.
  static constexpr int kLogPages = 1000;
  static constexpr std::chrono::milliseconds kAfterWrites{1000};

  Checkpointer(std::filesystem::path path, const FileHealth& health);
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  ~Checkpointer();

  // Called after each commit with the log's length in pages.
  void log_grew(int pages);
  // Waits for a running checkpoint to end, forgets one asked for and asks for none until
  // resume(), so the file can be replaced meanwhile.
  void hold_off();
  // Takes requests again (a connection to the file now in place was opened).
  void resume();
  // Runs a checkpoint that is due now instead of later, and waits until none is due or
  // running.
  void wait_until_idle();
  // Copies the whole log into the file on the calling thread and empties it, waiting up to
  // wait for readers and a writer of this process to let it; true when it all went in, else
  // `failure` (when given) says why not.
  bool fold_all(std::chrono::milliseconds wait, std::string* failure = nullptr) const;

 private:
  using Clock = std::chrono::steady_clock;
  void start_thread();
  void serve(std::stop_token stop);
  bool due() const;

  const std::filesystem::path path_;
  const FileHealth& health_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool asked_ = false;
  std::optional<Clock::time_point> due_at_;  // a checkpoint after writes, not yet asked
  bool running_ = false;
  bool held_ = false;
  std::jthread thread_;  // started on the first request; joined before the members go
};

}  // namespace db
