#include "generated_app.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/maintenance.h"
#include "base/clock.h"
#include "base/dates.h"
#include "db/database.h"
#include "db/session.h"
#include "ledger_database.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// Where the ledger of this row count, plans and day is kept when CORBALT_BENCH_DATA names a
// folder: generating a million rows takes minutes, and every run of the day can share it.
std::optional<fs::path> kept_ledger(int rows, Plans plans, int years) {
  const char* folder = std::getenv("CORBALT_BENCH_DATA");
  if (!folder) return std::nullopt;
  const std::string over = years == 5 ? "" : "_" + std::to_string(years) + "y";
  return fs::path(folder) / ("generated_" + std::to_string(rows) + over +
                             (plans == Plans::included ? "_plans_" : "_") +
                             base::format_date(base::Clock::today_local()) + ".db");
}

// Puts a copy of `kept` in place of the app's file; the next use on each thread opens it.
void replace_file(test_support::TestApp& app, const fs::path& kept) {
  app.database().close_all();
  const fs::path live = app.database().path();
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(live.string() + suffix);
  fs::copy_file(kept, live, fs::copy_options::overwrite_existing);
  // The copy's pages go to disk now, not while the run after it measures its own disk writes.
  const int file = ::open(live.c_str(), O_RDONLY);
  if (file >= 0) {
    ::fsync(file);
    ::close(file);
  }
}

// VACUUM runs outside any transaction, so on a connection of its own.
void keep_copy(test_support::TestApp& app, const fs::path& kept) {
  db::Connection connection(app.database().path(), std::chrono::seconds(30),
                            app.database().health());
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(connection.handle(), "VACUUM INTO ?", -1, &statement, nullptr);
  const std::string target = kept.string() + ".tmp";
  sqlite3_bind_text(statement, 1, target.c_str(), -1, SQLITE_TRANSIENT);
  const int status = sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (status == SQLITE_DONE) fs::rename(target, kept);
}

}  // namespace

std::unique_ptr<test_support::HttpClient> open_generated_ledger(test_support::TestApp& app,
                                                                int rows, Plans plans, int years) {
  auto client = app.client();
  client->get("/auth/login");
  const auto kept = kept_ledger(rows, plans, years);
  if (kept && fs::exists(*kept)) {
    replace_file(app, *kept);
  } else {
    db::Session session(app.database());
    fill_ledger(session, rows, years);
    if (plans == Plans::included) add_plans(session);
    session.commit();
    if (kept) keep_copy(app, *kept);
  }
  app::run_startup_maintenance(app.database());
  return client;
}

}  // namespace bench
