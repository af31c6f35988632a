// Monthly-ledger work on a generated database: the queries and the balance walk the
// page runs for the current month (all accounts, one account, archived rows shown).
// Usage: bench_ledger [--rows=N] plus the usual benchmark flags.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/maintenance.h"
#include "base/clock.h"
#include "core/schema.h"
#include "db/database.h"
#include "db/session.h"
#include "ledger/account_lens.h"
#include "ledger/ledger.h"
#include "ledger/schema.h"
#include "planning/schema.h"
#include "receipts/schema.h"

namespace {

int row_count = 100000;
std::filesystem::path database_path;

void generate(const std::filesystem::path& path, int rows) {
  std::filesystem::remove(path);
  db::Database database(path);
  db::Session session(database);
  core::create_tables(session);
  ledger::create_tables(session);
  receipts::create_tables(session);
  planning::create_tables(session);
  // Forty categories: eight parents with four children each.
  for (int parent = 0; parent < 8; ++parent) {
    session.execute("INSERT INTO category (name) VALUES (?)", "Group " + std::to_string(parent));
    const auto parent_id = session.last_insert_id();
    for (int child = 0; child < 4; ++child) {
      session.execute("INSERT INTO category (name, parent_category_id) VALUES (?, ?)",
                      "Group " + std::to_string(parent) + "." + std::to_string(child), parent_id);
    }
  }
  const char* labels[] = {"Checking", "Savings", "Visa", "Amex", "Cash", "Joint", "Travel", "Kids"};
  std::mt19937 random(42);
  const auto today = std::chrono::sys_days{base::Clock::today_utc()};
  db::Statement insert = session.prepare(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "tags, archived_year, is_split, account_name, account_kind) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (int i = 0; i < rows; ++i) {
    const auto day = today - std::chrono::days(random() % (5 * 365));
    const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
    const bool archived = year < static_cast<int>(base::Clock::today_utc().year()) - 1;
    const bool income = random() % 10 == 0;
    const int label = static_cast<int>(random() % 9);
    insert.reset();
    insert.bind_all(base::Decimal::from_cents(static_cast<std::int64_t>(random() % 50000) + 1),
                    "Merchant " + std::to_string(random() % 500),
                    base::Clock::TimePoint(day) + std::chrono::hours(random() % 24),
                    static_cast<std::int64_t>(random() % 40) + 1, income ? "income" : "expense",
                    random() % 7 == 0 ? std::optional<std::string>("#food,#weekly") : std::nullopt,
                    archived ? std::optional<std::int64_t>(year) : std::nullopt, random() % 50 == 0,
                    label < 8 ? std::optional<std::string>(labels[label]) : std::nullopt,
                    label == 2 || label == 3 ? std::optional<std::string>("credit") : std::nullopt);
    insert.run();
  }
  session.commit();
  // The start-up maintenance gives the file the indexes a running program has.
  app::run_startup_maintenance(database);
}

void page_work(benchmark::State& state, const std::string& account, bool show_archived) {
  db::Database database(database_path);
  const auto today = base::Clock::today_local();
  for (auto _ : state) {
    db::Session session(database);
    const auto decoded = ledger::account_filter(account);
    ledger::LedgerFilter filter{
        show_archived,
        core::month_window(static_cast<int>(today.year()), static_cast<unsigned>(today.month())),
        decoded.condition};
    benchmark::DoNotOptimize(ledger::ledger_totals(session, filter));
    benchmark::DoNotOptimize(ledger::ledger_rows(session, filter, "date_desc", 25, 0));
    const auto scope = ledger::balance_scope(session, account);
    if (scope.show_balance) {
      benchmark::DoNotOptimize(
          ledger::compute_running_balances(session, show_archived, scope.label, filter.window));
    }
    benchmark::DoNotOptimize(ledger::account_roster(session, show_archived));
    benchmark::DoNotOptimize(ledger::recent_months(session));
    benchmark::DoNotOptimize(ledger::archived_years(session));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--rows=")) row_count = std::atoi(arg.c_str() + 7);
  }
  database_path = std::filesystem::temp_directory_path() / "corbalt_ledger_bench.db";
  generate(database_path, row_count);
  benchmark::RegisterBenchmark("monthly_page/all_accounts", page_work, std::string(), false)
      ->ComputeStatistics("p99", [](const std::vector<double>& v) {
        auto sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
      });
  benchmark::RegisterBenchmark("monthly_page/one_account", page_work, std::string("l:Visa"), false);
  benchmark::RegisterBenchmark("monthly_page/archived_shown", page_work, std::string("l:Checking"),
                               true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(database_path);
  return 0;
}
