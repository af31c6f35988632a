#include "reports/accounting/report_rows.h"

#include "core/totals.h"

namespace reports::accounting {

namespace {

constexpr std::string_view kTable = "\"transaction\"";

std::string column(std::string_view name) {
  return std::string(kTable) + "." + std::string(name);
}

// Rows are met by date and then id; the key orders groups by their first row.
std::string met_key(std::string_view extra = "") {
  std::string key = column("date") + " || printf('%012d', " + column("id") + ")";
  if (!extra.empty()) key += " || printf('%012d', " + std::string(extra) + ")";
  return key;
}

// Each row's amount is turned into micro-units once, per category and type; only the groups
// are then held against the flagged categories.
std::string totals_sql(const std::string& condition) {
  return "WITH g(category_id, transaction_type, whole, part) AS (SELECT " + column("category_id") +
         ", " + column("transaction_type") + ", " +
         core::micro_sum(core::micro_units(column("amount"))) + " FROM " + std::string(kTable) +
         (condition.empty() ? "" : " WHERE " + condition) +
         " GROUP BY 1, 2) SELECT transaction_type, SUM(whole), SUM(part) FROM g WHERE " +
         core::counts_toward_totals("g") + " GROUP BY transaction_type";
}

Totals read_totals(db::Statement& statement) {
  Totals totals;
  while (statement.step()) {
    const std::string type = statement.get_text(0);
    if (type == "income") totals.income = core::read_micro_sum(statement, 1).quantize_cents();
    if (type == "expense") totals.expenses = core::read_micro_sum(statement, 1).quantize_cents();
  }
  return totals;
}

std::vector<NamedAmount> read_groups(db::Statement& statement) {
  std::vector<NamedAmount> groups;
  while (statement.step()) {
    groups.push_back({statement.get_text(0), core::read_micro_sum(statement, 1).quantize_cents()});
  }
  return groups;
}

}  // namespace

std::string scope_condition(const RowScope& scope) {
  std::string sql = column("date") + " >= ?1 AND " + column("date") + " < ?2";
  if (!scope.include_archived) sql += " AND " + column("archived_year") + " IS NULL";
  if (!scope.account.empty()) {
    std::string account = scope.account.sql(column("account_name"));
    if (const auto mark = account.find('?'); mark != std::string::npos) {
      account.replace(mark, 1, "?3");
    }
    sql += " AND " + account;
  }
  return sql;
}

void bind_scope(db::Statement& statement, const RowScope& scope) {
  statement.bind(1, scope.window.first);
  statement.bind(2, scope.window.second);
  if (scope.account.binds_label()) statement.bind(3, scope.account.label);
}

Totals counted_totals(db::Session& session, const RowScope& scope) {
  db::Statement statement = session.prepare(totals_sql(scope_condition(scope)));
  bind_scope(statement, scope);
  return read_totals(statement);
}

Totals counted_totals_before(db::Session& session, const core::DateTime& end) {
  static const std::string sql = totals_sql(column("date") + " < ?");
  db::Statement statement = session.query(sql, end);
  return read_totals(statement);
}

Totals counted_totals_all(db::Session& session) {
  static const std::string sql = totals_sql("");
  db::Statement statement = session.prepare(sql);
  return read_totals(statement);
}

std::vector<NamedAmount> expenses_by_category(db::Session& session, const RowScope& scope) {
  const std::string rows = scope_condition(scope) + " AND " + column("transaction_type") +
                           " = 'expense' AND " + core::counts_toward_totals(kTable);
  const std::string has_shares = "(" + column("is_split") +
                                 " = 1 AND EXISTS (SELECT 1 FROM transaction_splits s WHERE "
                                 "s.transaction_id = " +
                                 column("id") + "))";
  const std::string sql =
      "WITH parts(category_id, micros, met) AS ("
      "SELECT " +
      column("category_id") + ", " + core::micro_units(column("amount")) + ", " + met_key() +
      " FROM " + std::string(kTable) + " WHERE " + rows + " AND NOT " + has_shares +
      " UNION ALL SELECT transaction_splits.category_id, " +
      core::micro_units("transaction_splits.amount") + ", " + met_key("transaction_splits.id") +
      " FROM transaction_splits JOIN " + std::string(kTable) + " ON " + column("id") +
      " = transaction_splits.transaction_id WHERE " + rows + " AND " + column("is_split") +
      " = 1 AND " + core::split_counts_toward_totals() +
      ") SELECT COALESCE(parent.name, own.name, '" + std::string(kUncategorized) + "') AS label, " +
      core::micro_sum("parts.micros") +
      " FROM parts LEFT JOIN category own ON own.id = parts.category_id"
      " LEFT JOIN category parent ON parent.id = own.parent_category_id"
      " GROUP BY label ORDER BY MIN(parts.met)";
  db::Statement statement = session.prepare(sql);
  bind_scope(statement, scope);
  return read_groups(statement);
}

std::vector<NamedAmount> income_by_source(db::Session& session, const RowScope& scope) {
  const std::string sql =
      "SELECT COALESCE(source.name, '" + std::string(kOtherIncome) + "') AS label, " +
      core::micro_sum(core::micro_units(column("amount"))) + " FROM " + std::string(kTable) +
      " LEFT JOIN income_source source ON source.id = " + column("income_source_id") + " WHERE " +
      scope_condition(scope) + " AND " + column("transaction_type") + " = 'income' AND " +
      core::counts_toward_totals(kTable) + " GROUP BY label ORDER BY MIN(" + met_key() + ")";
  db::Statement statement = session.prepare(sql);
  bind_scope(statement, scope);
  return read_groups(statement);
}

}  // namespace reports::accounting
