#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/statement.h"

namespace db {

// What a unit of work is for, looked at when its transaction begins.
enum class Intent {
  // Reads in a snapshot of its own without waiting for anyone. Its first write waits for
  // the writer's turn; when another write was committed since the unit began reading,
  // SQLite refuses that write (an Error whose is_conflict() is true).
  read,
  // Takes the writer's turn when it begins, so its writes never conflict; it waits while
  // another write runs.
  write,
};

// The intent of sessions on the calling thread that name none (a request's method sets it;
// read elsewhere). Returns the intent it replaces.
Intent set_thread_intent(Intent intent);
Intent thread_intent();

// One unit of work on the calling thread's connection: the first statement begins a
// transaction; commit() makes it durable; rollback(), or leaving scope without commit,
// undoes it. Once the thread's work has ended (Database::end_thread_work) a session lets its
// connection go, and takes the thread's next one if used again.
//
// Sessions nest: the session whose statement began the thread's unit of work is its outermost
// scope (its owner), and every other session that works in it while it is open is an inner
// scope (they share the thread's connection and so its transaction). Only the owner ends the
// unit: an inner commit() does nothing, an inner rollback() undoes the whole unit and makes the
// owner's commit() refuse (db::Error), and an inner scope left without commit keeps what it
// wrote for the owner to commit or undo. So a helper only writes, and whoever began the unit
// ends it.
//
// A transaction begins with the session's intent, or the thread's when the session names
// none; one whose first statement writes always begins as a write.
class Session {
 public:
  // Asks for a unit of work of its own, not an inner scope of the thread's unit in progress:
  // for work that must not wait inside a request's unit (a pull from a peer started by a
  // page). That unit's read ends first; one that has written is its owner's to end, and asking
  // then is refused (std::logic_error).
  struct OwnUnit {};
  static constexpr OwnUnit own_unit{};

  explicit Session(Database& database);
  Session(Database& database, Intent intent);
  Session(Database& database, Intent intent, OwnUnit);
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
  // How many values one statement may bind (SQLite's build sets it).
  std::size_t bound_value_limit() const;
  // Whether the thread's connection is inside a transaction (begun by any session).
  bool in_transaction() const;
  // The write generation that was current when this unit's transaction began (begun here
  // when none is open): its snapshot holds every write committed under it. nullopt once the
  // unit may have written, as its reads then see rows of its own that may yet be undone. A
  // figure read under a generation may be kept until the generation moves on.
  std::optional<std::uint64_t> read_generation();
  // compute()'s figure, kept in the database's store under key for this unit's read
  // generation and handed out again while it lasts (see KeptFigures).
  template <class T, class Compute>
  T kept_figure(std::string_view key, Compute&& compute) {
    return database_.kept_figures().get<T>(key, read_generation(), std::forward<Compute>(compute));
  }
  // Whether this session ends the unit it works in (see above).
  bool outermost() const { return owner_of_open_unit() == nullptr; }
  // A failed commit is rolled back before the error is thrown: nothing of the unit stays.
  // A commit of a unit that wrote moves the database's write generation on, then runs the
  // work left for after it (run_after_unit). Does nothing in an inner scope.
  void commit();
  void rollback();
  // Ends the unit's read, so nothing is held while the program waits on something outside it
  // (a peer, a model). A unit that has written is its owner's to end: that is refused
  // (std::logic_error) and nothing is undone.
  void end_read();
  // Undoes the unit this session began, if still open, and lets the connection go (before
  // close_all, for a restore). The destructor does the same.
  void release();

 private:
  Session(Database& database, std::optional<Intent> intent);
  Connection& connection() const;
  // Whether the connection held is still lent under the lease it was taken with.
  bool holds_lease() const;
  void begin(Connection& connection, bool first_statement_writes);

  friend void run_after_unit(Database& database, std::function<void(Session&)> work);
  // The session that began the unit this one works in, when that is another.
  Session* owner_of_open_unit() const;
  // The connection on which the unit this session began is still open, or null.
  Connection* open_unit_connection() const;
  void undo_unit(Connection& connection);
  void run_work_after_commit();

  Database& database_;
  std::optional<Intent> intent_;
  mutable std::shared_ptr<Connection> connection_;
  mutable std::uint64_t lease_ = 0;
  mutable bool began_ = false;  // in connection_'s present lease
  // Kept by the owner of a unit.
  bool undone_inside_ = false;  // an inner scope rolled back what the unit wrote
  std::vector<std::function<void(Session&)>> after_commit_;
};

// Work that must not share the fate of the unit of work in progress on this thread (a usage
// counter, a cache, what was learned from a change): it runs in a unit of its own right after
// that unit commits, or at once when none is in progress, and is dropped when the unit is
// undone. A failure of it is logged; it never undoes or cuts the unit before it.
void run_after_unit(Database& database, std::function<void(Session&)> work);

}  // namespace db
