/*
 * Builds a WHERE clause one condition at a time, with the values its placeholders bind, and runs
 * it to get totals, a count or rows of transactions. While the conditions come to no more than one
 * archive scope, one account and one date window, the filter mirrors them in a sum scope and two
 * dates, and totals and counts come from the ledger sums. Any other condition sends those figures
 * to an SQL aggregate kept under the filter's key. Row lists use the SQL either way.
 */
#include "ledger/lists/row_filter.h"

#include <type_traits>

#include "base/dates.h"
#include "core/records/totals.h"
#include "db/statement.h"

namespace ledger {

// Leaves summable_ to the caller. Values must come in the order of the condition's placeholders,
// because bind numbers them in one run across all conditions.
RowFilter& RowFilter::add(std::string condition, std::vector<Value> values) {
  conditions_.push_back(std::move(condition));
  for (auto& value : values) values_.push_back(std::move(value));
  return *this;
}

RowFilter& RowFilter::where(std::string condition) {
  // Free SQL has no counterpart in scope_, start_ or end_, so sums taken from those would ignore
  // it. Nothing sets the flag back to true.
  summable_ = false;
  return add(std::move(condition), {});
}

RowFilter& RowFilter::where(std::string condition, Value value) {
  summable_ = false;
  return add(std::move(condition), {std::move(value)});
}

RowFilter& RowFilter::where(std::string condition, Value first, Value second) {
  summable_ = false;
  return add(std::move(condition), {std::move(first), std::move(second)});
}

RowFilter& RowFilter::where(std::string condition, std::vector<Value> values) {
  summable_ = false;
  return add(std::move(condition), std::move(values));
}

RowFilter& RowFilter::archived_scope(bool show_archived) {
  if (show_archived) return *this;
  // Tested before the assignment below, which would otherwise make the first call look like a
  // repeat.
  summable_ = summable_ && scope_.archived == core::SumScope::Archived::any;
  scope_.archived = core::SumScope::Archived::open;
  return add("\"transaction\".archived_year IS NULL", {});
}

RowFilter& RowFilter::on_or_after(const core::DateTime& start) {
  // start_ holds one bound while the SQL applies each one added. After 1 March and then 1 January
  // the SQL still begins in March but start_ says January, so a second bound rules the sums out.
  summable_ = summable_ && !start_;
  start_ = start;
  return add("\"transaction\".date >= ?", {base::format_datetime(start)});
}

RowFilter& RowFilter::before(const core::DateTime& end) {
  summable_ = summable_ && !end_;
  end_ = end;
  return add("\"transaction\".date < ?", {base::format_datetime(end)});
}

RowFilter& RowFilter::account(const AccountCondition& condition) {
  if (condition.empty()) return *this;
  summable_ = summable_ && scope_.account == core::SumScope::Account::any;
  // This condition's SQL takes no value; binding one would shift the position of every later
  // value.
  if (!condition.binds_label()) {
    scope_.account = core::SumScope::Account::unlabeled;
    return add(condition.sql(), {});
  }
  scope_.account = core::SumScope::Account::label;
  scope_.label = condition.label;
  return add(condition.sql(), {condition.label});
}

RowFilter& RowFilter::category_in(const std::vector<std::int64_t>& ids) {
  return where("\"transaction\".category_id IN (SELECT value FROM json_each(?))", db::id_list(ids));
}

std::string RowFilter::where_sql() const {
  // Conditions are joined without parentheses, so one with a top-level OR must bring its own.
  std::string sql;
  for (std::size_t i = 0; i < conditions_.size(); ++i) {
    sql += (i == 0 ? " WHERE " : " AND ") + conditions_[i];
  }
  return sql;
}

// With three values and index 2, positions 2, 3 and 4 are filled and 5 is returned.
int RowFilter::bind(db::Statement& statement, int index) const {
  for (const auto& value : values_) {
    std::visit([&](const auto& v) { statement.bind(index++, v); }, value);
  }
  return index;
}

std::string RowFilter::key() const {
  // Each value carries its kind and length, so no two different lists of values read alike.
  std::string text = where_sql();
  // The string "a" adds "|0:1:a" and the integer 12 adds "|2:2:12".
  for (const auto& value : values_) {
    std::visit(
        [&](const auto& v) {
          std::string shown;
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
            shown = v;
          } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, base::Decimal>) {
            shown = v.to_string();
          } else {
            shown = std::to_string(v);
          }
          text += "|" + std::to_string(value.index()) + ":" + std::to_string(shown.size()) + ":" +
                  shown;
        },
        value);
  }
  return text;
}

namespace {

FilteredTotals count_totals(db::Session& session, const RowFilter& filter) {
  // An aggregate without GROUP BY yields exactly one row even when nothing matches, so the result
  // of step needs no check.
  db::Statement row = session.prepare("SELECT " + core::counted_stored_cents("income") + ", " +
                                      core::counted_stored_cents("expense") +
                                      ", COUNT(*) FROM \"transaction\"" + filter.where_sql());
  filter.bind(row);
  row.step();
  return {core::read_cents(row, 0), core::read_cents(row, 1), row.get_int(2)};
}

std::int64_t count_rows(db::Session& session, const RowFilter& filter) {
  db::Statement row = session.prepare("SELECT COUNT(*) FROM \"transaction\"" + filter.where_sql());
  filter.bind(row);
  row.step();
  return row.get_int(0);
}

}  // namespace

FilteredTotals filtered_totals(db::Session& session, const RowFilter& filter) {
  if (filter.summable()) {
    const auto sums = core::sums_between(session, filter.scope(), filter.start(), filter.end());
    return {base::Decimal::from_cents(sums.of("income").counted_cents()),
            base::Decimal::from_cents(sums.of("expense").counted_cents()), sums.count()};
  }
  // The prefix differs from the one in filtered_count, as both keep figures of different types for
  // the same filter.
  return session.kept_figure<FilteredTotals>("ledger.filtered_totals" + filter.key(),
                                             [&] { return count_totals(session, filter); });
}

std::int64_t filtered_count(db::Session& session, const RowFilter& filter) {
  if (filter.summable()) {
    return core::sums_between(session, filter.scope(), filter.start(), filter.end()).count();
  }
  return session.kept_figure<std::int64_t>("ledger.filtered_count" + filter.key(),
                                           [&] { return count_rows(session, filter); });
}

std::vector<core::Transaction> filtered_rows(db::Session& session, const RowFilter& filter,
                                             std::string_view order, std::int64_t limit,
                                             std::int64_t offset) {
  // The order text is spliced in directly after the conditions, so it must be empty or start with
  // a space. SQLite reads a negative limit as no limit.
  db::Statement rows =
      session.prepare("SELECT " + core::Transaction::select_columns() + " FROM \"transaction\"" +
                      filter.where_sql() + std::string(order) + " LIMIT ? OFFSET ?");
  // Limit and offset follow the filter's values: after two of them they take positions 3 and 4.
  const int next = filter.bind(rows);
  rows.bind(next, limit);
  rows.bind(next + 1, offset);
  std::vector<core::Transaction> found;
  while (rows.step()) found.push_back(core::Transaction::from_row(rows));
  return found;
}

}  // namespace ledger
