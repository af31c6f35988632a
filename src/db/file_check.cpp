/*
 * Looks for damage in the database file over read-only connections, at two depths. The quick look
 * reads the schema and then the first entries of tables and indexes; the full one runs
 * quick_check, on a background thread when started through WholeFileCheck. Both send their SQL
 * through each_row, whose result code tells damage from other failures. The thread reports damage
 * to the shared FileHealth, and the flag that stop() sets is the same one SQLite's progress
 * handler polls.
 */
#include "db/file_check.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "base/log.h"

namespace db {

namespace {

// One read-only connection, closed on every way out.
struct ReadOnlyHandle {
  explicit ReadOnlyHandle(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still leaves a handle to be closed; nulling it afterwards keeps the
      // destructor from closing it twice and tells callers that there is no connection.
      sqlite3_close_v2(handle);
      handle = nullptr;
      return;
    }
    sqlite3_extended_result_codes(handle, 1);
  }
  ~ReadOnlyHandle() { sqlite3_close_v2(handle); }
  ReadOnlyHandle(const ReadOnlyHandle&) = delete;
  ReadOnlyHandle& operator=(const ReadOnlyHandle&) = delete;

  sqlite3* handle = nullptr;
};

// A quote inside the name is doubled, so a"b becomes "a""b" and stays one SQL identifier.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// Runs sql to its end, handing each row's first column to row; SQLite's result code.
template <class Row>
int each_row(sqlite3* handle, const std::string& sql, Row&& row) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
  // A row sets rc back to SQLITE_OK to go round again; SQLITE_DONE or an error ends the loop. When
  // the prepare fails the loop is skipped and statement stays null, which finalize accepts.
  while (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      row(text ? std::string(text) : std::string());
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(handle);
}

// The first entry of every table and index: the scans that name them (NOT INDEXED, INDEXED
// BY) read the root page and the way down to the first leaf. A query SQLite cannot plan (a
// partial index) is no damage.
std::vector<std::string> first_entry_queries(sqlite3* handle, int& rc) {
  std::vector<std::string> queries;
  // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no sql text, so that condition
  // leaves them out.
  rc = each_row(handle,
                "SELECT type || '|' || name || '|' || tbl_name FROM sqlite_master "
                "WHERE type IN ('table', 'index') AND sql IS NOT NULL "
                "AND sql NOT LIKE 'CREATE VIRTUAL%'",
                [&](const std::string& row) {
                  const auto first = row.find('|');
                  const auto second = row.find('|', first + 1);
                  const std::string type = row.substr(0, first);
                  const std::string name = row.substr(first + 1, second - first - 1);
                  const std::string table = row.substr(second + 1);
                  // For example, "index|by_day|entries" becomes SELECT 1 FROM "entries" INDEXED BY
                  // "by_day" LIMIT 1.
                  queries.push_back(type == "table"
                                        ? "SELECT 1 FROM " + quoted(name) + " NOT INDEXED LIMIT 1"
                                        : "SELECT 1 FROM " + quoted(table) + " INDEXED BY " +
                                              quoted(name) + " LIMIT 1");
                });
  return queries;
}

}  // namespace

std::optional<std::string> damage_seen_at_open(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const ReadOnlyHandle db(path);
  // A file that cannot be opened is not reported as damaged here: only a damage code from a read
  // counts.
  if (db.handle == nullptr) return std::nullopt;
  int rc = SQLITE_OK;
  const auto queries = first_entry_queries(db.handle, rc);
  // The message belongs to the connection; it is copied into the returned string before db closes.
  if (is_damage_code(rc)) return sqlite3_errmsg(db.handle);
  for (const auto& query : queries) {
    if (is_damage_code(each_row(db.handle, query, [](const std::string&) {}))) {
      return sqlite3_errmsg(db.handle);
    }
  }
  return std::nullopt;
}

PageCheck check_every_page(const std::filesystem::path& path, const std::atomic<bool>& stop) {
  const ReadOnlyHandle db(path);
  if (db.handle == nullptr) return {PageCheck::Outcome::failed, "the file cannot be opened"};
  // A stop interrupts the check within a few thousand of SQLite's steps.
  sqlite3_progress_handler(
      db.handle, 4096,
      [](void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; },
      const_cast<std::atomic<bool>*>(&stop));
  std::string findings;
  int count = 0;
  // A sound file gives the single row "ok", a damaged one a row per problem. The first three are
  // kept: rows a, b, c, d give "a; b; c".
  const int rc = each_row(db.handle, "PRAGMA quick_check", [&](const std::string& row) {
    if (row == "ok" || ++count > 3) return;
    findings += (findings.empty() ? "" : "; ") + row;
  });
  if ((rc & 0xff) == SQLITE_INTERRUPT) return {PageCheck::Outcome::stopped, ""};
  if (is_damage_code(rc)) return {PageCheck::Outcome::damaged, sqlite3_errmsg(db.handle)};
  if (rc != SQLITE_OK) return {PageCheck::Outcome::failed, sqlite3_errmsg(db.handle)};
  // quick_check can report problems as rows and still end with SQLITE_OK, so a good result code
  // alone does not prove the file sound.
  if (!findings.empty()) return {PageCheck::Outcome::damaged, findings};
  return {PageCheck::Outcome::sound, ""};
}

WholeFileCheck::WholeFileCheck(std::filesystem::path path, FileHealth& health)
    : path_(std::move(path)), health_(health) {}

// The thread uses this object's members, and destroying a std::thread that is still joinable would
// end the program.
WholeFileCheck::~WholeFileCheck() {
  stop();
}

void WholeFileCheck::start() {
  const std::lock_guard lock(mutex_);
  if (started_ || stopped_) return;
  started_ = true;
  thread_ = std::thread([this] { run(); });
}

void WholeFileCheck::stop() {
  std::thread running;
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    // Taking the thread out under the lock means that just one caller joins it; a later stop()
    // finds nothing joinable. stopped_ is set in the same locked step, so no start() can launch a
    // thread afterwards.
    running = std::move(thread_);
  }
  if (running.joinable()) running.join();
}

// On Linux a nice value belongs to a thread, so giving setpriority the thread's own id leaves the
// request threads' priority alone.
void WholeFileCheck::run() {
  // Requests come first: the check takes what the processor has left.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  const auto started = std::chrono::steady_clock::now();
  const PageCheck check = check_every_page(path_, stopped_);
  switch (check.outcome) {
    case PageCheck::Outcome::damaged:
      return health_.mark_damaged(check.finding);
    case PageCheck::Outcome::failed:
      return base::log::warning("The check of every page of the database file could not run: " +
                                check.finding);
    case PageCheck::Outcome::stopped:
      return;
    case PageCheck::Outcome::sound:
      break;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  base::log::info("Checked every page of the database file in " + std::to_string(elapsed.count()) +
                  " ms: no damage found");
}

}  // namespace db
