#include "db/session.h"

#include <sqlite3.h>

namespace db {

Session::Session(Database& database) : database_(database) {}

Session::~Session() {
  try {
    release();
  } catch (...) {
    // A destructor must not throw; SQLite rolls back an unfinished transaction on close.
  }
}

Connection& Session::connection() {
  if (!connection_) connection_ = database_.connection();
  return *connection_;
}

Statement Session::prepare(std::string_view sql) {
  Connection& conn = connection();
  if (!conn.in_transaction()) {
    conn.exec("BEGIN");
    began_ = true;
  }
  return Statement(conn.handle(), sql);
}

std::int64_t Session::last_insert_id() const {
  return connection_ ? sqlite3_last_insert_rowid(connection_->handle()) : 0;
}

bool Session::in_transaction() const {
  return connection_ && connection_->in_transaction();
}

void Session::commit() {
  began_ = false;
  if (in_transaction()) connection_->exec("COMMIT");
}

void Session::rollback() {
  began_ = false;
  if (in_transaction()) connection_->exec("ROLLBACK");
}

void Session::release() {
  // Only the transaction this session began: another session on this thread may have
  // begun the open one and still be working in it.
  if (began_) rollback();
  connection_.reset();
}

}  // namespace db
