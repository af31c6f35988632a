// The file's plan: what the import makes of a statement table's conventions, settled once from
// its rows and the person's choices. The preview shows it and the commit imports by the same
// plan, so what the preview showed is what is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formats/table.h"
#include "statements/amount_marks.h"
#include "statements/date_order.h"

namespace statements {

// What the person chose on the preview; none where they chose nothing.
struct PlanChoices {
  std::optional<bool> day_first;  // of dates that read either way
  std::optional<bool> thousands;  // of amounts whose every mark reads either way
};

struct StatementPlan {
  MoneyMarks money_marks;  // of the money columns
  DateOrder date_order;    // of the date column
  bool day_first = false;  // the reading of the dates used
};

// The plan of `table`, its dates in `date_column`, its amounts in `money_columns` (the amount,
// or the debit and credit columns). The same rows and choices always give the same plan.
StatementPlan plan_statement(const formats::Table& table, std::size_t date_column,
                             const std::vector<std::optional<std::string>>& money_columns,
                             const PlanChoices& choices);

}  // namespace statements
