// The assistant's financial snapshot on a generated ledger with planning records: a cold build
// (cache bypassed) and what each section of it costs, a cached read, the peak memory of the
// process after the builds, and the prompt assembly around a full snapshot.
// Usage: bench_assistant [--rows=N] [--requests=N] [--database=FILE] [--text=FILE]
// With --database the ledger is kept in FILE and a later run on the same day reads it again
// instead of generating it (a million rows take minutes); --text writes the snapshot's text to
// FILE, so two builds' texts can be compared.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "assistant/prompt.h"
#include "assistant/snapshot.h"
#include "assistant/snapshot/sections.h"
#include "base/clock.h"
#include "base/dates.h"
#include "core/records/ledger_sums.h"
#include "core/schema.h"
#include "db/database.h"
#include "db/session.h"
#include "ledger/schema.h"
#include "ledger_database.h"
#include "planning/schema.h"
#include "receipts/schema.h"
#include "request_timing.h"

namespace {

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A household's plans: a budget on every parent category, bills of every cycle, income
// sources, open goals, reminders, two runway periods, and receipt lines on the latest hundred
// expenses.
void add_household_plans(db::Session& session) {
  const base::Date today = base::Clock::today_local();
  const std::string year_start = base::format_date(today.year() / std::chrono::January / 1);
  session.execute(
      "INSERT INTO budget (category_id, amount, start_date, budget_period, carry_forward, "
      "carried_amount) SELECT id, 350, ?, 'monthly', id % 4 = 0, 25 FROM category "
      "WHERE parent_category_id IS NULL",
      year_start + " 00:00:00.000000");
  const char* cycles[] = {"monthly", "weekly", "yearly", "bi-weekly", "quarterly"};
  for (int i = 0; i < 25; ++i) {
    session.execute(
        "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
        "category_id, active) VALUES (?, ?, ?, ?, ?, ?, ?)",
        "Bill " + std::to_string(i), 12 + 3 * i, year_start, cycles[i % 5],
        base::format_date(base::add_days(today, 2 * i - 9)) + " 00:00:00.000000", 1 + i % 30,
        i % 6 != 0);
  }
  for (int i = 0; i < 6; ++i) {
    session.execute(
        "INSERT INTO income_source (name, amount, frequency, payment_day, payment_schedule_type, "
        "anchor_date, active) VALUES (?, 1800, 'bi-weekly', 1, 'bi_weekly', '2026-01-09', 1)",
        "Employer " + std::to_string(i));
  }
  for (int i = 0; i < 8; ++i) {
    session.execute(
        "INSERT INTO financial_goal (name, target_amount, current_amount, start_date, "
        "target_date, status) VALUES (?, 5000, ?, ?, ?, 'in_progress')",
        "Goal " + std::to_string(i), 400 * i, year_start + " 00:00:00.000000",
        base::format_date(base::add_months(today, 6 + i)) + " 00:00:00.000000");
  }
  for (int i = 0; i < 30; ++i) {
    session.execute(
        "INSERT INTO reminder (title, due_date, amount, completed) VALUES (?, ?, 50, 0)",
        "Reminder " + std::to_string(i),
        base::format_date(base::add_days(today, i)) + " 00:00:00.000000");
  }
  // A runway period around today with a line of each kind, and the one before it.
  for (int back : {1, 0}) {
    const base::Date start = base::add_days(today, -7 - 14 * back);
    session.execute(
        "INSERT INTO runway_period (name, start_date, end_date, starting_balance) VALUES (?, ?, "
        "?, 1200)",
        "Period " + std::to_string(back), start, base::add_days(start, 13));
    session.execute(
        "INSERT INTO runway_item (period_id, name, item_type, amount, due_date, is_enabled, "
        "status, sort_order) SELECT ?, 'Line ' || n.value, json_extract('"
        "[\"income\",\"expense\",\"budget\",\"reserve\"]', '$[' || (n.value % 4) || ']'), "
        "40 + n.value, ?, 1, 'pending', n.value FROM json_each('[0,1,2,3,4,5,6,7,8,9,10,11]') n",
        session.last_insert_id(), start);
  }
  session.execute(
      "INSERT INTO receipt_items (transaction_id, item_name, total_price) SELECT t.id, 'Item ' || "
      "n.value, 1.25 * n.value FROM (SELECT id FROM \"transaction\" WHERE transaction_type = "
      "'expense' ORDER BY date DESC LIMIT 100) t, json_each('[1,2,3,4,5,6,7,8]') n");
}

std::string text_argument(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(name)) return arg.substr(name.size());
  }
  return {};
}

void write_ledger(db::Database& database, int rows) {
  db::Session session(database);
  core::create_tables(session);
  ledger::create_tables(session);
  receipts::create_tables(session);
  planning::create_tables(session);
  bench::fill_ledger(session, rows);
  add_household_plans(session);
  session.commit();
}

// Each section's median over `runs` cold builds, in the snapshot's order; a figure several
// sections share is paid by the first that asks for it.
void report_sections(db::Session& session, int runs) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<double>> times(assistant::snapshot::SECTIONS.size());
  for (int run = 0; run < runs; ++run) {
    assistant::snapshot::Context context(session, base::Clock::today_local(), assistant::Money("$"),
                                         nullptr, {});
    assistant::snapshot::Lines lines;
    for (std::size_t i = 0; i < times.size(); ++i) {
      const auto start = Clock::now();
      assistant::snapshot::SECTIONS[i].build(context, lines);
      times[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::printf("  per section, median of %d cold builds:\n", runs);
  for (std::size_t i = 0; i < times.size(); ++i) {
    std::sort(times[i].begin(), times[i].end());
    std::printf("    %-24s %8.2f ms\n", std::string(assistant::snapshot::SECTIONS[i].name).c_str(),
                times[i][times[i].size() / 2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 50);
  const std::string kept = text_argument(argc, argv, "--database=");
  const std::filesystem::path path =
      !kept.empty()
          ? std::filesystem::path(kept)
          : std::filesystem::temp_directory_path() /
                ("corbalt_assistant_bench_" + std::to_string(std::random_device{}()) + ".db");
  const bool reused = !kept.empty() && std::filesystem::exists(path);
  bench::profile_sql();
  {
    db::Database database(path);
    if (!reused) write_ledger(database, rows);
    // The start-up maintenance adds the indexes the program runs with.
    app::run_startup_maintenance(database);
    db::Session session(database);
    const double memory_before = peak_mib();
    std::string text;
    const auto ok = [](const std::string&) { return 200; };

    std::printf("assistant snapshot, %lld transactions with budgets, bills, income and goals\n",
                static_cast<long long>(core::ledger_row_count(session)));
    bench::report("snapshot, cold", bench::measure(
                                        [&] {
                                          text = assistant::generate_financial_snapshot(
                                              session, {.force_refresh = true});
                                          return ok(text);
                                        },
                                        200, requests));
    bench::report("snapshot, cached", bench::measure(
                                          [&] {
                                            text =
                                                assistant::generate_financial_snapshot(session, {});
                                            return ok(text);
                                          },
                                          200, requests * 20));
    if (const std::string out = text_argument(argc, argv, "--text="); !out.empty()) {
      std::ofstream(out, std::ios::binary) << text;
    }
    report_sections(session, std::max(3, requests / 5));
    std::printf("  snapshot text: %zu bytes; peak memory %.1f MiB (%.1f MiB before the builds)\n",
                text.size(), peak_mib(), memory_before);

    const std::vector<assistant::ChatMessage> history(6, {"user", std::string(400, 'q')});
    bench::report("prompt assembly around it",
                  bench::measure(
                      [&] {
                        const std::string prompt = assistant::build_prompt(
                            {.snapshot = text,
                             .question = "How much did I spend on groceries?",
                             .history = history,
                             .setup_fraction = 1.0,
                             .current_page = "Budgets · Corbalt"},
                            {session});
                        return ok(prompt);
                      },
                      200, requests * 20));
  }
  if (kept.empty()) std::filesystem::remove(path);
  return 0;
}
