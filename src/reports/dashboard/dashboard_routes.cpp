// The dashboard's pages: the dashboard with its two dismissals and its chart data, the health
// score and the insight pages.

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "planning/forms.h"
#include "reports/dashboard/category_chart.h"
#include "reports/dashboard/dashboard.h"
#include "reports/dashboard/dashboard_view.h"
#include "reports/dashboard/financial_health.h"
#include "reports/dashboard/insights_generator.h"
#include "reports/dashboard/ledger_figures.h"
#include "reports/main_hooks.h"
#include "reports/main_routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/session.h"

namespace reports {
namespace {

// A session key is this prefix plus a year, so one dismissal covers one year's prompt and next
// year's prompt shows again. enhanced_dashboard reads the key and dismiss_archive_prompt writes
// it; both must build the same text, or a dismissal has no effect.
constexpr std::string_view kArchiveDismissedKey = "archive_prompt_dismissed_";

// Gathers everything that depends on the web request into a DashboardRequest, so compute_dashboard
// needs only the database session and plain values. The commit keeps what the computation wrote.
// It comes before rendering, which works from the finished Dashboard; if the computation throws,
// the commit is not reached.
web::Response enhanced_dashboard(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  DashboardRequest inputs;
  inputs.now = now_naive();
  inputs.user_id = signed_in_user(context, request);
  // The prompt concerns the year before the request's local date: on any day of 2025 the key is
  // "archive_prompt_dismissed_2024".
  const std::string key = std::string(kArchiveDismissedKey) +
                          std::to_string(static_cast<int>(core::day_of(inputs.now).year()) - 1);
  // Only a stored value equal to true counts as a dismissal.
  inputs.archive_prompt_dismissed = request.session().get(key) == true;
  inputs.backup_folder = backup_folder();
  // One format supplies both the symbol inside the insights' texts and the amounts of the view, so
  // the page shows a single currency.
  const core::MoneyFormat money = core::money_format(context.login, request);
  inputs.currency = money.symbol();
  const Dashboard dashboard = compute_dashboard(session, inputs);
  session.commit();
  nlohmann::json view = dashboard_view(dashboard, money, request);
  view["csrf_token"] = core::csrf_token(request);
  return context.web.render(request, "main/dashboard_enhanced.html", view);
}

// A stale form is turned away before a database session is opened. After that, every outcome ends
// in the same redirect: a failed save is logged and flashed as a warning instead of becoming an
// error page.
web::Response dismiss_setup_checklist(core::AppContext& context, web::Request& request) {
  const std::string back = dashboard_url(request);
  if (auto stale = core::refuse_stale_form(request, back)) return *stale;
  db::Session session(context.database);
  try {
    // The table name is quoted because USER is a reserved word in SQL. The stamp is in UTC, unlike
    // the local time used for the page's figures, and a repeated dismissal overwrites the earlier
    // stamp.
    session.execute("UPDATE \"user\" SET setup_checklist_dismissed_at = ? WHERE id = ?",
                    base::Clock::now_utc(), signed_in_user(context, request).value_or(0));
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Could not save the checklist dismissal: ") + error.what());
    web::flash(request, "Could not hide the checklist right now.", "warning");
  }
  return web::Response::redirect(back);
}

// The dismissal lives in the web session, not in the database, so it lasts no longer than that
// session. The year comes from the path.
web::Response dismiss_archive_prompt(web::Request& request) {
  request.session().set(std::string(kArchiveDismissedKey) + std::to_string(request.int_arg("year")),
                        true);
  return web::Response::redirect(dashboard_url(request));
}

// The request goes unused, but the parameter stays so that the function fits the PageHandler
// wrapper it is registered with.
web::Response api_category_spending(core::AppContext& context, web::Request&) {
  db::Session session(context.database);
  const auto chart = category_chart(session, now_naive());
  session.commit();
  return web::Response::json(to_json(chart));
}

// Prepares the amounts twice: as formatted money for the page's text and table, and as bare
// numbers for the chart, which cannot plot a string with a currency symbol.
nlohmann::json health_view(const FinancialHealth& h, const std::vector<MonthFigures>& months,
                           const core::MoneyFormat& money) {
  // The tests run from the top down and each lower bound is inclusive: 80 gives "success", 79
  // "info", 60 still "info", 59 "warning" and 39 "danger". Reordering them would let a lower band
  // catch higher scores.
  const char* band = h.health_score >= 80   ? "success"
                     : h.health_score >= 60 ? "info"
                     : h.health_score >= 40 ? "warning"
                                            : "danger";
  // Starting from explicit arrays makes an empty list of months come out as [] and not as null.
  nlohmann::json rows = nlohmann::json::array(), chart = {{"labels", nlohmann::json::array()},
                                                          {"income", nlohmann::json::array()},
                                                          {"expenses", nlohmann::json::array()}};
  for (const auto& m : months) {
    rows.push_back({{"month", m.month},
                    {"income", money(m.income)},
                    {"expenses", money(m.expenses)},
                    {"savings_rate", m.savings_rate}});
    // The three chart lists grow together, so the same index means the same month in each of them.
    chart["labels"].push_back(m.month);
    chart["income"].push_back(m.income.to_double());
    chart["expenses"].push_back(m.expenses.to_double());
  }
  // The chart goes in as serialized JSON text, not as a nested object, while months_data stays
  // structured for the template to loop over.
  return {{"health_score", h.health_score},
          {"health_status", h.health_status},
          {"band", band},
          {"savings_rate", h.savings_rate},
          {"debt_to_income_ratio", h.debt_to_income_ratio},
          {"emergency_fund_months", h.emergency_fund_months},
          {"emergency_fund_progress", round_one_decimal(h.emergency_fund_progress)},
          {"expense_to_income_ratio", h.expense_to_income_ratio},
          {"current_balance", money(h.current_balance)},
          {"month_income", money(h.month_income)},
          {"month_expenses", money(h.month_expenses)},
          {"total_monthly_income", money(h.total_monthly_income)},
          {"total_monthly_subscriptions", money(h.total_monthly_subscriptions)},
          {"debt_payments", money(h.debt_payments)},
          {"recommendations", h.recommendations},
          {"months_data", rows},
          {"chart_data", chart.dump()}};
}

// The time is read once and passed to both calculations, so a request running across midnight at a
// month's end cannot pair a score from one month with a table from the next.
web::Response financial_health(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::DateTime now = now_naive();
  const auto health = calculate_financial_health(session, now);
  const auto months = last_six_months(session, now);
  session.commit();
  nlohmann::json view = {
      {"title", "Financial Health"},
      {"financial_health", health_view(health, months, core::money_format(context.login, request))},
      {"scripts", {"/static/js/charts.js", "/static/js/financial_health.js"}}};
  return context.web.render(request, "main/financial_health.html", view);
}

// The insights over this month's rows (archived ones included) and the budgets running now.
FinancialInsights current_insights(core::AppContext& context, web::Request& request,
                                   db::Session& session) {
  // Neither commits nor rolls back: the session belongs to the caller, which commits once the
  // insights are returned.
  return generate_financial_insights(session, now_naive(),
                                     core::money_format(context.login, request).symbol());
}

// Both debug pages share this data and differ only in the template named by the caller. The record
// is the insights' JSON as text, indented by two spaces for reading.
web::Response insights_page(core::AppContext& context, web::Request& request, const char* name) {
  db::Session session(context.database);
  const auto insights = current_insights(context, request, session);
  session.commit();
  return context.web.render(request, name,
                            {{"title", "Financial Insights"},
                             {"financial_insights", insights_view(insights)},
                             {"record", to_json(insights).dump(2)}});
}

// Serves the same to_json form as the debug pages' record, but compact.
web::Response api_financial_insights(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto insights = current_insights(context, request, session);
  session.commit();
  web::Response response = web::Response::text(to_json(insights).dump());
  // The body is already serialized and was built as a text response, so the JSON type has to be
  // set by hand.
  response.content_type = "application/json";
  return response;
}

}  // namespace

// The handlers run long after this function returns and some hold the context by reference, so the
// context must outlive the registered routes.
void register_dashboard_routes(core::AppContext& context, web::RouteGroup& group,
                               const MainRouteHooks& hooks) {
  const auto page = [&context, &hooks](PageHandler handler) {
    return guarded_page(context, hooks, handler);
  };
  const auto form = [&context](PageHandler handler) { return guarded_form(context, handler); };
  group.add("/enhanced", {"GET"}, "enhanced_dashboard", page(enhanced_dashboard));
  group.add("/dismiss-setup-checklist", {"POST"}, "dismiss_setup_checklist",
            form(dismiss_setup_checklist));
  // The name in <int:year> must match the one the handler passes to int_arg. This handler needs no
  // context, so it takes the login hook directly instead of going through the page wrapper.
  group.add(
      "/dismiss-archive-prompt/<int:year>", {"GET"}, "dismiss_archive_prompt",
      hooks.login_required([](web::Request& request) { return dismiss_archive_prompt(request); }));
  group.add("/api/category-spending", {"GET"}, "api_category_spending",
            page(api_category_spending));
  group.add("/financial-health", {"GET"}, "financial_health", page(financial_health));
  // insights_page takes a template name as a third argument and so does not fit the page wrapper;
  // a lambda supplies the name, and the login hook is applied here directly.
  group.add("/debug-insights", {"GET"}, "debug_insights",
            hooks.login_required([&context](web::Request& request) {
              return insights_page(context, request, "main/debug_insights.html");
            }));
  group.add("/debug-insights-view", {"GET"}, "debug_insights_view",
            hooks.login_required([&context](web::Request& request) {
              return insights_page(context, request, "main/debug_insights_view.html");
            }));
  group.add("/api/financial-insights", {"GET"}, "api_financial_insights",
            page(api_financial_insights));
}

}  // namespace reports
