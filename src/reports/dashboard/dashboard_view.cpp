/*
 * Turns the computed dashboard figures into the JSON object that a page template reads. Amounts
 * are written out as text by the money formatter, and raw numbers or flags go next to them where a
 * bar, chart or condition needs a value it can use. dashboard_view fills the fixed keys first,
 * then attaches lists built by the row helpers, and finally adds optional blocks whose keys are
 * absent when their data is. checklist_view and insights_view produce parts of that object and can
 * also be called on their own. Everything arrives through the arguments, so the functions share no
 * state.
 */
#include "reports/dashboard/dashboard_view.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "planning/forms.h"
#include "web/request.h"

namespace reports {
namespace {

using base::Decimal;

// The doubled percent sign prints one literal "%", so 79.6 becomes "80%". snprintf cuts the text
// off at the buffer's size instead of writing past it.
std::string whole_percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", value);
  return text;
}

// Rounding happens on the exact decimal, with ties going to the even digit: 12.25 gives 12.2 and
// 12.35 gives 12.4. Unlike whole_percent, no percent sign is added.
std::string one_decimal(const Decimal& value) {
  return value.round(1, base::RoundingMode::HalfEven).to_string();
}

// The tests run from the highest limit down, and each limit belongs to the more severe class: 80
// is already a warning and 100 already danger. The unrounded value decides, so 79.6 stays
// "bg-success" although whole_percent shows it as 80%.
const char* bar_class(double percentage) {
  if (percentage >= 100) return "bg-danger";
  if (percentage >= 80) return "bg-warning";
  return "bg-success";
}

std::string day_text(const base::Date& day) {
  return planning::short_date(day);
}

// An endpoint whose address cannot be built becomes "#", so one failing link does not stop the
// whole page from rendering. Only exceptions derived from std::exception are absorbed.
std::string link_of(web::Request& request, std::string_view endpoint) {
  try {
    return request.url_for(endpoint);
  } catch (const std::exception&) {
    return "#";
  }
}

// Gives a budget row its trend icon, colour and text. The trend is about spending, so "up" gets
// the danger colour and "down" the success colour. Each text names the span it was compared with.
nlohmann::json trend_view(const BudgetProgress& p) {
  const std::string versus = " vs " + p.compared_span;
  if (p.trend == "up") {
    // A braced list made up of pairs that start with a string becomes a JSON object. Adding an
    // entry of another shape would turn the whole list into an array.
    return {{"icon", "fa-arrow-up"},
            {"css", "text-danger"},
            {"text", std::to_string(p.trend_percentage) + "%" + versus}};
  }
  if (p.trend == "down") {
    return {{"icon", "fa-arrow-down"},
            {"css", "text-success"},
            {"text", std::to_string(p.trend_percentage) + "%" + versus}};
  }
  if (p.trend == "same") {
    return {{"icon", "fa-equals"}, {"css", "text-muted"}, {"text", "Same as " + p.compared_span}};
  }
  if (p.trend == "no_prior_spend") {
    return {
        {"icon", "fa-minus"}, {"css", "text-muted"}, {"text", "No spending " + p.compared_span}};
  }
  // Any other trend value gives JSON null, so the "trend_view" key is still present in the row and
  // the reader has to allow for null.
  return nullptr;
}

// Each row carries its amounts twice, as doubles for calculation and as formatted text for
// display. The percentage text is not limited but the bar width is: at 130 the row says "130%",
// while its bar stops at 100 and takes the danger class.
nlohmann::json budget_rows(const Dashboard& d, const core::MoneyFormat& money) {
  // Starting from array() makes an empty list come out as [] and not as null. The other row
  // helpers start the same way.
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& p : d.budget_progress) {
    rows.push_back({{"category", p.category},
                    {"spent", p.spent.to_double()},
                    {"budget", p.budget.to_double()},
                    {"spent_text", money(p.spent)},
                    {"budget_text", money(p.budget)},
                    {"carried_text", money(p.carried)},
                    {"has_carried", p.carry_forward_enabled && !p.carried.is_zero()},
                    {"percentage", whole_percent(p.percentage)},
                    {"bar_width", std::clamp(p.percentage, 0.0, 100.0)},
                    {"bar_class", bar_class(p.percentage)},
                    {"over_budget", p.over_budget},
                    {"remaining_text", money(p.display_remaining)},
                    {"period_word", p.period_word},
                    {"trend", p.trend},
                    {"trend_view", trend_view(p)}});
  }
  return rows;
}

// A bill counts as paid when its id does not occur in `unpaid`. An empty `unpaid` list therefore
// marks every bill as paid, which a caller without payment information has to correct afterwards.
nlohmann::json bill_rows(const std::vector<planning::Subscription>& bills,
                         const std::vector<planning::Subscription>& unpaid,
                         const core::MoneyFormat& money) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& bill : bills) {
    // Bills are matched by id, not by name or amount, so two bills with the same name keep
    // separate states.
    const bool open =
        std::any_of(unpaid.begin(), unpaid.end(), [&](const auto& u) { return u.id == bill.id; });
    rows.push_back({{"name", bill.name},
                    {"amount_text", money(bill.amount)},
                    {"due_text", day_text(core::day_of(bill.next_payment_date))},
                    {"paid", !open}});
  }
  return rows;
}

nlohmann::json goal_rows(const Dashboard& d, const core::MoneyFormat& money) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& goal : d.financial_goals) {
    // Progress can pass 100 when more than the target is saved. The text shows the real figure,
    // while the bar width is held between 0 and 100.
    const double progress = goal.progress_percentage();
    rows.push_back({{"name", goal.name},
                    {"current_text", money(goal.current_amount)},
                    {"target_text", money(goal.target_amount)},
                    {"progress", whole_percent(progress)},
                    {"bar_width", std::clamp(progress, 0.0, 100.0)}});
  }
  return rows;
}

// A missing description becomes an empty string, so the template need not test for null. The
// "income" flag is true for exactly that type, and every other type is shown as not income.
nlohmann::json transaction_rows(const std::vector<core::Transaction>& rows_in,
                                const core::MoneyFormat& money) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& t : rows_in) {
    rows.push_back({{"id", t.id},
                    {"description", t.description.value_or("")},
                    {"date_text", day_text(core::day_of(t.date))},
                    {"amount_text", money(t.amount)},
                    {"income", t.transaction_type == "income"}});
  }
  return rows;
}

// The charts read parallel arrays: entry i of "labels" belongs to entry i of each value array.
// Every loop pass must therefore push to all arrays of its group, or the later bars move to the
// wrong label. Exact amounts become doubles here, for drawing.
nlohmann::json chart_data(const Dashboard& d) {
  nlohmann::json labels = nlohmann::json::array(), values = nlohmann::json::array();
  for (const auto& [label, amount] : d.monthly_expenses) {
    labels.push_back(label);
    values.push_back(amount.to_double());
  }
  // The three arrays are created explicitly so that a dashboard without budgets still delivers
  // empty arrays under the same keys.
  nlohmann::json budgets = {{"labels", nlohmann::json::array()},
                            {"spent", nlohmann::json::array()},
                            {"budget", nlohmann::json::array()}};
  for (const auto& p : d.budget_progress) {
    budgets["labels"].push_back(p.category);
    budgets["spent"].push_back(p.spent.to_double());
    budgets["budget"].push_back(p.budget.to_double());
  }
  return {{"monthly", {{"labels", labels}, {"values", values}}}, {"budgets", budgets}};
}

}  // namespace

nlohmann::json checklist_view(const SetupChecklist& checklist, web::Request& request) {
  nlohmann::json steps = nlohmann::json::array();
  for (const auto& [step, done] : checklist.steps) {
    steps.push_back({{"key", step.key},
                     {"label", step.label},
                     {"href", link_of(request, step.endpoint)},
                     {"done", done}});
  }
  // "done_count" is derived from `remaining`: six steps with two remaining give four. The cast
  // keeps the subtraction in signed integers, because size() is unsigned. The result is right as
  // long as `remaining` counts the steps that are not done.
  return {{"steps", steps},
          {"remaining", checklist.remaining},
          {"done_count", static_cast<int>(checklist.steps.size()) - checklist.remaining},
          {"all_done", checklist.all_done}};
}

// Flattens the four insight lists into one array in the fixed order of the calls below, which is
// the order the page receives. The icon is what still tells the groups apart. The extra `fields`
// of an entry are left out here, whereas to_json keeps them.
nlohmann::json insights_view(const FinancialInsights& insights) {
  nlohmann::json all = nlohmann::json::array();
  const auto add = [&all](const std::vector<Insight>& list, const char* icon) {
    for (const auto& entry : list) {
      all.push_back({{"type", entry.type},
                     {"title", entry.title},
                     {"description", entry.description},
                     {"icon", icon}});
    }
  };
  add(insights.achievements, "fa-trophy");
  add(insights.spending_insights, "fa-chart-line");
  add(insights.saving_opportunities, "fa-piggy-bank");
  add(insights.upcoming_reminders, "fa-calendar-alt");
  return all;
}

// Optional members of Dashboard come in pairs that must be filled together: next_payday with
// days_until_payday, last_backup_date with days_since_backup, and show_archive_prompt with
// archive_prompt_year. The code tests the first of each pair and dereferences the second without a
// test.
nlohmann::json dashboard_view(const Dashboard& d, const core::MoneyFormat& money,
                              web::Request& request) {
  // Flags such as "balance_negative" are taken from the exact amounts, because a formatted text
  // can no longer be compared with zero. "chart_data" is dumped to a string, so the template
  // receives JSON text and not a nested object.
  nlohmann::json view = {{"title", "Dashboard"},
                         {"current_balance", money(d.current_balance)},
                         {"balance_negative", d.current_balance.is_negative()},
                         {"total_monthly_income", money(d.total_monthly_income)},
                         {"month_income", money(d.month_income)},
                         {"additional_income", money(d.additional_income)},
                         {"has_additional_income", d.additional_income > Decimal(0)},
                         {"month_expenses", money(d.month_expenses)},
                         {"budgeted_fixed_expenses", money(d.budgeted_fixed_expenses)},
                         {"paid_fixed_expenses", money(d.paid_fixed_expenses)},
                         {"discretionary_spending", money(d.discretionary_spending)},
                         {"remaining_fixed_expenses", money(d.remaining_fixed_expenses)},
                         {"total_budget_amount", money(d.total_budget_amount)},
                         {"end_of_month_projection", money(d.end_of_month_projection)},
                         {"projection_negative", d.end_of_month_projection.is_negative()},
                         {"available_to_spend", money(d.available_to_spend)},
                         {"total_expenses", money(d.total_expenses)},
                         {"total_budget_sum", money(d.total_budget_sum)},
                         {"budget_spent", money(d.budget_spent)},
                         {"budget_remaining", money(d.budget_remaining)},
                         {"savings_rate", one_decimal(d.savings_rate)},
                         {"debt_to_income_ratio", one_decimal(d.debt_to_income_ratio)},
                         {"fixed_expenses", money(d.fixed_expenses)},
                         {"discretionary_expenses", money(d.discretionary_expenses)},
                         {"fixed_percentage", one_decimal(d.fixed_percentage)},
                         {"discretionary_percentage", one_decimal(d.discretionary_percentage)},
                         {"emergency_fund_months", one_decimal(d.emergency_fund_months)},
                         {"has_emergency_fund", d.emergency_fund.has_value()},
                         {"current_month_name", d.current_month_name},
                         {"next_month_name", d.next_month_name},
                         {"ledger_has_labels", d.ledger_has_labels},
                         {"unpaid_count", d.unpaid_current_month_payments.size()},
                         {"health_url", link_of(request, "main.financial_health")},
                         {"add_transaction_url", link_of(request, "transactions.add")},
                         {"backups_url", link_of(request, "backup.list_backups")},
                         {"chart_data", chart_data(d).dump()},
                         {"scripts", {"/static/js/charts.js", "/static/js/dashboard.js"}}};

  // The text holds the absolute amount and the flags carry the direction. A change of -40 shows
  // the text for 40 with "down" set; exactly one of the three flags is true.
  if (d.balance_change) {
    view["balance_change"] = {{"text", money(d.balance_change->abs())},
                              {"up", d.balance_change->sign() > 0},
                              {"down", d.balance_change->sign() < 0},
                              {"flat", d.balance_change->is_zero()}};
  }
  nlohmann::json top = nlohmann::json::array();
  for (const auto& share : d.top_categories) {
    top.push_back({{"name", share.name},
                   {"amount_text", money(share.amount)},
                   {"percentage", one_decimal(share.percentage)}});
  }
  view["top_categories"] = top;
  view["budget_progress"] = budget_rows(d, money);
  view["has_budgets"] = !d.budget_progress.empty();
  view["current_month_payments"] =
      bill_rows(d.current_month_payments, d.unpaid_current_month_payments, money);
  view["next_month_payments"] = bill_rows(d.next_month_payments, {}, money);
  // The empty unpaid list passed above made bill_rows mark each row as paid, so the flag is set
  // back for bills of the coming month.
  for (auto& row : view["next_month_payments"]) row["paid"] = false;
  view["has_next_month_payments"] = !d.next_month_payments.empty();
  view["recent_transactions"] = transaction_rows(d.recent_transactions, money);
  nlohmann::json reminders = nlohmann::json::array();
  // A reminder without a positive amount still gets an "amount_text"; "has_amount" tells the
  // template whether to show it.
  for (const auto& reminder : d.upcoming_reminders) {
    reminders.push_back({{"title", reminder.title},
                         {"due_text", day_text(core::day_of(reminder.due_date))},
                         {"amount_text", money(reminder.amount)},
                         {"has_amount", reminder.amount > Decimal(0)}});
  }
  view["upcoming_reminders"] = reminders;
  view["financial_goals"] = goal_rows(d, money);
  view["financial_insights"] = insights_view(d.financial_insights);
  // The bills due before payday are published inside this branch, since without a payday there is
  // no date to measure them against. Both keys are then absent.
  if (d.next_payday) {
    view["next_payday"] = {{"date_text", day_text(d.next_payday->date)},
                           {"source", d.next_payday->source},
                           {"amount_text", money(d.next_payday->amount)},
                           {"days", *d.days_until_payday},
                           {"today", *d.days_until_payday == 0}};
    nlohmann::json before = nlohmann::json::array();
    for (const auto& bill : d.upcoming_bills_before_payday) {
      before.push_back({{"name", bill.name},
                        {"due_text", day_text(bill.due_date)},
                        {"amount_text", money(bill.amount)},
                        {"due", bill.status == "due"}});
    }
    view["upcoming_bills_before_payday"] = before;
  }
  // A backup counts as stale from the eighth day: 7 days is still current, 8 is not. Without a
  // backup date the "backup" key is missing altogether.
  if (d.last_backup_date) {
    view["backup"] = {{"days", *d.days_since_backup},
                      {"last_text", day_text(base::date_of(*d.last_backup_date))},
                      {"stale", *d.days_since_backup > 7}};
  }
  if (d.setup_checklist) {
    view["setup_checklist"] = checklist_view(*d.setup_checklist, request);
    // This flag comes from the dashboard's mode, which checklist_view does not receive, so it is
    // added afterwards. It is separate from "all_done", which comes from the checklist itself.
    view["setup_checklist"]["all_set"] = d.setup_checklist_mode == "all_set";
  }
  // The dismiss address is put together by hand and not through link_of, so it has to be kept in
  // step with the route. For 2025 it ends in "/2025".
  if (d.show_archive_prompt) {
    view["archive_prompt"] = {
        {"year", *d.archive_prompt_year},
        {"dismiss_url", "/dismiss-archive-prompt/" + std::to_string(*d.archive_prompt_year)}};
  }
  nlohmann::json sources = nlohmann::json::array();
  for (const auto& source : d.income_sources) {
    // The amount shown is what monthly_amount() returns for the source, so the listed figures are
    // all per month.
    sources.push_back({{"name", source.name}, {"amount_text", money(source.monthly_amount())}});
  }
  view["income_sources"] = sources;
  view["has_income_sources"] = !d.income_sources.empty();
  return view;
}

}  // namespace reports
