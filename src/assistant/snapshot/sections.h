#pragma once
// The snapshot's section builders. Each appends its lines to `out`, the first of them an
// empty line, or nothing when its section is left out.

#include <array>
#include <string_view>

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

struct Section {
  std::string_view name;
  void (*build)(Context&, Lines&);
};

// The sections in their fixed order.
inline constexpr std::array<Section, 24> SECTIONS = {{
    {"header", header_section},
    {"balance", balance_section},
    {"current month", current_month_section},
    {"prior month", prior_month_section},
    {"month over month", month_over_month_section},
    {"rolling averages", rolling_averages_section},
    {"monthly history", monthly_history_section},
    {"year to date", year_to_date_section},
    {"largest expenses", largest_expenses_section},
    {"prior years", prior_years_section},
    {"budgets", budgets_section},
    {"subscriptions", subscriptions_section},
    {"income", income_section},
    {"goals", goals_section},
    {"reminders", reminders_section},
    {"recent transactions", recent_transactions_section},
    {"annotated transactions", annotated_transactions_section},
    {"receipt details", receipt_details_section},
    {"bill details", bill_details_section},
    {"help", help_section},
    {"profile", profile_section},
    {"runway summary", runway_summary_section},
    {"runway formula", runway_formula_section},
    {"money flow", money_flow_section},
}};

}  // namespace assistant::snapshot
