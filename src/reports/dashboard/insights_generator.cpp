/*
 * Derives achievements, spending changes, saving tips and bill reminders from ledger rows, budgets
 * and bills. generate_financial_insights first fills one Context with everything that several
 * rules need, then runs the add_ functions, each of which reads it and appends to the result. The
 * order of filling matters: this month's rows must be selected before they are summed, and the
 * earlier months and the same-day comparison must be read before the rules run. Context holds
 * pointers to the caller's rows, which therefore have to stay alive and in place during the call.
 * to_json writes the finished lists with their extra fields.
 */
#include "reports/dashboard/insights_generator.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <unordered_map>

#include "base/dates.h"
#include "base/text.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "planning/bills/bills.h"
#include "reports/dashboard/ledger_figures.h"
#include "reports/dashboard/word_lists.h"

namespace reports {
namespace {

using base::Decimal;

// The end of the window is excluded, so a row dated exactly at the start of the next month belongs
// to that month alone.
bool inside(const core::DateTime& moment, const core::Window& window) {
  return moment >= window.first && moment < window.second;
}

// Used for amounts and percentages inside sentences. The `fields` of an insight carry the
// unrounded values instead.
std::string fixed_places(const Decimal& value, int places) {
  return value.round(places, base::RoundingMode::HalfEven).to_string();
}

template <class List>
bool listed(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// One category's expenses: how many rows there were and their sum. The count is what the dining
// rule divides by to get an average.
struct CategorySpending {
  std::int64_t category_id = 0;
  std::int64_t count = 0;
  Decimal amount;
};

// One pass over the rows, so the rules below read a few sums per category, not every row.
std::vector<CategorySpending> expenses_by_category(const std::vector<const MonthRow*>& rows) {
  std::vector<CategorySpending> sums;
  // Maps a category id to its position in `sums`. A position stays valid when the vector grows,
  // which a pointer to an element would not.
  std::unordered_map<std::int64_t, std::size_t> at;
  for (const auto* row : rows) {
    if (row->transaction_type != "expense") continue;
    // try_emplace stores the position the new entry is about to take, or returns the one already
    // stored. Expenses of 10, 5 and 20 in categories 7, 3 and 7 give category 7 with count 2 and
    // 30, then category 3 with count 1 and 5.
    const auto [entry, added] = at.try_emplace(row->category_id, sums.size());
    if (added) {
      sums.push_back({row->category_id, 1, row->amount});
    } else {
      ++sums[entry->second].count;
      sums[entry->second].amount += row->amount;
    }
  }
  return sums;
}

// The summed expenses of the categories that `keep` takes.
Decimal expense_sum(const std::vector<CategorySpending>& sums,
                    const std::function<bool(std::int64_t)>& keep) {
  Decimal total(0);
  for (const auto& sum : sums) {
    if (keep(sum.category_id)) total += sum.amount;
  }
  return total;
}

// What the rules share during one run. It is filled as an aggregate, so the initializer in
// generate_financial_insights follows the order of these members and has to change along with
// them. The session is held by reference and `current` points to rows owned elsewhere, so a
// Context must not outlive the call.
struct Context {
  db::Session& session;
  core::DateTime now;
  std::string currency;   // the person's symbol, which the texts' amounts carry
  base::Date this_month;  // first days
  std::map<std::int64_t, std::string> category_names;
  std::vector<const MonthRow*> current;  // counted rows of this month
  // Their expenses per category, in the order each category first occurs.
  std::vector<CategorySpending> current_expenses;
  // Counted expenses of the three months before this one, by month and category.
  std::vector<core::CategoryMonthTotals> earlier;
  // Last month: whether any row counted.
  bool previous_has_rows = false;
  // This month's days so far against as many of last month's: the counted expenses per
  // category of each, and those days of last month as a label.
  std::vector<CategorySpending> expenses_to_date;
  std::map<std::int64_t, Decimal> previous_expenses;
  std::string compared_span;
};

// What the kept sums give, read from the rows instead: counted expenses of the rows dated in
// [first, end) under their own category, in whole cents, each under the month its date text
// names.
std::vector<core::CategoryMonthTotals> counted_expenses_from_rows(db::Session& session,
                                                                  const base::Date& first,
                                                                  const base::Date& end) {
  // The statement text is put together once, on first use, from fixed fragments; the dates are
  // bound as parameters. The first seven characters of a date such as 2026-03-14 give the month
  // 2026-03, which is the form earlier_spending compares with month_key.
  static const std::string sql =
      "SELECT substr(date, 1, 7), category_id, " + core::stored_cents_sum() +
      " FROM \"transaction\" WHERE date >= ? AND date < ? AND transaction_type = 'expense' AND " +
      core::counts_toward_totals() + " GROUP BY 1, 2";
  // Both bounds are bound as the start of their day, so the day before `end` counts in full and
  // `end` itself does not.
  db::Statement rows = session.query(sql, core::start_of_day(first), core::start_of_day(end));
  std::vector<core::CategoryMonthTotals> totals;
  while (rows.step()) {
    totals.push_back({rows.get_text(0), rows.get_int(1), rows.get_int(2)});
  }
  return totals;
}

// EXISTS can stop at the first matching row. The type is not restricted, so a month holding
// nothing but counted income also gives true. A missing result is taken as false.
bool counted_row_between(db::Session& session, const base::Date& first, const base::Date& end) {
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE date >= ? AND date < ? AND " +
      core::counts_toward_totals() + ")";
  return session.scalar_int(sql, core::start_of_day(first), core::start_of_day(end)).value_or(0) !=
         0;
}

// The three months before this one, and whether last month counted any row. With the kept
// sums every row lies in the month it is filed under; otherwise they are the rows of the window.
void read_earlier_months(Context& c) {
  // In April 2026 `first` is 1 January and `last_month` is 1 March. The end is the first of this
  // month in both queries and is left out, so current rows never enter the earlier figures.
  const base::Date first = base::add_months(c.this_month, -3);
  const base::Date last_month = base::add_months(c.this_month, -1);
  // Both branches must fill the same two members in the same form, because the rules do not know
  // which source was used.
  if (core::ledger_sums_by_month(c.session)) {
    c.earlier = core::counted_totals_of_type(c.session, "expense", core::month_key(first),
                                             core::month_key(c.this_month));
    c.previous_has_rows = core::any_counted_row(c.session, core::month_key(last_month),
                                                core::month_key(c.this_month));
    return;
  }
  c.earlier = counted_expenses_from_rows(c.session, first, c.this_month);
  c.previous_has_rows = counted_row_between(c.session, last_month, c.this_month);
}

// This month up to today against the same days of last month: part of a month is never
// weighed against a whole one.
void read_same_days(Context& c, const std::vector<const MonthRow*>& rows_to_date) {
  // span_to_date receives the full bounds of both months plus today. The last day of a month is
  // found by going to the first of the next one and stepping back a day, which works for every
  // month length. For April 2026 the bounds are 1 to 30 April and 1 to 31 March.
  const base::Date today = core::day_of(c.now);
  const base::Date last_month = base::add_months(c.this_month, -1);
  const SpanToDate span =
      span_to_date(c.this_month, base::add_days(base::add_months(c.this_month, 1), -1), last_month,
                   base::add_days(c.this_month, -1), today);
  c.expenses_to_date = expenses_by_category(rows_to_date);
  c.compared_span = span_text(span.previous_first, span.previous_last, today);
  // The kept sums cover whole months, so part of a month has to be summed from the rows.
  // previous_last is part of the span, while the query leaves out its end, hence the added day.
  const auto groups = counted_expenses_from_rows(c.session, span.previous_first,
                                                 base::add_days(span.previous_last, 1));
  for (const auto& group : groups) {
    // The groups are keyed by month and category. Adding, and not assigning, folds them into one
    // sum per category.
    c.previous_expenses[group.category_id] += Decimal::from_cents(group.cents);
  }
}

// Arranges the earlier sums as three slots per category: slot 0 is last month, slot 2 three months
// back. Months without spending stay at zero, and a category without any spending in those months
// has no entry at all.
std::map<std::int64_t, std::array<Decimal, 3>> earlier_spending(const Context& c) {
  std::map<std::int64_t, std::array<Decimal, 3>> spending;
  for (const auto& group : c.earlier) {
    int back = 0;
    // Looks for the slot whose month key equals the group's month. In April 2026 a group of
    // 2026-02 ends with `back` at 1; a group from any other month reaches 3 and is skipped.
    while (back < 3 &&
           core::month_key(base::add_months(c.this_month, -(back + 1))) != group.month) {
      ++back;
    }
    if (back == 3) continue;
    auto [entry, inserted] = spending.try_emplace(group.category_id);
    if (inserted) entry->second = {Decimal(0), Decimal(0), Decimal(0)};
    entry->second[back] += Decimal::from_cents(group.cents);
  }
  return spending;
}

// The budget of a category that covered the month: the first in id order that started before
// the month ends and had not ended before it began.
const planning::Budget* budget_of_month(const std::vector<planning::Budget>& by_id,
                                        std::int64_t category_id, const core::Window& month) {
  // The result depends on the list being sorted by id, which the caller does, because the first
  // match wins. A budget without an end date stays open, and one ending exactly at the start of
  // the month still covers it. The returned pointer leads into `by_id` and is valid as long as
  // that vector is unchanged.
  for (const auto& budget : by_id) {
    if (budget.category_id != category_id || budget.start_date >= month.second) continue;
    if (!budget.end_date || *budget.end_date >= month.first) return &budget;
  }
  return nullptr;
}

void add_budget_streaks(const Context& c, const std::vector<planning::Budget>& budgets,
                        FinancialInsights& out) {
  if (budgets.empty()) return;
  // `budgets` holds the ones to report on, but a past month may have been covered by another
  // budget of the same category with a different amount. All budgets are therefore loaded to judge
  // each month by its own limit.
  std::vector<planning::Budget> by_id = planning::Budget::load_all(c.session);
  std::sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  const auto earlier = earlier_spending(c);
  for (const auto& budget : budgets) {
    const Decimal spent =
        expense_sum(c.current_expenses, [&](std::int64_t id) { return id == budget.category_id; });
    // Spending exactly the budgeted amount still counts as staying within it, here and for the
    // earlier months.
    if (spent > budget.amount) continue;
    // This month is the first of the streak, and the loop can add three more, so the result lies
    // between 1 and 4. If April, March and February are within budget and January is not, the
    // streak is 3 and is reported.
    int streak = 1;
    for (int back = 0; back < 3; ++back) {
      const core::Window month = window_of_month(base::add_months(c.this_month, -(back + 1)));
      const auto* covering = budget_of_month(by_id, budget.category_id, month);
      const auto found = earlier.find(budget.category_id);
      const Decimal month_spent = found == earlier.end() ? Decimal(0) : found->second[back];
      // The streak ends at the first month without a covering budget or over its limit; older
      // months no longer matter. A covered month without spending counts as kept.
      if (!covering || month_spent > covering->amount) break;
      ++streak;
    }
    if (streak < 3) continue;
    out.achievements.push_back({"budget_streak",
                                "Achievement Unlocked!",
                                "You've stayed under your " + budget.category_name +
                                    " budget for " + std::to_string(streak) +
                                    " consecutive months! 🎉",
                                {{"streak", streak}, {"category", budget.category_name}}});
  }
}

// Uses all counted rows of the month, including any dated after today, unlike the comparison in
// add_spending_changes.
void add_savings_rate(const Context& c, FinancialInsights& out) {
  Decimal income(0);
  for (const auto* row : c.current) {
    if (row->transaction_type == "income") income += row->amount;
  }
  // Besides leaving nothing to praise, zero income would make the division below impossible.
  if (income <= Decimal(0)) return;
  const Decimal expenses = expense_sum(c.current_expenses, [](std::int64_t) { return true; });
  // Income of 3000 and expenses of 2250 give 25, which is reported. The limit is tested before
  // rounding, so 19.96 does not qualify although it would round to 20.0.
  const Decimal rate = (income - expenses) / income * Decimal(100);
  if (rate < Decimal(20)) return;
  out.achievements.push_back(
      {"savings_rate",
       "Savings Goal Reached!",
       "You saved " + fixed_places(rate, 1) + "% of your income this month! 💰",
       {{"savings_rate", rate.normalized().to_string()}}});
}

// Walks the categories with expenses this month so far. One that had spending last month but none
// yet this month produces no insight.
void add_spending_changes(const Context& c, FinancialInsights& out) {
  for (const auto& [category_id, count, current] : c.expenses_to_date) {
    const auto before = c.previous_expenses.find(category_id);
    // Without an earlier amount there is no base for a percentage, and a zero one would be divided
    // by.
    if (before == c.previous_expenses.end() || before->second.is_zero()) continue;
    const Decimal prev = before->second;
    // Going from 80 to 100 gives 25 and counts as an increase; going from 80 to 60 gives -25 and
    // counts as a decrease.
    const Decimal change = (current - prev) / prev * Decimal(100);
    const auto name_at = c.category_names.find(category_id);
    const std::string name = name_at == c.category_names.end() ? "Unknown" : name_at->second;
    const nlohmann::ordered_json fields = {{"category", name},
                                           {"percent_change", change.normalized().to_string()},
                                           {"current_amount", current.to_string()},
                                           {"prev_amount", prev.to_string()}};
    // The minimum of 50 is tested against the larger of the two amounts, the current one for an
    // increase and the earlier one for a decrease. This keeps large percentages on small sums from
    // being reported.
    if (change >= Decimal(15) && current > Decimal(50)) {
      out.spending_insights.push_back({"spending_increase", "Spending Insight",
                                       "Your " + name +
                                           " spending is trending upward. Consider reviewing "
                                           "your " +
                                           base::to_lower(name) + " expenses.",
                                       fields});
    } else if (change <= Decimal(-15) && prev > Decimal(50)) {
      out.spending_insights.push_back(
          {"spending_decrease", "Spending Improvement",
           "Great job reducing your " + name + " spending by " + fixed_places(change.abs(), 1) +
               "% compared with the same days last month (" + c.compared_span + ")!",
           fields});
    }
  }
}

void add_saving_opportunities(const Context& c, FinancialInsights& out) {
  // With no counted row last month the ledger has too little behind it, so no tips are given at
  // all.
  if (!c.previous_has_rows) return;
  // Builds a test telling whether a category id's name is in the given list. The list is captured
  // by reference, so it has to outlive the returned function. A category without a known name
  // never matches.
  const auto named_in = [&c](const auto& list) {
    return [&c, &list](std::int64_t id) {
      const auto name = c.category_names.find(id);
      return name != c.category_names.end() && listed(list, name->second);
    };
  };
  const auto dining_category = named_in(DINING_CATEGORIES);
  std::int64_t dining_count = 0;
  for (const auto& sum : c.current_expenses) {
    if (dining_category(sum.category_id)) dining_count += sum.count;
  }
  const Decimal dining = expense_sum(c.current_expenses, dining_category);
  if (dining_count >= 4 && dining > Decimal(100)) {
    // Twice the average amount of a dining row: 120 over 4 rows averages 30 and suggests 60. The
    // minimum count checked above also rules out a division by zero.
    const Decimal potential = dining / Decimal(dining_count) * Decimal(2);
    out.saving_opportunities.push_back(
        {"dining",
         "Saving Opportunity",
         "Based on your spending patterns, you could save approximately " + c.currency +
             fixed_places(potential, 0) + "/month by bringing lunch from home twice a week.",
         {{"category", "Dining Out"},
          {"potential_savings", potential.normalized().to_string()},
          {"current_spending", dining.to_string()}}});
  }
  const Decimal subscriptions = expense_sum(c.current_expenses, named_in(SUBSCRIPTION_CATEGORIES));
  if (subscriptions > Decimal(50)) {
    out.saving_opportunities.push_back(
        {"subscriptions",
         "Saving Opportunity",
         "You're spending " + c.currency + fixed_places(subscriptions, 2) +
             " on subscriptions and entertainment. Consider reviewing which services you use "
             "regularly.",
         {{"category", "Subscriptions"}, {"current_spending", subscriptions.to_string()}}});
  }
}

// Monthly bills are left out, which leaves the less regular ones due within the next 60 days, both
// ends included.
void add_upcoming_bills(const Context& c, FinancialInsights& out) {
  const core::DateTime horizon = c.now + std::chrono::days(60);
  std::vector<planning::Subscription> due;
  // The loaded list belongs to this loop and is dropped after it, so its entries can be moved out
  // instead of copied.
  for (auto& bill : planning::Subscription::load_all(c.session)) {
    if (bill.billing_cycle != "monthly" && bill.next_payment_date >= c.now &&
        bill.next_payment_date <= horizon) {
      due.push_back(std::move(bill));
    }
  }
  // The stable sort keeps bills with the same payment moment in the order they were loaded.
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return a.next_payment_date < b.next_payment_date;
  });
  const base::Date today = core::day_of(c.now);
  for (const auto& bill : due) {
    const base::Date day = core::day_of(bill.next_payment_date);
    // Counts calendar days and not spans of 24 hours, so a bill due later today gives 0.
    const int days = base::days_between(today, day);
    out.upcoming_reminders.push_back({"upcoming_expense",
                                      "Upcoming Reminder",
                                      bill.name + " due in " + std::to_string(days) +
                                          " days. Estimated cost: " + c.currency +
                                          fixed_places(bill.amount, 2),
                                      {{"expense_name", bill.name},
                                       {"days_until", days},
                                       {"amount", bill.amount.to_string()},
                                       {"date", base::format_date(day)}}});
  }
}

}  // namespace

// Both ends are compared with the exact moment and included; a budget without an end date keeps
// running. The result keeps the order in which the budgets were loaded.
std::vector<planning::Budget> running_budgets(db::Session& session, const core::DateTime& now) {
  std::vector<planning::Budget> running;
  for (auto& budget : planning::Budget::load_all(session)) {
    if (budget.start_date <= now && (!budget.end_date || *budget.end_date >= now)) {
      running.push_back(std::move(budget));
    }
  }
  return running;
}

FinancialInsights generate_financial_insights(db::Session& session, const core::DateTime& now,
                                              std::string_view currency) {
  const base::Date today = core::day_of(now);
  // `read` owns the rows that the pointers below lead to, so it must stay unchanged until the
  // nested call returns. The addresses are taken after it is complete, because a growing vector
  // could move its elements.
  const auto read = rows_of_month(session, today);
  std::vector<const MonthRow*> rows;
  for (const auto& row : read) rows.push_back(&row);
  return generate_financial_insights(session, now, rows, running_budgets(session, now), currency);
}

// For a caller that already has the rows and budgets. The rows may reach beyond this month or
// include excluded categories, since both are filtered here, but they must contain the whole
// current month for the sums to be right.
FinancialInsights generate_financial_insights(db::Session& session, const core::DateTime& now,
                                              const std::vector<const MonthRow*>& rows,
                                              const std::vector<planning::Budget>& budgets,
                                              std::string_view currency) {
  const base::Date today = core::day_of(now);
  // The values follow the order of Context's members. The empty ones are filled in the steps
  // below.
  Context c{session,
            now,
            std::string(currency),
            today.year() / today.month() / 1,
            {},
            {},
            {},
            {},
            false,
            {},
            {},
            {}};
  db::Statement names = session.prepare("SELECT id, name FROM category");
  while (names.step()) c.category_names[names.get_int(0)] = names.get_text(1);

  const core::Window this_window = window_of_month(c.this_month);
  const auto excluded = core::excluded_category_ids(session);
  // Leaves the same kind of rows in `current` that the earlier months are summed from; otherwise
  // the months could not be compared.
  for (const auto* row : rows) {
    if (inside(row->date, this_window) && !excluded.contains(row->category_id)) {
      c.current.push_back(row);
    }
  }
  c.current_expenses = expenses_by_category(c.current);
  read_earlier_months(c);
  // Rows before the start of tomorrow include everything dated today. Rows dated later this month
  // stay in `current` but are kept out of the comparison with last month.
  const core::DateTime tomorrow = core::start_of_day(base::add_days(today, 1));
  std::vector<const MonthRow*> to_date;
  std::copy_if(c.current.begin(), c.current.end(), std::back_inserter(to_date),
               [&](const MonthRow* row) { return row->date < tomorrow; });
  read_same_days(c, to_date);

  FinancialInsights out;
  // The order of the calls sets the order within a shared list: budget streaks come before the
  // savings rate among the achievements.
  add_budget_streaks(c, budgets, out);
  add_savings_rate(c, out);
  add_spending_changes(c, out);
  add_saving_opportunities(c, out);
  add_upcoming_bills(c, out);
  return out;
}

// Keeps the four groups apart, and the ordered type writes keys in the order they are added.
nlohmann::ordered_json to_json(const FinancialInsights& insights) {
  const auto list = [](const std::vector<Insight>& entries) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
      nlohmann::ordered_json record = {
          {"type", entry.type}, {"title", entry.title}, {"description", entry.description}};
      // The extra fields are placed beside type, title and description, not nested. A field with
      // one of those three names would replace that value.
      for (const auto& [key, value] : entry.fields.items()) record[key] = value;
      out.push_back(record);
    }
    return out;
  };
  return {{"achievements", list(insights.achievements)},
          {"spending_insights", list(insights.spending_insights)},
          {"saving_opportunities", list(insights.saving_opportunities)},
          {"upcoming_reminders", list(insights.upcoming_reminders)}};
}

}  // namespace reports
