// The planning pages over real HTTP on a generated ledger: the budget list with 40 budgets
// (ten of them carrying forward), both after its carry-forward walk has been applied and on
// the visit that walks five years of finished months, and the income list with ten sources;
// the bill list with 30 bills; each as median and 99th percentile beside the time SQLite spent in
// the same requests. Usage: bench_planning [--rows=N] [--requests=N]
#include <cstdio>
#include <string>

#include "app/maintenance.h"
#include "base/clock.h"
#include "base/dates.h"
#include "base/log.h"
#include "db/session.h"
#include "ledger_database.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

void stamp_carry_forward(test_support::TestApp& app, const std::string& date) {
  db::Session session(app.database());
  session.execute("UPDATE budget SET carried_amount = 0, last_carry_date = ? WHERE carry_forward",
                  date);
  session.commit();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 200);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");
  {
    db::Session session(app.database());
    bench::fill_ledger(session, rows);
    bench::add_plans(session);
    session.commit();
  }
  app::run_startup_maintenance(app.database());

  std::printf("planning pages, %d transactions, 40 budgets, 10 income sources\n", rows);
  const auto get = [&client](std::string path) {
    return [&client, path] { return client->get(path).status; };
  };
  bench::report("GET /budgets/ (carry applied)", bench::measure(get("/budgets/"), 200, requests));
  const std::string five_years_ago =
      base::format_date(base::add_months(base::Clock::today_local(), -60)).substr(0, 8) + "01";
  bench::report("GET /budgets/ (walks 5 years x 10)", bench::measure(
                                                          [&] {
                                                            stamp_carry_forward(app,
                                                                                five_years_ago);
                                                            return client->get("/budgets/").status;
                                                          },
                                                          200, 20));
  bench::report("GET /income/", bench::measure(get("/income/"), 200, requests));
  bench::report("GET /subscriptions/ (30 bills)",
                bench::measure(get("/subscriptions/"), 200, requests));
  return 0;
}
