#pragma once

#include "db/session.h"

namespace planning {

// Creates planning's missing tables: income_source, budget, subscription, financial_goal,
// reminder and the runway records (runway_period, runway_item, credit_card,
// credit_card_entry). Does not commit.
void create_tables(db::Session& session);

}  // namespace planning
