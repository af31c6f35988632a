#include "db/session.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "base/log.h"
#include "db/error.h"

namespace db {

namespace {

thread_local Intent current_intent = Intent::read;

// The session that began the open unit of work of each database on each thread (its owner).
// One table for all threads, so a session let go on another thread than its own (a response
// streamed after its handler) still takes its own entry out.
struct OutermostScope {
  std::thread::id thread;
  const Database* database;
  Session* session;
  std::int64_t changes_at_begin;  // the connection's count of changed rows when it began
};
std::mutex outermost_mutex;
std::vector<OutermostScope> outermost_scopes;

Session* outermost_scope_of(const Database& database) {
  const std::lock_guard lock(outermost_mutex);
  const auto here = std::this_thread::get_id();
  for (const auto& scope : outermost_scopes) {
    if (scope.thread == here && scope.database == &database) return scope.session;
  }
  return nullptr;
}

// Makes session the owner of the calling thread's unit of work on database, begun on conn.
void stand_as_outermost(const Database& database, Session* session, Connection& conn) {
  const std::lock_guard lock(outermost_mutex);
  const auto here = std::this_thread::get_id();
  std::erase_if(outermost_scopes, [&](const OutermostScope& scope) {
    return scope.thread == here && scope.database == &database;
  });
  outermost_scopes.push_back({here, &database, session, sqlite3_total_changes64(conn.handle())});
}

// Whether the unit owner began on conn has changed a row yet. A unit meant to write holds the
// writer's turn from its start; until it has written, ending it loses nothing.
bool has_written(const Session* owner, Connection& conn) {
  if (!conn.in_write_transaction()) return false;
  const std::lock_guard lock(outermost_mutex);
  for (const auto& scope : outermost_scopes) {
    if (scope.session == owner) {
      return sqlite3_total_changes64(conn.handle()) != scope.changes_at_begin;
    }
  }
  return true;
}

// Takes session's entry out.
void step_down(const Session* session) {
  const std::lock_guard lock(outermost_mutex);
  const auto entry =
      std::find_if(outermost_scopes.begin(), outermost_scopes.end(),
                   [&](const OutermostScope& scope) { return scope.session == session; });
  if (entry != outermost_scopes.end()) outermost_scopes.erase(entry);
}

// Runs work as a unit of its own, outside whatever scope lives on this thread.
void run_own_unit(Database& database, const std::function<void(Session&)>& work) {
  try {
    Session own(database, thread_intent(), Session::own_unit);
    work(own);
    own.commit();
  } catch (const std::exception& error) {
    base::log::error(std::string("Work left for after a change failed: ") + error.what());
  }
}

constexpr std::string_view kWrittenUnit =
    "a unit of work that has written is ended by the scope that began it";

}  // namespace

Intent set_thread_intent(Intent intent) {
  const Intent previous = current_intent;
  current_intent = intent;
  return previous;
}

Intent thread_intent() {
  return current_intent;
}

Session::Session(Database& database) : Session(database, std::nullopt) {}

Session::Session(Database& database, Intent intent)
    : Session(database, std::optional<Intent>(intent)) {}

Session::Session(Database& database, std::optional<Intent> intent)
    : database_(database), intent_(intent) {}

Session::Session(Database& database, Intent intent, OwnUnit)
    : database_(database), intent_(intent) {
  Session* const owner = outermost_scope_of(database);
  if (Connection* unit = owner ? owner->open_unit_connection() : nullptr) {
    if (has_written(owner, *unit)) throw std::logic_error(std::string(kWrittenUnit));
    owner->undo_unit(*unit);
  }
}

Session::~Session() {
  try {
    release();
  } catch (...) {
    // A destructor must not throw; SQLite rolls back an unfinished transaction on close.
  }
  step_down(this);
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
  stand_as_outermost(database_, this, conn);
}

Session* Session::owner_of_open_unit() const {
  if (began_ && holds_lease()) return nullptr;
  Session* const owner = outermost_scope_of(database_);
  if (owner == nullptr || owner == this || owner->open_unit_connection() == nullptr) return nullptr;
  return owner;
}

Connection* Session::open_unit_connection() const {
  if (began_ && holds_lease() && connection_->in_transaction()) return connection_.get();
  return nullptr;
}

void Session::undo_unit(Connection& conn) {
  after_commit_.clear();
  undone_inside_ = false;
  began_ = false;
  step_down(this);
  if (conn.in_transaction()) conn.exec("ROLLBACK");
  database_.settle(conn);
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
  // Inside a unit another session began, that session ends it.
  if (owner_of_open_unit()) return;
  Connection& conn = connection();
  if (undone_inside_) {
    undo_unit(conn);
    throw Error(SQLITE_ABORT, "A step of this change failed and undid it: nothing was saved");
  }
  began_ = false;
  step_down(this);
  if (conn.in_transaction()) {
    const bool wrote = conn.in_write_transaction();
    try {
      // What a unit wrote before the damage was found does not reach the file either.
      if (wrote) database_.refuse_write_if_damaged();
      conn.exec("COMMIT");
    } catch (...) {
      // A refused COMMIT leaves the transaction open: undo it, so neither its locks nor the
      // writer's turn outlive the unit of work.
      after_commit_.clear();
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
  run_work_after_commit();
}

void Session::run_work_after_commit() {
  auto work = std::move(after_commit_);
  after_commit_.clear();
  for (const auto& step : work) run_own_unit(database_, step);
}

void Session::rollback() {
  Session* const owner = owner_of_open_unit();
  Connection& conn = connection();
  if (owner == nullptr) {
    undo_unit(conn);
    return;
  }
  // Inside another's unit the whole unit is undone, and its owner must not commit what is
  // left of it.
  if (has_written(owner, conn)) {
    owner->undone_inside_ = true;
    owner->after_commit_.clear();
  }
  if (conn.in_transaction()) conn.exec("ROLLBACK");
  database_.settle(conn);
}

void Session::end_read() {
  Connection& conn = connection();
  if (!conn.in_transaction()) return;
  Session* const owner = owner_of_open_unit();
  Session& began = owner ? *owner : *this;
  if (has_written(&began, conn)) throw std::logic_error(std::string(kWrittenUnit));
  began.undo_unit(conn);
}

void Session::release() {
  // Only a unit this session began: another session on this thread may have begun the open
  // one and still be working in it. A connection handed back meanwhile had its transaction
  // ended and may be another thread's now.
  if (began_ && holds_lease()) rollback();
  began_ = false;
  connection_.reset();
}

void run_after_unit(Database& database, std::function<void(Session&)> work) {
  Session* const owner = outermost_scope_of(database);
  Connection* const unit = owner ? owner->open_unit_connection() : nullptr;
  if (unit && has_written(owner, *unit)) {
    owner->after_commit_.push_back(std::move(work));
    return;
  }
  run_own_unit(database, work);
}

}  // namespace db
