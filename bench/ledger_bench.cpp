// The monthly ledger over real HTTP on a generated ledger: GET "/transactions/" for the
// current month (all accounts, one account, one account with archived rows shown) and one
// add POST, then the ledger's tools (search, all transactions, monthly summary, duplicate
// finder), each as median and 99th percentile, beside the time SQLite spent running the
// statements of the same requests (profiled on every connection the server opens).
// Usage: bench_ledger [--rows=N] [--requests=N]
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/clock.h"
#include "base/log.h"
#include "db/session.h"
#include "generated_app.h"
#include "ledger/duplicates.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

// This process's resident memory in megabytes, as the system counts it.
long resident_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

}  // namespace

using bench::argument;
using bench::measure;
using bench::report;

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, 2);  // as the program's own main does
  const int rows = argument(argc, argv, "--rows=", 100000);
  const int requests = argument(argc, argv, "--requests=", 200);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::none);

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
  const long before_finder = resident_megabytes();
  report("GET find-duplicates (similarity 0.9)",
         measure(get("/transactions/find-duplicates?description_similarity=0.9"), 200, 10));
  std::printf("  resident memory %ld MB before the finder's pages, %ld MB after them\n",
              before_finder, resident_megabytes());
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
