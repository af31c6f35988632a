#pragma once
// The accounting reports: the income statement, the balance sheet, the day-by-day cash flow
// and the tax-year report. Each is computed on request from aggregate queries; nothing is
// written.

#include <map>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "db/session.h"
#include "planning/bills/bills.h"
#include "planning/income/income_sources.h"
#include "reports/accounting/report_rows.h"

namespace reports::accounting {

enum class RowType { income, expense };

// The counted rows of one type in a scope by date and then id, read one at a time so that a
// page writes each out as it is read; the texts hold until the next row.
class StatementRows {
 public:
  StatementRows(db::Session& session, const RowScope& scope, RowType type);
  bool next();

  std::int64_t id() const { return id_; }
  std::string_view date() const { return date_; }  // "YYYY-MM-DD"
  std::string_view description() const { return description_; }
  std::string_view category() const { return category_; }  // "Uncategorized" without one
  std::string_view account() const { return account_; }    // "" without one
  const base::Decimal& amount() const { return amount_; }

 private:
  db::Statement statement_;
  std::int64_t id_ = 0;
  std::string date_, description_, category_, account_;
  base::Decimal amount_;
};

struct IncomeStatement {
  Totals totals;
  base::Decimal net_income;
  // The rows StatementRows lists of each type.
  std::size_t income_rows = 0;
  std::size_t expense_rows = 0;
  std::vector<NamedAmount> expenses_by_category;
  std::vector<NamedAmount> income_by_source;
};

// The figures of the scope's counted rows; the roll-up may sum to less than the expenses when
// a split row has shares in excluded categories, since totals hold whole amounts.
IncomeStatement income_statement(db::Session& session, const RowScope& scope);

struct BalanceSheet {
  Totals totals;
  base::Decimal net_worth;
  std::vector<planning::Subscription> active_subscriptions;
  base::Decimal total_subscription_liability;
  std::vector<planning::IncomeSource> income_sources;
  base::Decimal total_monthly_income;
};

BalanceSheet balance_sheet(db::Session& session);

struct CashFlowDay {
  base::Date date;
  base::Decimal income;
  base::Decimal expenses;
  base::Decimal net;
  base::Decimal balance;  // running balance after the day
};

// Every day of the month, the running balance starting from every counted row before it.
std::vector<CashFlowDay> cash_flow(db::Session& session, int year, unsigned month);
// The counted totals of each day of the window that has rows, by "YYYY-MM-DD".
std::map<std::string, Totals> daily_totals(db::Session& session, const core::Window& window);

struct TaxReport {
  Totals totals;
  std::vector<NamedAmount> income_by_source;
  std::vector<NamedAmount> expenses_by_category;
};

TaxReport tax_report(db::Session& session, int year);

}  // namespace reports::accounting
