// The server under load and under clients that hold connections, on a generated ledger, over
// real HTTP with kept-alive connections as browsers use them:
//   - the monthly ledger page, kept alive and with "Connection: close" (medians);
//   - a normal request while 64 slow connections (a header byte now and then) and 32 idle
//     kept-alive connections are open;
//   - readers of the monthly ledger beside writers of the add form for a while: requests
//     per second, errors, p50 and p99 of reads and of writes, and whether every
//     acknowledged write is stored once.
// Usage: bench_load [--rows=N] [--seconds=N] [--readers=N] [--writers=N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/maintenance.h"
#include "base/log.h"
#include "db/session.h"
#include "ledger_database.h"
#include "request_timing.h"
#include "support/raw_connection.h"
#include "support/test_app.h"
#include "web/url.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::RawConnection;
using test_support::status_of;

// Steady time, so an adjustment of the wall clock during a run cannot distort a measurement.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays as it was. The index is rounded down without
// interpolation: of 100 values, 0.5 gives index 49 and 0.99 gives index 98. The fraction has to
// lie between 0 and 1; no values give 0.
double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// One browser-like client: a kept-alive connection (opened again when the server closes it)
// and the signed-in browser's cookies.
class Browser {
 public:
  Browser(int port, std::string cookies) : port_(port), cookies_(std::move(cookies)) {}

  // The status of one answer; 0 when the connection failed.
  int request(const std::string& method, const std::string& path, const std::string& body = "",
              bool close = false) {
    // The second attempt covers a kept-alive connection that the server closed while it lay
    // unused: sending fails or the answer is empty, and the whole request goes out again on a new
    // connection. Two failures in a row return 0, which no caller takes for a success.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!connection_) connection_ = std::make_unique<RawConnection>(port_);
      std::string head = method + " " + path +
                         " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                         "\r\nCookie: " + cookies_ + "\r\n";
      if (!body.empty()) head += "Content-Type: application/x-www-form-urlencoded\r\n";
      if (close) head += "Connection: close\r\n";
      // The length is sent even when it is 0, and the empty line after it ends the headers.
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      if (connection_->send(head + body)) {
        const std::string answer = connection_->read_response(std::chrono::seconds(60));
        // Dropped even after a good answer, so the next request has to connect again and that cost
        // falls into its measured time.
        if (close) connection_.reset();
        if (!answer.empty()) return status_of(answer);
      }
      connection_.reset();  // closed by the server between requests: once more on a new one
    }
    return 0;
  }

 private:
  int port_;
  std::string cookies_;
  std::unique_ptr<RawConnection> connection_;
};

// The cookies of a new browser that has signed in (walked in) on its own.
std::string signed_in_cookies(const test_support::TestApp& app) {
  // The visit to the login page is the only request made here. The cookies it leaves are joined as
  // "a=1; b=2", the form a Cookie header needs.
  auto client = app.client();
  client->get("/auth/login");
  std::string line;
  for (const auto& [name, value] : client->cookies()) {
    line += (line.empty() ? "" : "; ") + name + "=" + value;
  }
  return line;
}

// Makes five more requests than it counts and leaves the first five out, so opening the connection
// and filling caches do not weigh on the median. With a count of 20 the result is the tenth
// smallest time.
double median_of(int count, const std::function<int()>& request) {
  std::vector<double> times;
  for (int i = 0; i < count + 5; ++i) {
    const auto start = Clock::now();
    // A failed connection arrives here as 0 and also ends the program, since a median over error
    // answers would say nothing about the page.
    if (request() != 200) {
      std::fprintf(stderr, "the page did not answer 200\n");
      std::exit(1);
    }
    if (i >= 5) times.push_back(ms_since(start));
  }
  return percentile(times, 0.5);
}

// Both medians use the same page and the same browser, one after the other. The printed difference
// is kept minus closed, so 2 ms against 5 ms shows as -3.00 and a negative number means keeping
// the connection pays off.
void kept_alive_against_close(int port, const std::string& cookies) {
  Browser browser(port, cookies);
  const double kept = median_of(100, [&] { return browser.request("GET", "/transactions/"); });
  const double closed =
      median_of(100, [&] { return browser.request("GET", "/transactions/", "", true); });
  std::printf(
      "monthly ledger page: kept alive median %.2f ms, Connection: close median %.2f ms "
      "(difference %+.2f ms)\n",
      kept, closed, kept - closed);
}

// Opens the held connections first, then measures through a separate browser while they stay open.
// Both vectors live until the function returns, which is what keeps their connections open during
// the two medians.
void normal_request_beside_held_connections(int port, const std::string& cookies) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    // The text stops inside a header value and the empty line never follows, so the server cannot
    // see a complete request on these connections.
    slow.back()->send("GET /transactions/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  for (int i = 0; i < 32; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port));
    idle.back()->send("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\n\r\n");
    // Taking the answer off the connection leaves it truly idle between two requests, not one with
    // a response still to be read.
    idle.back()->read_response();
  }
  std::atomic<bool> stop = false;
  // Sends one more byte of the unfinished header on each slow connection, then sleeps half a
  // second, so they stay slow but not silent. Only this thread uses them while it runs.
  std::thread trickle([&] {
    while (!stop) {
      for (auto& connection : slow) connection->send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  Browser browser(port, cookies);
  // Each of these requests closes its connection, so each one has to be accepted anew beside the
  // 96 held ones.
  const double page =
      median_of(20, [&] { return browser.request("GET", "/transactions/", "", true); });
  const double small =
      median_of(20, [&] { return browser.request("GET", "/favicon.ico", "", true); });
  stop = true;
  // Joined before the vectors go out of scope, because the thread sends through references to
  // them; it may take the rest of one sleep to see the flag.
  trickle.join();
  std::printf(
      "with 64 slow and 32 idle kept-alive connections open: monthly ledger page median "
      "%.2f ms, a small file median %.2f ms\n",
      page, small);
}

// Each thread gathers its times in vectors of its own and appends them here once, under the mutex,
// when it stops, so the lock does not slow the requests being measured. Only the error count is
// shared during the run and is atomic for that. After the joins the vectors are read without the
// lock.
struct LoadResult {
  std::mutex mutex;
  std::vector<double> reads;
  std::vector<double> writes;
  std::vector<std::string> acknowledged;
  std::atomic<int> errors = 0;
};

void readers_beside_writers(test_support::TestApp& app, int readers, int writers, int seconds) {
  const int port = app.port();
  LoadResult result;
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < readers; ++i) {
    // The cookies are made while the lambda is created, on the starting thread, so signing in is
    // not part of any measured time and each reader has a browser session of its own.
    threads.emplace_back([&, cookies = signed_in_cookies(app)] {
      Browser browser(port, cookies);
      std::vector<double> times;
      while (!stop) {
        const auto start = Clock::now();
        // A failed read is counted as an error and its time is still recorded, so the read count
        // and the percentiles include it.
        if (browser.request("GET", "/transactions/") != 200) ++result.errors;
        times.push_back(ms_since(start));
      }
      const std::lock_guard lock(result.mutex);
      result.reads.insert(result.reads.end(), times.begin(), times.end());
    });
  }
  for (int i = 0; i < writers; ++i) {
    // The number is captured by value because the loop moves on while the thread runs. It makes
    // descriptions unique across writers, such as "Load 3-17", which the count at the end relies
    // on.
    threads.emplace_back([&, i, cookies = signed_in_cookies(app)] {
      Browser browser(port, cookies);
      std::vector<double> times;
      std::vector<std::string> stored;
      for (int n = 0; !stop; ++n) {
        const std::string description = "Load " + std::to_string(i) + "-" + std::to_string(n);
        const std::string form = web::build_query({{"amount", "3.21"},
                                                   {"description", description},
                                                   {"date", "2026-01-02"},
                                                   {"category_id", "1"},
                                                   {"transaction_type", "expense"},
                                                   {"account_choice", "l:Checking"}});
        const auto start = Clock::now();
        // Only the redirect counts as an acknowledgement; a description answered in any other way
        // is not checked against the database later.
        if (browser.request("POST", "/transactions/add", form) == 302) {
          stored.push_back(description);
        } else {
          ++result.errors;
        }
        times.push_back(ms_since(start));
      }
      const std::lock_guard lock(result.mutex);
      result.writes.insert(result.writes.end(), times.begin(), times.end());
      result.acknowledged.insert(result.acknowledged.end(), stored.begin(), stored.end());
    });
  }
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& thread : threads) thread.join();
  // Taken after the joins, so the requests still under way when the flag was set are covered by
  // the elapsed time as well as by the counts.
  const double elapsed = ms_since(started) / 1000;

  std::map<std::string, std::int64_t> counts;
  {
    // Opened after every writer has been joined. The generated descriptions start with "Merchant",
    // so the pattern finds only what the writers added.
    db::Session session(app.database());
    auto rows = session.prepare(
        R"(SELECT description, COUNT(*) FROM "transaction" WHERE description LIKE 'Load %' GROUP BY 1)");
    while (rows.step()) counts[rows.get_text(0)] = rows.get_int(1);
  }
  // A description that is missing counts as 0 and one stored twice as 2, and neither passes: three
  // acknowledged writes with counts 1, 2 and 0 are reported as 1 of 3.
  std::size_t stored_once = 0;
  for (const auto& description : result.acknowledged) {
    if (counts[description] == 1) ++stored_once;
  }
  const auto total = result.reads.size() + result.writes.size();
  std::printf("%d readers and %d writers for %.0f s: %.0f requests/s, %d errors\n", readers,
              writers, elapsed, static_cast<double>(total) / elapsed, result.errors.load());
  std::printf("  reads  %6zu   p50 %7.2f ms   p99 %7.2f ms\n", result.reads.size(),
              percentile(result.reads, 0.5), percentile(result.reads, 0.99));
  std::printf("  writes %6zu   p50 %7.2f ms   p99 %7.2f ms\n", result.writes.size(),
              percentile(result.writes, 0.5), percentile(result.writes, 0.99));
  std::printf("  acknowledged writes stored exactly once: %zu of %zu\n", stored_once,
              result.acknowledged.size());
}

}  // namespace

// The load run comes last because its writers add rows; the two page measurements before it see
// the generated ledger alone.
int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int seconds = bench::argument(argc, argv, "--seconds=", 30);
  const int readers = bench::argument(argc, argv, "--readers=", 50);
  const int writers = bench::argument(argc, argv, "--writers=", 8);
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  const std::string cookies = signed_in_cookies(app);  // the walk-in account of an empty install
  {
    // fill_ledger leaves the commit to its caller. The block ends this session before maintenance
    // starts on the same database.
    db::Session session(app.database());
    bench::fill_ledger(session, rows);
    session.commit();
  }
  app::run_startup_maintenance(app.database());
  std::printf("server under load, %d transactions\n", rows);

  kept_alive_against_close(app.port(), cookies);
  normal_request_beside_held_connections(app.port(), cookies);
  readers_beside_writers(app, readers, writers, seconds);
  return 0;
}
