// The year-end close: the open and archived years with their totals, closing a year (its
// CSV and summary into the export folder, then its rows archived) and opening it again.

#include <fmt/format.h>

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/backup_files.h"
#include "backup/backup_folders.h"
#include "backup/backup_pages.h"
#include "backup/close_exports.h"
#include "backup/year_archive.h"
#include "base/clock.h"
#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/records/totals.h"
#include "core/settings/config.h"
#include "core/signin/csrf.h"
#include "db/session.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

web::Response to_close_page(web::Request& request, const std::string& message,
                            const std::string& category) {
  web::flash(request, message, category);
  return web::Response::redirect(request.url_for("transactions.close_year"));
}

// One summary per year: the count of all its rows and the counted income and expenses.
nlohmann::json year_summaries(const std::vector<YearTotals>& years,
                              const core::MoneyFormat& money) {
  nlohmann::json list = nlohmann::json::array();
  for (const YearTotals& year : years) {
    list.push_back({{"year", year.year},
                    {"transaction_count", year.count},
                    {"total_income", money(year.income)},
                    {"total_expenses", money(year.expenses)},
                    {"net", money(year.income - year.expenses)},
                    {"net_negative", (year.income - year.expenses).is_negative()}});
  }
  return list;
}

// A year that has not ended: closing it hides the rows of this month and this year, so its
// close asks once more, on the page, saying what it will hide.
bool still_running(std::int64_t year) {
  return year >= static_cast<int>(base::Clock::today_local().year());
}

std::string running_year_warning(std::int64_t year, std::int64_t count) {
  return fmt::format(
      "{0} has not ended yet. Closing it now archives its {1} transactions so far: the ledger, "
      "the search and the dashboard (the spending of this month too) stop showing them until "
      "you open {0} again. Transactions you add to {0} afterwards stay open.",
      year, count);
}

// The table of one list: each year with its action (close it, or open it again).
nlohmann::json year_table(nlohmann::json years, const char* table_id, bool archived) {
  for (auto& year : years) {
    const std::string text = std::to_string(year["year"].get<std::int64_t>());
    const std::string count = std::to_string(year["transaction_count"].get<std::int64_t>());
    year["action_url"] =
        (archived ? "/transactions/unarchive-year/" : "/transactions/close-year/") + text;
    year["action_label"] = archived ? "Open again" : "Close " + text;
    year["button_class"] = archived ? "btn-outline-secondary" : "btn-primary";
    year["confirm"] = archived ? "Open " + text + " again? Its transactions return to the ledger."
                               : "Close " + text + "? Its " + count +
                                     " transactions are exported and then archived.";
    // The running year's close is confirmed on the page itself (confirm_close).
    if (!archived && still_running(year["year"].get<std::int64_t>())) year.erase("confirm");
  }
  if (years.empty()) return nullptr;
  return {{"table_id", table_id}, {"years", years}};
}

web::Response close_year(Pages& pages, web::Request& request) {
  db::Session session(pages.context.database);
  const core::MoneyFormat money = core::money_format(pages.context.login, request);
  const CloseYears years = close_years(session);
  const nlohmann::json open = year_summaries(years.open, money);
  const nlohmann::json archived = year_summaries(years.archived, money);
  // A close of the running year sent back here to be confirmed.
  nlohmann::json confirm_close = nullptr;
  for (const YearTotals& year : years.open) {
    if (request.args.get("confirm") != std::to_string(year.year) || !still_running(year.year))
      continue;
    confirm_close = {{"year", year.year},
                     {"message", running_year_warning(year.year, year.count)},
                     {"action_url", "/transactions/close-year/" + std::to_string(year.year)}};
  }
  return pages.context.web.render(request, "transactions/close_year.html",
                                  {{"title", "Close Year"},
                                   {"confirm_close", confirm_close},
                                   {"year_summaries", open},
                                   {"archived_summaries", archived},
                                   {"open_table", year_table(open, "open-years", false)},
                                   {"archived_table", year_table(archived, "archived-years", true)},
                                   {"has_open", !open.empty()},
                                   {"has_archived", !archived.empty()},
                                   {"scripts", {"/static/js/backups.js"}}});
}

// The close has committed: its exports take their final names. Returns what was saved.
std::string publish_exports(PendingFile& csv, PendingFile* summary) {
  csv.publish();
  base::log::info("Year-end CSV export written to " + csv.target().string());
  const std::string csv_name = csv.target().filename().string();
  if (!summary) return "CSV export saved: " + csv_name;
  summary->publish();
  return "Exports saved: " + csv_name + ", " + summary->target().filename().string();
}

// Their records go once they carry their names; a record left behind is cleared at start.
void forget_published_exports(db::Session& session,
                              const std::vector<const PendingFile*>& exports) {
  try {
    forget_pending_exports(session, exports);
    session.commit();
  } catch (const std::exception& e) {
    session.rollback();
    base::log::warning(std::string("Year-end export records left for the next start: ") + e.what());
  }
}

web::Response execute_close_year(Pages& pages, web::Request& request) {
  if (!core::check_csrf(request)) return to_close_page(request, core::kFormExpired, "warning");
  const int year = static_cast<int>(request.int_arg("year"));
  const std::string year_text = std::to_string(year);
  db::Session session(pages.context.database);
  try {
    const std::vector<ArchiveRow> rows = open_rows_of_year(session, year);
    if (rows.empty()) {
      return to_close_page(request, "No transactions found for " + year_text, "warning");
    }
    if (still_running(year) && request.form.get("confirm_running_year") != "1") {
      return web::Response::redirect(
          request.url_for("transactions.close_year", {{"confirm", year_text}}));
    }
    const fs::path folder = year_export_folder(pages.context.config);
    fs::create_directories(folder);
    const std::string stamp = file_stamp();
    // Under temporary names until the archive commits: a close that fails or is killed
    // leaves no export that looks like a finished one.
    PendingFile csv(folder / ("year_close_" + year_text + "_" + stamp + ".csv"));
    PendingFile summary(folder / ("year_summary_" + year_text + "_" + stamp + ".pdf"));
    generate_csv_export(rows, csv.temporary());
    bool summary_written = false;
    try {
      generate_pdf_summary(rows, year, summary.temporary(), core::excluded_category_ids(session),
                           core::money_format(pages.context.login, request).symbol());
      summary_written = true;
    } catch (const std::exception& e) {
      base::log::warning(std::string("PDF generation failed: ") + e.what());
    }
    std::vector<const PendingFile*> exports = {&csv};
    if (summary_written) exports.push_back(&summary);
    // The exports' entries are on disk before the archive commits, and recorded with it: a
    // start after a stop past the commit gives them their names (close_exports.h).
    sync_folder_of(csv.target());
    archive_exported_rows(session, rows, year);
    record_pending_exports(session, exports);
    session.commit();
    const std::string done =
        fmt::format("Successfully archived {} transactions from {}. ", rows.size(), year_text);
    try {
      const std::string saved = publish_exports(csv, summary_written ? &summary : nullptr);
      forget_published_exports(session, exports);
      return to_close_page(request, done + saved, "success");
    } catch (const std::exception& e) {
      base::log::error(std::string("Year-end exports could not be saved: ") + e.what());
      return to_close_page(request, done + "The exports could not be saved: " + e.what(),
                           "warning");
    }
  } catch (const std::exception& e) {
    session.rollback();
    base::log::error(std::string("Close year error: ") + e.what());
    return to_close_page(request, std::string("Error archiving year: ") + e.what(), "danger");
  }
}

web::Response unarchive_year(Pages& pages, web::Request& request) {
  if (!core::check_csrf(request)) return to_close_page(request, core::kFormExpired, "warning");
  const int year = static_cast<int>(request.int_arg("year"));
  const std::string year_text = std::to_string(year);
  db::Session session(pages.context.database);
  try {
    const std::int64_t changed = reopen_archived_year(session, year);
    if (changed == 0) {
      return to_close_page(request, "No archived transactions found for " + year_text, "warning");
    }
    session.commit();
    return to_close_page(request,
                         fmt::format("Successfully unarchived {} transactions from {}. They will "
                                     "now appear in your regular transaction list.",
                                     changed, year_text),
                         "success");
  } catch (const std::exception& e) {
    session.rollback();
    base::log::error(std::string("Unarchive year error: ") + e.what());
    return to_close_page(request, std::string("Error unarchiving year: ") + e.what(), "danger");
  }
}

}  // namespace

void register_year_close_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& group) {
  const auto wrap = [&pages](PageHandler handler) { return signed_in(pages, handler); };
  group.add("/close-year", {"GET"}, "close_year", wrap(close_year));
  group.add("/close-year/<int:year>", {"POST"}, "execute_close_year", wrap(execute_close_year));
  group.add("/unarchive-year/<int:year>", {"POST"}, "unarchive_year", wrap(unarchive_year));
}

}  // namespace backup
