#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/session.h"

namespace core {

// A link table of planning: which income sources fund a budget (income_budget_link) or pay a
// bill (income_subscription_link), a row an income source and the budget or bill it funds.
// Neither table has ON DELETE rules, so deleting a source, budget or bill removes its rows here
// first. None of these functions commit.
class IncomeLinks {
 public:
  constexpr IncomeLinks(std::string_view table, std::string_view funded_column)
      : table_(table), funded_column_(funded_column) {}

  // The income sources linked to the budget or bill, by id.
  std::vector<std::int64_t> income_sources_of(db::Session& session, std::int64_t funded_id) const;
  // Links exactly `income_source_ids` to the budget or bill.
  void set_income_sources(db::Session& session, std::int64_t funded_id,
                          const std::vector<std::int64_t>& income_source_ids) const;
  void remove_for(db::Session& session, std::int64_t funded_id) const;
  void remove_income_source(db::Session& session, std::int64_t income_source_id) const;

 private:
  std::string_view table_;
  std::string_view funded_column_;
};

inline constexpr IncomeLinks kBudgetIncomeLinks{"income_budget_link", "budget_id"};
inline constexpr IncomeLinks kBillIncomeLinks{"income_subscription_link", "subscription_id"};

// Removes an income source's rows from both link tables.
void remove_income_source_links(db::Session& session, std::int64_t income_source_id);

}  // namespace core
