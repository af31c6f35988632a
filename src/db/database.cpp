#include "db/database.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

#include "db/error.h"

namespace db {

namespace {

// SQLite counts every allocation under one process-wide mutex unless told not to; nothing here
// reads those counts. It takes the setting only before its first use, so a later call (after a
// tool of the same process opened a database first) changes nothing and is ignored.
void configure_sqlite_once() {
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Connection::Connection(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout,
                       FileHealth& health)
    : health_(&health), read_only_(health.damaged()) {
  configure_sqlite_once();
  // Each connection serves one thread at a time, so SQLite's own per-call locking is not
  // needed.
  const int mode = read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &handle_, mode | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(rc);
    sqlite3_close(handle_);
    handle_ = nullptr;
    throw Error(rc, "cannot open database " + path.string() + ": " + message);
  }
  sqlite3_extended_result_codes(handle_, 1);
  sqlite3_busy_timeout(handle_, static_cast<int>(busy_timeout.count()));
  exec("PRAGMA foreign_keys=ON");
  // A larger page cache than SQLite's 2 MB default keeps what a request reads in memory
  // across its statements and, as the connection is lent to the next request, across
  // requests: a search of a million rows reads some 40 MB. A per-connection setting, not
  // stored; the memory is taken only as pages are read.
  exec("PRAGMA cache_size=-64000");
  // The kept ledger sums' triggers need a statement journal for each row they write; held in
  // a file, each costs a file's creation (milliseconds a row), held in memory microseconds.
  exec("PRAGMA temp_store=MEMORY");
  // Stored in the file once set; on an already converted file this changes nothing.
  if (!read_only_) exec("PRAGMA journal_mode=WAL");
}

Connection::~Connection() {
  // Closing rolls back whatever is still open, so the turn is free again.
  if (turn_holder_of_) turn_holder_of_->give_back_turn(*this);
  // The last connection to close would copy the log into the file.
  if (health_->damaged()) sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(handle_);
}

void Connection::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    const int code = sqlite3_extended_errcode(handle_);
    health_->note(code, text);
    throw Error(code, text);
  }
}

bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(handle_) == 0;
}

bool Connection::in_write_transaction() const {
  return sqlite3_txn_state(handle_, nullptr) == SQLITE_TXN_WRITE;
}

bool WriterTurn::acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  if (turn_changed_.wait_for(lock, wait, [&] { return serving_ == ticket; })) return true;
  abandoned_.insert(ticket);
  return false;
}

WriteHold::~WriteHold() {
  if (turn_) turn_->release();
}

void WriterTurn::release() {
  {
    const std::lock_guard lock(mutex_);
    ++serving_;
    while (abandoned_.erase(serving_) > 0) ++serving_;
  }
  turn_changed_.notify_all();
}

Database::Database(std::filesystem::path path, std::chrono::milliseconds busy_timeout,
                   std::chrono::milliseconds write_wait)
    : path_(std::move(path)),
      health_(path_),
      busy_timeout_(busy_timeout),
      write_wait_(write_wait),
      whole_file_check_(path_, health_),
      checkpointer_(path_, health_) {}

void Database::check_file_at_start() {
  if (const auto damage = damage_seen_at_open(path_)) health_.mark_damaged(*damage);
}

void Database::check_whole_file_in_background() {
  if (!health_.damaged()) whole_file_check_.start();
}

void Database::refuse_write_if_damaged() const {
  if (!health_.damaged()) return;
  throw Error(SQLITE_CORRUPT, "the database file is damaged, so nothing is written to it (" +
                                  health_.damage() + ")");
}

// SQLite's automatic checkpoint would copy the log within the commit that grew it past the
// threshold; the checkpointer does it after the commit has answered.
void Database::hand_checkpoints_to_checkpointer(Connection& connection) {
  sqlite3_wal_autocheckpoint(connection.handle(), 0);
  sqlite3_wal_hook(
      connection.handle(),
      [](void* checkpointer, sqlite3*, const char*, int pages) {
        static_cast<Checkpointer*>(checkpointer)->log_grew(pages);
        return SQLITE_OK;
      },
      &checkpointer_);
}

std::shared_ptr<Connection> Database::connection() {
  const std::lock_guard lock(mutex_);
  const auto thread = std::this_thread::get_id();
  if (const auto it = lent_.find(thread); it != lent_.end()) return it->second;
  if (health_.damaged()) {
    std::erase_if(idle_, [](const auto& connection) { return !connection->read_only(); });
  }
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return lent_[thread] = std::move(connection);
  }
  auto connection = std::make_shared<Connection>(path_, busy_timeout_, health_);
  if (!connection->read_only()) {
    hand_checkpoints_to_checkpointer(*connection);
    checkpointer_.resume();
  }
  advance_generation();
  return lent_[thread] = std::move(connection);
}

void Database::close_all() {
  whole_file_check_.stop();
  checkpointer_.hold_off();
  const std::lock_guard lock(mutex_);
  lent_.clear();
  idle_.clear();
  advance_generation();
}

bool Database::close_and_fold(std::chrono::milliseconds wait) {
  close_all();
  return checkpointer_.fold_all(wait);
}

void Database::take_write_turn(Connection& connection) {
  refuse_write_if_damaged();
  if (connection.turn_holder_of_) return;
  wait_for_turn();
  connection.turn_holder_of_ = this;
}

void Database::wait_for_turn() {
  if (!turn_.acquire(write_wait_)) {
    throw Error(SQLITE_BUSY, "database is busy: another write held it for " +
                                 std::to_string(write_wait_.count() / 1000) + " s");
  }
}

std::unique_ptr<WriteHold> Database::hold_writes() {
  wait_for_turn();
  return std::make_unique<WriteHold>(turn_);
}

void Database::settle(Connection& connection) {
  if (!connection.in_transaction()) give_back_turn(connection);
}

void Database::give_back_turn(Connection& connection) {
  if (connection.turn_holder_of_ != this) return;
  connection.turn_holder_of_ = nullptr;
  turn_.release();
}

void Database::end_thread_work() {
  std::shared_ptr<Connection> connection;
  {
    const std::lock_guard lock(mutex_);
    const auto it = lent_.find(std::this_thread::get_id());
    if (it == lent_.end()) return;
    connection = it->second;
  }
  try {
    if (connection->in_transaction()) connection->exec("ROLLBACK");
  } catch (...) {
    // A failed rollback leaves SQLite to undo the transaction when the connection closes;
    // no thread may have it again.
    {
      const std::lock_guard lock(mutex_);
      lent_.erase(std::this_thread::get_id());
    }
    give_back_turn(*connection);
    throw;
  }
  settle(*connection);
  hand_back(connection);
}

// A statement still open on the connection belongs to work of this thread that has not
// ended, so the connection stays with the thread. One forgotten by close_all meanwhile is
// not lent again: the file may have been replaced.
void Database::hand_back(const std::shared_ptr<Connection>& connection) {
  if (sqlite3_next_stmt(connection->handle(), nullptr)) return;
  const std::lock_guard lock(mutex_);
  const auto it = lent_.find(std::this_thread::get_id());
  if (it == lent_.end() || it->second != connection) return;
  lent_.erase(it);
  connection->lease_.fetch_add(1, std::memory_order_relaxed);
  if (health_.damaged() && !connection->read_only()) return;
  idle_.push_back(connection);
}

}  // namespace db
