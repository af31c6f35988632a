#include "reports/accounting/report_rows.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/records/totals.h"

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

// Groups merged by name, each keeping the key of its first row.
class FirstMet {
 public:
  void add(const std::string& name, const base::Decimal& amount, const std::string& met) {
    auto [entry, inserted] = groups_.try_emplace(name, Entry{amount, met});
    if (inserted) return;
    entry->second.amount += amount;
    entry->second.met = std::min(entry->second.met, met);
  }

  std::vector<NamedAmount> in_order() const {
    std::vector<std::pair<std::string, NamedAmount>> keyed;
    for (const auto& [name, entry] : groups_) {
      keyed.push_back({entry.met, {name, entry.amount.quantize_cents()}});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NamedAmount> ordered;
    for (auto& [met, group] : keyed) ordered.push_back(std::move(group));
    return ordered;
  }

 private:
  struct Entry {
    base::Decimal amount;
    std::string met;
  };
  std::map<std::string, Entry> groups_;
};

// The names the groups are shown under: each category's roll-up name and each source's name.
struct Names {
  std::map<std::int64_t, std::string> roll_up;
  std::map<std::int64_t, std::string> sources;

  static Names load(db::Session& session) {
    Names names;
    db::Statement categories = session.prepare(
        "SELECT own.id, COALESCE(parent.name, own.name) FROM category own "
        "LEFT JOIN category parent ON parent.id = own.parent_category_id");
    while (categories.step()) names.roll_up[categories.get_int(0)] = categories.get_text(1);
    db::Statement sources = session.prepare("SELECT id, name FROM income_source");
    while (sources.step()) names.sources[sources.get_int(0)] = sources.get_text(1);
    return names;
  }

  std::string category(const std::optional<std::int64_t>& id) const {
    const auto found = id ? roll_up.find(*id) : roll_up.end();
    return found == roll_up.end() ? std::string(kUncategorized) : found->second;
  }
  std::string source(const std::optional<std::int64_t>& id) const {
    const auto found = id ? sources.find(*id) : sources.end();
    return found == sources.end() ? std::string(kOtherIncome) : found->second;
  }
};

// One pass over the scope's rows, grouped by everything the sums tell apart.
std::string row_groups_sql(const RowScope& scope) {
  const std::string shared = "(" + column("is_split") +
                             " = 1 AND EXISTS (SELECT 1 FROM transaction_splits s WHERE "
                             "s.transaction_id = " +
                             column("id") + "))";
  return "SELECT " + column("category_id") + ", " + column("transaction_type") + ", " +
         column("income_source_id") + ", " + shared + ", " +
         core::micro_sum(core::micro_units(column("amount"))) + ", MIN(" + met_key() +
         "), COUNT(*) FROM " + std::string(kTable) + " WHERE " + scope_condition(scope) + " AND " +
         column("transaction_type") + " IN ('income', 'expense') GROUP BY 1, 2, 3, 4";
}

// The counted shares of the scope's counted split rows, by the share's category.
std::string share_groups_sql(const RowScope& scope) {
  return "SELECT transaction_splits.category_id, " +
         core::micro_sum(core::micro_units("transaction_splits.amount")) + ", MIN(" +
         met_key("transaction_splits.id") + ") FROM transaction_splits JOIN " +
         std::string(kTable) + " ON " + column("id") +
         " = transaction_splits.transaction_id WHERE " + scope_condition(scope) + " AND " +
         column("transaction_type") + " = 'expense' AND " + core::counts_toward_totals(kTable) +
         " AND " + column("is_split") + " = 1 AND " + core::split_counts_toward_totals() +
         " GROUP BY 1";
}

}  // namespace

std::string scope_condition(const RowScope& scope) {
  std::string sql = column("date") + " >= ?1 AND " + column("date") + " < ?2";
  // The unary plus keeps the planner off the open-rows index, which lacks the source and split
  // columns, so the sums read the date-totals index alone.
  if (!scope.include_archived) sql += " AND +" + column("archived_year") + " IS NULL";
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

ScopeSums scope_sums(db::Session& session, const RowScope& scope) {
  const std::set<std::int64_t> excluded = core::excluded_category_ids(session);
  const Names names = Names::load(session);
  base::Decimal income = base::Decimal(0);
  base::Decimal expenses = base::Decimal(0);
  std::size_t income_rows = 0, expense_rows = 0;
  FirstMet by_category, by_source;

  db::Statement rows = session.prepare(row_groups_sql(scope));
  bind_scope(rows, scope);
  while (rows.step()) {
    const auto category = rows.get_optional_int(0);
    if (category && excluded.contains(*category)) continue;
    const base::Decimal amount = core::read_micro_sum(rows, 4);
    const std::string met = rows.get_text(6);
    const auto count = static_cast<std::size_t>(rows.get_int(7));
    if (rows.get_text(1) == "income") {
      income += amount;
      income_rows += count;
      by_source.add(names.source(rows.get_optional_int(2)), amount, met);
      continue;
    }
    expenses += amount;
    expense_rows += count;
    if (!rows.get_bool(3)) by_category.add(names.category(category), amount, met);
  }
  db::Statement shares = session.prepare(share_groups_sql(scope));
  bind_scope(shares, scope);
  while (shares.step()) {
    by_category.add(names.category(shares.get_optional_int(0)), core::read_micro_sum(shares, 1),
                    shares.get_text(3));
  }
  return {{income.quantize_cents(), expenses.quantize_cents()},
          income_rows,
          expense_rows,
          by_category.in_order(),
          by_source.in_order()};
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

}  // namespace reports::accounting
