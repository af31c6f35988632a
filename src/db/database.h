#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace db {

// One open SQLite connection with foreign keys enforced and a busy time-out.
class Connection {
 public:
  Connection(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return handle_; }
  // Runs SQL text without parameters (pragmas, BEGIN/COMMIT, fixed DDL).
  void exec(const char* sql);
  bool in_transaction() const;

 private:
  sqlite3* handle_ = nullptr;
};

// The database file and its connections, one per thread. A connection lives while its
// thread uses it; close_all() forgets every connection so the file can be replaced (a
// restore) and the next use on each thread opens a fresh one.
class Database {
 public:
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{15000};

  explicit Database(std::filesystem::path path,
                    std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The calling thread's connection, opened on first use.
  std::shared_ptr<Connection> connection();
  // Closes every connection not held by a running session; held ones close when released.
  void close_all();

 private:
  const std::filesystem::path path_;
  const std::chrono::milliseconds busy_timeout_;
  std::mutex mutex_;
  std::map<std::thread::id, std::shared_ptr<Connection>> connections_;
};

}  // namespace db
