/*
 * Reads balances, bills and month totals through the session, turns them into ratios and weighs
 * those into one score with a status and recommendations. The order matters inside
 * calculate_financial_health: amounts come first, then ratios, then the score and texts that read
 * them. last_six_months applies the same savings-rate formula to each month of a series.
 */
#include "reports/dashboard/financial_health.h"

#include <algorithm>

#include "base/dates.h"
#include "core/records/totals.h"
#include "planning/income/income_sources.h"
#include "reports/dashboard/ledger_figures.h"

namespace reports {
namespace {

// part / whole x 100 to one decimal, from the exact amounts; 0 when whole is not above 0.
double ratio_percent(const base::Decimal& part, const base::Decimal& whole) {
  return whole > base::Decimal(0) ? round_one_decimal(part.to_double() / whole.to_double() * 100)
                                  : 0;
}

// Income of 2000 with expenses of 1500 gives 25. Spending more than came in gives a negative rate,
// and no income gives 0.
double savings_rate_of(const base::Decimal& income, const base::Decimal& expenses) {
  return ratio_percent(income - expenses, income);
}

const char* status_of(long score) {
  if (score >= 80) return "Excellent";
  if (score >= 60) return "Good";
  if (score >= 40) return "Fair";
  return "Needs Attention";
}

}  // namespace

FinancialHealth calculate_financial_health(db::Session& session, const core::DateTime& now) {
  const base::Date today = core::day_of(now);
  const auto bills = active_bills(session);
  FinancialHealth h;
  h.total_monthly_income = total_monthly_income(planning::IncomeSource::load_active(session));
  h.total_monthly_subscriptions = monthly_bills_total(bills);
  const CountedTotals month = monthly_counted_totals(session, today, 1).front();
  h.month_income = month.income;
  h.month_expenses = month.expenses;
  h.current_balance = all_time_balance(session);

  h.savings_rate = savings_rate_of(h.month_income, h.month_expenses);
  h.debt_payments = debt_payments(session, bills);
  h.debt_to_income_ratio = ratio_percent(h.debt_payments, h.total_monthly_income);
  // Without a goal, or without expenses this month to divide by, the months of cover stay 0. That
  // earns no points below and triggers the emergency-fund recommendation.
  if (const auto goal = emergency_fund_goal(session)) {
    h.emergency_fund_progress = goal->progress_percentage();
    if (h.month_expenses > base::Decimal(0)) {
      h.emergency_fund_months =
          round_one_decimal(goal->current_amount.to_double() / h.month_expenses.to_double());
    }
  }
  // This ratio measures the monthly bills, not all of the month's expenses.
  h.expense_to_income_ratio = ratio_percent(h.total_monthly_subscriptions, h.total_monthly_income);

  // Each part is linear up to a cap. A savings rate of 10, debt ratio of 18, 3 months of cover and
  // bills ratio of 25 earn 12.5 each, so the score is 50 and the status "Fair". The clamp keeps a
  // negative savings rate from taking points off the other parts.
  const double savings_part = std::clamp(h.savings_rate / 20 * 25, 0.0, 25.0);
  const double debt_part =
      h.debt_to_income_ratio == 0 ? 25 : std::max(0.0, 25 - h.debt_to_income_ratio / 36 * 25);
  const double emergency_part = std::min(25.0, h.emergency_fund_months / 6 * 25);
  const double bills_part = std::max(0.0, 25 - h.expense_to_income_ratio / 50 * 25);
  h.health_score = round_whole(savings_part + debt_part + emergency_part + bills_part);
  h.health_status = status_of(h.health_score);

  // The recommendations test the ratios and not the score, so several can apply at once.
  if (h.savings_rate < 15) {
    h.recommendations.emplace_back(
        "Consider increasing your savings rate to at least 15% of income");
  }
  if (h.debt_to_income_ratio > 30) {
    h.recommendations.emplace_back(
        "Your debt-to-income ratio is high. Consider debt reduction strategies");
  }
  if (h.emergency_fund_months < 3) {
    h.recommendations.emplace_back(
        "Build your emergency fund to cover at least 3-6 months of expenses");
  }
  if (h.expense_to_income_ratio > 70) {
    h.recommendations.emplace_back(
        "Your expenses are high relative to income. Look for areas to reduce spending");
  }
  return h;
}

std::vector<MonthFigures> last_six_months(db::Session& session, const core::DateTime& now) {
  const base::Date today = core::day_of(now);
  // Starting from the first of the month keeps the month steps clear of days that a shorter month
  // lacks. In March 2026 the series starts at October 2025.
  const base::Date this_month = today.year() / today.month() / 1;
  const base::Date first = base::add_months(this_month, -5);
  // totals[i] is paired with the month i steps after `first`, so the result must hold six entries,
  // oldest first.
  const auto totals = monthly_counted_totals(session, first, 6);
  std::vector<MonthFigures> months;
  for (int i = 0; i < 6; ++i) {
    const base::Date month = base::add_months(first, i);
    months.push_back(
        {short_month_name(month) + " " + std::to_string(static_cast<int>(month.year())),
         totals[i].income, totals[i].expenses,
         savings_rate_of(totals[i].income, totals[i].expenses)});
  }
  return months;
}

}  // namespace reports
