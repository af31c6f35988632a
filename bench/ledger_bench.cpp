// The monthly ledger over real HTTP on a generated ledger: GET "/transactions/" for the
// current month (all accounts, one account, one account with archived rows shown) and one
// add POST, then the ledger's tools (search, all transactions, monthly summary, duplicate
// finder), each as median and 99th percentile, beside the time SQLite spent running the
// statements of the same requests (profiled on every connection the server opens).
// Usage: bench_ledger [--rows=N] [--requests=N]
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/clock.h"
#include "base/log.h"
#include "db/session.h"
#include "ledger/duplicates.h"
#include "ledger_database.h"
#include "support/test_app.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> sql_nanoseconds{0};

// SQLite's own profile figures come in whole milliseconds here, so each statement is timed
// from its first step to its reset with the steady clock instead. Each connection belongs
// to one thread, so the start times are kept per thread.
int time_statement(unsigned event, void*, void* statement, void*) {
  thread_local std::map<void*, Clock::time_point> started;
  if (event == SQLITE_TRACE_STMT) {
    started[statement] = Clock::now();
  } else if (const auto found = started.find(statement); found != started.end()) {
    const auto elapsed = Clock::now() - found->second;
    sql_nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    if (std::getenv("BENCH_SLOW_SQL") && elapsed > std::chrono::microseconds(500)) {
      std::fprintf(stderr, "%.2f ms %s\n",
                   std::chrono::duration<double, std::milli>(elapsed).count(),
                   sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement)));
    }
    started.erase(found);
  }
  return 0;
}

// Runs for every connection opened after it is registered, the server's included.
int profile_connection(sqlite3* connection, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(connection, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, time_statement, nullptr);
  return SQLITE_OK;
}

struct Figures {
  double median_ms = 0;
  double p99_ms = 0;
  double sql_median_ms = 0;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Times `request` (which answers its HTTP status) after a warm-up; any status but
// `expected` ends the benchmark, since its figures would not be the page's.
Figures measure(const std::function<int()>& request, int expected, int count) {
  for (int i = 0; i < std::min(20, count); ++i) request();
  std::vector<double> total;
  std::vector<double> sql;
  for (int i = 0; i < count; ++i) {
    const auto sql_before = sql_nanoseconds.load();
    const auto start = Clock::now();
    const int status = request();
    total.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    sql.push_back(static_cast<double>(sql_nanoseconds.load() - sql_before) / 1e6);
    if (status != expected) {
      std::fprintf(stderr, "unexpected HTTP status %d\n", status);
      std::exit(1);
    }
  }
  return {percentile(total, 0.5), percentile(total, 0.99), percentile(sql, 0.5)};
}

void report(const char* name, const Figures& figures) {
  std::printf("%-38s median %7.2f ms   p99 %7.2f ms   SQL median %6.2f ms   ratio %4.1fx\n", name,
              figures.median_ms, figures.p99_ms, figures.sql_median_ms,
              figures.median_ms / std::max(figures.sql_median_ms, 1e-6));
}

int argument(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(name)) return std::atoi(arg.c_str() + name.size());
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argument(argc, argv, "--rows=", 100000);
  const int requests = argument(argc, argv, "--requests=", 200);
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(profile_connection));
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");  // the walk-in account of an empty install
  {
    db::Session session(app.database());
    bench::fill_ledger(session, rows);
    session.commit();
  }
  // What the next start of the program does to this file: indexes and statistics.
  app::run_startup_maintenance(app.database());

  std::printf("monthly ledger, %d transactions, %d requests each\n", rows, requests);
  const auto page = [&client](const char* path) {
    return [&client, path] { return client->get(path).status; };
  };
  report("GET /transactions/ (all accounts)", measure(page("/transactions/"), 200, requests));
  report("GET /transactions/ (one account)",
         measure(page("/transactions/?account=l%3AVisa"), 200, requests));
  report("GET /transactions/ (archived shown)",
         measure(page("/transactions/?account=l%3AChecking&show_archived=true"), 200, requests));
  const web::Params form = {
      {"amount", "12.34"},  {"description", "Bench coffee"}, {"date", "2026-01-02"},
      {"category_id", "1"}, {"transaction_type", "expense"}, {"account_choice", "l:Checking"}};
  report("POST /transactions/add",
         measure([&] { return client->post_form("/transactions/add", form).status; }, 302,
                 requests / 2));

  // The ledger's tools on the same file.
  const std::string last_page = "/transactions/view-all?page=" + std::to_string((rows + 24) / 25);
  const std::string this_year = "/transactions/monthly-summary?year=" +
                                std::to_string(int(base::Clock::today_local().year()));
  const auto get = [&client](std::string path) {
    return [&client, path] { return client->get(path).status; };
  };
  report("GET search (description text)",
         measure(get("/transactions/search?search_term=chant+42"), 200, requests));
  report("GET view-all (first page)", measure(get("/transactions/view-all"), 200, requests));
  report("GET view-all (last page)", measure(get(last_page), 200, requests));
  report("GET view-all (one account, balances)",
         measure(get("/transactions/view-all?account=l%3AVisa&page=100"), 200, requests));
  report("GET monthly-summary", measure(get(this_year), 200, requests));
  // The generated descriptions ("Merchant 123") are all alike at the default 0.7, so the
  // page asks for near-identical descriptions; the finder alone runs with the defaults.
  report("GET find-duplicates (similarity 0.9)",
         measure(get("/transactions/find-duplicates?description_similarity=0.9"), 200, 10));
  std::size_t pairs = 0;
  report("find_duplicates (defaults, no page)",
         measure(
             [&] {
               db::Session session(app.database());
               pairs = ledger::find_duplicates(session, {}).pairs.size();
               return 200;
             },
             200, 5));
  std::printf("  (%zu pairs with the defaults)\n", pairs);
  return 0;
}
