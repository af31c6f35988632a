#include "db/session.h"

#include <sqlite3.h>

namespace db {

namespace {

thread_local Intent current_intent = Intent::read;

}  // namespace

Intent set_thread_intent(Intent intent) {
  const Intent previous = current_intent;
  current_intent = intent;
  return previous;
}

Intent thread_intent() {
  return current_intent;
}

Session::Session(Database& database) : database_(database) {}

Session::Session(Database& database, Intent intent) : database_(database), intent_(intent) {}

Session::~Session() {
  try {
    release();
  } catch (...) {
    // A destructor must not throw; SQLite rolls back an unfinished transaction on close.
  }
}

Connection& Session::connection() const {
  if (!holds_lease()) {
    connection_ = database_.connection();
    lease_ = connection_->lease();
    began_ = false;
  }
  return *connection_;
}

bool Session::holds_lease() const {
  return connection_ && connection_->lease() == lease_;
}

void Session::begin(Connection& conn, bool first_statement_writes) {
  // A turn kept past a transaction SQLite ended by itself goes back first.
  database_.settle(conn);
  // Read before the snapshot is taken (at the first statement), so the snapshot holds at
  // least every write committed under this generation.
  conn.set_generation_at_begin(database_.write_generation());
  // A damaged file is only read: a unit meant to write begins as a reader, and its first
  // write is refused.
  const bool meant_to_write = intent_.value_or(thread_intent()) == Intent::write;
  if (first_statement_writes || (meant_to_write && !database_.health().damaged())) {
    database_.take_write_turn(conn);
    try {
      conn.exec("BEGIN IMMEDIATE");
    } catch (...) {
      database_.settle(conn);
      throw;
    }
  } else {
    conn.exec("BEGIN");
  }
  began_ = true;
}

Statement Session::prepare(std::string_view sql) {
  Connection& conn = connection();
  Statement statement(conn.handle(), sql, conn.health());
  const bool writes = !statement.read_only();
  if (!conn.in_transaction()) {
    begin(conn, writes);
  } else if (writes) {
    database_.take_write_turn(conn);
  }
  return statement;
}

std::int64_t Session::last_insert_id() const {
  return sqlite3_last_insert_rowid(connection().handle());
}

std::size_t Session::bound_value_limit() const {
  return static_cast<std::size_t>(
      sqlite3_limit(connection().handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
}

bool Session::in_transaction() const {
  return connection().in_transaction();
}

std::optional<std::uint64_t> Session::read_generation() {
  Connection& conn = connection();
  if (!conn.in_transaction()) begin(conn, false);
  if (conn.in_write_transaction()) return std::nullopt;
  return conn.generation_at_begin();
}

void Session::commit() {
  began_ = false;
  Connection& conn = connection();
  if (conn.in_transaction()) {
    const bool wrote = conn.in_write_transaction();
    try {
      // What a unit wrote before the damage was found does not reach the file either.
      if (wrote) database_.refuse_write_if_damaged();
      conn.exec("COMMIT");
    } catch (...) {
      // A refused COMMIT leaves the transaction open: undo it, so neither its locks nor the
      // writer's turn outlive the unit of work.
      try {
        if (conn.in_transaction()) conn.exec("ROLLBACK");
      } catch (...) {
      }
      // Not every failing commit tells whether its write reached the file; a figure kept
      // from before it is given up either way.
      if (wrote) database_.advance_generation();
      database_.settle(conn);
      throw;
    }
    if (wrote) database_.advance_generation();
  }
  database_.settle(conn);
}

void Session::rollback() {
  began_ = false;
  Connection& conn = connection();
  if (conn.in_transaction()) conn.exec("ROLLBACK");
  database_.settle(conn);
}

void Session::release() {
  // Only the transaction this session began: another session on this thread may have
  // begun the open one and still be working in it. A connection handed back meanwhile had its
  // transaction ended and may be another thread's now.
  if (began_ && holds_lease()) rollback();
  connection_.reset();
}

}  // namespace db
