/*
 * Computes the figures of the accounting pages from counted transaction rows and, for the balance
 * sheet, from stored subscriptions and income sources. StatementRows walks one query row by row,
 * while the free functions return finished structs. The cash flow joins two reads: the totals of
 * everything before the month and the sums of each day inside it. Nothing here commits, so the
 * session's owner decides when its read ends.
 */
#include "reports/accounting/accounting_reports.h"

#include <algorithm>
#include <map>

#include "core/records/totals.h"

namespace reports::accounting {

namespace {

// The type sits at the fixed place ?4, so the scope's own parameters, filled by bind_scope, must
// keep clear of that number. The LEFT JOIN keeps rows without a category, and ordering by id after
// date gives rows of one day a stable order.
db::Statement statement_rows(db::Session& session, const RowScope& scope, RowType type) {
  const std::string sql =
      "SELECT \"transaction\".id, \"transaction\".date, \"transaction\".description, "
      "COALESCE(c.name, '" +
      std::string(kUncategorized) +
      "'), \"transaction\".account_name, \"transaction\".amount FROM \"transaction\" "
      "LEFT JOIN category c ON c.id = \"transaction\".category_id WHERE " +
      scope_condition(scope) + " AND " + core::counts_toward_totals() +
      " AND \"transaction\".transaction_type = ?4"
      " ORDER BY \"transaction\".date, \"transaction\".id";
  db::Statement rows = session.prepare(sql);
  bind_scope(rows, scope);
  rows.bind(4, type == RowType::income ? "income" : "expense");
  return rows;
}

}  // namespace

StatementRows::StatementRows(db::Session& session, const RowScope& scope, RowType type)
    : statement_(statement_rows(session, scope, type)) {}

// Copies the row into members, so the accessors' views point at strings owned here. At the end it
// returns false and leaves the last row's values in place.
bool StatementRows::next() {
  if (!statement_.step()) return false;
  id_ = statement_.get_int(0);
  const auto date = statement_.get_datetime(1);
  date_ = base::format_date(date ? base::date_of(*date) : base::Date{});
  description_ = statement_.get_text(2);
  category_ = statement_.get_text(3);
  account_ = statement_.get_text(4);
  amount_ = statement_.get_money(5);
  return true;
}

IncomeStatement income_statement(db::Session& session, const RowScope& scope) {
  IncomeStatement statement;
  ScopeSums sums = scope_sums(session, scope);
  statement.totals = sums.totals;
  statement.net_income = statement.totals.income - statement.totals.expenses;
  statement.income_rows = sums.income_rows;
  statement.expense_rows = sums.expense_rows;
  // Moved, not copied, which is why sums is not const; its lists must not be read after this.
  statement.expenses_by_category = std::move(sums.expenses_by_category);
  statement.income_by_source = std::move(sums.income_by_source);
  return statement;
}

BalanceSheet balance_sheet(db::Session& session) {
  BalanceSheet sheet;
  sheet.totals = counted_totals(session, std::nullopt);
  sheet.net_worth = sheet.totals.income - sheet.totals.expenses;
  sheet.total_subscription_liability = base::Decimal::from_cents(0);
  for (auto& bill : planning::Subscription::load_all(session)) {
    if (!bill.active) continue;
    // Adds one payment per active bill whatever its cycle: 120.00 yearly and 10.00 monthly give
    // 130.00. The sum comes before the move below, which gives the bill away.
    sheet.total_subscription_liability += bill.amount;
    sheet.active_subscriptions.push_back(std::move(bill));
  }
  sheet.income_sources = planning::IncomeSource::load_active(session);
  sheet.total_monthly_income = base::Decimal::from_cents(0);
  for (const auto& source : sheet.income_sources) {
    // Takes the monthly figure rather than the amount, so that sources of different frequencies
    // can be added.
    sheet.total_monthly_income += source.monthly_amount();
  }
  return sheet;
}

// Groups on the first ten characters of the stored date, the same "YYYY-MM-DD" text cash_flow
// looks up. The window's end is exclusive, and a day without rows has no entry.
std::map<std::string, Totals> daily_totals(db::Session& session, const core::Window& window) {
  static const std::string by_day_sql = "SELECT substr(date, 1, 10) AS day, " +
                                        core::counted_stored_cents("income") + ", " +
                                        core::counted_stored_cents("expense") +
                                        " FROM \"transaction\" WHERE date >= ? AND date < ? "
                                        "GROUP BY day";
  std::map<std::string, Totals> by_day;
  db::Statement rows = session.query(by_day_sql, window.first, window.second);
  while (rows.step()) {
    by_day[rows.get_text(0)] = {core::read_cents(rows, 1), core::read_cents(rows, 2)};
  }
  return by_day;
}

std::vector<CashFlowDay> cash_flow(db::Session& session, int year, unsigned month) {
  const core::Window window = core::month_window(year, static_cast<int>(month));
  const Totals opening = counted_totals(session, window.first);
  const std::map<std::string, Totals> by_day = daily_totals(session, window);

  std::vector<CashFlowDay> days;
  // With 500 income and 200 expenses before the month, the balance opens at 300; a first day with
  // 50 spent gives net -50 and balance 250.
  base::Decimal balance = opening.income - opening.expenses;
  const int count = base::days_in_month(year, month);
  for (int d = 1; d <= count; ++d) {
    // The dereference relies on year and month naming a real month, which the caller must have
    // checked.
    const base::Date date = *base::make_date(year, month, static_cast<unsigned>(d));
    const auto found = by_day.find(base::format_date(date));
    const Totals day = found == by_day.end() ? Totals{} : found->second;
    const base::Decimal net = day.income - day.expenses;
    balance += net;
    days.push_back({date, day.income, day.expenses, net, balance});
  }
  return days;
}

TaxReport tax_report(db::Session& session, int year) {
  // The scope covers the whole year, archived rows included, with no account condition.
  const RowScope scope{core::year_window(year), true, {}};
  std::optional<ScopeSums> kept = kept_scope_sums(session, scope);
  // Sums everything afresh only when no kept sums came back for this scope.
  ScopeSums sums = kept ? std::move(*kept) : scope_sums(session, scope);
  return {sums.totals, std::move(sums.income_by_source), std::move(sums.expenses_by_category)};
}

}  // namespace reports::accounting
