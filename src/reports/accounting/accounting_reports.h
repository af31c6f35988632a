#pragma once
// The accounting reports: the income statement, the balance sheet, the day-by-day cash flow
// and the tax-year report. Each is computed on request from aggregate queries; nothing is
// written.

#include <string>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "db/session.h"
#include "planning/bills.h"
#include "planning/income_sources.h"
#include "reports/accounting/report_rows.h"

namespace reports::accounting {

// A row as the statement lists it.
struct StatementRow {
  std::int64_t id = 0;
  base::Date date;
  std::string description;
  std::string category;  // "Uncategorized" without one
  std::string account;   // "" without one
  base::Decimal amount;
};

struct IncomeStatement {
  std::vector<StatementRow> income_transactions;
  std::vector<StatementRow> expense_transactions;
  Totals totals;
  base::Decimal net_income;
  std::vector<NamedAmount> expenses_by_category;
  std::vector<NamedAmount> income_by_source;
};

// The counted rows of the scope; the roll-up may sum to less than the expenses when a split
// row has shares in excluded categories, since totals hold whole amounts.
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

struct TaxReport {
  Totals totals;
  std::vector<NamedAmount> income_by_source;
  std::vector<NamedAmount> expenses_by_category;
};

TaxReport tax_report(db::Session& session, int year);

}  // namespace reports::accounting
