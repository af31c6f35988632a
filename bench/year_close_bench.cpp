// Closing a year of 20,000 transactions: reading the year's rows, the CSV, the PDF summary
// and the archive update each on their own, then the whole close over real HTTP. Then, on a
// generated ledger of --ledger rows (0 leaves it out), the close page beside the kept sums' read
// by year, and the reopen of its oldest whole archived year: over HTTP, as the row triggers did
// it before, and --pairs times in turns with the same UPDATE with no trigger on the ledger.
// Usage: bench_year_close [--rows=N] [--repeats=N] [--ledger=N] [--requests=N] [--pairs=N]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/year_archive.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/totals.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "generated_app.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;

void fill_year(db::Session& session, int rows) {
  session.execute("INSERT INTO category (name) VALUES ('Bench Year A'), ('Bench Year B')");
  const std::int64_t first = session.last_insert_id() - 1;
  db::Statement insert = session.prepare(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "payment_method, receipt_reviewed, is_split) VALUES (?, ?, ?, ?, ?, 'debit_card', 1, 0)");
  for (int i = 0; i < rows; ++i) {
    const int month = 1 + i % 12;
    const int day = 1 + i % 28;
    insert.bind_all(10 + (i % 997) / 10.0, "Bench merchant " + std::to_string(i % 300),
                    fmt::format("2024-{:02d}-{:02d} 09:00:00.000000", month, day), first + i % 2,
                    i % 10 == 0 ? "income" : "expense");
    insert.run();
    insert.reset();
    insert.clear_bindings();
  }
}

void report_once(const char* name, const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  std::printf(
      "%-38s %7.2f ms\n", name,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

// Runs `writes` with every trigger on the ledger's rows set aside, then puts them back.
void without_ledger_triggers(db::Session& session, const std::function<void()>& writes) {
  std::vector<std::pair<std::string, std::string>> triggers;
  {
    db::Statement listed = session.prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'transaction'");
    while (listed.step()) triggers.emplace_back(listed.get_text(0), listed.get_text(1));
  }
  for (const auto& trigger : triggers) session.execute("DROP TRIGGER " + trigger.first);
  writes();
  for (const auto& trigger : triggers) session.execute(trigger.second);
}

double elapsed_ms(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One line of figures: their median, least and greatest, each with `unit` after it.
void print_spread(const char* name, const std::vector<double>& values, const char* unit) {
  std::printf("%-38s median %8.2f%s (min %.2f%s, max %.2f%s)\n", name, bench::median(values), unit,
              *std::min_element(values.begin(), values.end()), unit,
              *std::max_element(values.begin(), values.end()), unit);
}

// The reopen in the process and its floor, the same rows opened by a bare UPDATE and its commit
// with every trigger on the ledger set aside, taken in turns so that both meet the same load:
// a warm-up pair, then `pairs` pairs. The ratio is each pair's own, their median shown.
void reopen_beside_floor(db::Session& session, int year, const std::string& ids,
                         const std::function<void()>& close_again, int pairs) {
  const std::string archive =
      "UPDATE \"transaction\" SET archived_year = ? WHERE id IN (SELECT value FROM json_each(?))";
  const std::string open =
      "UPDATE \"transaction\" SET archived_year = NULL WHERE archived_year = ?";
  std::vector<double> reopens, floors, ratios;
  for (int pair = 0; pair <= pairs; ++pair) {
    close_again();
    const double reopen = elapsed_ms([&] {
      backup::reopen_archived_year(session, year);
      session.commit();
    });
    double bare = 0;
    without_ledger_triggers(session, [&] {
      session.execute(archive, year, ids);
      session.commit();
      bare = elapsed_ms([&] {
        session.execute(open, year);
        session.commit();
      });
    });
    session.commit();
    if (pair == 0) continue;
    reopens.push_back(reopen);
    floors.push_back(bare);
    ratios.push_back(reopen / bare);
  }
  print_spread("reopen_archived_year and commit", reopens, " ms");
  print_spread("bare UPDATE and commit (the floor)", floors, " ms");
  print_spread(("reopen against its floor, " + std::to_string(pairs) + " pairs").c_str(), ratios,
               "x");
}

void close_page_and_reopen(int ledger_rows, int requests, int repeats, int pairs) {
  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, ledger_rows, bench::Plans::none);
  std::printf("close page and reopen, generated ledger of %d transactions\n", ledger_rows);
  bench::report("GET close-year page",
                bench::measure([&] { return client->get("/transactions/close-year").status; }, 200,
                               requests));
  bench::report("kept sums by year (the close page's floor)",
                bench::measure(
                    [&] {
                      db::Session session(app.database());
                      db::Statement years = session.prepare(
                          "SELECT archived_year, substr(month, 1, 4), transaction_type, "
                          "SUM(row_count), SUM(units), SUM(micros) FROM ledger_month_totals GROUP "
                          "BY 1, 2, 3");
                      while (years.step()) {
                      }
                      return 200;
                    },
                    200, requests));

  // The generated ledger archives every year before last: the oldest of them whole is three back.
  const int year = static_cast<int>(base::Clock::today_local().year()) - 3;
  std::string ids;
  {
    db::Session session(app.database());
    db::Statement listed = session.query(
        "SELECT json_group_array(id), COUNT(*) FROM \"transaction\" WHERE archived_year = ?", year);
    listed.step();
    ids = listed.get_text(0);
    std::printf("reopening %d: %lld transactions\n", year,
                static_cast<long long>(listed.get_int(1)));
  }
  const auto archived_left = [&] {
    db::Session session(app.database());
    return session.scalar_int("SELECT COUNT(*) FROM \"transaction\" WHERE archived_year = ?", year)
        .value_or(-1);
  };
  const std::string token = bench::form_token(client->get("/transactions/close-year").body);
  const auto close_again = [&] {
    db::Session session(app.database());
    backup::archive_exported_rows(session, backup::open_rows_of_year(session, year), year);
    session.commit();
  };
  bench::report("POST unarchive-year (reopen)",
                bench::measure(
                    [&] {
                      client->post_form("/transactions/unarchive-year/" + std::to_string(year),
                                        {{"csrf_token", token}});
                      return archived_left() == 0 ? 200 : 500;
                    },
                    200, repeats, close_again));
  close_again();
  db::Session session(app.database());
  // The reopen as it ran before: one UPDATE, the kept sums and search texts kept up row by row.
  bench::report("the UPDATE with its row triggers, no HTTP",
                bench::measure(
                    [&] {
                      session.execute(
                          "UPDATE \"transaction\" SET archived_year = NULL WHERE archived_year = ?",
                          year);
                      session.commit();
                      return 200;
                    },
                    200, repeats, close_again));
  close_again();
  reopen_beside_floor(session, year, ids, close_again, pairs);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 20000);
  const int repeats = bench::argument(argc, argv, "--repeats=", 5);
  const int ledger_rows = bench::argument(argc, argv, "--ledger=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 20);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");
  {
    db::Session session(app.database());
    fill_year(session, rows);
    session.commit();
  }
  const fs::path folder = fs::path(app.config().get_string("BACKUP_PATH"));
  fs::create_directories(folder);

  std::printf("year-end close, %d transactions in one year\n", rows);
  db::Session session(app.database());
  std::vector<backup::ArchiveRow> year;
  report_once("read the year's rows", [&] { year = backup::open_rows_of_year(session, 2024); });
  report_once("CSV export", [&] { backup::generate_csv_export(year, folder / "bench.csv"); });
  const auto excluded = core::excluded_category_ids(session);
  report_once("PDF summary",
              [&] { backup::generate_pdf_summary(year, 2024, folder / "bench.pdf", excluded); });
  report_once("archive update and commit", [&] {
    backup::archive_exported_rows(session, year, 2024);
    session.commit();
  });
  session.execute("UPDATE \"transaction\" SET archived_year = NULL");
  session.commit();
  // The same update as it ran before the ledger sums were kept: without their triggers.
  std::vector<std::string> names;
  {
    db::Statement triggers = session.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'ledger_sums_%'");
    while (triggers.step()) names.push_back(triggers.get_text(0));
  }
  for (const auto& name : names) session.execute("DROP TRIGGER " + name);
  session.commit();
  report_once("the same without kept sums (before)", [&] {
    backup::archive_exported_rows(session, year, 2024);
    session.commit();
  });
  session.execute("UPDATE \"transaction\" SET archived_year = NULL");
  core::create_ledger_sums(session);
  session.commit();

  const std::string token = bench::form_token(client->get("/transactions/close-year").body);
  for (int run = 0; run < repeats; ++run) {
    report_once("POST close-year (whole close)", [&] {
      client->post_form("/transactions/close-year/2024", {{"csrf_token", token}});
    });
    // Open again for the next run.
    db::Session reopen(app.database());
    reopen.execute("UPDATE \"transaction\" SET archived_year = NULL");
    reopen.commit();
  }
  const int pairs = bench::argument(argc, argv, "--pairs=", 5);
  if (ledger_rows > 0) close_page_and_reopen(ledger_rows, requests, std::min(repeats, 3), pairs);
  return 0;
}
