#include "planning/schema.h"

#include <vector>

#include "db/schema.h"

namespace planning {

const std::vector<db::TableDefinition>& tables() {
  // Program-side defaults (active, frequency, status ...) are written by the code that
  // creates rows; the definitions carry only what older files carry too.
  static const std::vector<db::TableDefinition> tables = {
      income_source_table(),  budget_table(),      subscription_table(),
      financial_goal_table(), reminder_table(),    runway_period_table(),
      runway_item_table(),    credit_card_table(), credit_card_entry_table(),
  };
  return tables;
}

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, tables());
}

}  // namespace planning
