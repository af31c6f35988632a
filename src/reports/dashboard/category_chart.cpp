/*
 * Builds this month's spending chart from one grouped query over the expenses that count toward
 * totals. Its rows are totalled, sorted by amount and cut to the five largest, with Housing added
 * back when it fell outside them. Each listed amount is then measured against the largest.
 * to_json() writes the finished chart with its decimals as texts.
 */
#include "reports/dashboard/category_chart.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/records/totals.h"

namespace reports {

CategoryChart category_chart(db::Session& session, const core::DateTime& now) {
  const base::Date today = core::day_of(now);
  const auto window = core::month_window(static_cast<int>(today.year()),
                                         static_cast<int>(static_cast<unsigned>(today.month())));
  // Grouped by the category's name in the order each name is first met.
  static const std::string sql =
      "SELECT COALESCE(c.name, 'Uncategorized'), " + core::stored_cents_sum("t.cents") +
      ", MIN(t.date || printf('%020d', t.id)) FROM \"transaction\" t LEFT JOIN category c ON c.id "
      "= "
      "t.category_id WHERE t.transaction_type = 'expense' AND t.date >= ? AND t.date < ? AND " +
      core::counts_toward_totals("t") + " GROUP BY 1 ORDER BY 3";
  // The third column orders names by their earliest row. The id is padded to 20 digits because the
  // key is compared as text, where an unpadded 10 would sort before 9.
  db::Statement rows = session.query(sql, window.first, window.second);
  CategoryChart chart;
  std::vector<CategoryAmount> all;
  chart.total_expenses = base::Decimal::from_cents(0);
  while (rows.step()) {
    all.push_back({rows.get_text(0), core::read_cents(rows, 1), {}});
    // Every category is added to the total, including those later cut from the list, so the listed
    // amounts may sum to less.
    chart.total_expenses += all.back().amount;
  }
  // A stable sort leaves equal amounts in the order the query gave, so the cut at five does not
  // vary between loads.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.amount > b.amount; });
  chart.categories.assign(all.begin(), all.begin() + std::min<std::size_t>(5, all.size()));
  const bool housing_listed = std::any_of(chart.categories.begin(), chart.categories.end(),
                                          [](const auto& c) { return c.name == "Housing"; });
  // Housing goes after the five and can make a sixth entry. It is then no larger than the others,
  // so the first entry remains the largest.
  if (!housing_listed) {
    const auto housing =
        std::find_if(all.begin(), all.end(), [](const auto& c) { return c.name == "Housing"; });
    if (housing != all.end() && housing->amount > base::Decimal(0))
      chart.categories.push_back(*housing);
  }
  // An all-zero month (amounts stored as typed) has no largest share to divide by.
  const base::Decimal largest =
      chart.categories.empty() ? base::Decimal(0) : chart.categories.front().amount;
  for (auto& entry : chart.categories) {
    // With 800 as the largest amount, 200 gets 25. These are shares of the largest category, not
    // of total_expenses.
    entry.percentage =
        largest > base::Decimal(0) ? entry.amount / largest * base::Decimal(100) : base::Decimal(0);
  }
  return chart;
}

nlohmann::json to_json(const CategoryChart& chart) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : chart.categories) {
    list.push_back({{"name", entry.name},
                    {"amount", entry.amount.to_string()},
                    {"percentage", entry.percentage.normalized().to_string()}});
  }
  return {{"categories", list}, {"total_expenses", chart.total_expenses.to_string()}};
}

}  // namespace reports
