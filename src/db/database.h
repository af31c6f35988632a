#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

struct sqlite3;

namespace db {

class Database;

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
  friend class Database;

  sqlite3* handle_ = nullptr;
  // Set while this connection's transaction holds the writer's turn (see Database).
  Database* turn_holder_of_ = nullptr;
};

// The writer's turn: one writing transaction at a time in this process, handed out in the
// order asked for. A ticket lock rather than a mutex, so a waiter that gives up leaves the
// queue and the turn may be given back on any thread.
class WriterTurn {
 public:
  // False when the turn did not come within wait.
  bool acquire(std::chrono::milliseconds wait);
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::set<std::uint64_t> abandoned_;
};

// The database file and its connections, one per thread. A connection lives while its
// thread uses it; close_all() forgets every connection so the file can be replaced (a
// restore) and the next use on each thread opens a fresh one.
//
// The file is kept in write-ahead-log mode, so readers never wait for a writer nor a writer
// for readers. Writers of this process take turns (see Session): SQLite would refuse, without
// waiting, a transaction that read first and then wants to write while another writes.
class Database {
 public:
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{15000};
  // How long a write waits for the writer's turn: a statement import of many rows may hold it
  // for a while, and a person's add should wait for it rather than fail.
  static constexpr std::chrono::milliseconds kDefaultWriteWait{120000};

  explicit Database(std::filesystem::path path,
                    std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout,
                    std::chrono::milliseconds write_wait = kDefaultWriteWait);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The calling thread's connection, opened on first use.
  std::shared_ptr<Connection> connection();
  // Closes every connection not held by a running session; held ones close when released.
  void close_all();

  // Gives connection the writer's turn (waiting for it); throws db::Error (busy) when it does
  // not come in time. Does nothing when the connection holds it already.
  void take_write_turn(Connection& connection);
  // Gives the turn back once the connection's transaction is over (committed or rolled back).
  void settle(Connection& connection);
  // Ends whatever unit of work the calling thread left open: rolls it back and gives back the
  // writer's turn. Opens no connection.
  void end_thread_work();

 private:
  friend class Connection;
  void give_back_turn(Connection& connection);

  const std::filesystem::path path_;
  const std::chrono::milliseconds busy_timeout_;
  const std::chrono::milliseconds write_wait_;
  std::mutex mutex_;
  std::map<std::thread::id, std::shared_ptr<Connection>> connections_;
  WriterTurn turn_;
};

}  // namespace db
