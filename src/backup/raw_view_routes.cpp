// Read-only views of the transactions in "app.db", the database file of earlier versions,
// read with fixed queries; the live database is never touched.

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "backup/backup_pages.h"
#include "backup/encrypted_backup.h"
#include "base/decimal.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/settings/config.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/templates.h"
#include "web/text_util.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

// SQLite's own failures, told apart from every other kind for the limited view's message.
class QueryError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

fs::path legacy_file(const core::Config& config) {
  return config.load_time().basedir / "app.db";
}

// Opens without the create flag, so a missing file is an error and no empty database appears in
// its place. The exception copies SQLite's message before `handle` closes the connection that owns
// it.
SqliteHandle open_legacy(const fs::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) throw QueryError(raw ? sqlite3_errmsg(raw) : "unable to open database file");
  return handle;
}

// SQLite's pointer lasts only until the next step or finalize, so the text is copied out here.
// NULL becomes an empty string, which the views replace with a fallback for some columns.
std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Goes through the column's text, so no double is handled here; text that does not parse counts as
// 0 rather than failing the page.
base::Decimal column_amount(sqlite3_stmt* statement, int column) {
  return base::Decimal::parse(column_text(statement, column)).value_or(base::Decimal(0));
}

// "INCOME" and "income" both become "Income"; the empty check keeps out[0] from being changed when
// there is no text.
std::string capitalized(std::string_view text) {
  std::string out = base::ascii_lower(text);
  if (!out.empty()) out[0] = base::ascii_upper(out[0]);
  return out;
}

struct Totals {
  base::Decimal income;
  base::Decimal expenses;
  // Any other type adds to neither sum, though its row is still listed. Incomes of 100 and 50 with
  // an expense of 30 give 150, 30 and a net of 120.
  void add(const std::string& type, const base::Decimal& amount) {
    if (type == "income") income += amount;
    if (type == "expense") expenses += amount;
  }
  void into(nlohmann::json& view, const core::MoneyFormat& money) const {
    const base::Decimal net = income - expenses;
    view["total_income"] = money(income);
    view["total_expenses"] = money(expenses);
    view["net"] = money(net);
    // A net of exactly zero counts as positive.
    view["net_positive"] = !net.is_negative();
  }
};

// Rows of a fixed query; `row` turns the current row into what the page shows.
template <class Row>
nlohmann::json read_rows(sqlite3* connection, const char* sql, Row row) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(connection, sql, -1, &raw, nullptr) != SQLITE_OK) {
    throw QueryError(sqlite3_errmsg(connection));
  }
  // Finalizes the statement on every way out, including a throw from `row`, and before the
  // caller's connection closes.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  nlohmann::json rows = nlohmann::json::array();
  for (int rc = sqlite3_step(raw); rc != SQLITE_DONE; rc = sqlite3_step(raw)) {
    // A step can fail midway, on a locked or damaged file for one; the rows read so far are then
    // dropped with the exception.
    if (rc != SQLITE_ROW) throw QueryError(sqlite3_errmsg(connection));
    rows.push_back(row(raw));
  }
  return rows;
}

nlohmann::json limited_view(const fs::path& path, const core::MoneyFormat& money) {
  const SqliteHandle connection = open_legacy(path);
  Totals totals;
  // Reading the rows also fills `totals` through the captured reference, so totals.into must come
  // after. The sums cover the rows listed, at most the newest 1000, not the whole table.
  nlohmann::json rows = read_rows(
      connection.get(),
      "SELECT t.id, t.description, t.amount, t.date, t.transaction_type, t.category_id, c.name, "
      "t.notes, t.tags, t.payment_method FROM \"transaction\" t LEFT JOIN category c ON "
      "t.category_id = c.id ORDER BY t.date DESC LIMIT 1000",
      [&totals, &money](sqlite3_stmt* s) {
        const std::string type = column_text(s, 4);
        const base::Decimal amount = column_amount(s, 2);
        totals.add(type, amount);
        const std::string date = column_text(s, 3);
        // Empty both when the row names no category and when the LEFT JOIN finds none, so such
        // rows stay listed.
        const std::string category = column_text(s, 6);
        const std::string method = column_text(s, 9);
        return nlohmann::json{{"date", date.empty() ? "N/A" : date.substr(0, 10)},
                              {"description", column_text(s, 1)},
                              {"category", category.empty() ? "Uncategorized" : category},
                              {"type", capitalized(type)},
                              {"is_income", type == "income"},
                              {"amount", money(amount)},
                              {"payment_method", method.empty() ? "N/A" : method}};
      });
  nlohmann::json view = {{"transactions", rows}, {"has_rows", !rows.empty()}};
  totals.into(view, money);
  return view;
}

web::Response direct_db_index(Pages&, web::Request& request) {
  return web::Response::redirect(request.url_for("direct_db_new.index"));
}

// Builds its view from either the rows or an error text and renders the same template for both.
// The file is tested first, so its absence gets a plain answer instead of a query error.
web::Response direct_db_new_index(Pages& pages, web::Request& request) {
  const fs::path path = legacy_file(pages.context.config);
  if (!fs::exists(path)) return web::Response::text("Database file not found at: " + path.string());
  nlohmann::json view;
  try {
    // QueryError is a std::runtime_error, so its handler has to stand before the one for
    // std::exception or it would not be reached.
    view = limited_view(path, core::money_format(pages.context.login, request));
  } catch (const QueryError& e) {
    view = {{"error", std::string("Database query error: ") + e.what()}};
  } catch (const std::exception& e) {
    // The page shows the text alone; the details stay in the log.
    base::log::error(std::string("Error in direct database view: ") + e.what());
    view = {{"error", std::string("Error: ") + e.what()}};
  }
  return web::Response::html(
      pages.context.web.templates().render_bare("direct_db/limited.html", view));
}

// Unlike the limited view, this reads every row and sends a failure in opening, reading or
// rendering, a missing file included, to one error page with status 500.
web::Response direct_view_index(Pages& pages, web::Request& request) {
  const core::MoneyFormat money = core::money_format(pages.context.login, request);
  try {
    const SqliteHandle connection = open_legacy(legacy_file(pages.context.config));
    Totals totals;
    nlohmann::json rows = read_rows(
        connection.get(),
        "SELECT t.id, t.amount, t.description, t.date, t.transaction_type, t.payment_method, "
        "t.tags, t.notes, c.id, c.name, c.icon, c.color FROM \"transaction\" t LEFT JOIN "
        "category c ON t.category_id = c.id ORDER BY t.date DESC",
        [&totals, &money](sqlite3_stmt* s) {
          // Column numbers follow this SELECT's own order: the amount is 1 and the category name
          // 9, against 2 and 6 in the limited view. Moving a selected column shifts them.
          const std::string type = column_text(s, 4);
          const base::Decimal amount = column_amount(s, 1);
          totals.add(type, amount);
          const std::string description = column_text(s, 2);
          const std::string category = column_text(s, 9);
          return nlohmann::json{
              {"id", column_text(s, 0)},
              {"date", column_text(s, 3)},
              {"description", description.empty() ? "No description" : description},
              {"category", category.empty() ? "Uncategorized" : category},
              {"type", capitalized(type.empty() ? "unknown" : type)},
              {"is_income", type == "income"},
              {"amount", money(amount)}};
        });
    nlohmann::json view = {{"transactions", rows}};
    totals.into(view, money);
    return web::Response::html(
        pages.context.web.templates().render_bare("direct_db/full.html", view));
  } catch (const std::exception& e) {
    // Logged as it stands but escaped for the page, since an error message may hold "<" or "&".
    const std::string text = std::string("Error in direct view: ") + e.what();
    base::log::error(text);
    // Still a whole page, with a language and a title, for a screen reader to announce.
    return web::Response::html(
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Direct "
        "Transaction View</title></head><body><pre>" +
            web::html_escape(text) + "</pre></body></html>",
        500);
  }
}

}  // namespace

void register_raw_view_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& direct_db,
                              web::RouteGroup& direct_db_new, web::RouteGroup& direct_view) {
  const auto wrap = [&pages](PageHandler handler) { return signed_in(pages, handler); };
  // The three groups can share the name "index" because the group's name goes before it, as in
  // "direct_db_new.index".
  direct_db.add("/", {"GET"}, "index", wrap(direct_db_index));
  direct_db_new.add("/", {"GET"}, "index", wrap(direct_db_new_index));
  direct_view.add("/", {"GET"}, "index", wrap(direct_view_index));
}

}  // namespace backup
