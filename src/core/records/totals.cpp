#include "core/records/totals.h"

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

std::string half_up_cents(std::string_view amount_sql) {
  // A half cent divides exactly to .5, which ROUND takes away from zero.
  return "CAST(ROUND(" + micro_units(amount_sql) + " / 10000.0) AS INTEGER)";
}

std::string signed_micro_units() {
  return micro_units("(CASE WHEN transaction_type = 'income' THEN amount ELSE -amount END)");
}

std::string micro_sum(std::string_view micros_sql) {
  const std::string micros(micros_sql);
  return "COALESCE(SUM((" + micros + ") / 1000000), 0), COALESCE(SUM((" + micros +
         ") % 1000000), 0)";
}

std::string counted_micro_total(std::string_view transaction_type) {
  return micro_sum("CASE WHEN transaction_type = '" + std::string(transaction_type) + "' AND " +
                   counts_toward_totals() + " THEN " + micro_units("amount") + " END");
}

base::Decimal read_micro_sum(const db::Statement& row, int first) {
  return base::Decimal(row.get_int(first)) + from_micro_units(row.get_int(first + 1));
}

base::Decimal from_micro_units(std::int64_t micros) {
  return base::Decimal(micros).divide(base::Decimal(1000000), 6);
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
