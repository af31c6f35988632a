/*
 * Settles a table's money marks and date order into one plan. The marks come first because the
 * date sniffing takes them as input; the person's day_first goes in last.
 */
#include "statements/statement_plan.h"

namespace statements {

StatementPlan plan_statement(const formats::Table& table, std::size_t date_column,
                             const std::vector<std::optional<std::string>>& money_columns,
                             const PlanChoices& choices) {
  StatementPlan plan;
  plan.money_marks = decide_money_marks(table, money_columns, choices.thousands);
  plan.date_order = sniff_date_order(table, date_column, money_columns, plan.money_marks);
  plan.day_first = plan.date_order.day_first(choices.day_first);
  return plan;
}

}  // namespace statements
