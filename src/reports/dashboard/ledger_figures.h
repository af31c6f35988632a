#pragma once
// Figures the dashboard, the health score and the insights share: the planned monthly income
// and bills, the debt bills, the emergency-fund goal, counted totals of a window, and the
// rounding rules of their ratios.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"
#include "planning/bills/bills.h"
#include "planning/goals/goals.h"
#include "planning/income/income_sources.h"

namespace reports {

// The local date and time of the request as the naive date-time the ledger stores.
core::DateTime now_naive();

// The active bills in id order.
std::vector<planning::Subscription> active_bills(db::Session& session);

// The sum of the sources' monthly equivalents; 0 without any.
base::Decimal total_monthly_income(const std::vector<planning::IncomeSource>& sources);
// The sum of the bills whose billing cycle is exactly "monthly".
base::Decimal monthly_bills_total(const std::vector<planning::Subscription>& bills);
// The monthly bills that are debts: a debt category name, or a debt keyword in the name.
base::Decimal debt_payments(db::Session& session, const std::vector<planning::Subscription>& bills);

// The first goal in id order whose name contains "Emergency Fund", ignoring ASCII case.
std::optional<planning::FinancialGoal> emergency_fund_goal(db::Session& session);

// A row of the ledger as the dashboard and the insights read it: the columns they use, all of
// them held by the date index, so a month's rows are read without their table pages.
struct MonthRow {
  std::int64_t id = 0;
  core::DateTime date{};
  base::Decimal amount;
  std::optional<std::string> description;
  std::int64_t category_id = 0;
  std::string transaction_type;
  std::optional<std::int64_t> archived_year;
  bool is_split = false;
  std::optional<std::int64_t> income_source_id;
  std::optional<std::string> account_name;
  std::optional<std::int64_t> subscription_id;
};
// The window of the calendar month of `day`.
core::Window window_of_month(const base::Date& day);

// The rows dated in the calendar month of `day`, archived ones too, in date then id order.
std::vector<MonthRow> rows_of_month(db::Session& session, const base::Date& day);

// Counted income and spending of a month's rows, archived rows included.
struct CountedTotals {
  base::Decimal income = base::Decimal(0);
  base::Decimal expenses = base::Decimal(0);
};
// Those of `count` calendar months from the month of `first_month` on, oldest first, in one
// grouped query.
std::vector<CountedTotals> monthly_counted_totals(db::Session& session,
                                                  const base::Date& first_month, int count);

// All income less all other rows over the whole ledger, excluded categories included, each
// row rounded half-up to cents.
base::Decimal all_time_balance(db::Session& session);
// The same over the rows dated on or after `from`.
base::Decimal balance_from(db::Session& session, const core::DateTime& from);

// Ties-to-even rounding of a floating-point figure, as the binary value stands.
double round_one_decimal(double value);
long round_whole(double value);
// part / whole x 100 to one decimal, ties to even; 0 when whole is not above 0.
base::Decimal percent_one_decimal(const base::Decimal& part, const base::Decimal& whole);

// "%B %Y" and "%b" of a date, in English.
std::string month_year_text(const base::Date& date);
std::string short_month_name(const base::Date& date);

// A running period compared with the one before it: its days up to today, and as many days
// from the start of the previous period, held to that period's last day (the 31st against a
// 30-day month ends on the 30th).
struct SpanToDate {
  base::Date first;
  base::Date last;
  base::Date previous_first;
  base::Date previous_last;
};
SpanToDate span_to_date(const base::Date& first, const base::Date& last,
                        const base::Date& previous_first, const base::Date& previous_last,
                        const base::Date& today);
// The days of a span as a label: "Nov 1–17", "Nov 17", "Jul 1 – Aug 17"; the year follows when
// it is not that of `today` ("Dec 1–17, 2025").
std::string span_text(const base::Date& first, const base::Date& last, const base::Date& today);

}  // namespace reports
