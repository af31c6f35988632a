#pragma once
// The figures of the page a signed-in person lands on, computed afresh on every request.
// Computing them also writes what the budget and bill rules write when they are read:
// carry-forward, the advance of a paid bill, and the checklist stamp of its one-time
// "all_set" view.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "planning/bills/bills.h"
#include "planning/goals/goals.h"
#include "planning/goals/reminders.h"
#include "planning/income/income_sources.h"
#include "planning/income/paydays.h"
#include "reports/dashboard/insights_generator.h"
#include "reports/dashboard/ledger_figures.h"
#include "reports/dashboard/setup_checklist.h"

namespace reports {

struct DashboardRequest {
  core::DateTime now{};  // the local date and time of the request
  std::optional<std::int64_t> user_id = {};
  // The session's dismissal of last year's archive prompt.
  bool archive_prompt_dismissed = false;
  std::filesystem::path backup_folder = {};
  std::string currency = "$";  // the person's symbol, for the insights' texts
};

struct BudgetProgress {
  std::string category;
  base::Decimal spent;
  base::Decimal budget;  // available: base amount plus what was carried
  base::Decimal base_amount;
  base::Decimal carried;
  bool carry_forward_enabled = false;
  double percentage = 0;  // of the budget spent, in floating point for the bar and its text
  base::Decimal remaining;
  bool over_budget = false;
  base::Decimal display_remaining;
  std::string budget_period;
  std::string trend;  // "none", "no_prior_spend", "same", "up", "down"
  long trend_percentage = 0;
  // The days of the previous period the trend compares with, as many as have run of this one:
  // "Nov 1–17".
  std::string compared_span;
  std::string period_word;
};

struct CategoryShare {
  std::string name;
  base::Decimal amount;
  base::Decimal percentage;
};

struct BillDue {
  std::string name;
  base::Date due_date;
  base::Decimal amount;
  std::string status;  // "pending" or "due"
};

struct Dashboard {
  bool show_archive_prompt = false;
  std::optional<int> archive_prompt_year;

  base::Decimal total_monthly_income;
  base::Decimal budgeted_fixed_expenses;  // also the page's total_monthly_subscriptions
  base::Decimal current_balance;
  std::optional<base::Decimal> balance_change;
  base::Decimal additional_income;
  base::Decimal month_income;
  base::Decimal income_received;
  base::Decimal paid_fixed_expenses;
  base::Decimal discretionary_spending;
  base::Decimal remaining_fixed_expenses;
  base::Decimal total_budget_amount;
  base::Decimal end_of_month_projection;
  base::Decimal month_expenses;

  std::vector<CategoryShare> top_categories;  // with their percentages of total_expenses
  base::Decimal total_expenses;

  std::vector<BudgetProgress> budget_progress;
  base::Decimal total_budget_sum;
  base::Decimal budget_spent;
  base::Decimal budget_remaining;
  base::Decimal available_to_spend;

  std::vector<planning::Subscription> current_month_payments;
  std::vector<planning::Subscription> next_month_payments;
  std::string current_month_name;
  std::string next_month_name;
  std::vector<planning::Subscription> unpaid_current_month_payments;

  std::vector<core::Transaction> recent_transactions;
  std::vector<planning::Reminder> upcoming_reminders;
  std::vector<planning::FinancialGoal> financial_goals;
  std::optional<planning::FinancialGoal> emergency_fund;
  base::Decimal emergency_fund_months;
  base::Decimal savings_rate;
  base::Decimal debt_to_income_ratio;

  base::Decimal fixed_expenses;
  base::Decimal discretionary_expenses;
  base::Decimal fixed_percentage;
  base::Decimal discretionary_percentage;

  std::vector<std::pair<std::string, base::Decimal>> monthly_expenses;  // label, spending

  FinancialInsights financial_insights;
  std::optional<planning::Payday> next_payday;
  std::optional<int> days_until_payday;
  std::vector<BillDue> upcoming_bills_before_payday;

  std::optional<int> days_since_backup;
  std::optional<base::Clock::LocalTime> last_backup_date;

  std::optional<SetupChecklist> setup_checklist;
  std::string setup_checklist_mode;  // "steps" or "all_set"; empty when not shown

  bool ledger_has_labels = false;
  std::vector<planning::IncomeSource> income_sources;
  std::vector<MonthRow> month_transactions;  // every row of this month, archived too
};

Dashboard compute_dashboard(db::Session& session, const DashboardRequest& request);

// The newest backup file's modification time in the folder, or none (no folder, no file).
std::optional<base::Clock::LocalTime> newest_backup_time(const std::filesystem::path& folder);

}  // namespace reports
