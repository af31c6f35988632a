// The accounting reports over real HTTP on a generated ledger: the income statement for last
// year (all accounts and one account), the balance sheet, the cash flow of a month and of each
// month of last year, the money-flow actual view and the CSV export of every row, each as median
// and 99th percentile beside the time SQLite spent in the same requests; and the income
// statement's figures alone, without the page listing the year's rows; the export endpoint as
// JSON and as CSV; the export's answers also as taken by a client that drops the bytes. Beside
// them, their floors in the same run: the statement's rows and sums as the program reads them,
// the kept sums of every row, a month's rows summed by day, plain grouped sums of the tax year,
// and the sqlite3 shell writing the export's rows as CSV.
// --spreadsheet=0 leaves out the spreadsheet download (minutes at 1M); --statement-only=1 stops
// after the income statement's cases; --reports=0 runs only the export's; --exports=0 stops
// after the reports; --money-flow-only=1 runs the money flow's cases alone; --years=N spreads
// the rows over N years (5 by default).
// Usage: bench_accounting [--rows=N] [--years=N] [--requests=N] [--spreadsheet=0]
// [--statement-only=1]
//                         [--reports=0] [--exports=0] [--money-flow-only=1]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "db/schema.h"
#include "db/session.h"
#include "generated_app.h"
#include "reports/accounting/accounting_reports.h"
#include "reports/accounting/report_rows.h"
#include "reports/accounting/transaction_export.h"
#include "request_timing.h"
#include "support/test_app.h"
#include "web/body_writer.h"

using bench::argument;
using bench::measure;
using bench::report;

namespace {

std::function<int()> getter(test_support::HttpClient& client, std::string path) {
  return [&client, path] { return client.get(path).status; };
}

// A grouped query over the rows of a window, read to its end: a floor beside a report.
std::function<int()> window_query(test_support::TestApp& app, std::string sql,
                                  core::Window window) {
  return [&app, sql = std::move(sql), window] {
    db::Session session(app.database());
    db::Statement rows = session.query(sql, window.first, window.second);
    while (rows.step()) {
    }
    return 200;
  };
}

// The counted cents of one type with each row's amount rounded in SQL, as the sums were before
// the rows kept their cents.
std::string rounded_in_sql(std::string_view type) {
  return "COALESCE(SUM(" +
         core::half_up_cents("CASE WHEN transaction_type = '" + std::string(type) + "' AND " +
                             core::counts_toward_totals() + " THEN amount END") +
         "), 0)";
}

// The three reports' sums as plain grouped sums of the rows' stored cents, in SQLite alone.
void stored_cents_floors(test_support::TestApp& app, int last_year, int requests) {
  {
    db::Session session(app.database());
    if (!db::column_exists(session, "transaction", "cents")) return;
  }
  const auto year = core::year_window(last_year);
  report("a month's stored cents summed by day and type (the cash flow's floor of cents)",
         measure(window_query(app,
                              "SELECT substr(date, 1, 10), transaction_type, SUM(cents) FROM "
                              "\"transaction\" WHERE date >= ? AND date < ? GROUP BY 1, 2",
                              core::month_window(last_year, 6)),
                 200, requests));
  report("the year's stored cents by type, category and source (the tax report's floor of cents)",
         measure(window_query(app,
                              "SELECT transaction_type, category_id, income_source_id, "
                              "SUM(cents) FROM \"transaction\" WHERE date >= ? AND date < ? "
                              "GROUP BY 1, 2, 3",
                              year),
                 200, requests));
  report(
      "the year's open rows' stored cents by type, category and source (the income "
      "statement's floor of cents)",
      measure(window_query(app,
                           "SELECT transaction_type, category_id, income_source_id, "
                           "SUM(cents) FROM \"transaction\" WHERE date >= ? AND date < ? "
                           "AND archived_year IS NULL GROUP BY 1, 2, 3",
                           year),
              200, requests));
}

// The money flow's actual view of this month over HTTP, and its sums alone in the process.
void money_flow_cases(test_support::TestApp& app, test_support::HttpClient& client, int requests) {
  report("GET money flow (actual, this month)",
         measure(getter(client, "/accounting/money-flow?view=actual"), 200, requests));
  // The actual view's sums of this month as they were read before (every row of the month) and
  // as they are now (the kept sums first), in the process.
  const base::Date today = base::Clock::today_local();
  const reports::accounting::RowScope month{
      core::month_window(static_cast<int>(today.year()),
                         static_cast<int>(static_cast<unsigned>(today.month()))),
      false,
      {}};
  for (const auto& [name, sums] :
       {std::pair{"money flow's sums from the month's rows (before)",
                  &reports::accounting::scope_sums},
        std::pair{"money flow's sums, kept first", &reports::accounting::scope_sums_kept_first}}) {
    report(name, measure(
                     [&, sums = sums] {
                       db::Session session(app.database());
                       sums(session, month, reports::accounting::Listing::unsourced_income);
                       return 200;
                     },
                     200, requests));
  }
}

void report_pages(test_support::TestApp& app, test_support::HttpClient& client, int requests,
                  bool statement_only) {
  const auto get = [&client](std::string path) { return getter(client, std::move(path)); };
  const int last_year = static_cast<int>(base::Clock::today_local().year()) - 1;
  const std::string year = std::to_string(last_year);
  const std::string statement =
      "/accounting/income-statement?start_date=" + year + "-01-01&end_date=" + year + "-12-31";
  report("GET income statement (last year)", measure(get(statement), 200, requests));
  report("GET income statement (last year, one account)",
         measure(get(statement + "&account=l%3AVisa"), 200, requests));
  report("income_statement figures (last year, no page)",
         measure(
             [&] {
               db::Session session(app.database());
               reports::accounting::income_statement(session,
                                                     {core::year_window(last_year), false, {}});
               return 200;
             },
             200, requests));
  report("income statement rows + sums (last year, no page: the floor)",
         measure(
             [&] {
               db::Session session(app.database());
               const reports::accounting::RowScope scope{core::year_window(last_year), false, {}};
               reports::accounting::income_statement(session, scope);
               std::size_t count = 0;
               for (const auto type :
                    {reports::accounting::RowType::income, reports::accounting::RowType::expense}) {
                 reports::accounting::StatementRows rows(session, scope, type);
                 while (rows.next()) count += rows.description().size();
               }
               return count > 0 ? 200 : 500;
             },
             200, requests));
  if (statement_only) return;
  report("GET balance sheet", measure(get("/accounting/balance-sheet"), 200, requests));
  report("GET cash flow (one month)",
         measure(get("/accounting/cash-flow?month=6&year=" + year), 200, requests));
  report("GET cash flow (the twelve months of last year)",
         measure(
             [&] {
               for (int month = 1; month <= 12; ++month) {
                 const auto page = client.get(
                     "/accounting/cash-flow?month=" + std::to_string(month) + "&year=" + year);
                 if (page.status != 200) return page.status;
               }
               return 200;
             },
             200, std::max(1, requests / 10)));
  report("kept sums of every row (the balance sheet's floor)",
         measure(
             [&] {
               db::Session session(app.database());
               core::sums_between(session, {}, std::nullopt, std::nullopt);
               return 200;
             },
             200, requests));
  report("cash_flow figures (one month, no page)", measure(
                                                       [&] {
                                                         db::Session session(app.database());
                                                         reports::accounting::cash_flow(
                                                             session, last_year, 6);
                                                         return 200;
                                                       },
                                                       200, requests));
  report("cash flow's sums by day (one month, the figures beside the floors)",
         measure(
             [&] {
               db::Session session(app.database());
               reports::accounting::daily_totals(session, core::month_window(last_year, 6));
               return 200;
             },
             200, requests));
  report("a month's counted cents by day, each row rounded in SQL (the sums by day before)",
         measure(window_query(app,
                              "SELECT substr(date, 1, 10) AS day, " + rounded_in_sql("income") +
                                  ", " + rounded_in_sql("expense") +
                                  " FROM \"transaction\" WHERE date >= ? AND date < ? GROUP BY day",
                              core::month_window(last_year, 6)),
                 200, requests));
  report("a month's rows summed by day (the cash flow's floor)",
         measure(window_query(app,
                              "SELECT substr(date, 1, 10), transaction_type, SUM(amount) FROM "
                              "\"transaction\" WHERE date >= ? AND date < ? GROUP BY 1, 2",
                              core::month_window(last_year, 6)),
                 200, requests));
  report("GET tax report (last year)",
         measure(get("/accounting/tax-report?year=" + year), 200, requests));
  report("tax_report figures (last year, no page)", measure(
                                                        [&] {
                                                          db::Session session(app.database());
                                                          reports::accounting::tax_report(
                                                              session, last_year);
                                                          return 200;
                                                        },
                                                        200, requests));
  report("grouped sums of the year by type, category and source (the tax report's floor)",
         measure(window_query(app,
                              "SELECT transaction_type, category_id, income_source_id, "
                              "SUM(amount) FROM \"transaction\" WHERE date >= ? AND date < ? "
                              "GROUP BY 1, 2, 3",
                              core::year_window(last_year)),
                 200, requests));
  stored_cents_floors(app, last_year, requests);
  money_flow_cases(app, client, requests);
}
// Every row of the export as CSV lines or compact records, into a piece that is emptied when
// full, as a streamed answer's is.
int write_export_rows(test_support::TestApp& app, bool as_csv) {
  db::Session session(app.database());
  const auto window = core::inclusive_date_window(
      base::Date{std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}},
      base::Date{std::chrono::year{2100}, std::chrono::December, std::chrono::day{31}});
  reports::accounting::ExportRows rows(session, window);
  std::string piece;
  std::size_t bytes = 0;
  while (rows.next()) {
    if (as_csv) {
      rows.append_csv_line(piece);
    } else {
      rows.append_record(piece);
    }
    if (piece.size() >= web::BodyWriter::kPieceBytes) {
      bytes += piece.size();
      piece.clear();
    }
  }
  session.commit();
  return bytes + piece.size() > 0 ? 200 : 500;
}

// One request on a connection of its own, its answer read to the end in large pieces and
// dropped, as a browser saving a file takes it: the server's part of a large answer, without
// the test client's growing copy of it (most of the time of an answer of hundreds of
// megabytes). Returns the answer's status.
int take_and_drop(int port, const std::string& request) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(socket, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    static std::vector<char> piece(1 << 20);
    for (ssize_t got; (got = ::recv(socket, piece.data(), piece.size(), 0)) > 0;) {
      const std::string_view head(piece.data(), static_cast<std::size_t>(got));
      if (status == 0 && head.starts_with("HTTP/1.1 ") && head.size() >= 12) {
        status = std::atoi(std::string(head.substr(9, 3)).c_str());
      }
    }
  }
  ::close(socket);
  return status;
}

// The request the test client would send, with its cookies, closing the connection after.
std::string request_text(const test_support::TestApp& app, const test_support::HttpClient& client,
                         const std::string& line, const std::string& json = "") {
  std::string text = line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port()) +
                     "\r\nConnection: close\r\nCookie: ";
  for (const auto& [name, value] : client.cookies()) text += name + "=" + value + "; ";
  text += "\r\n";
  if (!json.empty()) {
    text +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) + "\r\n";
  }
  return text + "\r\n" + json;
}

void export_requests(test_support::TestApp& app, test_support::HttpClient& client, int requests) {
  const auto get = [&client](std::string path) { return getter(client, std::move(path)); };
  const auto post_export = [&client](const char* format) {
    const nlohmann::json everything = {
        {"start_date", "2000-01-01"}, {"end_date", "2100-12-31"}, {"format", format}};
    return [&client, everything] {
      return client.post_json("/accounting/api/export-transactions", everything).status;
    };
  };
  // Each export is seconds long at 1M: at most ten of them.
  const int exports = std::min(requests, 10);
  report("POST export, JSON of every row", measure(post_export("json"), 200, exports));
  // The rows written in the process as the answers write them, without HTTP: what is left of
  // an answer's time is carrying it.
  report("export rows as compact JSON, no HTTP",
         measure([&] { return write_export_rows(app, false); }, 200, exports));
  report("export rows as CSV, no HTTP",
         measure([&] { return write_export_rows(app, true); }, 200, exports));
  report("POST export, CSV of every row", measure(post_export("csv"), 200, exports));
  report("GET export download, JSON of every row",
         measure(get("/accounting/export-data/download?start_date=2000-01-01&end_date=2100-12-31&"
                     "format=json"),
                 200, exports));
  report("GET export download, CSV of every row",
         measure(get("/accounting/export-data/download?start_date=2000-01-01&end_date=2100-12-31&"
                     "format=csv"),
                 200, exports));
  const auto dropped = [&app](std::string request) {
    return [&app, request] { return take_and_drop(app.port(), request); };
  };
  const std::string everything = "start_date=2000-01-01&end_date=2100-12-31&format=";
  for (const char* format : {"csv", "json"}) {
    report(("GET export download, " + std::string(format) + ", answer dropped").c_str(),
           measure(dropped(request_text(
                       app, client, "GET /accounting/export-data/download?" + everything + format)),
                   200, exports));
    const nlohmann::json body = {
        {"start_date", "2000-01-01"}, {"end_date", "2100-12-31"}, {"format", format}};
    report(("POST export, " + std::string(format) + ", answer dropped").c_str(),
           measure(dropped(request_text(app, client, "POST /accounting/api/export-transactions",
                                        body.dump())),
                   200, exports));
  }
  // The same rows and columns written by the sqlite3 shell: the export's floor.
  const std::string shell =
      "sqlite3 -csv '" + app.database().path().string() +
      "' \"SELECT t.id, t.amount, t.description, t.date, COALESCE(c.name, 'Uncategorized'), "
      "t.transaction_type, t.payment_method, t.tags, t.notes, s.name, t.account_name FROM "
      "\\\"transaction\\\" t LEFT JOIN category c ON c.id = t.category_id LEFT JOIN income_source "
      "s "
      "ON s.id = t.income_source_id ORDER BY t.id\" > /dev/null";
  report("sqlite3 -csv of every row (the export's floor)",
         measure([&] { return std::system(shell.c_str()) == 0 ? 200 : 500; }, 200, exports));
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argument(argc, argv, "--rows=", 100000);
  const int requests = argument(argc, argv, "--requests=", 100);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::none,
                                             argument(argc, argv, "--years=", 5));
  std::printf("accounting reports, %d transactions, %d requests each\n", rows, requests);
  if (argument(argc, argv, "--money-flow-only=", 0)) {
    money_flow_cases(app, *client, requests);
    return 0;
  }
  const bool statement_only = argument(argc, argv, "--statement-only=", 0);
  if (argument(argc, argv, "--reports=", 1)) {
    report_pages(app, *client, requests, statement_only);
  }
  if (statement_only || !argument(argc, argv, "--exports=", 1)) return 0;
  export_requests(app, *client, requests);
  if (!argument(argc, argv, "--spreadsheet=", 1)) return 0;
  report(
      "GET export download, spreadsheet of every row",
      measure(getter(*client,
                     "/accounting/export-data/download?start_date=2000-01-01&end_date=2100-12-31&"
                     "format=excel"),
              200, 5));
  return 0;
}
