#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "db/checkpointer.h"
#include "db/file_check.h"
#include "db/health.h"
#include "db/kept_figures.h"

struct sqlite3;

namespace db {

class Database;
class WriterTurn;

// The writer's turn held by no connection: while it lasts no write of this process runs, so
// the file can be copied and replaced knowing it holds every commit (a restore). Given back
// when it goes, unless kept for good.
class WriteHold {
 public:
  explicit WriteHold(WriterTurn& turn) : turn_(&turn) {}
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;
  ~WriteHold();
  // Never gives the turn back: the file it guarded has been replaced, and this process must
  // write to neither.
  void keep_for_good() { turn_ = nullptr; }

 private:
  WriterTurn* turn_;
};

// One open SQLite connection with foreign keys enforced and a busy time-out. Once the file is
// known to be damaged, new connections open it read-only, and none folds its log into the
// file as it closes.
class Connection {
 public:
  Connection(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout,
             FileHealth& health);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return handle_; }
  FileHealth& health() const { return *health_; }
  bool read_only() const { return read_only_; }
  // Runs SQL text without parameters (pragmas, BEGIN/COMMIT, fixed DDL).
  void exec(const char* sql);
  bool in_transaction() const;
  // Whether the open transaction holds SQLite's write lock: it wrote, or began as a write.
  bool in_write_transaction() const;
  // The database's write generation when the open transaction began (set by Session).
  std::uint64_t generation_at_begin() const { return generation_at_begin_; }
  void set_generation_at_begin(std::uint64_t generation) { generation_at_begin_ = generation; }
  // Moves on each time the connection goes back to the idle ones: a session that took it
  // under an earlier lease must not use it any more, as another thread may now.
  std::uint64_t lease() const { return lease_.load(std::memory_order_relaxed); }

 private:
  friend class Database;

  sqlite3* handle_ = nullptr;
  FileHealth* health_;
  bool read_only_ = false;
  std::uint64_t generation_at_begin_ = 0;
  std::atomic<std::uint64_t> lease_ = 0;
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

// The database file and its connections. A connection is lent to a thread for one unit of
// work and handed back when the thread ends it (end_thread_work); the one handed back last is
// lent first, so successive requests on any worker read through the page cache that is
// warmest. A thread that never ends its work keeps its connection. close_all() forgets every
// connection so the file can be replaced (a restore) and the next use opens a fresh one.
//
// The file is kept in write-ahead-log mode, so readers never wait for a writer nor a writer
// for readers; the log is copied back into the file in the background (see Checkpointer).
// Writers of this process take turns (see Session): SQLite would refuse, without waiting, a
// transaction that read first and then wants to write while another writes.
//
// Once the file is known to be damaged (see FileHealth), nothing more is written to it: no
// write takes the writer's turn, no checkpoint copies the log into it, and the connections
// that could write are closed as they come back.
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
  FileHealth& health() { return health_; }
  const FileHealth& health() const { return health_; }
  // Reads the first pages a start reads, without writing (see damage_seen_at_open), and marks
  // the file damaged when they are. Called before anything else opens the file.
  void check_file_at_start();
  // Starts the check of every page in the background (once; see WholeFileCheck).
  void check_whole_file_in_background();
  // Throws db::Error (damage) when the file is known to be damaged.
  void refuse_write_if_damaged() const;
  // The connection lent to the calling thread: the one it holds, else the idle one handed
  // back last, else a new one.
  std::shared_ptr<Connection> connection();
  // Closes every connection not held by a running session; held ones close when released.
  // A running checkpoint is waited for first, and none runs until a connection is opened
  // again.
  void close_all();
  // Runs the log's background checkpoint now if one is due, and waits until it is done.
  void wait_for_checkpoint() { checkpointer_.wait_until_idle(); }
  // For the program's exit: closes every connection and copies the whole log into the file,
  // waiting up to wait for sessions still running; SQLite removes the log as the last
  // connection closes. True when the file alone holds every commit. A damaged file is left
  // as it is, log and all (false).
  bool close_and_fold(std::chrono::milliseconds wait);
  // Copies the whole log into the file while connections stay open (an exit that leaves
  // work running).
  bool fold_log(std::chrono::milliseconds wait, std::string* failure = nullptr) const {
    return checkpointer_.fold_all(wait, failure);
  }

  // Gives connection the writer's turn (waiting for it); throws db::Error (busy) when it does
  // not come in time. Does nothing when the connection holds it already.
  void take_write_turn(Connection& connection);
  // Takes the writer's turn for no connection (waiting for it as a write does); throws
  // db::Error (busy) when it does not come in time. The calling thread must hold no turn.
  std::unique_ptr<WriteHold> hold_writes();
  // Gives the turn back once the connection's transaction is over (committed or rolled back).
  void settle(Connection& connection);
  // Ends whatever unit of work the calling thread left open: rolls it back, gives back the
  // writer's turn and hands the connection back to be lent again. Opens no connection.
  void end_thread_work();

  // Moves on whenever a unit of work that wrote is committed through any connection of this
  // Database, and whenever a connection is closed by close_all or opened (the file may have
  // been replaced in between). It moves after the commit, so a unit that begins under the new
  // value sees the write; one that began under the old value may see it too, if its snapshot
  // was taken after the commit. Writes by another process are not seen: while the program
  // runs, the file is its own.
  std::uint64_t write_generation() const { return generation_.load(); }
  void advance_generation() { generation_.fetch_add(1); }
  // Figures kept per write generation.
  KeptFigures& kept_figures() { return kept_figures_; }

 private:
  friend class Connection;
  void wait_for_turn();
  void give_back_turn(Connection& connection);
  void hand_checkpoints_to_checkpointer(Connection& connection);
  void hand_back(const std::shared_ptr<Connection>& connection);

  const std::filesystem::path path_;
  FileHealth health_;
  const std::chrono::milliseconds busy_timeout_;
  const std::chrono::milliseconds write_wait_;
  std::mutex mutex_;
  std::map<std::thread::id, std::shared_ptr<Connection>> lent_;
  std::vector<std::shared_ptr<Connection>> idle_;  // the one handed back last at the end
  WriterTurn turn_;
  std::atomic<std::uint64_t> generation_ = 1;
  KeptFigures kept_figures_;
  WholeFileCheck whole_file_check_;
  Checkpointer checkpointer_;  // last, so its thread ends before the rest goes
};

}  // namespace db
