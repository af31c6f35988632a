#pragma once
// The reset of all data: every ledger, planning and receipt row goes, the default categories
// come back, in one transaction. Accounts, usage counters, proposals, settings, uploaded and
// backup files stay.

#include <array>
#include <string_view>

#include "db/session.h"

namespace reports {

// The rows besides the ledger's, which the ledger's gate deletes first; children before
// parents.
inline constexpr std::array<std::string_view, 15> RESET_TABLES = {"runway_item",
                                                                  "credit_card_entry",
                                                                  "runway_period",
                                                                  "credit_card",
                                                                  "receipt_cache",
                                                                  "category_mapping",
                                                                  "income_budget_link",
                                                                  "income_subscription_link",
                                                                  "budget",
                                                                  "subscription",
                                                                  "income_source",
                                                                  "financial_goal",
                                                                  "learned_tag_association",
                                                                  "reminder",
                                                                  "category"};

// Deletes the rows and reseeds the categories, then commits once; on any error nothing is
// changed and the error is thrown.
void reset_all_data(db::Session& session);

}  // namespace reports
