/*
 * Times HTTP requests by wall clock and, beside that, the time SQLite spends on statements
 * meanwhile. A trace hook on newly opened connections adds the time of finished statements to one
 * process-wide counter, and measure reads that counter before and after a request to get its
 * share. So profile_sql has to run before the connections of interest are opened, or their SQL
 * goes uncounted.
 */
#include "request_timing.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Only ever grows, so readers take differences. Atomic because connections on several threads may
// add to it.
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
    // Added to the counter before this, so printing lengthens the request's total but not its SQL
    // figure.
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

// Takes the value at the truncated rank, with no interpolation: of 200 values 0.99 gives index 197
// (0.99 * 199 = 197.01), of 20 it gives index 18, the second greatest. `values` must hold one at
// least, since size() - 1 would wrap around.
double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

void profile_sql() {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(profile_connection));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Figures measure(const std::function<int()>& request, int expected, int count) {
  return measure(request, expected, count, [] {});
}

Figures measure(const std::function<int()>& request, int expected, int count,
                const std::function<void()>& before) {
  // Warm-up statuses are not looked at; a wrong one ends the run in the loop below.
  for (int i = 0; i < std::min(20, count); ++i) {
    before();
    request();
  }
  std::vector<double> total;
  std::vector<double> sql;
  for (int i = 0; i < count; ++i) {
    before();
    // Read after `before`, so that its statements stay out of the SQL figure.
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
  // The floor of 1e-6 keeps the ratio finite when a request ran no SQL.
  std::printf("%-38s median %7.2f ms   p99 %7.2f ms   SQL median %6.2f ms   ratio %4.1fx\n", name,
              figures.median_ms, figures.p99_ms, figures.sql_median_ms,
              figures.median_ms / std::max(figures.sql_median_ms, 1e-6));
}

std::string form_token(const std::string& page) {
  const std::string marker = "name=\"csrf_token\" value=\"";
  const auto at = page.find(marker);
  if (at == std::string::npos) return {};
  const auto start = at + marker.size();
  return page.substr(start, page.find('"', start) - start);
}

int argument(int argc, char** argv, const std::string& name, int fallback) {
  // `name` carries its own "=", so "--rows=5000" gives 5000. The first match wins, and a value
  // with no leading number reads as 0, not as `fallback`.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(name)) return std::atoi(arg.c_str() + name.size());
  }
  return fallback;
}

}  // namespace bench
