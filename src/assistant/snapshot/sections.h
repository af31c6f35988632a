#pragma once
// The snapshot's section builders. Each appends its lines to `out`, the first of them an
// empty line, or nothing when its section is left out.

#include "assistant/snapshot/context.h"

namespace assistant::snapshot {

inline constexpr int ANNOTATED_LOOKBACK_DAYS = 180;
inline constexpr std::size_t ANNOTATED_ROW_CAP = 50;

// The frame: the first line, the balance, the help text, the profile hint, the runway
// summary and formula, the money-flow line.
void header_section(Context& context, Lines& out);
void balance_section(Context& context, Lines& out);
void help_section(Context& context, Lines& out);
void profile_section(Context& context, Lines& out);
void runway_summary_section(Context& context, Lines& out);
void runway_formula_section(Context& context, Lines& out);
void money_flow_section(Context& context, Lines& out);

// Period figures.
void current_month_section(Context& context, Lines& out);
void prior_month_section(Context& context, Lines& out);
void month_over_month_section(Context& context, Lines& out);
void rolling_averages_section(Context& context, Lines& out);
void monthly_history_section(Context& context, Lines& out);
void year_to_date_section(Context& context, Lines& out);
void prior_years_section(Context& context, Lines& out);

// Records.
void largest_expenses_section(Context& context, Lines& out);
void budgets_section(Context& context, Lines& out);
void subscriptions_section(Context& context, Lines& out);
void income_section(Context& context, Lines& out);
void goals_section(Context& context, Lines& out);
void reminders_section(Context& context, Lines& out);

// Transaction lists.
void recent_transactions_section(Context& context, Lines& out);
void annotated_transactions_section(Context& context, Lines& out);
void receipt_details_section(Context& context, Lines& out);
void bill_details_section(Context& context, Lines& out);

}  // namespace assistant::snapshot
