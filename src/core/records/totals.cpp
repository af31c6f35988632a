#include "core/records/totals.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::string_view kFlaggedIds = "SELECT id FROM category WHERE exclude_from_totals = 1";

template <class Row>
std::vector<Row> without_flagged(db::Session& session, const std::vector<Row>& rows,
                                 const std::optional<std::set<std::int64_t>>& excluded) {
  const std::set<std::int64_t> flagged = excluded ? *excluded : excluded_category_ids(session);
  std::vector<Row> kept;
  kept.reserve(rows.size());
  for (const auto& row : rows) {
    if (!flagged.contains(row.category_id)) kept.push_back(row);
  }
  return kept;
}

// The column's range, to which every amount is held before it is rounded.
constexpr double kLargestAmount = 99999999.99;

// The amount held to the column's range; text that is no number (an older writer's) reads as 0,
// as a row reads it.
std::string clamped(std::string_view amount_sql) {
  return "MIN(MAX((" + std::string(amount_sql) + ") + 0.0, -99999999.99), 99999999.99)";
}

std::string counted_cents_case(std::string_view transaction_type, std::string_view value) {
  return "CASE WHEN transaction_type = '" + std::string(transaction_type) + "' AND " +
         counts_toward_totals() + " THEN " + std::string(value) + " END";
}

}  // namespace

std::string counts_toward_totals(std::string_view table) {
  const std::string column = std::string(table) + ".category_id";
  return "(" + column + " IS NULL OR " + column + " NOT IN (" + std::string(kFlaggedIds) + "))";
}

std::string split_counts_toward_totals(std::string_view table) {
  return "(" + std::string(table) + ".category_id NOT IN (" + std::string(kFlaggedIds) + "))";
}

std::string micro_units(std::string_view amount_sql) {
  return "CAST(ROUND(MIN(MAX(" + std::string(amount_sql) +
         ", -99999999.99), 99999999.99) * 1000000) AS INTEGER)";
}

std::string micro_sum(std::string_view micros_sql) {
  const std::string micros(micros_sql);
  return "COALESCE(SUM((" + micros + ") / 1000000), 0), COALESCE(SUM((" + micros +
         ") % 1000000), 0)";
}

base::Decimal read_micro_sum(const db::Statement& row, int first) {
  return base::Decimal(row.get_int(first)) + from_micro_units(row.get_int(first + 1));
}

base::Decimal from_micro_units(std::int64_t micros) {
  return base::Decimal(micros).divide(base::Decimal(1000000), 6);
}

std::string half_up_cents(std::string_view amount_sql) {
  // t, the amount's cents cut toward zero, is off by one at most (near a whole cent, far from
  // any half). The half cent beyond it, (2t + 1) / 200 divided in binary, is the double nearest
  // that decimal: an amount at or past it has a decimal value at or past the half, and so goes
  // up (for a negative amount, the half below goes down). Exactly the rows' own rule, in SQL any
  // program's triggers can run.
  const std::string a = clamped(amount_sql);
  const std::string t = "CAST(" + a + " * 100 AS INTEGER)";
  return "(" + t + " + (" + a + " >= (2 * " + t + " + 1) / 200.0) - (" + a + " <= (2 * " + t +
         " - 1) / 200.0))";
}

std::int64_t half_up_cents(const base::Decimal& amount) {
  const double stored = std::clamp(amount.to_double(), -kLargestAmount, kLargestAmount);
  return base::Decimal::from_double(stored).value_or(base::Decimal(0)).to_cents();
}

std::string stored_cents_sum(std::string_view cents_sql) {
  return "COALESCE(SUM(" + std::string(cents_sql) + "), 0)";
}

std::string counted_stored_cents(std::string_view transaction_type) {
  return stored_cents_sum(counted_cents_case(transaction_type, "cents"));
}

base::Decimal read_cents(const db::Statement& row, int column) {
  return base::Decimal::from_cents(row.get_int(column));
}

std::set<std::int64_t> excluded_category_ids(db::Session& session) {
  db::Statement statement = session.prepare(kFlaggedIds);
  std::set<std::int64_t> ids;
  while (statement.step()) ids.insert(statement.get_int(0));
  return ids;
}

std::vector<std::string> excluded_category_names(db::Session& session) {
  db::Statement statement =
      session.prepare("SELECT name FROM category WHERE exclude_from_totals = 1 ORDER BY name");
  std::vector<std::string> names;
  while (statement.step()) names.push_back(statement.get_text(0));
  return names;
}

std::vector<Transaction> counted(db::Session& session, const std::vector<Transaction>& transactions,
                                 const std::optional<std::set<std::int64_t>>& excluded) {
  return without_flagged(session, transactions, excluded);
}

std::vector<TransactionSplit> counted_splits(
    db::Session& session, const std::vector<TransactionSplit>& splits,
    const std::optional<std::set<std::int64_t>>& excluded) {
  return without_flagged(session, splits, excluded);
}

}  // namespace core
