/*
 * Turns ledger rows, bills, income sources and goals into shared figures, then rounds them and
 * labels their dates. Monthly totals take one of two routes: the sums by month, or a grouped query
 * over the rows when ledger_sums_by_month declines. Both routes match months by the text of
 * core::month_key and add up in whole cents before making a Decimal. No function keeps state
 * between calls beyond constant SQL text, so they can be called in any order.
 */
#include "reports/dashboard/ledger_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/clock.h"
#include "base/dates.h"
#include "base/text.h"
#include "core/pages/filters.h"
#include "core/records/category.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "reports/dashboard/word_lists.h"

namespace reports {

core::DateTime now_naive() {
  // Rewraps the local clock's count without a zone, so it compares directly with the wall-clock
  // dates in the ledger.
  return core::DateTime{base::Clock::now_local().time_since_epoch()};
}

std::vector<planning::Subscription> active_bills(db::Session& session) {
  std::vector<planning::Subscription> bills;
  for (auto& bill : planning::Subscription::load_all(session)) {
    if (bill.active) bills.push_back(std::move(bill));
  }
  std::sort(bills.begin(), bills.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return bills;
}

base::Decimal total_monthly_income(const std::vector<planning::IncomeSource>& sources) {
  base::Decimal total(0);
  for (const auto& source : sources) total += source.monthly_amount();
  return total;
}

base::Decimal monthly_bills_total(const std::vector<planning::Subscription>& bills) {
  base::Decimal total(0);
  for (const auto& bill : bills) {
    // Bills on other cycles are left out whole, not spread over months: a yearly bill of 120.00
    // adds nothing here, not 10.00.
    if (bill.billing_cycle == "monthly") total += bill.amount;
  }
  return total;
}

base::Decimal debt_payments(db::Session& session,
                            const std::vector<planning::Subscription>& bills) {
  // All category names are read once, so the loop needs no query per bill. A bill whose category
  // is not found can still count through its own name.
  std::map<std::int64_t, std::string> names;
  db::Statement rows = session.prepare("SELECT id, name FROM category");
  while (rows.step()) names[rows.get_int(0)] = rows.get_text(1);
  base::Decimal total(0);
  for (const auto& bill : bills) {
    if (bill.billing_cycle != "monthly") continue;
    const auto name = names.find(bill.category_id);
    const bool debt_category =
        name != names.end() && std::find(DEBT_CATEGORY_NAMES.begin(), DEBT_CATEGORY_NAMES.end(),
                                         name->second) != DEBT_CATEGORY_NAMES.end();
    // One test is enough and the bill is added once: "Car Loan" at 200.00 filed under "Loans" adds
    // 200.00, not 400.00. The category must match exactly, case included, while the bill's name is
    // lower-cased because the keywords are.
    if (debt_category || base::contains_any(base::to_lower(bill.name), DEBT_KEYWORDS)) {
      total += bill.amount;
    }
  }
  return total;
}

std::optional<planning::FinancialGoal> emergency_fund_goal(db::Session& session) {
  const auto id = session.scalar_int(
      "SELECT id FROM financial_goal WHERE name LIKE '%Emergency Fund%' ORDER BY id LIMIT 1");
  if (!id) return std::nullopt;
  return planning::FinancialGoal::find(session, *id);
}

core::Window window_of_month(const base::Date& day) {
  // The day of the month plays no part. A chrono month converts explicitly to unsigned, hence the
  // double cast.
  return core::month_window(static_cast<int>(day.year()),
                            static_cast<int>(static_cast<unsigned>(day.month())));
}

std::vector<MonthRow> rows_of_month(db::Session& session, const base::Date& day) {
  // The column order is tied to the get_ indexes below and to the field order of MonthRow, which
  // is filled by position; change all three together. The upper bound is exclusive, so midnight on
  // the next 1st belongs to the next month.
  static const std::string rows_sql =
      "SELECT id, date, amount, description, category_id, transaction_type, archived_year, "
      "is_split, income_source_id, account_name, subscription_id FROM \"transaction\" WHERE "
      "date >= ? AND date < ? ORDER BY date, id";
  const base::Date first = day.year() / day.month() / 1;
  const std::string key = core::month_key(first);
  std::vector<MonthRow> rows;
  // Room for the month at once, from its kept count (exact where the rows lie in the month
  // they are filed under, close elsewhere): growing the list moves every row again, into
  // memory not touched before.
  for (const auto& month :
       core::sums_by_month(session, {}, key, core::month_key(base::add_months(first, 1)))) {
    rows.reserve(static_cast<std::size_t>(month.sums.count()));
  }
  const core::Window window = window_of_month(first);
  db::Statement row = session.query(rows_sql, window.first, window.second);
  while (row.step()) {
    rows.push_back({row.get_int(0), row.get_datetime(1).value_or(core::DateTime{}),
                    row.get_money(2), row.get_optional_text(3), row.get_int(4), row.get_text(5),
                    row.get_optional_int(6), row.get_bool(7), row.get_optional_int(8),
                    row.get_optional_text(9), row.get_optional_int(10)});
  }
  return rows;
}

namespace {

// The route for when the sums by month cannot be used. `first` must be the 1st of a month, or the
// window would cut off that month's early days.
std::vector<CountedTotals> counted_totals_from_rows(db::Session& session, const base::Date& first,
                                                    int count) {
  static const std::string sql =
      "SELECT substr(date, 1, 7), " +
      core::stored_cents_sum("CASE WHEN transaction_type = 'income' THEN cents ELSE 0 END") + ", " +
      core::stored_cents_sum("CASE WHEN transaction_type = 'expense' THEN cents ELSE 0 END") +
      " FROM \"transaction\" WHERE date >= ? AND date < ? AND " + core::counts_toward_totals() +
      " GROUP BY 1";
  db::Statement rows = session.query(sql, core::start_of_day(first),
                                     core::start_of_day(base::add_months(first, count)));
  // GROUP BY gives no row for a month without counted rows, so the results are keyed first and the
  // calendar is walked afterwards. From 2025-11 with a count of 3 and rows in November and
  // January, 2025-12 is filled with zeros and the list still has three entries.
  std::map<std::string, CountedTotals> by_month;
  while (rows.step()) {
    by_month[rows.get_text(0)] = {base::Decimal::from_cents(rows.get_int(1)),
                                  base::Decimal::from_cents(rows.get_int(2))};
  }
  std::vector<CountedTotals> months;
  for (int i = 0; i < count; ++i) {
    const auto found = by_month.find(core::month_key(base::add_months(first, i)));
    months.push_back(found == by_month.end()
                         ? CountedTotals{base::Decimal::from_cents(0), base::Decimal::from_cents(0)}
                         : found->second);
  }
  return months;
}

}  // namespace

std::vector<CountedTotals> monthly_counted_totals(db::Session& session,
                                                  const base::Date& first_month, int count) {
  const base::Date first = first_month.year() / first_month.month() / 1;
  if (!core::ledger_sums_by_month(session)) return counted_totals_from_rows(session, first, count);
  const auto key = [&first](int months) {
    return core::month_key(base::add_months(first, months));
  };
  std::map<std::string, core::LedgerSums> by_month;
  for (auto& month : core::sums_by_month(session, {}, key(0), key(count))) {
    by_month.emplace(month.month, std::move(month.sums));
  }
  std::vector<CountedTotals> months;
  for (int i = 0; i < count; ++i) {
    // Indexing the map creates empty sums for an absent month, so entry i always stands for i
    // months after the first.
    const core::LedgerSums& sums = by_month[key(i)];
    months.push_back({base::Decimal::from_cents(sums.of("income").counted_cents()),
                      base::Decimal::from_cents(sums.of("expense").counted_cents())});
  }
  return months;
}

base::Decimal all_time_balance(db::Session& session) {
  // Neither end is bounded, so rows dated in the future count too.
  return base::Decimal::from_cents(
      core::sums_between(session, {}, std::nullopt, std::nullopt).balance_cents());
}

base::Decimal balance_from(db::Session& session, const core::DateTime& from) {
  return base::Decimal::from_cents(
      core::sums_between(session, {}, from, std::nullopt).balance_cents());
}

double round_one_decimal(double value) {
  // printf rounds the exact binary value, ties to even: the rule the figures are defined by.
  char text[64];
  // 0.25 is an exact tie and gives 0.2; 0.35 is stored slightly below its written value and gives
  // 0.3. Writing and reading back use the same locale, so the decimal point agrees.
  std::snprintf(text, sizeof text, "%.1f", value);
  return std::strtod(text, nullptr);
}

long round_whole(double value) {
  // lrint follows the current rounding mode, ties to even by default: 2.5 gives 2 and 3.5 gives 4.
  return std::lrint(value);
}

base::Decimal percent_one_decimal(const base::Decimal& part, const base::Decimal& whole) {
  // Returns before the division, so a zero whole never divides. Otherwise 1 of 16 is 6.25 and
  // rounds to 6.2, while 3 of 16 is 18.75 and rounds to 18.8.
  if (whole <= base::Decimal(0)) return base::Decimal(0).round(1);
  return (part / whole * base::Decimal(100)).round(1, base::RoundingMode::HalfEven);
}

std::string month_year_text(const base::Date& date) {
  return core::month_name(static_cast<int>(static_cast<unsigned>(date.month()))) + " " +
         std::to_string(static_cast<int>(date.year()));
}

std::string short_month_name(const base::Date& date) {
  return core::month_name(static_cast<int>(static_cast<unsigned>(date.month()))).substr(0, 3);
}

SpanToDate span_to_date(const base::Date& first, const base::Date& last,
                        const base::Date& previous_first, const base::Date& previous_last,
                        const base::Date& today) {
  // Needs first <= last, as std::clamp does. A today before the period gives its first day alone;
  // one after it gives the whole period.
  const base::Date to_date = std::clamp(today, first, last);
  // On October 31 against September, 30 days are added to September 1, which lands on October 1;
  // the min below pulls it back to September 30.
  const base::Date same_day = base::add_days(previous_first, base::days_between(first, to_date));
  return {first, to_date, previous_first, std::min(same_day, previous_last)};
}

std::string span_text(const base::Date& first, const base::Date& last, const base::Date& today) {
  const auto day = [](const base::Date& date) { return std::to_string(unsigned(date.day())); };
  std::string text = short_month_name(first) + " " + day(first);
  // The year is compared too, since the same month in two years would otherwise pass for one
  // month.
  if (first.month() != last.month() || first.year() != last.year()) {
    text += " – " + short_month_name(last) + " " + day(last);
  } else if (first != last) {
    text += "–" + day(last);
  }
  // Only the end's year is tested: December 20, 2025 to January 5, 2026, seen in 2026, reads "Dec
  // 20 – Jan 5".
  if (last.year() != today.year()) text += ", " + std::to_string(int(last.year()));
  return text;
}

}  // namespace reports
