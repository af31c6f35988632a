// Closing a year of 20,000 transactions: reading the year's rows, the CSV, the PDF summary
// and the archive update each on their own, then the whole close over real HTTP.
// Usage: bench_year_close [--rows=N] [--repeats=N]
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/year_archive.h"
#include "base/log.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "core/settings/config.h"
#include "db/session.h"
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

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 20000);
  const int repeats = bench::argument(argc, argv, "--repeats=", 5);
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
  return 0;
}
