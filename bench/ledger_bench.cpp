// The monthly ledger over real HTTP on a generated ledger: GET "/transactions/" for the
// current month (all accounts, one account, one account with archived rows shown) and one
// add POST, then the ledger's tools (search, all transactions, monthly summary, duplicate
// finder), each as median and 99th percentile, beside the time SQLite spent running the
// statements of the same requests (profiled on every connection the server opens).
// The finder's pages also report their size and the peak of resident memory while each was
// made, and the memory still held after ten of them.
// --search-only=1 runs the search and its floors alone, --after-add-only=1 the first views
// after an add alone. With CORBALT_BENCH_DATA set to a folder,
// the generated ledger is kept there and each later run starts from a copy of it.
// --years=N spreads the rows over N years (5 by default).
// Usage: bench_ledger [--rows=N] [--years=N] [--requests=N] [--finder-only=1] [--finder-pages=0]
//                     [--search-only=1] [--after-add-only=1]
#include <malloc.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/clock.h"
#include "base/dates.h"
#include "base/log.h"
#include "core/records/date_bounds.h"
#include "core/records/totals.h"
#include "db/session.h"
#include "generated_app.h"
#include "ledger/review/duplicates.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

// A figure of this process's memory from /proc/self/status, in kilobytes.
long status_kilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  }
  return -1;
}

long resident_megabytes() {
  return status_kilobytes("VmRSS:") / 1024;
}

// Resident memory once the server has let go of the last page: it does so when its write
// completes, which may come just after the client has read the last byte.
long settled_megabytes() {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return resident_megabytes();
}

// Starts the peak resident figure (VmHWM) afresh from the present one.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// One finder page: its time, its size and how far resident memory rose above where it stood
// before the request. The page is read and counted piece by piece rather than kept, so the
// rise is the server's own.
void finder_page(const test_support::HttpClient& client, const std::string& path) {
  std::string cookies;
  for (const auto& [name, value] : client.cookies()) {
    cookies += (cookies.empty() ? "" : "; ") + name + "=" + value;
  }
  httplib::Client reader(client.host(), client.port());
  reader.set_read_timeout(120);
  std::size_t bytes = 0;
  reset_peak();
  const long before = status_kilobytes("VmRSS:");
  const auto started = std::chrono::steady_clock::now();
  const auto answer = reader.Get(path, {{"Cookie", cookies}}, [&](const char*, std::size_t size) {
    bytes += size;
    return true;
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double peak_mb = double(status_kilobytes("VmHWM:") - before) / 1024;
  const double page_mb = double(bytes) / (1024 * 1024);
  std::printf("  %s: status %d, %.2f s, page %.1f MB, peak rise %.1f MB (%.2fx the page)\n",
              path.c_str(), answer ? answer->status : 0, seconds, page_mb, peak_mb,
              page_mb > 0 ? peak_mb / page_mb : 0.0);
}

// The generated ledger kept under CORBALT_BENCH_DATA for `rows`, if that folder is set.
std::optional<std::filesystem::path> kept_ledger(int rows, int years) {
  const char* folder = std::getenv("CORBALT_BENCH_DATA");
  if (!folder) return std::nullopt;
  const std::string over = years == 5 ? "" : "_" + std::to_string(years) + "y";
  return std::filesystem::path(folder) / ("ledger_bench_" + std::to_string(rows) + over + ".db");
}

// The program's database laid down from the kept ledger, when there is one.
test_support::TestAppOptions app_options(const std::optional<std::filesystem::path>& kept) {
  test_support::TestAppOptions options;
  if (kept && std::filesystem::exists(*kept)) {
    options.prepare = [kept](const std::filesystem::path& program) {
      std::filesystem::copy_file(*kept, program / "tolvix_demo.db");
    };
  }
  return options;
}

// A client over the generated ledger: the kept copy's, or one generated now (and kept).
std::unique_ptr<test_support::HttpClient> open_ledger(
    test_support::TestApp& app, int rows, int years,
    const std::optional<std::filesystem::path>& kept) {
  if (kept && std::filesystem::exists(*kept)) {
    auto client = app.client();
    client->get("/auth/login");
    return client;
  }
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::none, years);
  if (kept) app.database().connection()->exec(("VACUUM INTO '" + kept->string() + "'").c_str());
  return client;
}

// A write ends every figure kept for the pages: the first view after one works them out again.
// Each view is timed alone, after an add that is not.
void views_after_add(test_support::HttpClient& client, int requests) {
  const web::Params form = {
      {"amount", "12.34"},  {"description", "Bench coffee"}, {"date", "2026-01-02"},
      {"category_id", "1"}, {"transaction_type", "expense"}, {"account_choice", "l:Checking"}};
  const auto add = [&client, &form] { client.post_form("/transactions/add", form); };
  const std::string this_year = "/transactions/monthly-summary?year=" +
                                std::to_string(int(base::Clock::today_local().year()));
  std::printf("the first view after an add, %d requests each\n", requests);
  for (const auto& [name, path] :
       {std::pair{"one account (monthly ledger)", std::string("/transactions/?account=l%3AVisa")},
        std::pair{"all transactions", std::string("/transactions/view-all")},
        std::pair{"monthly summary", this_year}}) {
    bench::report(name, bench::measure([&client, &path] { return client.get(path).status; }, 200,
                                       requests, add));
  }
}

// The number in the page's "N found".
long found_count(const std::string& page) {
  const auto found = page.find(" found<");
  if (found == std::string::npos) return -1;
  auto digits = found;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(page[digits - 1]))) --digits;
  return digits == found ? -1 : std::stol(page.substr(digits, found - digits));
}

// Runs `sql` to its end, for the floors beside the search.
int read_all(test_support::TestApp& app, const std::string& sql) {
  db::Session session(app.database());
  db::Statement rows = session.prepare(sql);
  while (rows.step()) {
  }
  return 200;
}

// The reconcile page's balance as of today, of every account: as a sum of every earlier row
// with each amount rounded in SQL (what the page ran before it read the kept sums), and as the
// same sum of the rows' stored cents (the floor of a sum over the rows).
void reconcile_floors(test_support::TestApp& app, int requests) {
  const std::string before = base::format_datetime(core::exclusive_end(base::Clock::today_local()));
  const auto balance = [&](const std::string& cents) {
    return [&app, before,
            sql = "SELECT COALESCE(SUM(" + cents + "), 0) FROM \"transaction\" WHERE date < ?"] {
      db::Session session(app.database());
      return session.scalar_int(sql, before).has_value() ? 200 : 500;
    };
  };
  bench::report(
      "  the balance as of today, each row's amount rounded in SQL (the sum before)",
      bench::measure(balance(core::half_up_cents(
                         "CASE WHEN transaction_type = 'income' THEN amount ELSE -amount END")),
                     200, requests));
  bench::report(
      "  the balance as of today, the rows' stored cents summed (the rows' floor)",
      bench::measure(balance("CASE WHEN transaction_type = 'income' THEN cents ELSE -cents END"),
                     200, requests));
}

// The search by description text: a common term and one of about a hundred hits among the open
// rows, and the common one over every row, each beside the scan of the kept search texts that
// finds the same (what every search read before the trigram index).
void search_figures(test_support::TestApp& app, test_support::HttpClient& client, int rows,
                    int years, int requests) {
  std::printf("search, %d transactions over %d years, %d requests each\n", rows, years, requests);
  struct Search {
    const char* name;
    std::string query;
    std::string term;
    const char* scope;  // of the kept texts
  };
  for (const Search& search : {
           Search{"common term, open rows", "search_term=chant+42", "chant 42",
                  " AND archived_year = 0"},
           Search{"about 100 hits, open rows", "search_term=chant+123", "chant 123",
                  " AND archived_year = 0"},
           Search{"common term, every row", "search_term=chant+42&show_archived=true", "chant 42",
                  ""},
       }) {
    const std::string path = "/transactions/search?" + search.query;
    const std::string page = client.get(path).body;
    std::printf("  %s: %ld found, a %.2f MB page\n", search.name, found_count(page),
                double(page.size()) / (1024 * 1024));
    bench::report(("GET search, " + std::string(search.name)).c_str(),
                  bench::measure([&] { return client.get(path).status; }, 200, requests));
    const std::string scan = "SELECT id FROM transaction_search_text WHERE text LIKE '%" +
                             search.term + "%'" + search.scope;
    bench::report("  LIKE over the kept search texts",
                  bench::measure([&] { return read_all(app, scan); }, 200, requests));
  }
}
}  // namespace

using bench::argument;
using bench::measure;
using bench::report;

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, 2);  // as the program's own main does
  const int rows = argument(argc, argv, "--rows=", 100000);
  const int requests = argument(argc, argv, "--requests=", 200);
  const int years = argument(argc, argv, "--years=", 5);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  const auto kept = kept_ledger(rows, years);
  test_support::TestApp app(app_options(kept));
  auto client = open_ledger(app, rows, years, kept);

  if (argument(argc, argv, "--after-add-only=", 0)) {
    views_after_add(*client, requests / 2);
    return 0;
  }
  const auto get = [&client](std::string path) {
    return [&client, path] { return client->get(path).status; };
  };
  if (!argument(argc, argv, "--finder-only=", 0))
    search_figures(app, *client, rows, years, requests);
  if (argument(argc, argv, "--search-only=", 0)) return 0;
  if (!argument(argc, argv, "--finder-only=", 0)) {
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
    // The list shows open rows only: its last page and its middle, the deepest from either end.
    std::int64_t open_rows = 0;
    {
      db::Session session(app.database());
      open_rows =
          session.scalar_int("SELECT COUNT(*) FROM \"transaction\" WHERE archived_year IS NULL")
              .value_or(0);
    }
    const auto view_all_page = [](std::int64_t page) {
      return "/transactions/view-all?page=" + std::to_string(page);
    };
    const std::string last_page = view_all_page((open_rows + 24) / 25);
    const std::string middle_page = view_all_page((open_rows + 49) / 50);
    const std::string this_year = "/transactions/monthly-summary?year=" +
                                  std::to_string(int(base::Clock::today_local().year()));
    report("GET view-all (first page)", measure(get("/transactions/view-all"), 200, requests));
    report("GET view-all (last page)", measure(get(last_page), 200, requests));
    report("GET view-all (middle page)", measure(get(middle_page), 200, requests));
    report("GET view-all (one account, balances)",
           measure(get("/transactions/view-all?account=l%3AVisa&page=100"), 200, requests));
    report("GET monthly-summary", measure(get(this_year), 200, requests));
    report("GET reconcile (all accounts)", measure(get("/reconcile"), 200, requests));
    report("GET reconcile (one account)",
           measure(get("/reconcile?account=l%3AVisa"), 200, requests));
    reconcile_floors(app, requests);
    views_after_add(*client, requests / 2);
  }

  // The generated descriptions ("Merchant 123") are all alike at the default 0.7, so the
  // page asks for near-identical descriptions; the finder alone runs with the defaults.
  // At a million rows the pages run to gigabytes; --finder-pages=0 times the finder alone.
  if (argument(argc, argv, "--finder-pages=", 1)) {
    const long before_finder = resident_megabytes();
    const std::string near_identical = "/transactions/find-duplicates?description_similarity=0.9";
    report("GET find-duplicates (similarity 0.9)", measure(get(near_identical), 200, 10));
    std::printf("  resident memory %ld MB before the finder's pages, %ld MB after ten of them\n",
                before_finder, settled_megabytes());
    finder_page(*client, near_identical);
    finder_page(*client, "/transactions/find-duplicates");
    std::printf("  resident memory %ld MB after the page at the defaults\n", settled_megabytes());
  }
  std::size_t pairs = 0;
  report("find_duplicates (defaults, no page)",
         measure(
             [&] {
               db::Session session(app.database());
               pairs = 0;
               ledger::find_duplicates(session, {}, [&](const ledger::DuplicatePair&) { ++pairs; });
               return 200;
             },
             200, 5));
  std::printf("  (%zu pairs with the defaults)\n", pairs);
  // Each row's date, amount, type and description once, newest first: what any finder of
  // pairs by those reads before it compares anything.
  report("every row's date, amount, type and description read once (the finder's floor)",
         measure(
             [&] {
               db::Session session(app.database());
               db::Statement rows = session.prepare(
                   "SELECT id, date, amount, transaction_type, description FROM \"transaction\" "
                   "ORDER BY date DESC, id DESC");
               std::size_t bytes = 0;
               while (rows.step()) bytes += rows.get_text_view(4).size();
               return bytes > 0 ? 200 : 500;
             },
             200, 5));
  return 0;
}
