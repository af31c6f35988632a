#include "db/database.h"

#include <sqlite3.h>

#include <string>

#include "db/error.h"

namespace db {

Connection::Connection(const std::filesystem::path& path, std::chrono::milliseconds busy_timeout) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(rc);
    sqlite3_close(handle_);
    handle_ = nullptr;
    throw Error(rc, "cannot open database " + path.string() + ": " + message);
  }
  sqlite3_extended_result_codes(handle_, 1);
  sqlite3_busy_timeout(handle_, static_cast<int>(busy_timeout.count()));
  exec("PRAGMA foreign_keys=ON");
  // A larger page cache than SQLite's 2 MB default keeps a ledger of some 100,000 rows in
  // memory across the statements of one request (a per-connection setting, not stored).
  exec("PRAGMA cache_size=-32000");
}

Connection::~Connection() {
  sqlite3_close_v2(handle_);
}

void Connection::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw Error(sqlite3_extended_errcode(handle_), text);
  }
}

bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(handle_) == 0;
}

Database::Database(std::filesystem::path path, std::chrono::milliseconds busy_timeout)
    : path_(std::move(path)), busy_timeout_(busy_timeout) {}

std::shared_ptr<Connection> Database::connection() {
  const std::lock_guard lock(mutex_);
  auto& slot = connections_[std::this_thread::get_id()];
  if (!slot) slot = std::make_shared<Connection>(path_, busy_timeout_);
  return slot;
}

void Database::close_all() {
  const std::lock_guard lock(mutex_);
  connections_.clear();
}

}  // namespace db
