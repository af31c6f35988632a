#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/database.h"
#include "db/statement.h"

namespace db {

// One unit of work on the calling thread's connection: the first statement begins a
// transaction; commit() makes it durable; rollback(), or leaving scope without commit,
// undoes it. Sessions on one thread share that thread's connection and so its transaction:
// commit() and rollback() act on it whoever began it, while leaving scope undoes only a
// transaction this session began.
class Session {
 public:
  explicit Session(Database& database);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  Database& database() { return database_; }

  // Prepares a statement inside the transaction (begun here when none is open).
  Statement prepare(std::string_view sql);
  // Prepares and binds the arguments in order.
  template <class... Args>
  Statement query(std::string_view sql, const Args&... args) {
    Statement statement = prepare(sql);
    statement.bind_all(args...);
    return statement;
  }
  // Runs one statement to the end; returns the number of rows it changed.
  template <class... Args>
  std::int64_t execute(std::string_view sql, const Args&... args) {
    return query(sql, args...).run();
  }
  // The first column of the first row, or nullopt when there is no row or it is NULL.
  template <class... Args>
  std::optional<std::int64_t> scalar_int(std::string_view sql, const Args&... args) {
    Statement statement = query(sql, args...);
    if (!statement.step()) return std::nullopt;
    return statement.get_optional_int(0);
  }

  std::int64_t last_insert_id() const;
  bool in_transaction() const;
  void commit();
  void rollback();
  // Rolls back the transaction this session began, if still open, and lets the connection
  // go (before close_all, for a restore). The destructor does the same.
  void release();

 private:
  Connection& connection();

  Database& database_;
  std::shared_ptr<Connection> connection_;
  bool began_ = false;
};

}  // namespace db
