// The snapshot's period figures: this month, last month, the month-over-month pace, the
// rolling averages, the older months, the year to date and the earlier years.

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <span>

#include "assistant/snapshot/period_totals.h"
#include "assistant/snapshot/sections.h"
#include "base/dates.h"
#include "base/text.h"
#include "core/records/date_bounds.h"
#include "core/records/totals.h"

namespace assistant::snapshot {
namespace {

// Categories beyond this rank are added up as "other" in the month's line.
constexpr std::size_t HISTORY_TOP_CATEGORIES = 10;
// Categories beyond this rank are not shown, and unlike the monthly history no remainder is given.
constexpr std::size_t PRIOR_YEAR_TOP_CATEGORIES = 8;

void total_lines(const Context& context, const PeriodTotals& totals, Lines& out) {
  const Money& money = context.money;
  out.push_back("  Total Expenses: " + money(totals.expenses) + " (" +
                std::to_string(totals.expense_count) + " transactions)");
  out.push_back("  Total Income: " + money(totals.income) + " (" +
                std::to_string(totals.income_count) + " transactions)");
  // A net of exactly zero gets the plus sign too.
  const double net = cents_or_zero(totals.income - totals.expenses);
  out.push_back("  Net Cash Flow: " + std::string(net >= 0 ? "+" : "") + money(net));
}

int days_in_month(const base::Date& date) {
  return base::days_in_month(static_cast<int>(date.year()), static_cast<unsigned>(date.month()));
}

// A calendar day converts explicitly to unsigned only, hence the two casts.
int day_of_month(const base::Date& date) {
  return static_cast<int>(static_cast<unsigned>(date.day()));
}

// `percent` keeps its sign; the lines print its absolute value, and the arrow or word tells the
// direction.
struct Change {
  double percent;
  bool increase;
};

// `prior` must be above zero, which month_over_month_section checks before each call. A projected
// 1200 against a prior 1000 gives 20 percent and an increase.
Change change(double projected, double prior) {
  const double percent = (projected - prior) / prior * 100;
  return {percent, percent > 0};
}

std::string arrow(const Change& change) {
  return change.increase ? "▲" : "▼";
}

// Counts from the first of the month, a day that exists in every month, so a build on the 31st
// needs no special care.
base::Date month_back(const Context& context, int months) {
  return base::add_months(context.month_start(), -months);
}

// Expects the first day of a month. Going one month on and one day back gives the right length in
// leap years too: 1 February leads to 1 March and then to 28 or 29 February.
base::Date last_day_of(const base::Date& month_start) {
  return base::add_days(base::add_months(month_start, 1), -1);
}

}  // namespace

void current_month_section(Context& context, Lines& out) {
  const PeriodTotals& totals = context.current_month();
  out.emplace_back();
  out.push_back("CURRENT MONTH (" + month_year(context.today) + ", through " +
                short_date(context.today) + "):");
  total_lines(context, totals, out);
  if (totals.categories.empty()) return;
  out.emplace_back("  Spending by Category:");
  // Only this section compares spending with budgets; the other category listings pass none.
  const auto budgets = month_budgets(context.session, context.month_start());
  const Lines lines = format_category_spending(totals, context.tree(), context.money, &budgets);
  out.insert(out.end(), lines.begin(), lines.end());
}

void prior_month_section(Context& context, Lines& out) {
  const base::Date first = context.prior_month_start();
  // The window's second bound is exclusive, as the query's "date < ?" shows, so times during the
  // month's last day are still inside.
  const core::Window window = core::inclusive_date_window(first, context.prior_month_end());
  // Looks for any row at all, without the filter for counted transactions, so "No transactions
  // recorded" is kept for a month that is really empty.
  const bool any = context.session
                       .scalar_int(
                           "SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE date >= ? "
                           "AND date < ?)",
                           window.first, window.second)
                       .value_or(0) != 0;
  out.emplace_back();
  if (!any) {
    out.push_back("PRIOR MONTH (" + month_year(first) + "): No transactions recorded");
    return;
  }
  const PeriodTotals& totals = context.prior_month();
  out.push_back("PRIOR MONTH (" + month_year(first) + ", full month):");
  total_lines(context, totals, out);
  if (totals.categories.empty()) return;
  out.emplace_back("  Spending by Category:");
  const Lines lines = format_category_spending(totals, context.tree(), context.money);
  out.insert(out.end(), lines.begin(), lines.end());
}

// Compares this month at its present pace with the whole prior month. Without prior spending there
// is no base to divide by, so the whole section is left out.
void month_over_month_section(Context& context, Lines& out) {
  const PeriodTotals& prior = context.prior_month();
  if (!(prior.expenses > 0)) return;
  const PeriodTotals& current = context.current_month();
  // On day 10 of a 30-day month the scale is 3, so 400 spent so far projects to 1200; on the last
  // day it is 1. The cast keeps this from being an integer division, which would cut 31 / 10 down
  // to 3.
  const double scale =
      static_cast<double>(days_in_month(context.today)) / day_of_month(context.today);
  const Money& money = context.money;

  const double projected = current.expenses * scale;
  const Change overall = change(projected, prior.expenses);
  out.emplace_back();
  out.emplace_back("MONTH-OVER-MONTH CHANGES (projected full month vs prior):");
  out.push_back("  Overall spending: " + arrow(overall) + " " +
                fixed(std::abs(overall.percent), 1) + "% " +
                (overall.increase ? "increase" : "decrease") + " (projected " +
                money.whole(projected) + " vs " + money.whole(prior.expenses) + ")");

  // The set merges both months' names without repeats and fixes the order of the lines by name,
  // not by amount.
  std::set<std::string> names;
  for (const CategoryEntry& entry : current.categories) names.insert(entry.name);
  for (const CategoryEntry& entry : prior.categories) names.insert(entry.name);
  for (const std::string& name : names) {
    const CategoryEntry* now = current.find(name);
    const CategoryEntry* before = prior.find(name);
    // A category needs spending above zero in both months. A new one has no base for a percentage,
    // and one not yet used this month has no pace to project.
    if (!now || !before || !(now->total > 0) || !(before->total > 0)) continue;
    const double pace = now->total * scale;
    const Change category = change(pace, before->total);
    out.push_back("  " + name + ": " + arrow(category) + " " +
                  fixed(std::abs(category.percent), 0) + "% (on pace for " + money.whole(pace) +
                  " vs " + money.whole(before->total) + ")");
  }
}

// Covers the three full months before this one and leaves the running month out, as its part
// figures would pull the averages down. In May that is 1 February to 30 April.
void rolling_averages_section(Context& context, Lines& out) {
  const base::Date first = month_back(context, 3);
  const base::Date last = context.prior_month_end();
  const PeriodTotals totals = context.months(first, last);
  // Counted from the dates alone, so a month without transactions still weighs in the average as
  // zero.
  const int months = count_months(first, last);
  const double expenses = totals.expenses / months;
  const double income = totals.income / months;
  // The share of income left over: 4000 in and 3000 out give 25 percent. Without income the rate
  // is set to 0 instead of dividing by zero.
  const double rate = income > 0 ? (income - expenses) / income * 100 : 0;
  out.emplace_back();
  out.push_back("3-MONTH ROLLING AVERAGES (" + short_month(first) + "–" + short_month_year(last) +
                "):");
  out.push_back("  Monthly Expenses: " + context.money(expenses));
  out.push_back("  Monthly Income: " + context.money(income));
  out.push_back("  Monthly Savings Rate: " + fixed(rate, 1) + "%");
}

void monthly_history_section(Context& context, Lines& out) {
  const Money& money = context.money;
  Lines months;
  // One month back already has its own section, and five months back is the furthest month
  // Context::months holds at any time of year. In August this walks June, May, April and March.
  for (int back = 2; back <= 5; ++back) {
    const base::Date first = month_back(context, back);
    const PeriodTotals totals = context.months(first, last_day_of(first));
    // A month with neither expenses nor income gets no line, so the list may have gaps.
    if (totals.expense_count == 0 && totals.income_count == 0) continue;
    std::string line = "  " + short_month_year(first) + ": income " + money(totals.income) +
                       ", expenses " + money(totals.expenses);
    if (!totals.categories.empty()) {
      const auto order = ranked(totals);
      const std::size_t shown = std::min(order.size(), HISTORY_TOP_CATEGORIES);
      std::string items = base::join(std::span(order).first(shown), ", ", [&](const auto& total) {
        return total->name + " " + money(total->total);
      });
      // With 12 categories, where the last two in rank come to 30 and 20, the line ends in "other"
      // 50. With ten or fewer the loop does not run and nothing is added.
      double others = 0;
      for (std::size_t i = shown; i < order.size(); ++i) others += order[i]->total;
      if (others > 0) items += ", other " + money(others);
      line += " — " + items;
    }
    months.push_back(std::move(line));
  }
  // The lines were gathered apart from the output so that the heading and the closing note appear
  // only when there is a month to show.
  if (months.empty()) return;
  out.emplace_back();
  out.emplace_back("MONTHLY HISTORY (older months, compact — most recent first):");
  out.insert(out.end(), months.begin(), months.end());
  out.emplace_back(
      "  (Month-level category detail reaches back ~6 months; older months exist as YTD totals "
      "only.)");
}

// The range reaches back to January, which months() allows because its span starts no later than 1
// January.
void year_to_date_section(Context& context, Lines& out) {
  const base::Date january = context.today.year() / std::chrono::January / 1;
  const PeriodTotals totals = context.months(january, context.today);
  const Money& money = context.money;
  const double savings = totals.income - totals.expenses;
  // The same guard as in the rolling averages: no income means a rate of 0. Spending above income
  // gives a negative rate.
  const double rate = totals.income > 0 ? savings / totals.income * 100 : 0;
  out.emplace_back();
  out.push_back("YEAR-TO-DATE (" + std::to_string(static_cast<int>(context.today.year())) + "):");
  out.push_back("  Total Expenses: " + money(totals.expenses));
  out.push_back("  Total Income: " + money(totals.income));
  out.push_back("  Savings: " + money(savings) + " (" + fixed(rate, 1) + "% savings rate)");
  if (totals.categories.empty()) return;
  out.emplace_back("  YTD Spending by Category:");
  const Lines lines = format_category_spending(totals, context.tree(), context.money);
  out.insert(out.end(), lines.begin(), lines.end());
}

namespace {

// A category's spending in one year and the groups it came from.
struct YearCategory {
  std::string name;
  double sum = 0;
  // Points into the Context's year groups, which must outlive these records. rank_categories reads
  // them to settle ties.
  std::vector<const YearGroup*> groups = {};
};

// Totals are held in whole cents so that the net figure is exact. `count` takes in income and
// expense rows alike.
struct PriorYear {
  int year = 0;
  std::int64_t count = 0;
  std::int64_t income_cents = 0;
  std::int64_t expense_cents = 0;
  std::vector<YearCategory> categories = {};
};

// Folds the shared year groups into one record per earlier year, newest first, with spending
// gathered by category name. The categories come back unranked; the caller orders them.
std::vector<PriorYear> prior_years(Context& context) {
  const int this_year = static_cast<int>(context.today.year());
  const std::set<std::int64_t> excluded = core::excluded_category_ids(context.session);
  std::map<std::int64_t, std::string> names;
  db::Statement rows = context.session.query("SELECT id, name FROM category");
  while (rows.step()) names[rows.get_int(0)] = rows.get_text(1);

  std::vector<const YearGroup*> kept;
  for (const YearGroup& group : context.year_groups()) {
    if (group.year >= this_year) continue;
    // Excluded categories drop out of income, expenses and count here, though the snapshot's
    // balance includes them. A group without a category cannot be excluded.
    if (group.category_id && excluded.contains(*group.category_id)) continue;
    kept.push_back(&group);
  }
  // The loop below opens a new record whenever the year changes, so groups of one year must stand
  // next to each other. Without this sort a year could appear several times.
  std::sort(kept.begin(), kept.end(),
            [](const YearGroup* a, const YearGroup* b) { return a->year > b->year; });
  std::vector<PriorYear> years;
  for (const YearGroup* group : kept) {
    if (years.empty() || years.back().year != group->year) years.push_back({group->year});
    PriorYear& year = years.back();
    year.count += group->count;
    if (group->income()) {
      year.income_cents += group->cents;
      continue;
    }
    // Whatever is not income counts as an expense here, the same split the balance uses.
    year.expense_cents += group->cents;
    // A group without a category and one whose category row no longer exists both end up under
    // "Uncategorized".
    const auto name = group->category_id ? names.find(*group->category_id) : names.end();
    const std::string category = name != names.end() ? name->second : "Uncategorized";
    // Matches by name and not by id, so two categories with the same name share one entry.
    auto it = std::find_if(year.categories.begin(), year.categories.end(),
                           [&](const YearCategory& item) { return item.name == category; });
    // Adding to the vector may move its elements, so the iterator is taken again from insert
    // before it is used.
    if (it == year.categories.end()) it = year.categories.insert(it, {category});
    it->sum += group->sum;
    it->groups.push_back(group);
  }
  return years;
}

// Largest first; equal sums in the order of their first rows, looked up only for those.
void rank_categories(Context& context, std::vector<YearCategory>& categories) {
  // Remembers each looked-up id for the length of the sort, since the comparator may ask about the
  // same category many times and first_row_id needs the session.
  std::map<std::string, std::int64_t> first_rows;
  const auto first_row = [&](const YearCategory& category) {
    const auto [it, added] = first_rows.try_emplace(category.name, 0);
    if (added) {
      for (const YearGroup* group : category.groups) {
        const std::int64_t id = first_row_id(context.session, *group);
        // 0 marks "nothing found yet", so the first id is taken as it is and later ones only when
        // smaller: groups starting at rows 42 and 17 give 42, then 17.
        if (it->second == 0 || id < it->second) it->second = id;
      }
    }
    return it->second;
  };
  std::sort(categories.begin(), categories.end(),
            [&](const YearCategory& a, const YearCategory& b) {
              // Different sums settle the order at once, without any lookup. Two categories at 250
              // each are ordered by their earliest row, which keeps the listing the same from one
              // build to the next.
              if (a.sum != b.sum) return a.sum > b.sum;
              return first_row(a) < first_row(b);
            });
}

}  // namespace

// Writes nothing at all, heading included, when no transaction lies before 1 January of this year.
// Each earlier year gets a line of totals and, where it has spending, a line with its largest
// categories.
void prior_years_section(Context& context, Lines& out) {
  const core::DateTime january =
      core::start_of_day(base::Date{context.today.year() / std::chrono::January / 1});
  try {
    const bool any =
        context.session
            .scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE date < ?)", january)
            .value_or(0) != 0;
    if (!any) return;
    out.emplace_back();
    out.emplace_back("PRIOR YEARS:");
    const Money& money = context.money;
    // The reference is not const because rank_categories sorts the year's categories in place.
    for (PriorYear& year : prior_years(context)) {
      const base::Decimal income = base::Decimal::from_cents(year.income_cents);
      const base::Decimal expenses = base::Decimal::from_cents(year.expense_cents);
      out.push_back("  " + std::to_string(year.year) + ": Income " + money(income) +
                    " | Expenses " + money(expenses) + " | Net " + money(income - expenses) + " (" +
                    std::to_string(year.count) + " transactions)");
      // A year with income alone has no categories and keeps just its totals line.
      if (year.categories.empty()) continue;
      rank_categories(context, year.categories);
      // Taking the smaller number keeps first() within the list when a year has fewer than eight
      // categories.
      const std::size_t shown = std::min(year.categories.size(), PRIOR_YEAR_TOP_CATEGORIES);
      out.push_back("    " + base::join(std::span(year.categories).first(shown), " | ",
                                        [&](const auto& category) {
                                          return category.name + ": " + money(category.sum);
                                        }));
    }
  } catch (const std::exception&) {
    // The lines already written stay; the rest of the section is dropped.
  }
}

}  // namespace assistant::snapshot
