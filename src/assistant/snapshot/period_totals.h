#pragma once
// Period totals: income, spending and spending per category over whole days, each split
// share counted in its own category, flagged categories left out, and subcategories rolled
// into their parents; and the category lines written from them.

#include <map>
#include <optional>
#include <string>

#include "assistant/snapshot/context.h"

namespace assistant::snapshot {

// Two grouped queries (unsplit rows, split shares); both days included.
PeriodTotals month_totals(db::Session& session, const CategoryTree& tree, const base::Date& first,
                          const base::Date& last);

// Calendar months from the first day's month to the last day's, both included.
int count_months(const base::Date& first, const base::Date& last);

// Category name -> budget amount of the budgets running on the first of the month.
std::map<std::string, double> month_budgets(db::Session& session, const base::Date& month_start);

// Largest first, subcategories under their parents; with budgets, each budgeted line says
// what remains or by how much it is over.
Lines format_category_spending(const PeriodTotals& totals, const CategoryTree& tree,
                               const Money& money,
                               const std::map<std::string, double>* budgets = nullptr);

// A stored amount rounded half up to whole cents, as SQL: sums of it are exact.
std::string cents_half_up(std::string_view amount_sql);

// The entries ranked by total, largest first, ties in table order.
std::vector<const CategoryEntry*> ranked(const PeriodTotals& totals);

}  // namespace assistant::snapshot
