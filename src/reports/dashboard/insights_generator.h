#pragma once
// Short sentences from fixed rules over this month's and last month's rows, the budgets and
// the bills: achievements, spending changes, saving opportunities and upcoming bills that are
// not monthly. Nothing is stored.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/date_bounds.h"
#include "db/session.h"
#include "planning/budgets/budgets.h"
#include "reports/dashboard/ledger_figures.h"

namespace reports {

struct Insight {
  std::string type;
  std::string title;
  std::string description;
  nlohmann::ordered_json fields;  // the fields of its type, in their order
};

struct FinancialInsights {
  std::vector<Insight> achievements;
  std::vector<Insight> spending_insights;
  std::vector<Insight> saving_opportunities;
  std::vector<Insight> upcoming_reminders;
};

// Over this month's rows and the budgets running now; amounts in the texts carry `currency`,
// the person's symbol.
FinancialInsights generate_financial_insights(db::Session& session, const core::DateTime& now,
                                              std::string_view currency);
// The same over rows already read (only those inside this month's window count) and the
// budgets to check for streaks.
FinancialInsights generate_financial_insights(db::Session& session, const core::DateTime& now,
                                              const std::vector<const MonthRow*>& rows,
                                              const std::vector<planning::Budget>& budgets,
                                              std::string_view currency);

// The budgets running at `now`: started on or before it, no end or an end on or after it.
std::vector<planning::Budget> running_budgets(db::Session& session, const core::DateTime& now);

// {achievements, spending_insights, saving_opportunities, upcoming_reminders}, in that order.
nlohmann::ordered_json to_json(const FinancialInsights& insights);

}  // namespace reports
