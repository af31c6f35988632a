// The snapshot's record sections: the year's largest expenses, budgets with their spending,
// bills, income sources and reminders.

#include "assistant/bill_costs.h"
#include "assistant/snapshot/sections.h"
#include "assistant/snapshot/transaction_line.h"
#include "base/dates.h"
#include "base/text.h"
#include "core/records/category.h"
#include "core/records/date_bounds.h"
#include "core/records/totals.h"
#include "ledger/categories/category_spending.h"
#include "planning/budgets/budgets.h"
#include "planning/income/income_sources.h"

namespace assistant::snapshot {
namespace {

constexpr std::size_t LARGEST_EXPENSES = 15;
constexpr std::size_t REMINDERS_SHOWN = 10;
constexpr std::string_view EXPENSE_AMOUNTS_INDEX = "ix_transaction_expense_amounts";

std::string percent(double value) {
  return fixed(value, 1) + "%";
}

// `kept`: the kept spending of every budget's months, where the kept sums serve.
double spent_on(Context& context, const planning::Budget& budget,
                const planning::PeriodBounds& period, std::optional<KeptSpending>& kept) {
  // A budget whose category row is not found takes the current month's Uncategorized total as its
  // spending, or 0 when the month has no such entry.
  const auto category = core::Category::find(context.session, budget.category_id);
  if (!category) {
    const CategoryEntry* entry = context.current_month().find("Uncategorized");
    return entry ? entry->total : 0;
  }
  // Both ways of reading the spending below get this same id list, so they answer for the same set
  // of categories.
  const std::vector<std::int64_t> ids = category->get_all_category_ids(context.session);
  // net gives nothing for days it cannot answer from the kept sums, such as a period that is not
  // whole months. An empty answer therefore falls through to the ledger reads instead of counting
  // as 0.
  if (kept) {
    const auto spent = kept->net(context.session, ids, period.first_day(), period.last_day());
    if (spent) return spent->to_double();
  }
  // Expenses and income rows are read apart and subtracted as decimals, before the conversion to
  // double: 120.00 spent with 30.00 refunded gives 90.00. Refunds larger than the expenses give a
  // negative figure.
  const base::Decimal expenses = ledger::get_category_spending(
      context.session, ids, period.first_day(), period.last_day(), "expense");
  const base::Decimal refunds = ledger::get_category_spending(
      context.session, ids, period.first_day(), period.last_day(), "income");
  return (expenses - refunds).to_double();
}

// The kept spending of the whole-month periods, read once for them all (none where the kept
// sums do not serve or no period is whole months).
std::optional<KeptSpending> kept_spending_of(Context& context,
                                             const std::vector<planning::PeriodBounds>& periods) {
  // The span grows to hold the whole-month periods: 1 to 31 March together with 1 January to 31
  // March gives 1 January to 31 March. Both ends are set in the same pass, so testing first alone
  // also vouches for last.
  std::optional<base::Date> first, last;
  for (const planning::PeriodBounds& period : periods) {
    // A period of other days must not widen the span; its budget is read from the ledger in
    // spent_on.
    if (!whole_months(period.first_day(), period.last_day())) continue;
    if (!first || period.first_day() < *first) first = period.first_day();
    if (!last || period.last_day() > *last) last = period.last_day();
  }
  // The period test comes first, so the context is not asked about the kept sums when no period
  // could use them.
  if (!first || !context.kept_spending()) return std::nullopt;
  return KeptSpending::read(context.session, *first, *last);
}

}  // namespace

// Ranks by absolute amount, so the stored sign does not affect the order. Unlike the other
// sections here, it adds not even the blank line when it has no rows.
void largest_expenses_section(Context& context, Lines& out) {
  const core::Window window = core::inclusive_date_window(
      base::Date{context.today.year() / std::chrono::January / 1}, context.today);
  // The fifteen are found first, walking the expense rows largest first until fifteen of the
  // year's are met (without that index, reading the year's rows from the covering spending
  // index); only they are read whole.
  const std::string indexed = indexed_by(context.session, EXPENSE_AMOUNTS_INDEX);
  // In SQLite a unary plus keeps a term from being used for an index lookup while comparing the
  // same value, so without the amounts index the date range does not draw the planner to an index
  // on date.
  const std::string date = indexed.empty() ? "+t.date" : "t.date";
  // The inner query picks the ids and the outer one repeats its order, since rows matched through
  // IN come back in no promised order. Equal amounts go to the lower id first, which also settles
  // who gets the last place under the limit.
  db::Statement rows = context.session.query(
      "SELECT " + listed_columns() +
          " FROM \"transaction\" t LEFT JOIN category c ON c.id = t.category_id WHERE t.id IN "
          "(SELECT id FROM \"transaction\" t " +
          indexed + " WHERE t.transaction_type = 'expense' AND " + date + " >= ? AND " + date +
          " < ? AND " + core::counts_toward_totals("t") +
          " ORDER BY ABS(t.amount) DESC, t.id LIMIT ?) ORDER BY ABS(t.amount) DESC, t.id",
      window.first, window.second, static_cast<std::int64_t>(LARGEST_EXPENSES));
  std::vector<ListedTransaction> listed;
  while (rows.step()) listed.push_back(read_listed(rows));
  if (listed.empty()) return;
  out.emplace_back();
  out.push_back("LARGEST EXPENSES (YTD, top " + std::to_string(listed.size()) + "):");
  // The texts run parallel to the listed rows, so one index pairs a row with its category text.
  const auto texts = category_texts(context.session, context.money, listed);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    out.push_back(transaction_line(listed[i], context.money, texts[i], false));
  }
}

// Works in passes: load the budgets, work out their periods, read the kept sums once over those
// periods, then write the lines. The periods must all be known before that read, as it has to span
// them.
void budgets_section(Context& context, Lines& out) {
  // Takes budgets that overlap the month so far. On 15 March one that ended on 5 March is still
  // listed, one that ended on 28 February is not, and one starting on 16 March is not yet.
  db::Statement rows = context.session.query(
      "SELECT b.id, b.category_id, b.amount, b.start_date, b.end_date, b.budget_period, "
      "COALESCE(b.carry_forward, 0), b.carried_amount, c.name FROM budget b "
      "LEFT JOIN category c ON c.id = b.category_id "
      "WHERE b.start_date < ? AND (b.end_date IS NULL OR b.end_date >= ?) ORDER BY b.id",
      core::exclusive_end(context.today), core::start_of_day(context.month_start()));
  std::vector<planning::Budget> budgets;
  while (rows.step()) {
    planning::Budget budget;
    budget.id = rows.get_int(0);
    budget.category_id = rows.get_int(1);
    budget.amount = rows.get_money(2);
    budget.start_date = rows.get_datetime(3).value_or(core::DateTime{});
    budget.end_date = rows.get_datetime(4);
    budget.budget_period = rows.get_text(5);
    budget.carry_forward = rows.get_bool(6);
    budget.carried_amount = rows.get_optional_money(7).value_or(base::Decimal::from_cents(0));
    // The left join keeps a budget whose category is missing; this name matches the entry spent_on
    // falls back to.
    budget.category_name = rows.get_optional_text(8).value_or("Uncategorized");
    budgets.push_back(std::move(budget));
  }
  out.emplace_back();
  if (budgets.empty()) {
    out.emplace_back("BUDGETS: None configured");
    return;
  }
  out.push_back("BUDGETS (Active, " + std::to_string(budgets.size()) + "):");
  std::vector<planning::PeriodBounds> periods;
  for (const planning::Budget& budget : budgets) {
    periods.push_back(planning::get_period_bounds(budget.budget_period, context.today, &budget));
  }
  std::optional<KeptSpending> kept = kept_spending_of(context, periods);
  const Money& money = context.money;
  for (std::size_t i = 0; i < budgets.size(); ++i) {
    const planning::Budget& budget = budgets[i];
    const double spent = spent_on(context, budget, periods[i], kept);
    const double amount = budget.amount.to_double();
    // A carried amount stored on a budget that does not carry forward is ignored.
    const double carried = budget.carry_forward ? budget.carried_amount.to_double() : 0;
    std::string line =
        "  " + budget.category_name + ": " + money(budget.amount) + "/" + budget.budget_period;
    double remaining = 0;
    // The carried wording needs a positive amount. With 200 budgeted, 50 carried and 100 spent,
    // 250 is available, 40.0% is used and 150 remains.
    if (budget.carry_forward && carried > 0) {
      const double available = amount + carried;
      // Subtracting doubles can leave a tiny residue where the true result is zero, so the
      // difference goes through cents_or_zero before its sign decides between remaining and over.
      remaining = cents_or_zero(available - spent);
      line += " (+" + money(carried) + " carried = " + money(available) + " available)";
      line += " | Spent: " + money(spent) + " (" +
              percent(available > 0 ? spent / available * 100 : 0) + ")";
    } else {
      remaining = cents_or_zero(amount - spent);
      line +=
          " | Spent: " + money(spent) + " (" + percent(amount > 0 ? spent / amount * 100 : 0) + ")";
    }
    // Exactly zero left reads as remaining, not over. With 100 budgeted and 120 spent, remaining
    // is -20, negated here to print as 20 over.
    line +=
        remaining >= 0 ? " | Remaining: " + money(remaining) : " | Over by: " + money(-remaining);
    line += remaining < 0 ? " ⚠️ OVER" : " ";
    out.push_back(std::move(line));
  }
}

void subscriptions_section(Context& context, Lines& out) {
  struct Bill {
    std::string name;
    base::Decimal amount;
    std::string cycle;
    std::optional<base::Date> next;
    std::optional<std::string> account;
    bool active = false;
  };
  // The IS NULL term sorts 0 before 1, so bills without a next payment date come after the dated
  // ones. Splitting the rows into two lists below keeps this order in both.
  db::Statement rows = context.session.query(
      "SELECT name, amount, billing_cycle, next_payment_date, account_name, active = 1 "
      "FROM subscription ORDER BY next_payment_date IS NULL, next_payment_date, id");
  std::vector<Bill> active;
  std::vector<Bill> inactive;
  while (rows.step()) {
    Bill bill{rows.get_text(0), rows.get_money(1),         rows.get_text(2),
              rows.get_date(3), rows.get_optional_text(4), rows.get_bool(5)};
    (bill.active ? active : inactive).push_back(std::move(bill));
  }
  out.emplace_back();
  // Inactive bills are listed only beneath at least one active bill, as this return comes before
  // them.
  if (active.empty()) {
    out.emplace_back("SUBSCRIPTIONS/RECURRING: None configured");
    return;
  }
  const Money& money = context.money;
  out.push_back("SUBSCRIPTIONS/RECURRING (" + std::to_string(active.size()) + "):");
  // Lines show the amount per billing cycle, while this sum adds the monthly cost of the active
  // bills; inactive ones do not enter it.
  double monthly = 0;
  for (const Bill& bill : active) {
    monthly += monthly_bill_cost(bill.amount.to_double(), bill.cycle);
    std::string line = "  " + bill.name + ": " + money(bill.amount) + "/" + bill.cycle +
                       " | Next: " + record_date(bill.next);
    // A null account and an empty one are treated alike: no suffix.
    if (bill.account && !bill.account->empty()) line += " | Account: " + *bill.account;
    out.push_back(std::move(line));
  }
  out.push_back("  Total Monthly Recurring: " + money(monthly));
  if (inactive.empty()) return;
  out.push_back("  INACTIVE BILLS: " + base::join(inactive, ", ", [&](const auto& bill) {
                  return bill.name + " (" + money(bill.amount) + "/" + bill.cycle + ")";
                }));
}

void income_section(Context& context, Lines& out) {
  const auto sources = planning::IncomeSource::load_active(context.session);
  out.emplace_back();
  if (sources.empty()) {
    out.emplace_back("INCOME SOURCES: None configured");
    return;
  }
  const Money& money = context.money;
  out.push_back("INCOME SOURCES (" + std::to_string(sources.size()) + "):");
  base::Decimal total(0);
  for (const planning::IncomeSource& source : sources) {
    // The same monthly figure is printed on the line and added to the total, and the sum stays in
    // decimals.
    const base::Decimal monthly = source.monthly_amount();
    total += monthly;
    const auto next = source.get_next_payment_date(context.today);
    out.push_back("  " + source.name + ": " + money(source.amount) + "/" + source.frequency + " (" +
                  money(monthly) + "/mo) | Next: " + (next ? short_date(*next) : "not set"));
  }
  out.push_back("  Total Monthly Income: " + money(total));
}

void reminders_section(Context& context, Lines& out) {
  // A null completed mark counts as open. No date limit applies, so overdue reminders are included
  // and come first among the dated ones.
  db::Statement rows = context.session.query(
      "SELECT title, due_date, amount FROM reminder WHERE completed IS NULL OR completed = 0 "
      "ORDER BY due_date, id LIMIT ?",
      static_cast<std::int64_t>(REMINDERS_SHOWN));
  // Lines are gathered before the heading because it states their number, which is the count
  // shown, at most ten, not the count of open reminders.
  Lines lines;
  while (rows.step()) {
    std::string line = "  " + rows.get_text(0) + ": due " + record_date(rows.get_date(1));
    const auto amount = rows.get_optional_money(2);
    // A missing amount and a zero amount both leave the parentheses out.
    if (amount && *amount != base::Decimal(0)) line += " (" + context.money(*amount) + ")";
    lines.push_back(std::move(line));
  }
  out.emplace_back();
  if (lines.empty()) {
    out.emplace_back("UPCOMING REMINDERS: None");
    return;
  }
  out.push_back("UPCOMING REMINDERS (" + std::to_string(lines.size()) + "):");
  out.insert(out.end(), lines.begin(), lines.end());
}

}  // namespace assistant::snapshot
