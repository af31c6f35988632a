/*
 * Serves the accounting home page and the four report pages. Each report handler reads its query
 * values, has the function of the same name in accounting compute the figures, and turns amounts
 * into text with the request's money format. The balance sheet, cash flow and tax report commit
 * their session and then render a template. The income statement answers with a stream that opens
 * its own session once the body is written, so whatever depends on the request must be settled
 * before its handler returns. Registration wraps each handler in the login check and lets the
 * export and money flow parts add their routes to the same group.
 */
#include "reports/accounting/accounting_routes.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/signin/login_manager.h"
#include "ledger/lists/list_pages.h"
#include "reports/accounting/accounting_reports.h"
#include "reports/accounting/query_values.h"
#include "web/application.h"
#include "web/body_writer.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/templates.h"

namespace reports {
namespace {

using accounting::NamedAmount;
using nlohmann::json;

constexpr const char* kStyles = "/static/css/accounting.css";
constexpr const char* kScript = "/static/js/accounting.js";

// The report pages start from this object and add their own keys, so a page that reused "styles"
// or "scripts" would lose these files. The inner braces make each value a list even with one
// entry.
json page_assets() {
  return {{"styles", {kStyles}}, {"scripts", {kScript}}};
}

json named_amounts(const std::vector<NamedAmount>& groups, const core::MoneyFormat& money) {
  // Starting from an explicit array makes an empty group list come out as [] rather than null. The
  // order of the groups is kept as given.
  json list = json::array();
  for (const auto& group : groups) {
    list.push_back({{"name", group.name}, {"amount", money(group.amount)}});
  }
  return list;
}

// The statement's rows of each type as table rows, written into the stream as they are read.
class StatementTables {
 public:
  // Holds references to the session, scope and money format, so it must not outlive them;
  // stream_statement keeps all of them alive until the page is written. The template's fields are
  // looked up once here and reused for each row of both tables.
  StatementTables(db::Session& session, const accounting::RowScope& scope,
                  const web::Templates& templates, const core::MoneyFormat& money)
      : session_(session),
        scope_(scope),
        money_(money),
        row_(templates.fields("accounting/statement_row.html",
                              {"date", "description", "category", "account", "amount"})) {}

  // The returned callback captures this object, so the object has to stay in place until
  // write_streamed is done with its slots.
  web::Templates::StreamedSlot slot(std::string_view name, accounting::RowType type) const {
    return {name, [this, type](web::BodyWriter& out) { write(type, out); }};
  }

 private:
  // Runs a query of its own for the one type when the slot is called, so neither table is held in
  // memory as a whole.
  void write(accounting::RowType type, web::BodyWriter& out) const {
    accounting::StatementRows rows(session_, scope_, type);
    while (rows.next()) {
      // The values stand in the order of the field names given to the constructor; changing one
      // list means changing the other. The texts are views into rows, so they have to be appended
      // before next() is called again.
      row_.append(
          {rows.date(), rows.description(), rows.category(), rows.account(), money_(rows.amount())},
          out.text());
      // A false answer means there is no one left to write to, so the remaining rows are not read.
      if (!out.flush_if_full()) return;
    }
  }

  db::Session& session_;
  const accounting::RowScope& scope_;
  const core::MoneyFormat& money_;
  const web::Templates::Fields row_;
};

// What the income statement shows of a scope, apart from the rows its tables list.
struct StatementChoices {
  // Both days belong to the period; income_statement turns them into the scope's window.
  base::Date start, end;
  // The account as asked for, or empty when it was not recognized and no account condition
  // applies.
  std::string account;
  bool show_archived = false;
};

// Builds all values of the page except the two row tables. The sign of the net income goes in as a
// flag of its own, taken from the decimal, so the template need not read it out of formatted text.
json statement_view(const StatementChoices& choices, const accounting::IncomeStatement& statement,
                    const ledger::AccountRoster& roster, const core::MoneyFormat& money) {
  return {
      {"start_date", base::format_date(choices.start)},
      {"end_date", base::format_date(choices.end)},
      {"account", choices.account},
      {"account_options", ledger::account_options_json(roster, choices.account)},
      {"unlabeled_count", roster.unlabeled_count},
      {"unlabeled_selected", choices.account == ledger::ACCOUNT_UNLABELED_TOKEN},
      {"show_archived", choices.show_archived},
      {"income_count", statement.income_rows},
      {"expense_count", statement.expense_rows},
      {"total_income", money(statement.totals.income)},
      {"total_expenses", money(statement.totals.expenses)},
      {"net_income", money(statement.net_income)},
      {"net_negative", statement.net_income < base::Decimal(0)},
      {"expenses_by_category", named_amounts(statement.expenses_by_category, money)},
      {"income_by_source", named_amounts(statement.income_by_source, money)},
  };
}

// The page inside the layout: the figures, the roster and the rows in one read of their own (a
// stream runs after its request's unit of work has ended), so the counts and sums shown are of
// the rows listed.
void stream_statement(core::AppContext& context, const StatementChoices& choices,
                      const accounting::RowScope& scope, const core::MoneyFormat& money,
                      web::BodyWriter& out) {
  db::Session session(context.database, db::Intent::read);
  const auto statement = accounting::income_statement(session, scope);
  const auto roster = ledger::account_roster(session, choices.show_archived);
  const auto& templates = context.web.templates();
  const StatementTables tables(session, scope, templates, money);
  // The slots run during this call and read through the session above. Their names have to match
  // the places the template leaves for the rows.
  templates.write_streamed("accounting/income_statement.html",
                           statement_view(choices, statement, roster, money),
                           {tables.slot("income_rows", accounting::RowType::income),
                            tables.slot("expense_rows", accounting::RowType::expense)},
                           out);
  // Comes after the writing because the slots are still reading rows through this session until
  // write_streamed returns.
  session.commit();
}

// The current year minus four up to the current year, with the one shown marked.
json year_choices(int current, int selected) {
  json years = json::array();
  // With 2025 as the current year the list runs from 2021 to 2025. A selected year outside that
  // span, say 2015, is still reported on but leaves no entry marked.
  for (int year = current - 4; year <= current; ++year) {
    years.push_back({{"value", year}, {"selected", year == selected}});
  }
  return years;
}

// Accepts "true" in any letter case and nothing else: "1", "yes" and an empty text all count as
// false.
bool is_true(std::string_view text) {
  return base::to_lower(text) == "true";
}

// Gives the message of a date that could not be read to the person as a 400 page.
web::Response bad_value(const accounting::BadValue& error) {
  return web::Response::error_page(400, error.what());
}

web::Response accounting_page(core::AppContext& context, web::Request& request) {
  json view = page_assets();
  view["title"] = "Accounting Dashboard";
  view["reports"] = json::array();
  // Each entry holds the endpoint, label, icon and description, in the order the loop below
  // unpacks them. The endpoint must be a name registered in this group, as its link is built from
  // it.
  const std::array<std::array<const char*, 4>, 6> reports = {{
      {"accounting.income_statement", "Income Statement", "fa-file-invoice-dollar",
       "Income and spending for any period, by category and source."},
      {"accounting.balance_sheet", "Balance Sheet", "fa-balance-scale",
       "Net worth from every counted row, bills owed and monthly income."},
      {"accounting.cash_flow", "Cash Flow", "fa-water", "Day by day through one month."},
      {"accounting.tax_report", "Tax Report", "fa-landmark", "One calendar year's totals."},
      {"accounting.money_flow", "Money Flow", "fa-project-diagram",
       "Where the money goes, planned and actual."},
      {"accounting.export_data", "Export Data", "fa-file-export",
       "Transactions as JSON, CSV or a spreadsheet."},
  }};
  for (const auto& [endpoint, label, icon, text] : reports) {
    view["reports"].push_back(
        {{"href", request.url_for(endpoint)}, {"label", label}, {"icon", icon}, {"text", text}});
  }
  return context.web.render(request, "accounting/index.html", view);
}

web::Response income_statement(core::AppContext& context, web::Request& request) {
  const base::Date today = base::Clock::today_local();
  // The default period runs from the first of the current month to today: on 2025-03-17 that is
  // 2025-03-01 to 2025-03-17.
  const base::Date first_of_month = today.year() / today.month() / std::chrono::day(1);
  base::Date start, end;
  // Both dates are read before anything else, so a bad one is answered with status 400 while the
  // status can still be chosen.
  try {
    start = accounting::date_value("start_date", request.args.find("start_date"), first_of_month);
    end = accounting::date_value("end_date", request.args.find("end_date"), today);
  } catch (const accounting::BadValue& error) {
    return bad_value(error);
  }
  const bool show_archived = is_true(request.args.get("show_archived"));
  std::string account = request.args.get("account");
  auto filter = ledger::account_filter(account);
  if (!filter.recognized) {
    // Warns only when an account was actually asked for; a request without one goes on silently.
    if (!account.empty())
      web::flash(request, std::string(ledger::kUnrecognizedAccountWarning), "warning");
    // The text and the filter are reset together, so the page does not show an account as chosen
    // while the rows of all accounts are listed.
    account.clear();
    filter = {};
  }

  const accounting::RowScope scope{core::inclusive_date_window(start, end), show_archived,
                                   filter.condition};
  // The account is moved away here, after its last use in this function.
  const StatementChoices choices{start, end, std::move(account), show_archived};
  // Taken now because it needs the request, which the stream does not capture.
  const core::MoneyFormat money = core::money_format(context.login, request);
  json frame_view = page_assets();
  frame_view["title"] = "Income Statement";
  // The layout, with its flashes, is rendered before the answer's headers go out.
  auto frame = context.web.templates().layout_frame(frame_view, &request);
  web::Response response;
  // The stream runs after this function has returned, so it owns copies of the choices, scope,
  // money format and frame. Only the context is held by reference and has to outlive the response.
  response.stream = [&context, choices, scope, money,
                     frame = std::move(frame)](web::BodyWriter& out) {
    // The layout's head and tail enclose the statement, so these three steps must keep their
    // order.
    out.text() += frame.head;
    stream_statement(context, choices, scope, money, out);
    out.text() += frame.tail;
  };
  return response;
}

web::Response balance_sheet(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto sheet = accounting::balance_sheet(session);
  // The sheet owns its bills and sources, so the session can end before the page is built from
  // them.
  session.commit();

  const core::MoneyFormat money = core::money_format(context.login, request);
  json bills = json::array();
  for (const auto& bill : sheet.active_subscriptions) {
    bills.push_back(
        {{"name", bill.name},
         {"billing_cycle", bill.billing_cycle},
         {"next_payment_date", base::format_date(base::date_of(bill.next_payment_date))},
         {"amount", money(bill.amount)}});
  }
  json sources = json::array();
  for (const auto& source : sheet.income_sources) {
    // Shows both the amount as paid at the source's frequency and the monthly figure; only the
    // monthly one enters the total below.
    sources.push_back({{"name", source.name},
                       {"frequency", source.frequency},
                       {"amount", money(source.amount)},
                       {"monthly_amount", money(source.monthly_amount())}});
  }
  json view = page_assets();
  // Merges into the object that already holds the page's assets; assigning a new object instead
  // would drop them.
  view.update({
      {"title", "Balance Sheet"},
      {"today", base::format_date(base::Clock::today_local())},
      {"total_income", money(sheet.totals.income)},
      {"total_expenses", money(sheet.totals.expenses)},
      {"net_worth", money(sheet.net_worth)},
      {"net_negative", sheet.net_worth < base::Decimal(0)},
      {"active_subscriptions", bills},
      {"total_subscription_liability", money(sheet.total_subscription_liability)},
      {"income_sources", sources},
      {"total_monthly_income", money(sheet.total_monthly_income)},
  });
  return context.web.render(request, "accounting/balance_sheet.html", view);
}

web::Response cash_flow(core::AppContext& context, web::Request& request) {
  const base::Date today = base::Clock::today_local();
  int year = static_cast<int>(today.year());
  unsigned month = static_cast<unsigned>(today.month());
  // Absent values default to today's; a value that is not a whole number, or a pair that names
  // no month, sends both back to today's.
  const auto read = [&request](const char* name, int fallback) -> std::optional<int> {
    // Three outcomes: an absent value gives the fallback, a whole number gives itself, and any
    // other text gives none. So month=2 alone means February of this year.
    const auto text = request.args.find(name);
    return text ? accounting::whole_number(*text) : std::optional<int>(fallback);
  };
  const auto asked_month = read("month", static_cast<int>(month));
  const auto asked_year = read("year", year);
  // Year and month are taken together or not at all: month=13&year=2024 shows today's month of
  // today's year, not one of 2024. The range test comes first so that a negative month is not cast
  // to unsigned. Passing this test is also what lets accounting::cash_flow build each date without
  // checking it.
  if (asked_month && asked_year && *asked_month >= 1 && *asked_month <= 12 &&
      base::make_date(*asked_year, static_cast<unsigned>(*asked_month), 1)) {
    year = *asked_year;
    month = static_cast<unsigned>(*asked_month);
  }

  db::Session session(context.database);
  const auto days = accounting::cash_flow(session, year, month);
  session.commit();

  const core::MoneyFormat money = core::money_format(context.login, request);
  json daily = json::array();
  for (const auto& day : days) {
    // Net and balance each carry their own sign flag, as a day can lose money while the running
    // balance stays above zero: net -50 on an opening 300 leaves 250.
    daily.push_back({{"date", base::format_date(day.date)},
                     {"income", money(day.income)},
                     {"expenses", money(day.expenses)},
                     {"net", money(day.net)},
                     {"net_negative", day.net < base::Decimal(0)},
                     {"balance", money(day.balance)},
                     {"balance_negative", day.balance < base::Decimal(0)}});
  }
  json months = json::array();
  for (int m = 1; m <= 12; ++m) {
    months.push_back(
        {{"value", m}, {"name", core::month_name(m)}, {"selected", m == static_cast<int>(month)}});
  }
  json view = page_assets();
  view.update({{"title", "Cash Flow"},
               {"daily_data", daily},
               {"months", months},
               {"years", year_choices(static_cast<int>(today.year()), year)},
               {"selected_month", month},
               {"selected_month_name", core::month_name(static_cast<int>(month))},
               {"selected_year", year}});
  return context.web.render(request, "accounting/cash_flow.html", view);
}

web::Response tax_report(core::AppContext& context, web::Request& request) {
  const int current = static_cast<int>(base::Clock::today_local().year());
  const auto asked = accounting::whole_number(request.args.get("year"));
  // Text that is not a whole number, or a year outside the supported range, falls back to the
  // current year without an error page, unlike a bad date on the income statement.
  const int year =
      asked && *asked >= base::kFirstYear && *asked <= base::kLastYear ? *asked : current;

  db::Session session(context.database);
  const auto report = accounting::tax_report(session, year);
  session.commit();

  const core::MoneyFormat money = core::money_format(context.login, request);
  json view = page_assets();
  // The net income is worked out here because TaxReport carries only the totals and the two lists.
  view.update({{"title", "Tax Report"},
               {"year", year},
               {"years", year_choices(current, year)},
               {"total_income", money(report.totals.income)},
               {"total_expenses", money(report.totals.expenses)},
               {"net_income", money(report.totals.income - report.totals.expenses)},
               {"income_by_source", named_amounts(report.income_by_source, money)},
               {"expenses_by_category", named_amounts(report.expenses_by_category, money)}});
  return context.web.render(request, "accounting/tax_report.html", view);
}

}  // namespace

void register_accounting_routes(core::AppContext& context, web::RouteGroup& group) {
  // Adapts a handler that takes the context and the request to the router's form, which passes the
  // request alone, and puts the login check around it. The context is captured by reference, so it
  // has to outlive the routes.
  const auto page = [&context](web::Response (*handler)(core::AppContext&, web::Request&)) {
    return context.login.conditional_login_required(
        [&context, handler](web::Request& request) { return handler(context, request); });
  };
  // The third argument is the name that url_for finds behind "accounting."; renaming one breaks
  // the links of the home page.
  group.add("/", {"GET"}, "index", page(accounting_page));
  group.add("/income-statement", {"GET"}, "income_statement", page(income_statement));
  group.add("/balance-sheet", {"GET"}, "balance_sheet", page(balance_sheet));
  group.add("/cash-flow", {"GET"}, "cash_flow", page(cash_flow));
  group.add("/tax-report", {"GET"}, "tax_report", page(tax_report));
  accounting::register_export_routes(context, group);
  accounting::register_money_flow_route(context, group);
}

}  // namespace reports
