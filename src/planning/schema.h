#pragma once

#include <vector>

#include "db/schema.h"
#include "db/session.h"

namespace planning {

// Creates planning's missing tables: income_source, budget, subscription, financial_goal,
// reminder and the runway records (runway_period, runway_item, credit_card,
// credit_card_entry). Does not commit.
void create_tables(db::Session& session);
// Those tables' definitions.
const std::vector<db::TableDefinition>& tables();

// The records' tables, each built from the record's column table in its own file.
db::TableDefinition income_source_table();
db::TableDefinition budget_table();
db::TableDefinition subscription_table();
db::TableDefinition financial_goal_table();
db::TableDefinition reminder_table();
db::TableDefinition runway_period_table();
db::TableDefinition runway_item_table();
db::TableDefinition credit_card_table();
db::TableDefinition credit_card_entry_table();

}  // namespace planning
