/*
 * Works out the figures behind the ledger's lists: the sort order, the balance after each row, and
 * the years and months that have rows. For balances, compute_running_balances takes an opening
 * figure from the sums, then walks the remaining rows with a query whose conditions and bound
 * values come from two helpers that must agree on placeholder order. The period queries use
 * recursive SQL that hops from one distinct year or month to the next. No state is kept between
 * calls.
 */
#include "ledger/lists/ledger.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/dates.h"
#include "core/records/ledger_sums.h"

namespace ledger {

namespace {

// The archived rows' sum an account's balances start from.
base::Decimal pre_roll(db::Session& session, const std::optional<std::string>& label) {
  // Neither date bound is set, so an archived row counts whatever its date, even one inside or
  // after the shown window.
  return core::sums_between(session, core::account_scope(label, core::SumScope::Archived::archived),
                            std::nullopt, std::nullopt)
      .balance()
      .quantize_cents();
}

// 2024 and 3 give the display text "March 2024". A month outside 1 to 12 has an empty name, which
// leaves just a space and the year.
MonthEntry month_entry(int year, unsigned month) {
  const std::string name = month_name(month);
  return {year, month, name, name + " " + std::to_string(year)};
}

}  // namespace

// The comparison is exact, so an empty, misspelt or differently cased value falls through to
// newest first and callers can pass the raw query value.
std::string resolve_date_sort(std::string_view raw) {
  for (const auto sort : VALID_DATE_SORTS) {
    if (raw == sort) return std::string(sort);
  }
  return std::string(SORT_DATE_DESC);
}

std::string date_order_sql(std::string_view sort) {
  // The id settles rows that share a date. Without it their order could change between queries,
  // and OFFSET paging could repeat or miss one.
  return sort == SORT_DATE_ASC ? " ORDER BY date ASC, id ASC" : " ORDER BY date DESC, id DESC";
}

namespace {

// " WHERE ..." for the walked rows.
std::string balance_conditions(bool show_archived, const std::optional<std::string>& label,
                               const std::optional<core::Window>& window) {
  // The label's placeholder comes before the window's two, and bind_balance_values relies on that;
  // the archived test has none. Hidden archived rows plus a label give " WHERE archived_year IS
  // NULL AND account_name = ?".
  std::vector<std::string> conditions;
  if (!show_archived) conditions.emplace_back("archived_year IS NULL");
  if (label) conditions.emplace_back("account_name = ?");
  if (window) conditions.emplace_back("date >= ? AND date < ?");
  std::string sql;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  }
  return sql;
}

void bind_balance_values(db::Statement& statement, const std::optional<std::string>& label,
                         const std::optional<core::Window>& window) {
  // The index moves on only for values that are present: with a label the window takes 2 and 3,
  // without one it takes 1 and 2.
  int index = 1;
  if (label) statement.bind(index++, *label);
  if (window) {
    statement.bind(index++, window->first);
    statement.bind(index++, window->second);
  }
}

// The exact running total of every row ordered before the window.
base::Decimal opening_total(db::Session& session, bool show_archived,
                            const std::optional<std::string>& label, const core::Window& window) {
  // Has to match the archived test in balance_conditions. With archived rows hidden just the open
  // ones are summed, since pre_roll has already added the others.
  const auto archived =
      show_archived ? core::SumScope::Archived::any : core::SumScope::Archived::open;
  return core::sums_between(session, core::account_scope(label, archived), std::nullopt,
                            window.first)
      .balance();
}

}  // namespace

std::map<std::int64_t, base::Decimal> compute_running_balances(
    db::Session& session, bool show_archived, const std::optional<std::string>& label,
    const std::optional<core::Window>& window) {
  // When archived rows are shown they arrive through the opening sum or the walk, so adding
  // pre_roll too would count them twice. When hidden, archived rows worth 100 and earlier open
  // rows worth 20 start the walk at 120.
  base::Decimal running = show_archived ? base::Decimal(0) : pre_roll(session, label);
  // Rows before the shown window only matter through their sum.
  if (window) running += opening_total(session, show_archived, label, *window);
  // The walk runs oldest first whatever order the page shows; keying the result by id lets the
  // caller look balances up in either order.
  const std::string sql = "SELECT id, amount, transaction_type FROM \"transaction\"" +
                          balance_conditions(show_archived, label, window) +
                          " ORDER BY date ASC, id ASC";
  db::Statement rows = session.prepare(sql);
  bind_balance_values(rows, label, window);
  std::map<std::int64_t, base::Decimal> balances;
  while (rows.step()) {
    const base::Decimal amount = rows.get_decimal(1);
    // Every type other than income is subtracted. From 120.00, an expense of 30.50 leaves 89.50,
    // and an income of 10.00 then makes 99.50.
    running = rows.get_text(2) == "income" ? running + amount : running - amount;
    // The end position is just a speed hint: ids that do not rise with the date still land in
    // their right place.
    balances.emplace_hint(balances.end(), rows.get_int(0), running.quantize_cents());
  }
  return balances;
}

bool archived_rows_exist(db::Session& session) {
  return session
             .scalar_int(
                 "SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE archived_year IS NOT NULL)")
             .value_or(0) != 0;
}

// MIN over no rows is NULL, which stops the recursion and is dropped by the outer SELECT. With
// rows archived under 2019 and 2021 the steps are 2019, 2021, NULL.
std::vector<std::int64_t> archived_years(db::Session& session) {
  // One index seek per year (the next archived year above the one found last).
  db::Statement rows = session.prepare(
      "WITH RECURSIVE years(year) AS ("
      " SELECT (SELECT MIN(archived_year) FROM \"transaction\" WHERE archived_year IS NOT NULL)"
      " UNION ALL"
      " SELECT (SELECT MIN(archived_year) FROM \"transaction\" WHERE archived_year > years.year)"
      " FROM years WHERE years.year IS NOT NULL)"
      " SELECT year FROM years WHERE year IS NOT NULL");
  std::vector<std::int64_t> years;
  while (rows.step()) years.push_back(rows.get_int(0));
  return years;
}

std::string month_name(unsigned month) {
  static constexpr std::array<const char*, 12> names = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

// The text comparison does the hopping: "2024-03-05" sorts after its own prefix "2024-03", so
// "date < month" passes over all of March and finds the newest earlier row. The inner limit of 13
// bounds the recursion and the outer one keeps twelve months.
std::vector<MonthEntry> recent_months(db::Session& session) {
  // One index seek per month (the newest open row before the month found last), rather
  // than reading the date of every open row.
  db::Statement rows = session.prepare(
      "WITH RECURSIVE months(month) AS ("
      " SELECT (SELECT substr(date, 1, 7) FROM \"transaction\" WHERE archived_year IS NULL"
      " ORDER BY date DESC LIMIT 1)"
      " UNION ALL"
      " SELECT (SELECT substr(date, 1, 7) FROM \"transaction\" WHERE archived_year IS NULL"
      " AND date < months.month ORDER BY date DESC LIMIT 1)"
      " FROM months WHERE months.month IS NOT NULL LIMIT 13)"
      " SELECT CAST(substr(month, 1, 4) AS INTEGER), CAST(substr(month, 6, 2) AS INTEGER)"
      " FROM months WHERE month IS NOT NULL LIMIT 12");
  std::vector<MonthEntry> months;
  while (rows.step()) {
    months.push_back(
        month_entry(static_cast<int>(rows.get_int(0)), static_cast<unsigned>(rows.get_int(1))));
  }
  // The query finds the newest month first, while callers expect the oldest first.
  std::reverse(months.begin(), months.end());
  return months;
}

std::vector<MonthEntry> fallback_months(const base::Date& today) {
  // One calendar month at a time: stepping back by 30 days would skip a short month and
  // list another twice.
  const std::chrono::year_month current = today.year() / today.month();
  std::vector<MonthEntry> months;
  for (int i = 0; i < 6; ++i) {
    // Subtracting from a year_month carries over the year and ignores the day: from February 2024,
    // i = 2 gives December 2023.
    const std::chrono::year_month back = current - std::chrono::months(i);
    months.push_back(
        month_entry(static_cast<int>(back.year()), static_cast<unsigned>(back.month())));
  }
  return months;
}

}  // namespace ledger
