#pragma once
// The data of the dashboard's spending-by-category chart: this month's five largest categories
// (plus "Housing" when it is not among them), each as a share of the largest.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace reports {

struct CategoryAmount {
  std::string name;
  base::Decimal amount;
  base::Decimal percentage;  // of the largest amount; 0 when that is not above 0
};

struct CategoryChart {
  std::vector<CategoryAmount> categories;
  base::Decimal total_expenses;
};

CategoryChart category_chart(db::Session& session, const core::DateTime& now);

// {categories: [{name, amount, percentage}], total_expenses}, decimals as texts.
nlohmann::json to_json(const CategoryChart& chart);

}  // namespace reports
