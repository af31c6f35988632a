// Statement import over real HTTP into a ledger that already holds many rows with keyword
// rules in place: the preview of a large CSV (median of several GETs) and its commit (one
// POST that prepares again and writes every row), each on several fresh ledgers, with the
// process's peak memory. Usage: bench_import [--rows=N] [--ledger=N] [--runs=N]
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/log.h"
#include "core/records/category.h"
#include "db/session.h"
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
  auto client = app.client();
  client->get("/auth/login");
  {
    db::Session session(app.database());
    bench::fill_ledger(session, ledger_rows);
    add_rules(session);
    session.commit();
  }
  app::run_startup_maintenance(app.database());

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

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int ledger_rows = bench::argument(argc, argv, "--ledger=", 100000);
  const int runs = std::max(1, bench::argument(argc, argv, "--runs=", 3));
  mallopt(M_ARENA_MAX, 2);  // as the program's own main does
  base::log::set_stderr_enabled(false);
  if (std::getenv("BENCH_SLOW_SQL")) bench::profile_sql();

  const std::string csv = statement_csv(rows);
  std::vector<double> uploads, previews, commits;
  bool imported = true;
  for (int run = 0; run < runs; ++run) {
    const RoadTimes times = run_road(ledger_rows, csv);
    uploads.push_back(times.upload_ms);
    previews.push_back(times.preview_ms);
    commits.push_back(times.commit_ms);
    imported = imported && times.imported;
  }

  std::printf(
      "statement import, %d CSV rows (%.1f MB) into %d ledger rows, 72 keyword rules; "
      "medians of %d fresh ledgers\n",
      rows, static_cast<double>(csv.size()) / 1e6, ledger_rows, runs);
  std::printf("%-34s %9.1f ms\n", "POST /transactions/import-statement", median_of(uploads));
  std::printf("%-34s %9.1f ms (each a median of 5; min %.1f, max %.1f)\n",
              "GET /transactions/import-preview", median_of(previews),
              *std::min_element(previews.begin(), previews.end()),
              *std::max_element(previews.begin(), previews.end()));
  std::printf("%-34s %9.1f ms (min %.1f, max %.1f; %s), peak RSS %.0f MB\n",
              "POST /transactions/import-preview", median_of(commits),
              *std::min_element(commits.begin(), commits.end()),
              *std::max_element(commits.begin(), commits.end()),
              imported ? "rows imported" : "NOT imported", peak_megabytes());
  return imported ? 0 : 1;
}
