#pragma once

#include <cstdint>
#include <vector>

#include "db/session.h"

namespace core {

// The two link tables of planning: which income sources fund a budget
// (income_budget_link) and which pay a bill (income_subscription_link). Neither table has
// ON DELETE rules, so deleting a source, budget or bill removes its rows here first.
// None of these functions commit.
struct IncomeBudgetLink {
  static void add(db::Session& session, std::int64_t income_source_id, std::int64_t budget_id);
  static std::vector<std::int64_t> income_sources_of_budget(db::Session& session,
                                                            std::int64_t budget_id);
  static std::vector<std::int64_t> budgets_of_income_source(db::Session& session,
                                                            std::int64_t income_source_id);
  static void remove_for_budget(db::Session& session, std::int64_t budget_id);
};

struct IncomeSubscriptionLink {
  static void add(db::Session& session, std::int64_t income_source_id,
                  std::int64_t subscription_id);
  static std::vector<std::int64_t> income_sources_of_subscription(db::Session& session,
                                                                  std::int64_t subscription_id);
  static std::vector<std::int64_t> subscriptions_of_income_source(db::Session& session,
                                                                  std::int64_t income_source_id);
  static void remove_for_subscription(db::Session& session, std::int64_t subscription_id);
};

// Removes an income source's rows from both link tables.
void remove_income_source_links(db::Session& session, std::int64_t income_source_id);

}  // namespace core
