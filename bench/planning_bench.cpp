// The planning pages over real HTTP on a generated ledger: the budget list with 40 budgets
// (ten of them carrying forward), both after its carry-forward walk has been applied and on
// the visit that walks five years of finished months, and the income list with ten sources;
// the bill list with 30 bills; the runway (generating 12 periods, the period page, sync-all over
// 12 periods) and the three-month calendar; each as median and 99th percentile beside the time
// SQLite spent in the same requests. --years=N spreads the rows over N years (5 by default).
// Usage: bench_planning [--rows=N] [--years=N] [--requests=N]
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/dates.h"
#include "base/log.h"
#include "db/session.h"
#include "generated_app.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

void stamp_carry_forward(test_support::TestApp& app, const std::string& date) {
  db::Session session(app.database());
  session.execute("UPDATE budget SET carried_amount = 0, last_carry_date = ? WHERE carry_forward",
                  date);
  session.commit();
}

// Leaves only the seed period, so each generation makes all twelve again.
void keep_seed_period(test_support::TestApp& app) {
  db::Session session(app.database());
  session.execute("DELETE FROM runway_item WHERE period_id > 1");
  session.execute("DELETE FROM runway_period WHERE id > 1");
  session.commit();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 200);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  const int years = bench::argument(argc, argv, "--years=", 5);
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::included, years);

  std::printf("planning pages, %d transactions over %d years, 40 budgets, 10 income sources\n",
              rows, years);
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

  const std::string today = base::format_date(base::Clock::today_local());
  const std::string token = bench::form_token(client->get("/runway/period/new").body);
  client->post_form("/runway/period/new", {{"csrf_token", token},
                                           {"start_date", today},
                                           {"end_date", today},
                                           {"starting_balance", "2500"}});
  const auto post = [&client, &token](std::string path, web::Params fields) {
    fields.set("csrf_token", token);
    return [&client, path, fields] { return client->post_form(path, fields).status; };
  };
  bench::report("POST generate 12 periods (filled)",
                bench::measure(
                    [&] {
                      keep_seed_period(app);
                      return post("/runway/period/generate-multiple", {{"count", "12"}})();
                    },
                    302, 20));
  client->post_form("/runway/period/1/populate", {{"csrf_token", token}});
  bench::report("GET /runway/period/<id> (current)",
                bench::measure(get("/runway/period/1"), 200, requests));
  bench::report("GET /runway/period/<id> (ahead)",
                bench::measure(get("/runway/period/2"), 200, requests));
  bench::report("POST /runway/sync-all (13 periods)",
                bench::measure(post("/runway/sync-all", {}), 302, requests));
  bench::report("GET /runway/", bench::measure(get("/runway/"), 200, requests));
  bench::report("GET /calendar", bench::measure(get("/calendar"), 200, requests));
  return 0;
}
