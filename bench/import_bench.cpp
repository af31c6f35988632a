// Statement import over real HTTP into a ledger that already holds many rows with keyword
// rules in place: the preview of a large CSV (median of several GETs) and its commit (one
// POST that prepares again and writes every row), each on several fresh ledgers, with the
// process's peak memory, beside the statement's rows inserted into a fresh copy of the ledger
// with no trigger and committed (the commit's floor) and the sqlite3 shell loading the same CSV
// into an empty file.
// --index-costs=N weighs instead what each index and trigger on the ledger costs the commit's
// insert: the statement's rows inserted in the process with only that one in place, each in a
// transaction rolled back (medians of N rounds over every case in turn), and what dropping each
// index before the insert and building it again after would cost instead of keeping it.
// A typical import into a large ledger: --rows=1000 --ledger=1000000. With CORBALT_BENCH_DATA set
// to a folder, each fresh ledger is a copy of the one generated there once. --road-only=1 leaves
// the floors out, for a run under a profiler.
// Usage: bench_import [--rows=N] [--ledger=N] [--runs=N] [--index-costs=N] [--road-only=1]
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/clock.h"
#include "base/decimal.h"
#include "base/log.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "generated_app.h"
#include "ledger/categories/keyword_rules.h"
#include "ledger_database.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

using Clock = std::chrono::steady_clock;

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

constexpr const char* kMerchants[] = {"COFFEE HOUSE", "GROCERY MART", "FUEL STOP",  "BOOK SHOP",
                                      "PHARMACY",     "CINEMA",       "BAKERY",     "HARDWARE",
                                      "RESTAURANT",   "TRANSIT",      "PAYROLL CO", "ONLINE STORE"};

// A bank export with a two-line preamble: dates over the past year, one row in ten income.
std::string statement_csv(int rows) {
  std::string text = "Everyday Checking\nExported statement\nDate,Description,Amount,Balance\n";
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  for (int i = 0; i < rows; ++i) {
    const std::chrono::year_month_day day{today - std::chrono::days(i % 365)};
    char line[160];
    const bool income = i % 10 == 0;
    std::snprintf(line, sizeof line, "%02u/%02u/%04d,%s #%d,%s%d.%02d,%d.00\n",
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                  static_cast<int>(day.year()), kMerchants[i % 12], i, income ? "" : "-",
                  income ? 1500 + i % 700 : 3 + i % 180, i % 100, 10000 + i % 5000);
    text += line;
  }
  return text;
}

std::string field(const std::string& html, const std::string& name) {
  const std::string marker = "name=\"" + name + "\" value=\"";
  const auto start = html.find(marker);
  if (start == std::string::npos) return "";
  const auto from = start + marker.size();
  return html.substr(from, html.find('"', from) - from);
}

void add_rules(db::Session& session) {
  const auto categories = core::Category::get_alphabetical(session);
  for (int i = 0; i < 60; ++i) {
    ledger::CategoryMapping rule{0, "KEYWORD" + std::to_string(i),
                                 categories[static_cast<std::size_t>(i) % categories.size()].id,
                                 std::nullopt};
    rule.insert(session);
  }
  for (int i = 0; i < 12; ++i) {
    ledger::CategoryMapping rule{0, std::string(kMerchants[i]).substr(0, 5),
                                 categories[static_cast<std::size_t>(i) % categories.size()].id,
                                 std::nullopt};
    rule.insert(session);
  }
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct RoadTimes {
  double upload_ms = 0;
  double preview_ms = 0;  // median of five
  double commit_ms = 0;
  bool imported = false;
};

// One whole road on a fresh ledger: upload, five previews, the commit.
RoadTimes run_road(int ledger_rows, const std::string& csv) {
  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, ledger_rows, bench::Plans::none);
  {
    db::Session session(app.database());
    add_rules(session);
    session.commit();
  }

  RoadTimes times;
  const std::string form = client->get("/transactions/import-statement").body;
  const web::Params fields{{"csrf_token", field(form, "csrf_token")}, {"account_choice", "new:"},
                           {"new_account_name", "Bench Checking"},    {"date_column", "Date"},
                           {"description_column", "Description"},     {"amount_column", "Amount"}};
  auto start = Clock::now();
  const auto uploaded = client->post_multipart("/transactions/import-statement", fields,
                                               {{"statement_file", "bench.csv", "text/csv", csv}});
  times.upload_ms = elapsed_ms(start);
  if (uploaded.status != 302) {
    std::fprintf(stderr, "upload answered %d\n", uploaded.status);
    return times;
  }

  std::vector<double> previews;
  std::string page;
  for (int i = 0; i < 5; ++i) {
    start = Clock::now();
    const auto answer = client->get("/transactions/import-preview");
    previews.push_back(elapsed_ms(start));
    page = answer.body;
  }
  std::sort(previews.begin(), previews.end());
  times.preview_ms = previews[2];

  start = Clock::now();
  client->post_form(
      "/transactions/import-preview",
      {{"csrf_token", field(page, "csrf_token")}, {"pending_file", field(page, "pending_file")}});
  times.commit_ms = elapsed_ms(start);
  const std::string flashes = client->get("/transactions/import-statement").body;
  times.imported = flashes.find("Successfully imported") != std::string::npos;
  return times;
}

// The rows the statement above makes, as the commit writes them: in date order, one in ten
// income, under one new account.
std::vector<core::Transaction> statement_rows(db::Session& session, int rows) {
  const auto categories = core::Category::get_alphabetical(session);
  const auto today = std::chrono::floor<std::chrono::days>(base::Clock::now_utc());
  std::vector<core::Transaction> made(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    core::Transaction& row = made[static_cast<std::size_t>(rows - 1 - i)];
    const bool income = i % 10 == 0;
    row.date = today - std::chrono::days(i % 365) + std::chrono::hours(12);
    row.description = std::string(kMerchants[i % 12]) + " #" + std::to_string(i);
    row.amount =
        base::Decimal((income ? 1500 + i % 700 : 3 + i % 180) * 100 + i % 100) / base::Decimal(100);
    row.transaction_type = income ? "income" : "expense";
    row.category_id = categories[static_cast<std::size_t>(i) % categories.size()].id;
    row.account_name = "Bench Checking";
    row.account_kind = "checking";
  }
  std::stable_sort(made.begin(), made.end(),
                   [](const auto& a, const auto& b) { return a.date < b.date; });
  return made;
}

// The commit's floor: the statement's rows inserted by SQL alone into a fresh copy of the same
// ledger, every index in place and no trigger on the ledger's rows, and committed.
double bare_insert_ms(int ledger_rows, int rows) {
  test_support::TestApp app;
  bench::open_generated_ledger(app, ledger_rows, bench::Plans::none);
  db::Session session(app.database());
  std::vector<core::Transaction> made = statement_rows(session, rows);
  std::vector<std::string> triggers;
  {
    db::Statement listed = session.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'transaction'");
    while (listed.step()) triggers.push_back(listed.get_text(0));
  }
  for (const std::string& name : triggers) session.execute("DROP TRIGGER " + name);
  session.commit();
  std::vector<core::Transaction*> pointers;
  for (auto& row : made) pointers.push_back(&row);
  const auto start = Clock::now();
  core::insert_transactions(session, pointers);
  session.commit();
  return elapsed_ms(start);
}

std::string schema_sql(db::Session& session, const std::string& name) {
  db::Statement row = session.query("SELECT sql FROM sqlite_master WHERE name = ?", name);
  return row.step() ? row.get_text(0) : "";
}

// Milliseconds to insert `rows` with the schema items `dropped` gone, rolled back after; the
// index `rebuilt` (when named) is dropped before the insert and created again after it, within
// the time.
double insert_ms(db::Database& database, std::vector<core::Transaction>& rows,
                 const std::vector<std::string>& dropped, const std::string& rebuilt = "") {
  db::Session session(database);
  for (const std::string& name : dropped) {
    const bool index =
        session.scalar_int("SELECT type = 'index' FROM sqlite_master WHERE name = ?", name)
            .value_or(0) != 0;
    session.execute((index ? "DROP INDEX " : "DROP TRIGGER ") + name);
  }
  const std::string rebuild_sql = rebuilt.empty() ? "" : schema_sql(session, rebuilt);
  std::vector<core::Transaction*> pointers;
  for (auto& row : rows) pointers.push_back(&row);
  const auto start = Clock::now();
  if (!rebuilt.empty()) session.execute("DROP INDEX " + rebuilt);
  core::insert_transactions(session, pointers);
  if (!rebuilt.empty()) session.execute(rebuild_sql);
  const double elapsed = elapsed_ms(start);
  session.rollback();
  return elapsed;
}

// What the insert costs with every index and trigger, with none, and with each alone (its cost
// the difference from none). The kept sums' two insert triggers go together: the bulk insert
// keeps the sums in one grouped pass only while both are present.
void report_index_costs(int ledger_rows, int rows, int rounds) {
  test_support::TestApp app;
  {
    db::Session session(app.database());
    bench::fill_ledger(session, ledger_rows);
    session.commit();
  }
  app::run_startup_maintenance(app.database());
  std::vector<std::vector<std::string>> items;
  std::vector<core::Transaction> made;
  {
    db::Session session(app.database());
    db::Statement listed = session.prepare(
        "SELECT name FROM sqlite_master WHERE tbl_name = 'transaction' AND name NOT LIKE "
        "'sqlite_%' AND name NOT LIKE 'ledger_sums_%' AND (type = 'index' OR (type = 'trigger' "
        "AND sql LIKE '%AFTER INSERT%')) ORDER BY type, name");
    while (listed.step()) items.push_back({listed.get_text(0)});
    items.push_back({"ledger_sums_row_insert", "ledger_sums_split_insert"});
    made = statement_rows(session, rows);
  }
  std::vector<std::string> everything;
  for (const auto& item : items) everything.insert(everything.end(), item.begin(), item.end());
  std::vector<std::vector<std::string>> dropped = {{}, everything};
  for (const auto& item : items) {
    std::vector<std::string> others;
    for (const auto& name : everything) {
      if (std::find(item.begin(), item.end(), name) == item.end()) others.push_back(name);
    }
    dropped.push_back(others);
  }
  std::vector<std::string> indexes;
  for (const auto& item : items) {
    if (item.front().starts_with("ix_")) indexes.push_back(item.front());
  }
  std::vector<std::vector<double>> times(dropped.size());
  std::vector<std::vector<double>> rebuilt_times(indexes.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t at = 0; at < dropped.size(); ++at) {
      times[at].push_back(insert_ms(app.database(), made, dropped[at]));
    }
    for (std::size_t at = 0; at < indexes.size(); ++at) {
      rebuilt_times[at].push_back(insert_ms(app.database(), made, {}, indexes[at]));
    }
  }
  std::printf("insert of %d statement rows into %d ledger rows, medians of %d, rolled back:\n",
              rows, ledger_rows, rounds);
  const double bare = bench::median(times[1]);
  std::printf("  %-52s %8.1f ms\n", "every index and trigger", bench::median(times[0]));
  std::printf("  %-52s %8.1f ms\n", "none of them", bare);
  for (std::size_t at = 0; at < items.size(); ++at) {
    const double ms = bench::median(times[at + 2]);
    std::printf("  %-52s %8.1f ms (%+.1f)\n", ("only " + items[at].front()).c_str(), ms, ms - bare);
  }
  std::printf("every index and trigger, one index dropped before and built again after:\n");
  const double kept = bench::median(times[0]);
  for (std::size_t at = 0; at < indexes.size(); ++at) {
    const double ms = bench::median(rebuilt_times[at]);
    std::printf("  %-52s %8.1f ms (%+.1f against keeping it)\n", ("rebuilt " + indexes[at]).c_str(),
                ms, ms - kept);
  }
}

// The statement's rows loaded by the sqlite3 shell into a table of a new file: the import's floor.
double shell_import_ms(const std::string& csv) {
  const std::string folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string file = folder + "/bench_import_floor.csv";
  const std::string database = folder + "/bench_import_floor.db";
  std::FILE* out = std::fopen(file.c_str(), "w");
  std::fwrite(csv.data(), 1, csv.size(), out);
  std::fclose(out);
  std::remove(database.c_str());
  const std::string command = "sqlite3 '" + database +
                              "' 'CREATE TABLE statement (date, description, amount, balance)' "
                              "'.import --csv --skip 3 " +
                              file + " statement'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = elapsed_ms(start);
  std::remove(database.c_str());
  std::remove(file.c_str());
  return status == 0 ? elapsed : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int ledger_rows = bench::argument(argc, argv, "--ledger=", 100000);
  const int runs = std::max(1, bench::argument(argc, argv, "--runs=", 3));
  mallopt(M_ARENA_MAX, 2);  // as the program's own main does
  base::log::set_stderr_enabled(false);
  if (std::getenv("BENCH_SLOW_SQL")) bench::profile_sql();
  if (const int rounds = bench::argument(argc, argv, "--index-costs=", 0)) {
    report_index_costs(ledger_rows, rows, rounds);
    return 0;
  }

  const bool road_only = bench::argument(argc, argv, "--road-only=", 0) != 0;
  const std::string csv = statement_csv(rows);
  std::vector<double> uploads, previews, commits, floors, bare_inserts;
  bool imported = true;
  for (int run = 0; run < runs; ++run) {
    if (!road_only) floors.push_back(shell_import_ms(csv));
    const RoadTimes times = run_road(ledger_rows, csv);
    uploads.push_back(times.upload_ms);
    previews.push_back(times.preview_ms);
    commits.push_back(times.commit_ms);
    imported = imported && times.imported;
  }
  // The road's own peak, before the floors hold the statement's rows too.
  const double road_megabytes = peak_megabytes();
  for (int run = 0; run < runs && !road_only; ++run) {
    bare_inserts.push_back(bare_insert_ms(ledger_rows, rows));
  }

  std::printf(
      "statement import, %d CSV rows (%.1f MB) into %d ledger rows, 72 keyword rules; "
      "medians of %d fresh ledgers\n",
      rows, static_cast<double>(csv.size()) / 1e6, ledger_rows, runs);
  std::printf("%-34s %9.1f ms\n", "POST /transactions/import-statement", bench::median(uploads));
  std::printf("%-34s %9.1f ms (each a median of 5; min %.1f, max %.1f)\n",
              "GET /transactions/import-preview", bench::median(previews),
              *std::min_element(previews.begin(), previews.end()),
              *std::max_element(previews.begin(), previews.end()));
  std::printf("%-34s %9.1f ms (min %.1f, max %.1f; %s), peak RSS %.0f MB\n",
              "POST /transactions/import-preview", bench::median(commits),
              *std::min_element(commits.begin(), commits.end()),
              *std::max_element(commits.begin(), commits.end()),
              imported ? "rows imported" : "NOT imported", road_megabytes);
  if (road_only) return imported ? 0 : 1;
  std::printf("%-34s %9.1f ms (the commit's floor; min %.1f, max %.1f)\n",
              "bare INSERT of its rows and COMMIT", bench::median(bare_inserts),
              *std::min_element(bare_inserts.begin(), bare_inserts.end()),
              *std::max_element(bare_inserts.begin(), bare_inserts.end()));
  std::printf("%-34s %9.1f ms (the floor)\n", "sqlite3 .import of the same CSV",
              bench::median(floors));
  return imported ? 0 : 1;
}
