/*
 * Answers counts, balances and totals over the ledger from two tables of kept monthly sums, and
 * turns to the ledger's own rows where those sums cannot give the answer. A window given as
 * date-times is cut at month starts: whole months come from the kept tables, the ragged ends from
 * the rows, and the pieces are added up. This needs ledger_sums_by_month to hold; sums_between and
 * counted_shares_between test it and fall back to the rows, while the readers taking "YYYY-MM"
 * bounds leave the test to their callers. Dates and months are compared as text, so their stored
 * forms must sort in time order.
 */
#include "core/records/ledger_sums.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/dates.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/totals.h"
#include "db/schema.h"

namespace core {

// Without a label the account stays at its default and is not filtered. A label that is an empty
// string still selects by name, and nothing here yields Account::unlabeled, which a caller must
// set itself.
SumScope account_scope(const std::optional<std::string>& label, SumScope::Archived archived) {
  SumScope scope;
  scope.archived = archived;
  if (label) {
    scope.account = SumScope::Account::label;
    scope.label = *label;
  }
  return scope;
}

std::int64_t ledger_row_count(db::Session& session) {
  if (!ledger_sums_kept(session)) {
    return session.scalar_int("SELECT COUNT(*) FROM \"transaction\"").value_or(0);
  }
  // SUM over an empty table is NULL, hence the COALESCE to 0.
  return session.scalar_int("SELECT COALESCE(SUM(row_count), 0) FROM ledger_month_totals")
      .value_or(0);
}

std::optional<std::int64_t> rows_filed_between(db::Session& session, const base::Date& first,
                                               const base::Date& last) {
  // No value means that no estimate can be had, which callers must tell apart from an estimate of
  // 0.
  if (!ledger_sums_kept(session)) return std::nullopt;
  // Both months are included whole: 2024-03-20 to 2024-04-02 counts the rows filed under March and
  // April, so the result can exceed the rows of those days.
  return session.scalar_int(
      "SELECT COALESCE(SUM(row_count), 0) FROM ledger_month_totals WHERE month >= ? AND month <= ?",
      month_key(first), month_key(last));
}

// Rows that cannot be placed by month are kept under a NULL month. Such a key matters only while
// its row count is not 0, so one that has dropped back to 0 does not turn the monthly readers off.
bool ledger_sums_by_month(db::Session& session) {
  return session
             .scalar_int(
                 "SELECT NOT EXISTS (SELECT 1 FROM ledger_month_totals WHERE month IS "
                 "NULL AND row_count <> 0)")
             .value_or(1) != 0;
}

void TypeSums::add(const TypeSums& other) {
  count += other.count;
  units += other.units;
  micros += other.micros;
  cents += other.cents;
  flagged_cents += other.flagged_cents;
}

const TypeSums& LedgerSums::of(const std::string& type) const {
  // A type that is not present yields a shared all-zero entry, so a lookup neither fails nor adds
  // the type to the map.
  static const TypeSums none;
  const auto found = by_type.find(type);
  return found == by_type.end() ? none : found->second;
}

std::int64_t LedgerSums::count() const {
  std::int64_t count = 0;
  for (const auto& [type, sums] : by_type) count += sums.count;
  return count;
}

base::Decimal LedgerSums::balance() const {
  std::int64_t units = 0;
  std::int64_t micros = 0;
  for (const auto& [type, sums] : by_type) {
    // Units and micros are signed and summed apart, then joined at the end, so micros may be
    // negative on the way. Income of 10 units and 500000 micros less an expense of 3 units and
    // 750000 micros gives 7 and -250000, which is 6.75.
    const int sign = type == "income" ? 1 : -1;
    units += sign * sums.units;
    micros += sign * sums.micros;
  }
  return base::Decimal(units) + from_micro_units(micros);
}

// Adds rows already rounded to cents, so it can differ from balance(): three incomes of 0.004 are
// 0 cents here but 0.012 there.
std::int64_t LedgerSums::balance_cents() const {
  std::int64_t cents = 0;
  for (const auto& [type, sums] : by_type) cents += type == "income" ? sums.cents : -sums.cents;
  return cents;
}

void LedgerSums::add(const LedgerSums& other) {
  // Indexing creates a type missing here with zero sums, so the result holds the types of both
  // sides.
  for (const auto& [type, sums] : other.by_type) by_type[type].add(sums);
}

namespace {

// For a row without a category this test is not true, so the row counts as unflagged. The column
// is unqualified so that the same text works on the ledger and on the kept category sums.
constexpr std::string_view kFlagged =
    "category_id IN (SELECT id FROM category WHERE exclude_from_totals = 1)";

// The scope's conditions, each led by " AND "; the same columns name the ledger's rows and the
// kept sums.
std::string scope_sql(const SumScope& scope) {
  std::string sql;
  if (scope.archived == SumScope::Archived::open) sql += " AND archived_year IS NULL";
  if (scope.archived == SumScope::Archived::archived) sql += " AND archived_year IS NOT NULL";
  if (scope.account == SumScope::Account::unlabeled) sql += " AND account_name IS NULL";
  if (scope.account == SumScope::Account::label) sql += " AND account_name = ?";
  return sql;
}

// Binds the scope's value, then the given texts; returns the statement.
db::Statement scoped(db::Session& session, const std::string& sql, const SumScope& scope,
                     const std::vector<std::string>& values) {
  db::Statement statement = session.prepare(sql);
  int index = 1;
  // The label takes the first placeholder, so each statement must put scope_sql ahead of its own
  // parameters; a placeholder before it would receive the label instead.
  if (scope.account == SumScope::Account::label) statement.bind(index++, scope.label);
  for (const auto& value : values) statement.bind(index++, value);
  return statement;
}

// Reads rows of (type, count, units, micros, cents) into `into`, and rows of (type, cents) of the
// flagged part.
void read_totals(db::Statement& rows, LedgerSums& into) {
  while (rows.step()) {
    TypeSums& sums = into.by_type[rows.get_text(0)];
    sums.count += rows.get_int(1);
    sums.units += rows.get_int(2);
    sums.micros += rows.get_int(3);
    sums.cents += rows.get_int(4);
  }
}

void read_flagged(db::Statement& rows, LedgerSums& into) {
  while (rows.step()) {
    // Touches flagged_cents alone, so it can run over sums that read_totals has already filled
    // without counting rows twice.
    TypeSums& sums = into.by_type[rows.get_text(0)];
    sums.flagged_cents += rows.get_int(1);
  }
}

// The ledger's own rows of the scope in [start, end), read through its indexes.
LedgerSums read_rows(db::Session& session, const SumScope& scope,
                     const std::optional<std::string>& start,
                     const std::optional<std::string>& end) {
  // The CASE has no ELSE, so unflagged rows give NULL, which SUM skips; COALESCE turns a group
  // with no flagged row into 0.
  const auto flagged = [&](const std::string& value) {
    return "COALESCE(SUM(CASE WHEN " + std::string(kFlagged) + " THEN " + value + " END), 0)";
  };
  // "WHERE 1" lets each later condition start with " AND ", whichever of them are present.
  // micro_sum supplies two columns, units and micros, which is why cents are read from column 4
  // and the flagged part from column 5.
  std::string sql = "SELECT transaction_type, COUNT(*), " + micro_sum(micro_units("amount")) +
                    ", SUM(cents), " + flagged("cents") + " FROM \"transaction\" WHERE 1" +
                    scope_sql(scope);
  std::vector<std::string> values;
  if (start) {
    sql += " AND date >= ?";
    values.push_back(*start);
  }
  if (end) {
    sql += " AND date < ?";
    values.push_back(*end);
  }
  db::Statement rows = scoped(session, sql + " GROUP BY transaction_type", scope, values);
  LedgerSums sums;
  while (rows.step()) {
    TypeSums& type = sums.by_type[rows.get_text(0)];
    type.count = rows.get_int(1);
    type.units = rows.get_int(2);
    type.micros = rows.get_int(3);
    type.cents = rows.get_int(4);
    type.flagged_cents = rows.get_int(5);
  }
  return sums;
}

// The kept sums of months in [first, last) (either end open).
LedgerSums read_kept(db::Session& session, const SumScope& scope,
                     const std::optional<std::string>& first,
                     const std::optional<std::string>& last) {
  std::string months;
  std::vector<std::string> values;
  if (first) {
    months += " AND month >= ?";
    values.push_back(*first);
  }
  if (last) {
    months += " AND month < ?";
    values.push_back(*last);
  }
  LedgerSums sums;
  db::Statement totals = scoped(session,
                                "SELECT transaction_type, SUM(row_count), SUM(units), "
                                "SUM(micros), SUM(cents) FROM ledger_month_totals WHERE 1" +
                                    scope_sql(scope) + months + " GROUP BY transaction_type",
                                scope, values);
  read_totals(totals, sums);
  // Kinds 0 and 1 hold rows under their own category, unsplit and split. Kind 2 holds the shares
  // of split rows and must stay out, or a split row would be counted again through its shares.
  db::Statement flagged =
      scoped(session,
             "SELECT transaction_type, SUM(cents) FROM ledger_category_totals WHERE kind IN (0, 1) "
             "AND " +
                 std::string(kFlagged) + scope_sql(scope) + months + " GROUP BY transaction_type",
             scope, values);
  read_flagged(flagged, sums);
  return sums;
}

// The stored text of a bound, its month and whether it is that month's first moment.
struct Bound {
  std::string text;
  base::Date first_of_month;
  bool at_month_start = false;
};

// For 2024-03-15 10:00 the first of the month is 2024-03-01 and at_month_start is false; for
// 2024-03-01 00:00 it is true, and the month can be taken whole.
Bound bound_of(const DateTime& moment) {
  const base::Date day = base::date_of(moment);
  const base::Date first = day.year() / day.month() / 1;
  return {base::format_datetime(moment), first, moment == start_of_day(first)};
}

}  // namespace

LedgerSums sums_between(db::Session& session, const SumScope& scope,
                        const std::optional<DateTime>& start, const std::optional<DateTime>& end) {
  // With both ends open no month condition is added, so keys with a NULL month are summed too and
  // ledger_sums_by_month need not hold.
  if (!start && !end) return read_kept(session, scope, std::nullopt, std::nullopt);
  const std::optional<Bound> from = start ? std::optional(bound_of(*start)) : std::nullopt;
  const std::optional<Bound> to = end ? std::optional(bound_of(*end)) : std::nullopt;
  const auto text = [](const std::optional<Bound>& bound) {
    return bound ? std::optional(bound->text) : std::nullopt;
  };
  if (!ledger_sums_by_month(session)) return read_rows(session, scope, text(from), text(to));
  // Whole months [first_month, last_month) from the kept sums; the part of a month before the
  // first or from the last one on from the ledger.
  std::optional<base::Date> first_month;
  // A start inside a month moves on to the next one. For 2024-01-15 to 2024-04-10, the kept sums
  // give February and March, and the rows give January 15 to February 1 and April 1 to April 10.
  if (from)
    first_month =
        from->at_month_start ? from->first_of_month : base::add_months(from->first_of_month, 1);
  const std::optional<base::Date> last_month =
      to ? std::optional(to->first_of_month) : std::nullopt;
  // No whole month lies inside. From March 5 to March 20, first_month is April and last_month is
  // March; going on would read two overlapping edges, March 5 to April 1 and March 1 to March 20,
  // so the window is read once from the rows.
  if (first_month && last_month && *first_month >= *last_month) {
    return read_rows(session, scope, text(from), text(to));
  }
  const auto key = [](const std::optional<base::Date>& month) {
    return month ? std::optional(month_key(*month)) : std::nullopt;
  };
  LedgerSums sums = read_kept(session, scope, key(first_month), key(last_month));
  if (from && !from->at_month_start) {
    sums.add(
        read_rows(session, scope, from->text, base::format_datetime(start_of_day(*first_month))));
  }
  if (to && !to->at_month_start) {
    sums.add(read_rows(session, scope, base::format_datetime(start_of_day(*last_month)), to->text));
  }
  return sums;
}

std::vector<MonthSums> sums_by_month(db::Session& session, const SumScope& scope,
                                     const std::string& first, const std::string& end) {
  // A NULL month passes neither comparison, so rows without a usable month are left out of these
  // results.
  const std::string months = " AND month >= ? AND month < ?";
  db::Statement totals =
      scoped(session,
             "SELECT month, CAST(substr(month, 6, 2) AS INTEGER), transaction_type, "
             "SUM(row_count), SUM(units), SUM(micros), SUM(cents) FROM ledger_month_totals "
             "WHERE 1" +
                 scope_sql(scope) + months + " GROUP BY month, transaction_type ORDER BY month",
             scope, {first, end});
  std::vector<MonthSums> found;
  std::map<std::string, std::size_t> position;
  // Finds or appends the entry of a month. The map stores positions rather than pointers because
  // push_back may move the elements; for the same reason the returned reference must not be kept
  // across another call.
  const auto entry = [&](const std::string& month, std::int64_t number) -> LedgerSums& {
    const auto [it, added] = position.emplace(month, found.size());
    if (added) found.push_back({month, number, {}});
    return found[it->second].sums;
  };
  while (totals.step()) {
    TypeSums& sums = entry(totals.get_text(0), totals.get_int(1)).by_type[totals.get_text(2)];
    sums.count += totals.get_int(3);
    sums.units += totals.get_int(4);
    sums.micros += totals.get_int(5);
    sums.cents += totals.get_int(6);
  }
  // Runs second and without an ORDER BY: the totals have already placed their months in order, and
  // the flagged cents are added to those entries. A month found only here would be appended at the
  // end.
  db::Statement flagged = scoped(
      session,
      "SELECT month, CAST(substr(month, 6, 2) AS INTEGER), transaction_type, SUM(cents) FROM "
      "ledger_category_totals WHERE kind IN (0, 1) AND " +
          std::string(kFlagged) + scope_sql(scope) + months + " GROUP BY month, transaction_type",
      scope, {first, end});
  while (flagged.step()) {
    TypeSums& sums = entry(flagged.get_text(0), flagged.get_int(1)).by_type[flagged.get_text(2)];
    sums.flagged_cents += flagged.get_int(3);
  }
  return found;
}

std::vector<std::pair<std::optional<std::string>, std::int64_t>> counts_by_account(
    db::Session& session, SumScope::Archived archived) {
  SumScope scope;
  scope.archived = archived;
  // SQLite sorts NULL first, so rows without an account lead the list. Nothing filters on the
  // count, so an account whose keys add up to 0 rows is still listed.
  db::Statement rows =
      session.prepare("SELECT account_name, SUM(row_count) FROM ledger_month_totals WHERE 1" +
                      scope_sql(scope) + " GROUP BY account_name ORDER BY account_name");
  std::vector<std::pair<std::optional<std::string>, std::int64_t>> counts;
  while (rows.step()) counts.emplace_back(rows.get_optional_text(0), rows.get_int(1));
  return counts;
}

std::vector<MonthSpending> open_spending_by_month(db::Session& session, const std::string& first,
                                                  const std::string& end) {
  // Grouping is by month number and category name, not by full month and id. A window longer than
  // a year would add 2023-03 and 2024-03 together as month 3, and categories sharing a name are
  // merged. HAVING drops groups that no longer hold rows, but keeps those whose amounts merely
  // cancel out.
  db::Statement rows = session.query(
      "SELECT CAST(substr(b.month, 6, 2) AS INTEGER), COALESCE(c.name, 'Uncategorized'), "
      "SUM(b.cents) FROM ledger_category_totals b LEFT JOIN category c ON c.id = "
      "b.category_id WHERE b.month >= ? AND b.month < ? AND b.archived_year IS NULL AND "
      "b.transaction_type = 'expense' AND ((b.kind = 0 AND " +
          counts_toward_totals("b") + ") OR (b.kind = 2 AND " + split_counts_toward_totals("b") +
          ")) GROUP BY 1, 2 HAVING SUM(b.row_count) <> 0",
      first, end);
  std::vector<MonthSpending> spending;
  while (rows.step()) {
    spending.push_back(
        {rows.get_int(0), rows.get_text(1), base::Decimal::from_cents(rows.get_int(2))});
  }
  return spending;
}

std::string month_key(const base::Date& day) {
  // The first seven characters of "2024-03-15" are "2024-03".
  return base::format_date(day).substr(0, 7);
}

// A text sorts before any longer text that begins with it, so a row dated "2024-03-01 00:00:00"
// falls in this gap: the kept sums file it under March, while a window starting at the stored
// midnight misses it.
bool month_start_clear(db::Session& session, const base::Date& month_start) {
  return session
             .scalar_int(
                 "SELECT NOT EXISTS (SELECT 1 FROM \"transaction\" WHERE date >= ? AND date < ?)",
                 month_key(month_start) + "-01 00:00:00", start_of_day(month_start))
             .value_or(0) != 0;
}

namespace {

void add_cents(db::Statement& rows, std::map<std::int64_t, base::Decimal>& into) {
  while (rows.step()) {
    // Starts a category at zero on first sight and adds to it afterwards, so the whole months and
    // both edges can be read into the same map one after another. A category whose cents sum to 0
    // still gets an entry.
    auto [entry, added] = into.try_emplace(rows.get_int(0), base::Decimal::from_cents(0));
    entry->second += base::Decimal::from_cents(rows.get_int(1));
  }
}

}  // namespace

// Expects start to lie before end; counted_shares_between returns early when it does not.
MonthSplit split_by_month(const DateTime& start, const DateTime& end) {
  const Bound from = bound_of(start);
  const Bound to = bound_of(end);
  const base::Date first =
      from.at_month_start ? from.first_of_month : base::add_months(from.first_of_month, 1);
  // From 2024-03-05 to 2024-04-10 the first whole month would be April, which is also where the
  // end falls, so the window stays one edge and no months are set.
  if (first >= to.first_of_month) return {std::nullopt, std::nullopt, {{from.text, to.text}}};
  // From 2024-02-01 00:00 to 2024-04-10 00:00 the months are "2024-02" up to but not including
  // "2024-04", with a single edge from April 1 to April 10.
  MonthSplit split{month_key(first), month_key(to.first_of_month), {}};
  if (!from.at_month_start)
    split.edges.emplace_back(from.text, base::format_datetime(start_of_day(first)));
  if (!to.at_month_start) {
    split.edges.emplace_back(base::format_datetime(start_of_day(to.first_of_month)), to.text);
  }
  return split;
}

std::map<std::int64_t, base::Decimal> counted_shares_between(db::Session& session,
                                                             const std::string& category_ids,
                                                             const std::string& type,
                                                             const DateTime& start,
                                                             const DateTime& end) {
  // Driven from the window's rows (the date index holds is_split), so only their shares are
  // read.
  static const std::string from_rows =
      "SELECT s.category_id, " + stored_cents_sum("s.cents") +
      " FROM \"transaction\" t CROSS JOIN transaction_splits s ON s.transaction_id = t.id WHERE "
      "t.date >= ? AND t.date < ? AND t.transaction_type = ? AND t.is_split = 1 AND "
      "s.category_id IN (SELECT value FROM json_each(?)) AND " +
      split_counts_toward_totals("s") + " GROUP BY 1";
  // By category and month ("+" keeps the planner off the index led by type, which would read
  // every key of the type).
  static const std::string kept =
      "SELECT category_id, SUM(cents) FROM ledger_category_totals WHERE kind = 2 AND "
      "month >= ? AND month < ? AND +transaction_type = ? AND category_id IN (SELECT value FROM "
      "json_each(?)) AND " +
      split_counts_toward_totals("ledger_category_totals") +
      " GROUP BY 1 HAVING SUM(row_count) <> 0";
  std::map<std::int64_t, base::Decimal> sums;
  if (end <= start) return sums;
  MonthSplit split = split_by_month(start, end);
  if (split.first_month && !ledger_sums_by_month(session)) {
    // The monthly sums cannot be relied on here, so the split is replaced by one edge covering the
    // whole window, and the loop below reads it from the rows.
    split = {
        std::nullopt, std::nullopt, {{base::format_datetime(start), base::format_datetime(end)}}};
  }
  if (split.first_month) {
    // Both statements take their parameters in the same order: lower bound, upper bound, type,
    // ids. The ids travel as one JSON text, so the SQL stays the same however many there are.
    db::Statement rows =
        session.query(kept, *split.first_month, *split.last_month, type, category_ids);
    add_cents(rows, sums);
  }
  // Edges and whole months cover separate stretches of the window, so their sums are simply added.
  for (const auto& [first, last] : split.edges) {
    db::Statement rows = session.query(from_rows, first, last, type, category_ids);
    add_cents(rows, sums);
  }
  return sums;
}

// `keys` must end in "AND " and appears twice, so its parameters, like `first` and `end`, should
// be numbered ("?1"): a plain "?" would need a separate binding in each half. IN does not match
// NULL, so no key is returned by both halves.
std::string open_then_archived_keys(const std::string& keys, std::string_view first,
                                    std::string_view end) {
  return keys + "archived_year IS NULL UNION ALL " + keys +
         "archived_year IN (SELECT archived_year FROM ledger_month_totals WHERE month >= " +
         std::string(first) + " AND month < " + std::string(end) +
         " AND archived_year IS NOT NULL)";
}

std::vector<CategoryMonthTotals> counted_totals_of_type(db::Session& session,
                                                        const std::string& type,
                                                        const std::string& first,
                                                        const std::string& end) {
  // The outer grouping joins the open and archived keys of a month and category into one sum.
  // HAVING tests the row count rather than the cents, so a category whose amounts cancel to 0 is
  // still returned.
  static const std::string sql =
      "SELECT month, COALESCE(category_id, 0), SUM(cents) FROM (" +
      open_then_archived_keys(
          "SELECT month, category_id, row_count, cents FROM ledger_category_totals WHERE "
          "transaction_type = ?1 AND month >= ?2 AND month < ?3 AND kind IN (0, 1) AND " +
              counts_toward_totals("ledger_category_totals") + " AND ",
          "?2", "?3") +
      ") GROUP BY month, category_id HAVING SUM(row_count) <> 0";
  db::Statement rows = session.query(sql, type, first, end);
  std::vector<CategoryMonthTotals> totals;
  while (rows.step()) {
    totals.push_back({rows.get_text(0), rows.get_int(1), rows.get_int(2)});
  }
  return totals;
}

std::vector<CategoryMonthSpending> counted_spending_by_month(db::Session& session,
                                                             const std::string& first,
                                                             const std::string& end) {
  // Kind 0 rows count under their own category and kind 2 shares under theirs; kind 1, a split row
  // under its own category, is left out because its shares already stand for it. The comparison
  // with 'income' yields 0 or 1, read back as the flag.
  static const std::string sql = open_then_archived_keys(
      "SELECT month, category_id, transaction_type = 'income', cents FROM "
      "ledger_category_totals b WHERE transaction_type IN ('expense', 'income') AND month >= ?1 "
      "AND month < ?2 AND category_id IS NOT NULL AND ((kind = 0 AND " +
          counts_toward_totals("b") + ") OR (kind = 2 AND " + split_counts_toward_totals("b") +
          ")) AND ",
      "?1", "?2");
  db::Statement rows = session.query(sql, first, end);
  std::vector<CategoryMonthSpending> spending;
  while (rows.step()) {
    spending.push_back({rows.get_text(0), rows.get_int(1), rows.get_bool(2), rows.get_int(3)});
  }
  return spending;
}

bool any_counted_row(db::Session& session, const std::string& first, const std::string& end) {
  // Split rows are judged here by their own category, not by those of their shares. The test on
  // row_count passes over keys that no longer hold rows.
  static const std::string sql =
      "SELECT EXISTS (SELECT 1 FROM ledger_category_totals WHERE month >= ? AND month < ? AND "
      "kind IN (0, 1) AND row_count <> 0 AND " +
      counts_toward_totals("ledger_category_totals") + ")";
  return session.scalar_int(sql, first, end).value_or(0) != 0;
}

// "is_split <> 0" drops both 0 and NULL. Of the rest, a row marked 1 with at least one share is in
// order; a row marked 1 without shares, or marked with another value such as 2, makes the answer
// true.
bool marked_split_without_shares(db::Session& session, const std::string& start,
                                 const std::string& end) {
  // The partial index of the marked rows finds them without reading the window.
  return session
             .scalar_int(
                 "SELECT EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.is_split <> 0 AND "
                 "t.date >= ? AND t.date < ? AND NOT (t.is_split = 1 AND EXISTS (SELECT 1 FROM "
                 "transaction_splits s WHERE s.transaction_id = t.id)))",
                 start, end)
             .value_or(0) != 0;
}

}  // namespace core
