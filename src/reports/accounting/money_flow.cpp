/*
 * Turns plans and ledger sums into flows between named ends, merging duplicates through FlowSums,
 * which both views share. The planned view loads lines and their links with plan_lines, splits
 * each amount evenly over its sources, then derives its totals and each source's health from the
 * rounded flows. The actual view divides each category's spending over the income sources in
 * proportion to what each brought in, and adds a savings flow when income exceeds spending.
 * Amounts are plain doubles inside, so the places where round_cents is applied decide whether
 * figures add up.
 */
#include "reports/accounting/money_flow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "planning/income/income_sources.h"
#include "reports/accounting/report_rows.h"

namespace reports::accounting {

namespace {

// Flows added together by (from, to), each pair kept where it was first met.
class FlowSums {
 public:
  void add(const std::string& from, const std::string& to, double amount) {
    // The size is read before the push, so a new pair's index entry is the position its flow is
    // about to take. Entries stay valid because flows_ only grows.
    const auto [entry, inserted] = index_.try_emplace({from, to}, flows_.size());
    if (inserted) {
      flows_.push_back({from, to, amount});
    } else {
      flows_[entry->second].flow += amount;
    }
  }

  // The pairs whose total, rounded to cents, is above `floor`.
  std::vector<Flow> rounded_above(double floor) const {
    std::vector<Flow> kept;
    for (const auto& flow : flows_) {
      // Rounding comes before the test, so with a floor of 0 a total of 0.004 becomes 0.00 and is
      // dropped.
      const double total = round_cents(flow.flow);
      if (total > floor) kept.push_back({flow.from, flow.to, total});
    }
    return kept;
  }

 private:
  std::vector<Flow> flows_;
  std::map<std::pair<std::string, std::string>, std::size_t> index_;
};

// One budget or bill; an empty `sources` means that no income source is linked to it.
struct PlanLine {
  double amount = 0;
  std::string category;
  std::vector<std::string> sources;
};

// Budgets (all of them) or active bills, in id order, each with the names of the income
// sources linked to it, active or not. Two queries whatever the number of lines.
std::vector<PlanLine> plan_lines(db::Session& session, const std::string& lines_sql,
                                 const std::string& links_sql) {
  std::vector<PlanLine> lines;
  std::map<std::int64_t, std::size_t> position;
  db::Statement rows = session.prepare(lines_sql);
  while (rows.step()) {
    // Records the line's index before it is pushed, so the links query can find it by id.
    position[rows.get_int(0)] = lines.size();
    lines.push_back({rows.get_money(1).to_double(), rows.get_text(2), {}});
  }
  db::Statement links = session.prepare(links_sql);
  while (links.step()) {
    // The bill links query also returns links of inactive bills, which have no line here and are
    // skipped.
    const auto found = position.find(links.get_int(0));
    if (found != position.end()) lines[found->second].sources.push_back(links.get_text(1));
  }
  return lines;
}

void add_plan_lines(FlowSums& sums, const std::vector<PlanLine>& lines) {
  for (const auto& line : lines) {
    if (line.amount <= 0) continue;
    if (line.sources.empty()) {
      sums.add(std::string(kUnlinked), line.category, line.amount);
      continue;
    }
    // The share stays unrounded so that a pair fed by several lines is rounded once, after
    // summing. 100 over three sources gives three flows of 33.33, which total 99.99.
    const double share = line.amount / static_cast<double>(line.sources.size());
    for (const auto& source : line.sources) sums.add(source, line.category, share);
  }
}

// plan_lines reads id, amount and category by position, so the column order matters. The LEFT JOIN
// keeps a budget without a category.
const std::string& budget_lines_sql() {
  static const std::string sql = "SELECT b.id, b.amount, COALESCE(c.name, '" +
                                 std::string(kUncategorized) +
                                 "') FROM budget b LEFT JOIN category c ON c.id = b.category_id "
                                 "ORDER BY b.id";
  return sql;
}

const std::string& bill_lines_sql() {
  static const std::string sql = "SELECT b.id, b.amount, COALESCE(c.name, '" +
                                 std::string(kUncategorized) +
                                 "') FROM subscription b LEFT JOIN category c ON c.id = "
                                 "b.category_id WHERE b.active = 1 ORDER BY b.id";
  return sql;
}

constexpr const char* kBudgetLinksSql =
    "SELECT l.budget_id, s.name FROM income_budget_link l JOIN income_source s ON s.id = "
    "l.income_source_id ORDER BY l.budget_id, s.id";
constexpr const char* kBillLinksSql =
    "SELECT l.subscription_id, s.name FROM income_subscription_link l JOIN income_source s ON "
    "s.id = l.income_source_id ORDER BY l.subscription_id, s.id";

// The rows under no income source, largest amount first (equal amounts in row order).
std::vector<OtherIncome> largest_first(const std::vector<UnsourcedIncome>& rows) {
  // Sorts pointers so the rows themselves are not copied, and compares amounts before they are
  // quantized to cents.
  std::vector<const UnsourcedIncome*> order;
  order.reserve(rows.size());
  for (const auto& row : rows) order.push_back(&row);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->amount > b->amount; });
  std::vector<OtherIncome> records;
  records.reserve(rows.size());
  for (const auto* row : order) {
    records.push_back({row->description, row->amount.quantize_cents().to_double()});
  }
  return records;
}

}  // namespace

double round_cents(double value) {
  // printf rounds the exact binary value, half to even: what a round to two places gives.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return std::strtod(text, nullptr);
}

PlannedFlow planned_flow(db::Session& session) {
  FlowSums sums;
  // Budgets and bills go into the same sums, so a source paying both in one category gets a single
  // flow.
  add_plan_lines(sums, plan_lines(session, budget_lines_sql(), kBudgetLinksSql));
  add_plan_lines(sums, plan_lines(session, bill_lines_sql(), kBillLinksSql));

  PlannedFlow planned;
  planned.chart_data = sums.rounded_above(0);
  // Totals add the rounded flows, so they agree with the chart rather than with the raw plan
  // amounts.
  for (const auto& flow : planned.chart_data) {
    (flow.from == kUnlinked ? planned.total_unlinked : planned.total_allocated) += flow.flow;
  }
  planned.total_allocated = round_cents(planned.total_allocated);
  planned.total_unlinked = round_cents(planned.total_unlinked);

  const auto sources = planning::IncomeSource::load_active(session);
  for (const auto& source : sources) {
    const double income = source.monthly_amount().to_double();
    planned.total_income += income;
    double allocated = 0;
    // Flows are matched to a source by name. Flows from linked sources that load_active does not
    // return still count in total_allocated but get no health entry.
    for (const auto& flow : planned.chart_data) {
      if (flow.from == source.name) allocated += flow.flow;
    }
    const double remaining = income - allocated;
    planned.source_health.push_back({source.name, round_cents(income), round_cents(allocated),
                                     round_cents(remaining), remaining < 0});
  }
  planned.total_income = round_cents(planned.total_income);
  planned.planned_has_inputs = !sources.empty() || !planned.chart_data.empty();
  return planned;
}

ActualFlow actual_flow(db::Session& session, int year, unsigned month) {
  const RowScope scope{core::month_window(year, static_cast<int>(month)), false, {}};
  const ScopeSums shown = scope_sums_kept_first(session, scope, Listing::unsourced_income);
  const auto& income = shown.income_by_source;
  const auto& spending = shown.expenses_by_category;

  double received = 0;
  for (const auto& source : income) received += source.amount.to_double();
  double spent = 0;
  for (const auto& category : spending) spent += category.amount.to_double();
  // Avoids dividing by zero when the recorded income adds up to nothing.
  const auto share = [&](const NamedAmount& source) {
    return received == 0 ? 0.0 : source.amount.to_double() / received;
  };

  FlowSums sums;
  for (const auto& category : spending) {
    const double amount = category.amount.to_double();
    if (income.empty()) {
      sums.add(std::string(kNoIncomeRecorded), category.name, amount);
    } else if (income.size() == 1) {
      sums.add(income.front().name, category.name, amount);
    } else {
      // With incomes of 3000 and 1000, spending of 200 splits into 150 and 50. Each part is
      // rounded alone, so the parts can differ from the category's amount by a few cents.
      for (const auto& source : income) {
        sums.add(source.name, category.name, round_cents(amount * share(source)));
      }
    }
  }
  const double savings = received - spent;
  if (savings > 0) {
    if (income.size() == 1) {
      sums.add(income.front().name, std::string(kSavings), round_cents(savings));
    } else {
      for (const auto& source : income) {
        sums.add(source.name, std::string(kSavings), round_cents(savings * share(source)));
      }
    }
  }

  ActualFlow actual;
  // The comparison is strict, so a flow of exactly one cent is left out while 0.02 stays. The
  // totals below come from the unsplit sums and still include it.
  actual.chart_data = sums.rounded_above(0.01);
  actual.total_income = round_cents(received);
  actual.total_allocated = round_cents(spent);
  actual.actual_savings = savings > 0 ? round_cents(savings) : 0;
  actual.other_income_detail = largest_first(shown.unsourced_income);
  return actual;
}

std::optional<base::Date> first_ledger_month(db::Session& session) {
  db::Statement row = session.prepare("SELECT MIN(date) FROM \"transaction\"");
  if (!row.step()) return std::nullopt;
  const auto first = row.get_datetime(0);
  // MIN over an empty table still returns one row, holding null, so this check is what catches an
  // empty ledger.
  if (!first) return std::nullopt;
  const base::Date day = base::date_of(*first);
  return base::make_date(static_cast<int>(day.year()), static_cast<unsigned>(day.month()), 1);
}

}  // namespace reports::accounting
