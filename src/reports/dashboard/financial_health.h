#pragma once
// The financial health score: four parts of up to 25 points (savings rate, debt to income,
// emergency-fund cover, monthly bills to income), a status band, recommendations and the last
// six months. The amounts are exact; the ratios and the score are computed from them in floating
// point on each request; nothing is stored.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace reports {

struct FinancialHealth {
  long health_score = 0;
  std::string health_status;
  double savings_rate = 0;
  double debt_to_income_ratio = 0;
  double emergency_fund_months = 0;
  double emergency_fund_progress = 0;
  double expense_to_income_ratio = 0;
  base::Decimal current_balance;
  base::Decimal month_income;
  base::Decimal month_expenses;
  base::Decimal total_monthly_income;
  base::Decimal total_monthly_subscriptions;
  base::Decimal debt_payments;
  std::vector<std::string> recommendations;
};

FinancialHealth calculate_financial_health(db::Session& session, const core::DateTime& now);

struct MonthFigures {
  std::string month;  // "Mar 2026"
  base::Decimal income;
  base::Decimal expenses;
  double savings_rate = 0;
};

// The month five months back up to this month, oldest first, counted rows only.
std::vector<MonthFigures> last_six_months(db::Session& session, const core::DateTime& now);

}  // namespace reports
