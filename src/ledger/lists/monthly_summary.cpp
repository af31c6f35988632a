#include "ledger/lists/monthly_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "db/statement.h"
#include "ledger/lists/ledger.h"

namespace ledger {

namespace {

constexpr std::string_view kMonth = "CAST(substr(t.date, 6, 2) AS INTEGER)";

// A category's spending with the position where it was first met: rows in id order, the
// shares of one row in their id order (row id in the high half, share id in the low).
struct CategoryTotal {
  std::string name;
  base::Decimal amount;
  std::int64_t first_met = 0;
};

using Breakdown = std::vector<CategoryTotal>;

std::vector<std::pair<std::string, base::Decimal>> largest_first(Breakdown totals) {
  std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) {
    return a.amount != b.amount ? a.amount > b.amount : a.first_met < b.first_met;
  });
  std::vector<std::pair<std::string, base::Decimal>> sorted;
  for (const auto& t : totals) sorted.emplace_back(t.name, t.amount.quantize_cents());
  return sorted;
}

void add_to(Breakdown& totals, const CategoryTotal& entry) {
  const auto found = std::find_if(totals.begin(), totals.end(),
                                  [&](const auto& t) { return t.name == entry.name; });
  if (found == totals.end()) {
    totals.push_back(entry);
    return;
  }
  found->amount += entry.amount;
  found->first_met = std::min(found->first_met, entry.first_met);
}

// Spending per (month, category name): a split row by its counted shares, any other row by
// its own category when that counts.
// The rows are found through the date index, which holds every column read here (the type,
// category, cents, split flag and archived year): the open-rows index lacks the split flag,
// so reading through it would visit the table once for each of the year's rows. The unary
// plus keeps the planner off the open-rows index.
std::map<unsigned, Breakdown> spending_by_month(db::Session& session, const core::Window& year) {
  const std::string is_split =
      "(t.is_split = 1 AND EXISTS (SELECT 1 FROM transaction_splits x WHERE x.transaction_id = "
      "t.id))";
  const std::string sql =
      "SELECT month, name, " + core::stored_cents_sum() +
      ", MIN(first_met) FROM ("
      "  SELECT " +
      std::string(kMonth) +
      " AS month, COALESCE(c.name, 'Uncategorized') AS name, t.cents AS cents, "
      "t.id * 4294967296 AS first_met "
      "  FROM \"transaction\" t LEFT JOIN category c ON c.id = t.category_id "
      "  WHERE t.date >= ?1 AND t.date < ?2 AND +t.archived_year IS NULL "
      "  AND t.transaction_type = 'expense' AND NOT " +
      is_split + " AND " + core::counts_toward_totals("t") +
      "  UNION ALL "
      "  SELECT " +
      std::string(kMonth) +
      ", COALESCE(c.name, 'Uncategorized'), s.cents, t.id * 4294967296 + s.id "
      "  FROM transaction_splits s JOIN \"transaction\" t ON t.id = s.transaction_id "
      "  LEFT JOIN category c ON c.id = s.category_id "
      "  WHERE t.date >= ?1 AND t.date < ?2 AND +t.archived_year IS NULL "
      "  AND t.transaction_type = 'expense' AND t.is_split = 1 AND " +
      core::split_counts_toward_totals("s") + ") GROUP BY month, name";
  db::Statement rows = session.prepare(sql);
  rows.bind(1, year.first);
  rows.bind(2, year.second);
  std::map<unsigned, Breakdown> months;
  while (rows.step()) {
    months[static_cast<unsigned>(rows.get_int(0))].push_back(
        {rows.get_text(1), core::read_cents(rows, 2), rows.get_int(3)});
  }
  return months;
}

void add_month_totals_from_rows(db::Session& session, const core::Window& window,
                                YearSummary& summary) {
  // An archived year has no open rows; one seek says so before its rows are walked.
  const auto open_rows = session.scalar_int(
      "SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE archived_year IS NULL AND date >= ? "
      "AND date < ?)",
      window.first, window.second);
  if (open_rows.value_or(0) == 0) return;
  const std::string counted = core::counts_toward_totals("t");
  const auto sum_of = [&counted](const char* type) {
    return core::stored_cents_sum("CASE WHEN t.transaction_type = '" + std::string(type) +
                                  "' AND " + counted + " THEN t.cents END");
  };
  db::Statement rows = session.prepare(
      "SELECT " + std::string(kMonth) + ", " + sum_of("income") + ", " + sum_of("expense") +
      ", COUNT(*) FROM \"transaction\" t WHERE t.date >= ? AND t.date < ? "
      "AND t.archived_year IS NULL GROUP BY 1");
  rows.bind(1, window.first);
  rows.bind(2, window.second);
  while (rows.step()) {
    const auto month = rows.get_int(0);
    if (month < 1 || month > 12) continue;
    MonthSummary& entry = summary.months[static_cast<std::size_t>(month - 1)];
    entry.income = core::read_cents(rows, 1);
    entry.expenses = core::read_cents(rows, 2);
    entry.transaction_count = rows.get_int(3);
  }
}

// The year's first month and the next year's, as the kept sums file months.
std::pair<std::string, std::string> month_keys(int year) {
  const auto key = [](int y) { return fmt::format("{:04}-01", y); };
  return {key(year), key(year + 1)};
}

bool has_ties(Breakdown totals) {
  std::sort(totals.begin(), totals.end(),
            [](const auto& a, const auto& b) { return a.amount > b.amount; });
  return std::adjacent_find(totals.begin(), totals.end(), [](const auto& a, const auto& b) {
           return a.amount == b.amount;
         }) != totals.end();
}

// Each month's totals and count of open rows, from the kept sums when they are exact by month.
void add_month_totals(db::Session& session, int year, const core::Window& window,
                      YearSummary& summary) {
  if (!core::ledger_sums_by_month(session)) {
    add_month_totals_from_rows(session, window, summary);
    return;
  }
  core::SumScope open;
  open.archived = core::SumScope::Archived::open;
  const auto [first, end] = month_keys(year);
  std::map<std::int64_t, core::LedgerSums> months;
  for (const auto& month : core::sums_by_month(session, open, first, end)) {
    if (month.number >= 1 && month.number <= 12) months[month.number].add(month.sums);
  }
  for (const auto& [number, sums] : months) {
    if (sums.count() == 0) continue;
    MonthSummary& entry = summary.months[static_cast<std::size_t>(number - 1)];
    entry.income = base::Decimal::from_cents(sums.of("income").counted_cents());
    entry.expenses = base::Decimal::from_cents(sums.of("expense").counted_cents());
    entry.transaction_count = sums.count();
  }
}

// Spending per month and category name. The kept sums do not say where a category was first
// met, which only orders equal amounts: a year with equal amounts is read from its rows.
std::map<unsigned, Breakdown> month_spending(db::Session& session, int year,
                                             const core::Window& window) {
  if (!core::ledger_sums_by_month(session)) return spending_by_month(session, window);
  const auto [first, end] = month_keys(year);
  std::map<unsigned, Breakdown> months;
  Breakdown year_totals;
  for (const auto& entry : core::open_spending_by_month(session, first, end)) {
    if (entry.month < 1 || entry.month > 12) continue;
    months[static_cast<unsigned>(entry.month)].push_back({entry.category, entry.amount, 0});
    add_to(year_totals, {entry.category, entry.amount, 0});
  }
  const bool tied =
      has_ties(year_totals) ||
      std::any_of(months.begin(), months.end(), [](const auto& m) { return has_ties(m.second); });
  return tied ? spending_by_month(session, window) : months;
}

YearSummary summarize_year(db::Session& session, int year) {
  const core::Window window = core::year_window(year);
  YearSummary summary;
  for (unsigned m = 1; m <= 12; ++m) {
    summary.months.push_back({m, month_name(m), {}, {}, 0, {}, base::days_in_month(year, m)});
  }
  add_month_totals(session, year, window, summary);

  Breakdown year_totals;
  for (auto& [month, breakdown] : month_spending(session, year, window)) {
    if (month < 1 || month > 12) continue;
    for (const auto& entry : breakdown) add_to(year_totals, entry);
    summary.months[month - 1].categories = largest_first(std::move(breakdown));
  }
  for (const auto& month : summary.months) {
    summary.income += month.income;
    summary.expenses += month.expenses;
    summary.transaction_count += month.transaction_count;
  }
  summary.top_categories = largest_first(std::move(year_totals));
  if (summary.top_categories.size() > 5) summary.top_categories.resize(5);
  return summary;
}

}  // namespace

YearSummary monthly_summary(db::Session& session, int year) {
  // A year's rows may be a fifth of the ledger and every one is read twice: the summary is
  // worked out once per write generation.
  return session.kept_figure<YearSummary>("ledger.monthly_summary:" + std::to_string(year),
                                          [&] { return summarize_year(session, year); });
}

std::vector<int> available_years(db::Session& session, int current) {
  // One seek of the date index per year (the newest row before the year found last), rather
  // than reading the date of every row.
  db::Statement rows = session.prepare(
      "WITH RECURSIVE years(year) AS ("
      " SELECT (SELECT substr(MAX(date), 1, 4) FROM \"transaction\")"
      " UNION ALL"
      " SELECT (SELECT substr(MAX(date), 1, 4) FROM \"transaction\" WHERE date < years.year || "
      "'-01-01')"
      " FROM years WHERE years.year IS NOT NULL)"
      " SELECT CAST(year AS INTEGER) FROM years WHERE year IS NOT NULL");
  std::vector<int> years;
  while (rows.step()) years.push_back(static_cast<int>(rows.get_int(0)));
  if (years.empty()) years.push_back(current);
  return years;
}

}  // namespace ledger
