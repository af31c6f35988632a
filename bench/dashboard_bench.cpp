// The dashboard and the health score over real HTTP on a generated ledger with ten income
// sources, 30 bills, 40 budgets (ten carrying forward), goals and reminders: median and 99th
// percentile beside the time SQLite spent in the same requests.
// Usage: bench_dashboard [--rows=N] [--requests=N]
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

std::string stamp(const base::Date& day) {
  return base::format_date(day) + " 00:00:00.000000";
}

// Goals (the first the emergency fund) and reminders around today, beside the shared plans.
void add_goals_and_reminders(db::Session& session) {
  const base::Date today = base::Clock::today_local();
  const std::string start = stamp(base::add_months(today, -60));
  for (int i = 0; i < 6; ++i) {
    session.execute(
        "INSERT INTO financial_goal (name, target_amount, current_amount, start_date, priority, "
        "status) VALUES (?, 5000, ?, ?, ?, 'in_progress')",
        i == 0 ? std::string("Emergency Fund") : "Goal " + std::to_string(i), 500 * i, start,
        i % 2 ? "high" : "medium");
  }
  for (int i = 0; i < 20; ++i) {
    session.execute(
        "INSERT INTO reminder (title, due_date, amount, recurring, completed) VALUES (?, ?, 10, 0, "
        "0)",
        "Reminder " + std::to_string(i), stamp(base::add_days(today, i - 5)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 200);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::included);
  {
    db::Session session(app.database());
    add_goals_and_reminders(session);
    session.commit();
  }

  std::printf("dashboard, %d transactions, 10 income sources, 30 bills, 40 budgets\n", rows);
  const auto get = [&client](std::string path) {
    return [&client, path] { return client->get(path).status; };
  };
  bench::report("GET /enhanced", bench::measure(get("/enhanced"), 200, requests));
  bench::report("GET /financial-health", bench::measure(get("/financial-health"), 200, requests));
  bench::report("GET /api/category-spending",
                bench::measure(get("/api/category-spending"), 200, requests));
  return 0;
}
