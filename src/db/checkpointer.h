#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

namespace db {

// Copies the write-ahead log back into the database file on a thread of its own, so a large
// commit answers without waiting for the copy. Connections of this process leave SQLite's
// automatic checkpoint off and ask for one here once the log has grown past kLogPages. Each
// checkpoint opens a connection of its own and closes it again, so no handle on the file is
// kept between checkpoints.
class Checkpointer {
 public:
  // SQLite's own threshold for its automatic checkpoint.
  static constexpr int kLogPages = 1000;

  explicit Checkpointer(std::filesystem::path path);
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
  // Waits until no checkpoint is asked for or running.
  void wait_until_idle();

 private:
  void serve(std::stop_token stop);
  void checkpoint() const;

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool asked_ = false;
  bool running_ = false;
  bool held_ = false;
  std::jthread thread_;  // started on the first request; joined before the members go
};

}  // namespace db
