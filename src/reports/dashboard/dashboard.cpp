/*
 * Gathers every figure of the dashboard page into one Dashboard. compute_dashboard() reads the
 * shared data once into Reads, then runs one step after another, each filling its own fields of
 * the Dashboard. Several steps use what earlier ones left there or in Reads, so their order
 * matters. Reads also holds pointers into the Dashboard's own month rows, which must stay in place
 * while the steps run. Most steps only read, but the carry-forward, bill and checklist steps can
 * also change what they work on.
 */
#include "reports/dashboard/dashboard.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "ledger/account_lens.h"
#include "ledger/categories/category_spending.h"
#include "planning/bills/bill_payments.h"
#include "planning/budgets/budgets.h"
#include "reports/dashboard/ledger_figures.h"
#include "reports/dashboard/word_lists.h"

namespace reports {
namespace {

using base::Decimal;
using planning::Subscription;

constexpr const char* kUncategorized = "Uncategorized";

// The whole category table, read once, so that names and subtrees can be looked up without further
// queries.
struct CategoryTree {
  std::map<std::int64_t, std::string> names;
  std::map<std::int64_t, std::vector<std::int64_t>> children;
  std::vector<std::int64_t> all_ids;

  explicit CategoryTree(db::Session& session) {
    db::Statement rows = session.prepare("SELECT id, name, parent_category_id FROM category");
    while (rows.step()) {
      const auto id = rows.get_int(0);
      names[id] = rows.get_text(1);
      // A category without a parent gets no entry under `children`; it is reached only as the root
      // of its own subtree.
      if (const auto parent = rows.get_optional_int(2)) children[*parent].push_back(id);
      all_ids.push_back(id);
    }
  }
  std::string name_of(std::int64_t id) const {
    const auto at = names.find(id);
    return at == names.end() ? kUncategorized : at->second;
  }
  // Breadth first, with `ids` serving as both queue and result: if 1 holds 2 and 3, and 2 holds 4,
  // the answer is 1, 2, 3, 4. The root is included. `seen` ends the walk even if parents form a
  // loop.
  std::vector<std::int64_t> subtree(std::int64_t root) const {
    std::vector<std::int64_t> ids{root};
    std::set<std::int64_t> seen{root};
    // Walks by index because the vector grows inside the loop, which could invalidate iterators.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto at = children.find(ids[i]);
      if (at == children.end()) continue;
      for (const auto child : at->second) {
        if (seen.insert(child).second) ids.push_back(child);
      }
    }
    return ids;
  }
};

// Each distinct description in one form (lower-cased, case-folded), made once: a month's rows
// repeat a few hundred payees, and the rows never move while the forms are in use.
class TextForms {
 public:
  using Form = std::string (*)(std::string_view);
  explicit TextForms(Form form) : form_(form) {}

  const std::string& of(const MonthRow& row) {
    // The key is a view into the row's own description, so this object must not be used after
    // those rows are gone. The returned reference survives later insertions, since an
    // unordered_map does not move its elements when it grows.
    const auto [at, added] = forms_.try_emplace(description_of(row));
    if (added) at->second = form_(at->first);
    return at->second;
  }

  // A row without a description shares the entry of the empty text.
  static std::string_view description_of(const MonthRow& row) {
    return row.description ? std::string_view(*row.description) : std::string_view();
  }

 private:
  Form form_;
  std::unordered_map<std::string_view, std::string> forms_;
};

// Whether a row's description, in one form, holds one of the names (in that form): answered
// once per distinct description.
class NamesInDescription {
 public:
  // Keeps a reference to `forms`, which must outlive this object. The names must already be in the
  // same form, as they are compared without further conversion.
  NamesInDescription(TextForms& forms, std::vector<std::string> names)
      : forms_(forms), names_(std::move(names)) {}

  bool operator()(const MonthRow& row) {
    const auto [at, added] = found_.try_emplace(TextForms::description_of(row));
    if (added) {
      const std::string& text = forms_.of(row);
      at->second = std::any_of(names_.begin(), names_.end(),
                               [&](const std::string& name) { return base::contains(text, name); });
    }
    return at->second;
  }

 private:
  TextForms& forms_;
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, bool> found_;
};

// Everything the steps share, read once.
struct Reads {
  db::Session& session;
  const DashboardRequest& request;
  base::Date today;
  base::Date month_first;
  core::Window month;
  // Categories left out of the totals; rows and split shares are both tested against this set.
  std::set<std::int64_t> excluded;
  CategoryTree categories;
  std::vector<planning::IncomeSource> sources;
  std::vector<Subscription> bills;  // active, id order
  // This month's unarchived rows, and those of them that count toward totals (pointing into
  // the dashboard's month_transactions).
  std::vector<const MonthRow*> month_rows;
  std::vector<const MonthRow*> counted_rows;
  // Filled in by balance() and read by progress_of(), so the balance step has to run before the
  // budgets.
  std::optional<core::DateTime> earliest;
  TextForms lowered{base::to_lower};
};

// The rows as the bill checks read them: the expenses, in their order, of those that name one
// of the bills. Every check asks for a bill's case-folded name in the description ("payment for
// <name>" holds it too), so no other row can pay one.
std::vector<planning::BillPayment> bill_payments_of(const std::vector<MonthRow>& rows,
                                                    const std::vector<Subscription>& bills) {
  planning::BillNamings namings(bills);
  std::vector<planning::BillPayment> payments;
  for (const auto& row : rows) {
    if (row.transaction_type != "expense") continue;
    const auto& folded = namings.of(TextForms::description_of(row));
    if (!folded) continue;
    payments.push_back({row.id, row.date, row.amount, *folded, row.account_name, row.category_id,
                        row.subscription_id});
  }
  return payments;
}

// Offers to archive last year while it still has a row that is not archived. The year is set only
// when the prompt is shown, so a dismissed prompt leaves it untouched.
void archive_prompt(Reads& r, Dashboard& d) {
  const int last_year = static_cast<int>(r.today.year()) - 1;
  const auto window = core::year_window(last_year);
  const bool any =
      r.session
          .scalar_int(
              "SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE date >= ? AND date < ? "
              "AND archived_year IS NULL)",
              window.first, window.second)
          .value_or(0) != 0;
  d.show_archive_prompt = any && !r.request.archive_prompt_dismissed;
  if (d.show_archive_prompt) d.archive_prompt_year = last_year;
}

// Sets the balance and how much of it came since the month began. It also notes the date of the
// first transaction for the budget trends.
void balance(Reads& r, Dashboard& d) {
  d.current_balance = all_time_balance(r.session);
  const bool any_before =
      r.session
          .scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE date < ?)", r.month.first)
          .value_or(0) != 0;
  // With no transaction before this month there is nothing to compare with, and balance_change
  // keeps its starting value. Otherwise a balance of 1500 with 200 since the first gives a closing
  // of 1300 and a change of 200.
  if (any_before) {
    const Decimal closing = d.current_balance - balance_from(r.session, r.month.first);
    d.balance_change = d.current_balance - closing;
  }
  db::Statement first = r.session.prepare("SELECT MIN(date) FROM \"transaction\"");
  if (first.step()) r.earliest = first.get_datetime(0);
}

// Fixed income is either linked to a source or recognised by its description, which is searched
// for a source name and then for the general markers. The description is lower-cased, so
// `source_names` must be too, and a marker matches only as it is written in its list.
bool is_fixed_income(Reads& r, const std::vector<std::string>& source_names, const MonthRow& row) {
  if (row.income_source_id) return true;
  const std::string& text = r.lowered.of(row);
  for (const auto& name : source_names) {
    if (base::contains(text, name)) return true;
  }
  return std::any_of(FIXED_INCOME_MARKERS.begin(), FIXED_INCOME_MARKERS.end(),
                     [&](std::string_view marker) { return base::contains(text, marker); });
}

// Splits the month's counted income into everything received and the part that no known source
// explains. total_monthly_income must already be set, as the last line builds on it.
void income(Reads& r, Dashboard& d) {
  std::vector<std::string> source_names;  // lower-cased
  for (const auto& source : r.sources) source_names.push_back(base::to_lower(source.name));
  for (const auto* row : r.counted_rows) {
    if (row->transaction_type != "income") continue;
    d.income_received += row->amount;
    if (!is_fixed_income(r, source_names, *row)) d.additional_income += row->amount;
  }
  // Uses the expected income rather than what has arrived: with 3000 expected and 200 of other
  // income this is 3200, even before payday.
  d.month_income = d.total_monthly_income + d.additional_income;
}

// Accounts rule out a match only when both sides name one and the names differ; a missing name on
// either side fits.
bool account_rule(const Subscription& bill, const MonthRow& row) {
  return !bill.account_name || !row.account_name || *bill.account_name == *row.account_name;
}

// Divides the month's counted expenses into payments of monthly bills and the rest. A row pays a
// bill when the amount is exactly equal, the accounts do not conflict and the description holds
// the bill's name. Each row goes to one side only, so the two sums make up month_expenses.
void bills_paid(Reads& r, Dashboard& d) {
  struct Candidate {
    const Subscription* bill;
    std::string name;  // lower-cased
  };
  std::vector<Candidate> monthly;
  for (const auto& bill : r.bills) {
    if (base::to_lower(bill.billing_cycle) == "monthly") {
      monthly.push_back({&bill, base::to_lower(bill.name)});
    }
  }
  for (const auto* row : r.counted_rows) {
    if (row->transaction_type != "expense") continue;
    // The amount is compared first because it is cheap and rules out most bills before any text is
    // searched. A row that fits two bills still counts once.
    const bool paid = std::any_of(monthly.begin(), monthly.end(), [&](const Candidate& c) {
      return c.bill->amount == row->amount && account_rule(*c.bill, *row) &&
             base::contains(r.lowered.of(*row), c.name);
    });
    (paid ? d.paid_fixed_expenses : d.discretionary_spending) += row->amount;
    d.month_expenses += row->amount;
  }
}

// What the page lists as this month's bills not yet paid, so the figure, the list and the
// bills before payday tell one story.
void bills_still_to_pay(Dashboard& d) {
  // Depends on the unpaid list that payday_and_bills() builds; run earlier, it would leave the
  // figure at 0.
  d.remaining_fixed_expenses = Decimal(0);
  for (const auto& bill : d.unpaid_current_month_payments)
    d.remaining_fixed_expenses += bill.amount;
}

// Sums expenses by category, with split transactions counted by their shares. It starts from
// month_rows rather than counted_rows because a split row's own category may be excluded while its
// shares are not; the exclusion is applied to each share or row in `add`.
void top_categories(Reads& r, Dashboard& d) {
  std::vector<std::int64_t> split_ids;
  for (const auto* row : r.month_rows) {
    if (row->transaction_type == "expense" && row->is_split) split_ids.push_back(row->id);
  }
  std::map<std::int64_t, std::vector<core::TransactionSplit>> splits;
  // One load for all split rows, then grouped by transaction, instead of a query for each row.
  for (auto& split : core::TransactionSplit::load_for(r.session, split_ids)) {
    splits[split.transaction_id].push_back(std::move(split));
  }
  // Summed by category first, each where it first occurs, then by name, which categories may
  // share (every unknown one is "Uncategorized").
  std::vector<std::pair<std::int64_t, Decimal>> by_category;
  std::unordered_map<std::int64_t, std::size_t> at;
  const auto add = [&](std::int64_t category_id, const Decimal& amount) {
    if (r.excluded.contains(category_id)) return;
    // `at` holds positions in by_category rather than pointers, since the vector may move as it
    // grows. The vector keeps the order of first occurrence, which later settles ties.
    const auto [entry, added] = at.try_emplace(category_id, by_category.size());
    if (added) {
      by_category.emplace_back(category_id, amount);
    } else {
      by_category[entry->second].second += amount;
    }
  };
  for (const auto* row : r.month_rows) {
    if (row->transaction_type != "expense") continue;
    const auto shares = splits.find(row->id);
    // A row marked split but without shares falls through to its own category, so its amount is
    // not lost.
    if (row->is_split && shares != splits.end()) {
      for (const auto& split : shares->second) add(split.category_id, split.amount);
    } else {
      add(row->category_id, row->amount);
    }
  }
  std::vector<CategoryShare> sums;
  for (const auto& [category_id, amount] : by_category) {
    std::string name = r.categories.name_of(category_id);
    auto named =
        std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.name == name; });
    if (named == sums.end()) {
      sums.push_back({std::move(name), amount, Decimal(0)});
    } else {
      named->amount += amount;
    }
  }
  // Taken before the list is cut to five, so the percentages are shares of all spending: 250 out
  // of 1000 is 25, whatever the largest category is.
  for (const auto& share : sums) d.total_expenses += share.amount;
  std::stable_sort(sums.begin(), sums.end(),
                   [](const auto& a, const auto& b) { return a.amount > b.amount; });
  if (sums.size() > 5) sums.resize(5);
  for (auto& share : sums) {
    share.percentage =
        d.total_expenses.is_zero() ? Decimal(0) : share.amount / d.total_expenses * Decimal(100);
  }
  d.top_categories = std::move(sums);
}

// Any period other than quarterly or yearly is worded as a month.
std::string period_word(std::string_view period) {
  if (period == "quarterly") return "quarter";
  if (period == "yearly") return "year";
  return "month";
}

// Expense less income (refunds) per category over every budget period the page shows,
// split-aware (a split transaction by its shares) and counted, each row to whole cents. Whole
// months come from the kept category sums where they hold these rows exactly; the days of
// the rest from two grouped queries over the rows. Rows without a category belong to no
// budget; naming the categories lets the unsplit sum read the category-spending index alone.
class PeriodSpending {
 public:
  // Works out which months and days the periods need, then reads them. All periods that spent()
  // will be asked about must be passed in here, since nothing is read later.
  PeriodSpending(Reads& r, const std::vector<core::Window>& periods) {
    std::vector<std::pair<std::string, std::string>> days;
    std::optional<std::string> first_month, last_month;
    for (const auto& period : periods) {
      core::MonthSplit split = core::split_by_month(period.first, period.second);
      days.insert(days.end(), split.edges.begin(), split.edges.end());
      if (!split.first_month) continue;
      // Widens one range of months to cover every period, so a single read serves them all.
      // last_month is an exclusive end, as the month query compares with less than.
      first_month = first_month ? std::min(*first_month, *split.first_month) : *split.first_month;
      last_month = last_month ? std::max(*last_month, *split.last_month) : *split.last_month;
    }
    if (first_month && kept_sums_hold(r.session, *first_month, *last_month)) {
      read_months(r, *first_month, *last_month);
    } else {
      // The months cannot be used, so every period is read in full by day. The edges collected
      // above are still in `days`, but merged() folds them into these windows.
      months_read_ = false;
      for (const auto& period : periods) {
        days.emplace_back(base::format_datetime(period.first),
                          base::format_datetime(period.second));
      }
    }
    for (const auto& [first, end] : merged(std::move(days))) read_days(r.session, first, end);
  }

  // Net spending of the given categories over one period: whole months from by_month_, the
  // remaining days from by_day_. For 15 January to 10 March, February can come from the months and
  // the rest from the days.
  Decimal spent(const core::Window& period, const std::vector<std::int64_t>& ids) const {
    core::MonthSplit split = core::split_by_month(period.first, period.second);
    // Must mirror the choice made in the constructor. When the months were not read, by_month_ is
    // empty and the period is taken as one stretch of days instead.
    if (!months_read_ && split.first_month) {
      split = {std::nullopt,
               std::nullopt,
               {{base::format_datetime(period.first), base::format_datetime(period.second)}}};
    }
    Decimal total(0);
    for (const auto id : ids) {
      if (split.first_month)
        total += sum_between(by_month_, id, *split.first_month, *split.last_month);
      for (const auto& [first, end] : split.edges) {
        // The first ten characters cut a timestamp down to its date, the form of the by_day_ keys.
        // The end date is left out, which is right for windows that end at midnight after their
        // last day.
        total += sum_between(by_day_, id, first.substr(0, 10), end.substr(0, 10));
      }
    }
    return total;
  }

 private:
  using Sums = std::map<std::int64_t, std::map<std::string, Decimal>>;

  // The sums by month are exact when every row is filed under its month and no row of those
  // months is marked split without its shares.
  static bool kept_sums_hold(db::Session& session, const std::string& first,
                             const std::string& end) {
    return core::ledger_sums_by_month(session) &&
           !core::marked_split_without_shares(session, first + "-01 00:00:00",
                                              end + "-01 00:00:00");
  }

  // Sorted and joined where they overlap, so no day is read twice.
  static std::vector<std::pair<std::string, std::string>> merged(
      std::vector<std::pair<std::string, std::string>> windows) {
    // The timestamps put the largest unit first, so ordering them as text orders them in time.
    std::sort(windows.begin(), windows.end());
    std::vector<std::pair<std::string, std::string>> joined;
    for (auto& window : windows) {
      // Windows that merely touch are joined as well. Reading a day twice would double it, because
      // read_days() adds to what is already there.
      if (!joined.empty() && window.first <= joined.back().second) {
        joined.back().second = std::max(joined.back().second, window.second);
      } else {
        joined.push_back(std::move(window));
      }
    }
    return joined;
  }

  // Keys in [first, end) of one category.
  static Decimal sum_between(const Sums& sums, std::int64_t id, const std::string& first,
                             const std::string& end) {
    Decimal total(0);
    const auto keys = sums.find(id);
    if (keys == sums.end()) return total;
    // The keys are dates or months written year first, so the map's text order is time order and
    // lower_bound finds the first key of the range.
    for (auto at = keys->second.lower_bound(first); at != keys->second.end() && at->first < end;
         ++at) {
      total += at->second;
    }
    return total;
  }

  // By month, from the index led by type alone, in its order, so that SQLite sums each run of
  // keys as it reads them and sorts nothing: the open rows' keys, then those of each archived
  // year the months hold (the years named, so that the index is searched, not read through).
  // Which keys count is told here: a row's own category must exist, a share's need not, and
  // neither may be flagged.
  void read_months(Reads& r, const std::string& first, const std::string& end) {
    // The numbered parameters ?1 and ?2 appear in both halves of the union, so binding the two
    // months once serves the whole statement. Income is negated, so refunds lower the spending.
    static const std::string keys =
        "SELECT category_id, month, kind, CASE WHEN transaction_type = 'expense' THEN SUM(cents) "
        "ELSE -SUM(cents) END, SUM(row_count) FROM ledger_category_totals WHERE "
        "transaction_type IN ('expense', 'income') AND month >= ?1 AND month < ?2 AND kind IN "
        "(0, 2) AND category_id IS NOT NULL AND ";
    static const std::string sql =
        keys +
        "archived_year IS NULL GROUP BY transaction_type, month, kind, category_id UNION ALL " +
        keys +
        "archived_year IN (SELECT archived_year FROM ledger_month_totals WHERE month >= ?1 AND "
        "month < ?2 AND archived_year IS NOT NULL) GROUP BY transaction_type, archived_year, "
        "month, kind, category_id";
    struct Sum {
      std::int64_t cents = 0, rows = 0;
    };
    std::map<std::pair<std::int64_t, std::string>, Sum> sums;
    db::Statement rows = r.session.query(sql, first, end);
    while (rows.step()) {
      const std::int64_t id = rows.get_int(0);
      // Kind 2 marks sums of split shares and kind 0 sums of rows under their own category, which
      // is why only the latter need an existing category.
      const bool share = rows.get_int(2) == 2;
      if (r.excluded.contains(id) || (!share && !r.categories.names.contains(id))) continue;
      // The same category and month can come back several times, by type, kind and archived year,
      // so the results are added up.
      Sum& sum = sums[{id, rows.get_text(1)}];
      sum.cents += rows.get_int(3);
      sum.rows += rows.get_int(4);
    }
    for (const auto& [key, sum] : sums) {
      // A key left with no rows behind it is skipped.
      if (sum.rows != 0) by_month_[key.first][key.second] += Decimal::from_cents(sum.cents);
    }
  }

  // Adds one window's daily sums in two passes: unsplit rows by their own category, then split
  // rows by their shares. The is_split conditions exclude each other, so no transaction is taken
  // in both.
  void read_days(db::Session& session, const std::string& first, const std::string& end) {
    static const std::string unsplit =
        "SELECT category_id, substr(date, 1, 10), " +
        core::stored_cents_sum(
            "CASE WHEN transaction_type = 'expense' THEN cents ELSE -cents END") +
        " FROM \"transaction\" WHERE category_id IN (SELECT id FROM category) AND date >= ? AND "
        "date < ? AND transaction_type IN ('expense', 'income') AND (is_split IS NULL OR is_split "
        "= 0) AND " +
        core::counts_toward_totals() + " GROUP BY 1, 2";
    // Driven from the transactions of the window, so only their shares are read.
    static const std::string split =
        "SELECT transaction_splits.category_id, substr(t.date, 1, 10), " +
        core::stored_cents_sum(
            "CASE WHEN t.transaction_type = 'expense' THEN transaction_splits.cents ELSE "
            "-transaction_splits.cents END") +
        " FROM \"transaction\" t CROSS JOIN transaction_splits ON "
        "transaction_splits.transaction_id "
        "= t.id WHERE t.date >= ? AND t.date < ? AND t.transaction_type IN ('expense', 'income') "
        "AND "
        "t.is_split = 1 AND " +
        core::split_counts_toward_totals() + " GROUP BY 1, 2";
    // Both queries return category, day and cents in the same order, so one loop can read either,
    // and a day with both kinds of rows gets their sum.
    for (const std::string* sql : {&unsplit, &split}) {
      db::Statement rows = session.query(*sql, first, end);
      while (rows.step()) {
        by_day_[rows.get_int(0)][rows.get_text(1)] += Decimal::from_cents(rows.get_int(2));
      }
    }
  }

  // Records the constructor's choice for spent(); the two must agree on where the whole months are
  // kept.
  bool months_read_ = true;
  Sums by_month_;  // "YYYY-MM"
  Sums by_day_;    // "YYYY-MM-DD"
};

struct BudgetPeriods {
  planning::PeriodBounds current;
  planning::PeriodBounds previous;
  SpanToDate span;  // what the trend compares: the same number of days of each
};

// Finds the budget's current and previous periods and then the matching stretch of each up to
// today, which keeps the trend from setting a half-finished month against a full one.
BudgetPeriods periods_of(const planning::Budget& budget, const base::Date& today) {
  BudgetPeriods periods{planning::get_period_bounds(budget.budget_period, today, &budget),
                        planning::get_previous_period_bounds(budget.budget_period, today, &budget),
                        {}};
  periods.span = span_to_date(periods.current.first_day(), periods.current.last_day(),
                              periods.previous.first_day(), periods.previous.last_day(), today);
  return periods;
}

// The rows a budget period holds: its whole days.
core::Window days_of(const planning::PeriodBounds& period) {
  return ledger::spending_window(period.first_day(), period.last_day());
}
core::Window span_so_far(const SpanToDate& span) {
  return ledger::spending_window(span.first, span.last);
}
core::Window span_before(const SpanToDate& span) {
  return ledger::spending_window(span.previous_first, span.previous_last);
}

// Fills in one budget's card: the spending of its whole category subtree against the amount plus
// any carry, then the trend. The trend part returns early when there is nothing sound to compare
// with, leaving trend_percentage as it was.
BudgetProgress progress_of(Reads& r, const PeriodSpending& spending, const planning::Budget& budget,
                           const BudgetPeriods& periods) {
  const auto ids = r.categories.subtree(budget.category_id);
  BudgetProgress p;
  p.category = budget.category_name;
  p.spent = spending.spent(days_of(periods.current), ids);
  p.base_amount = budget.amount;
  p.carried = budget.carry_forward ? budget.carried_amount : Decimal(0);
  p.carry_forward_enabled = budget.carry_forward;
  // A budget of 200 with 50 carried is 250. Spending 300 makes that 120 percent with -50
  // remaining, shown as 50 over.
  p.budget = p.base_amount + p.carried;
  // A negative carry can bring the budget to 0 or below, where a percentage would mean nothing, so
  // it is given as 0.
  p.percentage = p.budget > Decimal(0) ? p.spent.to_double() / p.budget.to_double() * 100 : 0;
  p.remaining = p.budget - p.spent;
  p.over_budget = p.spent > p.budget;
  p.display_remaining = p.over_budget ? p.remaining.abs() : p.remaining;
  p.budget_period = budget.budget_period;
  p.period_word = period_word(budget.budget_period);

  // The period so far against the same days of the one before, not a part against a whole.
  p.compared_span = span_text(periods.span.previous_first, periods.span.previous_last, r.today);
  // The records begin after the days being compared, so a missing figure there says nothing about
  // spending.
  if (!r.earliest || core::day_of(*r.earliest) > periods.span.previous_last) {
    p.trend = "none";
    return p;
  }
  const Decimal before = spending.spent(span_before(periods.span), ids);
  // Refunds can bring the earlier span to 0 or below, which cannot serve as the base of a
  // percentage.
  if (before <= Decimal(0)) {
    p.trend = "no_prior_spend";
    return p;
  }
  const Decimal so_far = spending.spent(span_so_far(periods.span), ids);
  // From 200 before to 250 so far is a change of 25, shown as up.
  const double change = (so_far - before).to_double() / before.to_double() * 100;
  // Anything under one percent either way counts as unchanged. The figure keeps its sign here,
  // while "up" and "down" carry the direction themselves and get the absolute value.
  if (std::abs(change) < 1) {
    p.trend = "same";
    p.trend_percentage = round_whole(change);
  } else {
    p.trend = change > 0 ? "up" : "down";
    p.trend_percentage = round_whole(std::abs(change));
  }
  return p;
}

// Prepares all budgets first, reads the spending for all of them together, and then fills in the
// cards and their totals. `periods` and `budgets` run in parallel, so index i must mean the same
// budget in both.
void budget_progress(Reads& r, Dashboard& d, std::vector<planning::Budget>& budgets) {
  if (budgets.empty()) return;
  std::vector<BudgetPeriods> periods;
  std::vector<core::Window> windows;
  for (auto& budget : budgets) {
    // Takes the budget by reference and comes first, because progress_of() reads the carried
    // amount from this same object afterwards.
    planning::process_carry_forward(r.session, budget, r.today);
    periods.push_back(periods_of(budget, r.today));
    // These three windows are exactly the ones progress_of() asks spent() about; a new question
    // there needs its window added here.
    windows.push_back(days_of(periods.back().current));
    windows.push_back(span_so_far(periods.back().span));
    windows.push_back(span_before(periods.back().span));
  }
  const PeriodSpending spending(r, windows);
  for (std::size_t i = 0; i < budgets.size(); ++i) {
    d.budget_progress.push_back(progress_of(r, spending, budgets[i], periods[i]));
    d.total_budget_sum += d.budget_progress.back().budget;
    d.budget_spent += d.budget_progress.back().spent;
  }
  d.budget_remaining = d.total_budget_sum - d.budget_spent;
}

// Sorts active bills into this month's list and the first half of next month's. In May, a bill due
// 15 June is listed under June, and one due 16 June is in neither.
void bills_by_month(Reads& r, Dashboard& d) {
  const base::Date next_first = base::add_months(r.month_first, 1);
  const base::Date month_last = base::add_days(next_first, -1);
  const base::Date next_half = base::add_days(next_first, 14);
  d.current_month_name = month_year_text(r.today);
  d.next_month_name = month_year_text(next_first);
  for (const auto& bill : r.bills) {
    const base::Date due = core::day_of(bill.next_payment_date);
    // There is no lower bound, so an overdue bill from an earlier month stays in this month's
    // list.
    if (due <= month_last) {
      d.current_month_payments.push_back(bill);
    } else if (due >= next_first && due <= next_half) {
      d.next_month_payments.push_back(bill);
    }
  }
  const auto by_date = [](const auto& a, const auto& b) {
    return a.next_payment_date < b.next_payment_date;
  };
  // A list under this month's name holds this month's bills only, none when none is due.
  std::stable_sort(d.current_month_payments.begin(), d.current_month_payments.end(), by_date);
  std::stable_sort(d.next_month_payments.begin(), d.next_month_payments.end(), by_date);
}

// Takes the five latest transactions and up to five open reminders due within seven days from now.
// The reminders are the first five in load order, not necessarily the soonest.
void lists(Reads& r, Dashboard& d) {
  d.recent_transactions = core::Transaction::load(r.session, "ORDER BY date DESC, id DESC LIMIT 5");
  const core::DateTime week = r.request.now + std::chrono::days(7);
  for (auto& reminder : planning::Reminder::load_all(r.session)) {
    if (!reminder.completed && reminder.due_date >= r.request.now && reminder.due_date <= week &&
        d.upcoming_reminders.size() < 5) {
      d.upcoming_reminders.push_back(std::move(reminder));
    }
  }
}

// A missing or unknown priority ranks in the middle, between high and low.
int priority_rank(std::string_view priority) {
  if (priority == "high") return 0;
  if (priority == "low") return 2;
  return 1;
}

// Picks up to three open goals and measures the emergency fund against this month's spending.
// month_expenses comes from bills_paid(), so that step must run first.
void goals(Reads& r, Dashboard& d) {
  std::vector<planning::FinancialGoal> open;
  for (auto& goal : planning::FinancialGoal::load_all(r.session)) {
    if (goal.status != "completed") open.push_back(std::move(goal));
  }
  // The three most pressing by the person's own priority, then the oldest.
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
    return std::pair(priority_rank(a.priority), a.id) < std::pair(priority_rank(b.priority), b.id);
  });
  if (open.size() > 3) open.resize(3);
  d.financial_goals = std::move(open);
  d.emergency_fund = emergency_fund_goal(r.session);
  if (d.emergency_fund && d.month_expenses > Decimal(0)) {
    // Rounded to one place: 5000 saved against 1500 a month is 3.3 months. With no expenses yet
    // there is nothing to divide by and the figure stays unset.
    d.emergency_fund_months =
        d.emergency_fund->current_amount.divide(d.month_expenses, 1, base::RoundingMode::HalfEven);
  }
}

// The two ratios rest on different incomes. Savings are measured against what was actually
// received, 600 left out of 3000 for example, while debt payments are measured against the
// expected monthly income.
void ratios(Reads& r, Dashboard& d) {
  d.savings_rate = percent_one_decimal(d.income_received - d.month_expenses, d.income_received);
  d.debt_to_income_ratio =
      percent_one_decimal(debt_payments(r.session, r.bills), d.total_monthly_income);
}

// Splits the month's counted expenses a second way. Here a row is fixed when its category name
// holds one of the fixed-expense words or its description names any active bill; unlike
// bills_paid(), neither amount nor account is compared.
void fixed_split(Reads& r, Dashboard& d) {
  std::vector<std::string> bill_names, words;
  for (const auto& bill : r.bills) bill_names.push_back(base::to_lower(bill.name));
  for (const auto word : FIXED_EXPENSE_WORDS) words.push_back(base::to_lower(word));
  std::map<std::int64_t, bool> fixed_category;
  const auto category_is_fixed = [&](std::int64_t id) {
    // Each category is judged once and remembered, since many rows share one.
    auto [at, inserted] = fixed_category.try_emplace(id, false);
    if (inserted) {
      const std::string name = base::to_lower(r.categories.name_of(id));
      at->second = std::any_of(words.begin(), words.end(),
                               [&](const std::string& word) { return base::contains(name, word); });
    }
    return at->second;
  };
  NamesInDescription names_a_bill(r.lowered, std::move(bill_names));
  for (const auto* row : r.counted_rows) {
    if (row->transaction_type != "expense") continue;
    // The description is searched only when the category has not already settled the matter.
    const bool fixed = category_is_fixed(row->category_id) || names_a_bill(*row);
    (fixed ? d.fixed_expenses : d.discretionary_expenses) += row->amount;
  }
  const Decimal both = d.fixed_expenses + d.discretionary_expenses;
  // Without a positive total there is nothing to divide by, and both percentages keep their
  // starting values.
  if (both > Decimal(0)) {
    d.fixed_percentage = d.fixed_expenses / both * Decimal(100);
    d.discretionary_percentage = d.discretionary_expenses / both * Decimal(100);
  }
}

void three_months(Reads& r, Dashboard& d) {
  // Two months back plus the current one: in May the three are March, April and May, oldest first.
  const base::Date first = base::add_months(r.month_first, -2);
  const auto totals = monthly_counted_totals(r.session, first, 3);
  for (int i = 0; i < 3; ++i) {
    d.monthly_expenses.emplace_back(short_month_name(base::add_months(first, i)),
                                    totals[i].expenses);
  }
}

// Finds the unpaid bills due up to the next payday and those in this month's list. `bills` is the
// caller's own copy because the checks can move a bill's next date, and r.bills should keep the
// dates it was read with. Without a payday the first part is skipped, but this month's list is
// still worked out.
void payday_and_bills(Reads& r, Dashboard& d, std::vector<Subscription>& bills) {
  d.next_payday = planning::get_next_payday(r.session, r.today);
  // This month's expenses, archived ones too: the rows the page read already.
  const auto payments = bill_payments_of(d.month_transactions, bills);
  // A bill found paid here has moved on to its next date; it stays paid for this month's list.
  std::set<std::int64_t> found_paid;
  if (d.next_payday) {
    d.days_until_payday = base::days_between(r.today, d.next_payday->date);
    for (auto& bill : bills) {
      const base::Date due = core::day_of(bill.next_payment_date);
      // Comes before any check, so a bill due after payday is not touched by this loop.
      if (due > d.next_payday->date) continue;
      // A bill already due is checked by the any-date rule, and one still ahead by the narrower
      // check. The second loop below applies the same choice, and the two should be changed
      // together.
      const bool paid = due <= r.today
                            ? planning::is_bill_paid_any_date(r.session, bill, payments, r.today)
                            : planning::is_bill_paid(bill, payments);
      if (paid) {
        found_paid.insert(bill.id);
        continue;
      }
      const auto status = planning::check_bill_payment_status(r.session, bill, payments, r.today);
      if (!status) continue;
      d.upcoming_bills_before_payday.push_back(
          {bill.name, core::day_of(bill.next_payment_date), bill.amount, *status});
    }
    std::stable_sort(d.upcoming_bills_before_payday.begin(), d.upcoming_bills_before_payday.end(),
                     [](const auto& a, const auto& b) { return a.due_date < b.due_date; });
  }
  // This month's list, with each bill's date as the checks above may have moved it.
  for (auto& listed : d.current_month_payments) {
    auto bill =
        std::find_if(bills.begin(), bills.end(), [&](const auto& b) { return b.id == listed.id; });
    if (bill == bills.end()) continue;
    // Asked first, because a bill paid above may now carry a later date, and checking it against
    // that date could call it unpaid.
    const bool paid = found_paid.contains(bill->id) ||
                      (core::day_of(bill->next_payment_date) <= r.today
                           ? planning::is_bill_paid_any_date(r.session, *bill, payments, r.today)
                           : planning::is_bill_paid(*bill, payments));
    listed.next_payment_date = bill->next_payment_date;
    if (!paid) d.unpaid_current_month_payments.push_back(*bill);
  }
  // Sorted again, since the dates may no longer follow the order in which the list was built.
  std::stable_sort(
      d.unpaid_current_month_payments.begin(), d.unpaid_current_month_payments.end(),
      [](const auto& a, const auto& b) { return a.next_payment_date < b.next_payment_date; });
}

// Finds how many days ago the newest backup was made. A failure is logged and leaves both fields
// unset, so trouble with the folder does not take the page down.
void backup_age(Reads& r, Dashboard& d) {
  try {
    d.last_backup_date = newest_backup_time(r.request.backup_folder);
    if (d.last_backup_date) {
      // The request's time is relabelled as local time without being shifted, to match the local
      // backup time it is compared with.
      const auto now = base::Clock::LocalTime{r.request.now.time_since_epoch()};
      // Only full days count: a backup 47 hours old is 1 day old.
      d.days_since_backup = static_cast<int>(
          std::chrono::floor<std::chrono::days>(now - *d.last_backup_date).count());
    }
  } catch (const std::exception& error) {
    base::log::error(std::string("Error checking backup status: ") + error.what());
    d.last_backup_date.reset();
    d.days_since_backup.reset();
  }
}

// Shows the setup steps to a known user until they are all done. Any error is logged and clears
// both fields, so the page goes on without the checklist.
void checklist(Reads& r, Dashboard& d) {
  if (!r.request.user_id) return;
  try {
    const bool dismissed =
        r.session
            .scalar_int(
                "SELECT setup_checklist_dismissed_at IS NOT NULL FROM \"user\" WHERE id = ?",
                *r.request.user_id)
            .value_or(1) != 0;
    // An unknown user id reads as dismissed, through the fallback of 1 above.
    if (dismissed) return;
    d.setup_checklist = compute_setup_checklist(r.session);
    d.setup_checklist_mode = d.setup_checklist->all_done ? "all_set" : "steps";
    // The finished checklist is shown on this load and marked dismissed at once, so the next load
    // leaves it out.
    if (d.setup_checklist->all_done) {
      r.session.execute("UPDATE \"user\" SET setup_checklist_dismissed_at = ? WHERE id = ?",
                        base::Clock::now_utc(), *r.request.user_id);
    }
  } catch (const std::exception& error) {
    base::log::error(std::string("Setup checklist failed (non-fatal): ") + error.what());
    d.setup_checklist.reset();
    d.setup_checklist_mode.clear();
  }
}

}  // namespace

std::optional<base::Clock::LocalTime> newest_backup_time(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  // An empty path or a missing folder means no backup rather than an error; other file system
  // trouble throws and is caught in backup_age().
  if (folder.empty() || !fs::is_directory(folder)) return std::nullopt;
  std::optional<fs::file_time_type> newest;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool backup = std::any_of(BACKUP_FILE_ENDINGS.begin(), BACKUP_FILE_ENDINGS.end(),
                                    [&](std::string_view end) { return name.ends_with(end); });
    // Other files in the folder are passed over, so a newer unrelated file cannot stand in for a
    // backup.
    if (!backup) continue;
    const auto modified = entry.last_write_time();
    if (!newest || modified > *newest) newest = modified;
  }
  if (!newest) return std::nullopt;
  // File times count from the file clock's own epoch, so they must go through the system clock
  // before becoming local time.
  const auto utc = std::chrono::file_clock::to_sys(*newest);
  return base::to_local(std::chrono::time_point_cast<base::Clock::Duration>(utc));
}

// Runs the steps in an order that their shared fields require: incomes and bills first, then the
// figures built on them. Moving a step means checking which fields of `d` and `r` it reads.
Dashboard compute_dashboard(db::Session& session, const DashboardRequest& request) {
  const base::Date today = core::day_of(request.now);
  const base::Date month_first = today.year() / today.month() / 1;
  Reads r{session,
          request,
          today,
          month_first,
          window_of_month(month_first),
          core::excluded_category_ids(session),
          CategoryTree(session),
          planning::IncomeSource::load_active(session),
          active_bills(session),
          {},
          {},
          {}};
  Dashboard d;
  // Must be complete before the pointers below are taken; adding rows later could move them and
  // leave month_rows and the cached descriptions dangling.
  d.month_transactions = rows_of_month(session, month_first);
  for (const auto& row : d.month_transactions) {
    // Archived rows stay in month_transactions, where the bill checks still see them, but are kept
    // out of both pointer lists.
    if (row.archived_year) continue;
    r.month_rows.push_back(&row);
    if (!r.excluded.contains(row.category_id)) r.counted_rows.push_back(&row);
  }

  archive_prompt(r, d);
  // Set before income(), which adds to it, and before the projection and ratios, which read it.
  d.total_monthly_income = total_monthly_income(r.sources);
  d.budgeted_fixed_expenses = monthly_bills_total(r.bills);
  balance(r, d);
  income(r, d);
  bills_paid(r, d);
  bills_by_month(r, d);
  std::vector<Subscription> bills = r.bills;
  payday_and_bills(r, d, bills);
  bills_still_to_pay(d);
  auto budgets = planning::Budget::load_all(session);
  for (const auto& budget : budgets) {
    // Budgets that ended before now are left out; one without an end date counts.
    if (!budget.end_date || *budget.end_date >= request.now) d.total_budget_amount += budget.amount;
  }
  // Adds the income still to come and takes off the unpaid bills and the budgets: 2000 now, 3000
  // expected with 1000 received, 500 in bills and 800 in budgets gives 2700.
  d.end_of_month_projection = d.current_balance + (d.total_monthly_income - d.income_received) -
                              d.remaining_fixed_expenses - d.total_budget_amount;
  top_categories(r, d);
  budget_progress(r, d, budgets);
  d.available_to_spend = d.current_balance - d.remaining_fixed_expenses;
  lists(r, d);
  goals(r, d);
  ratios(r, d);
  fixed_split(r, d);
  three_months(r, d);
  // Runs after budget_progress(), so it receives the budgets as the carry-forward left them.
  d.financial_insights =
      generate_financial_insights(session, request.now, r.month_rows, budgets, request.currency);
  backup_age(r, d);
  checklist(r, d);
  d.ledger_has_labels = ledger::ledger_has_labels(session);
  d.income_sources = r.sources;
  return d;
}

}  // namespace reports
