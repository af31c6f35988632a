// The money-flow page: the planned view, or one month's actual view.

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/signin/login_manager.h"
#include "reports/accounting/accounting_routes.h"
#include "reports/accounting/money_flow.h"
#include "reports/accounting/query_values.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports::accounting {
namespace {

using nlohmann::json;

// "YYYY-MM": the year from the first four characters, the month from the sixth and seventh.
std::optional<base::Date> asked_month(const std::optional<std::string>& text) {
  if (!text || text->size() < 7) return std::nullopt;
  const auto year = whole_number(std::string_view(*text).substr(0, 4));
  const auto month = whole_number(std::string_view(*text).substr(5, 2));
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return base::make_date(*year, static_cast<unsigned>(*month), 1);
}

std::string month_value(const base::Date& month) {
  return base::format_date(month).substr(0, 7);
}

std::string month_label(const base::Date& month) {
  return core::month_name(static_cast<int>(static_cast<unsigned>(month.month()))) + " " +
         std::to_string(static_cast<int>(month.year()));
}

// The pickers of the actual view: the years from the first month's to the current one's, and
// the months of the shown month's year among those from the first month to the current one.
// A ledger of decades would otherwise list hundreds of months.
json month_options(const std::optional<base::Date>& first, const base::Date& current,
                   const base::Date& shown) {
  json options = json::array();
  if (!first) return options;
  const base::Date from = std::max(*first, shown.year() / std::chrono::January / 1);
  const base::Date to = std::min(current, shown.year() / std::chrono::December / 1);
  for (base::Date month = from; month <= to; month = base::add_months(month, 1)) {
    options.push_back({{"value", month_value(month)},
                       {"label", month_label(month)},
                       {"selected", month == shown}});
  }
  return options;
}

json year_options(const std::optional<base::Date>& first, const base::Date& current,
                  const base::Date& shown) {
  json options = json::array();
  if (!first) return options;
  for (int year = int(first->year()); year <= int(current.year()); ++year) {
    options.push_back({{"value", year}, {"selected", year == int(shown.year())}});
  }
  return options;
}

// The month to show: `month` ("YYYY-MM"), moved to the year `year` names when one is given (the
// year picker sends both), kept within the months listed for that year; the current month when
// `month` does not read.
base::Date shown_month(const web::Request& request, const std::optional<base::Date>& first,
                       const base::Date& current) {
  const base::Date asked = asked_month(request.args.find("month")).value_or(current);
  const auto year = whole_number(request.args.get("year"));
  if (!year || *year == int(asked.year())) return asked;
  const base::Date moved = std::chrono::year(*year) / asked.month() / 1;
  if (!moved.ok()) return asked;
  return std::clamp(moved, std::min(first.value_or(current), current), current);
}

json flows(const std::vector<Flow>& chart_data) {
  json list = json::array();
  for (const auto& flow : chart_data) {
    list.push_back({{"from", flow.from}, {"to", flow.to}, {"flow", flow.flow}});
  }
  return list;
}

// The flows as the page's table shows them, amounts formatted.
json flow_rows(const std::vector<Flow>& chart_data, const core::MoneyFormat& money) {
  json rows = json::array();
  for (const auto& flow : chart_data) {
    rows.push_back({{"from", flow.from}, {"to", flow.to}, {"amount", money(flow.flow)}});
  }
  return rows;
}

json planned_view(db::Session& session, const core::MoneyFormat& money) {
  const PlannedFlow planned = planned_flow(session);
  json health = json::array();
  for (const auto& source : planned.source_health) {
    health.push_back({{"name", source.name},
                      {"income", source.income},
                      {"allocated", source.allocated},
                      {"remaining", source.remaining},
                      {"over", source.over},
                      {"income_text", money(source.income)},
                      {"allocated_text", money(source.allocated)},
                      {"remaining_text", money(source.remaining)}});
  }
  return {{"chart_data", flows(planned.chart_data)},
          {"flow_rows", flow_rows(planned.chart_data, money)},
          {"total_income", planned.total_income},
          {"total_allocated", planned.total_allocated},
          {"total_unlinked", planned.total_unlinked},
          {"actual_savings", 0.0},
          {"total_income_text", money(planned.total_income)},
          {"total_allocated_text", money(planned.total_allocated)},
          {"total_unlinked_text", money(planned.total_unlinked)},
          {"view_mode", "planned"},
          {"is_planned", true},
          {"selected_month", ""},
          {"month_list", json::array()},
          {"source_health", health},
          {"planned_has_inputs", planned.planned_has_inputs}};
}

base::Date current_month() {
  const base::Date today = base::Clock::today_local();
  return today.year() / today.month() / std::chrono::day(1);
}

// The actual view's values but its rows under no income source, which the page writes itself.
json actual_view(const std::optional<base::Date>& first, const core::MoneyFormat& money,
                 const base::Date& shown, const ActualFlow& actual) {
  return {{"chart_data", flows(actual.chart_data)},
          {"flow_rows", flow_rows(actual.chart_data, money)},
          {"total_income", actual.total_income},
          {"total_allocated", actual.total_allocated},
          {"total_unlinked", 0.0},
          {"actual_savings", actual.actual_savings},
          {"total_income_text", money(actual.total_income)},
          {"total_allocated_text", money(actual.total_allocated)},
          {"actual_savings_text", money(actual.actual_savings)},
          {"view_mode", "actual"},
          {"is_planned", false},
          {"selected_month", month_value(shown)},
          {"selected_month_label", month_label(shown)},
          {"month_list", month_options(first, current_month(), shown)},
          {"year_list", year_options(first, current_month(), shown)},
          {"has_years", first.has_value()},
          {"source_health", json::array()},
          {"has_other_income", !actual.other_income_detail.empty()}};
}

// What both views add to their values.
void add_page_values(json& view) {
  view["title"] = "Money Flow";
  view["has_flows"] = !view["chart_data"].empty();
  view["chart_json"] = view["chart_data"].dump();
  view["styles"] = {"/static/css/accounting.css"};
  view["scripts"] = {"/static/vendor/chartjs/chart.umd.js",
                     "/static/vendor/chartjs/chartjs-chart-sankey.min.js",
                     "/static/js/accounting.js"};
}

constexpr std::string_view kPage = "accounting/money_flow.html";

// The actual view's page, its income rows under no source written straight into their table:
// a month can hold thousands of them.
web::Response actual_page(core::AppContext& context, web::Request& request,
                          const core::MoneyFormat& money) {
  db::Session session(context.database);
  const std::optional<base::Date> first = first_ledger_month(session);
  const base::Date shown = shown_month(request, first, current_month());
  const ActualFlow actual =
      actual_flow(session, static_cast<int>(shown.year()), static_cast<unsigned>(shown.month()));
  json view = actual_view(first, money, shown, actual);
  session.commit();
  add_page_values(view);
  const auto& templates = context.web.templates();
  const web::Templates::Fields row =
      templates.fields("accounting/money_flow_other_income.html", {"description", "amount"});
  return web::Response::html(templates.render_streamed(
      kPage, std::move(view), "other_income_rows",
      [&](std::string& out) {
        for (const auto& record : actual.other_income_detail) {
          row.append({record.description, money(record.amount)}, out);
        }
      },
      &request));
}

web::Response money_flow(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  if (request.args.get("view") == "actual") return actual_page(context, request, money);
  db::Session session(context.database);
  json view = planned_view(session, money);
  session.commit();
  add_page_values(view);
  return context.web.render(request, kPage, view);
}

}  // namespace

void register_money_flow_route(core::AppContext& context, web::RouteGroup& group) {
  group.add("/money-flow", {"GET"}, "money_flow",
            context.login.conditional_login_required(
                [&context](web::Request& request) { return money_flow(context, request); }));
}

}  // namespace reports::accounting
