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

// Where a group's first row stands when the rows are read by date and then id; a split row's
// share after the row itself, by the share's id.
struct Met {
  std::string date;
  std::int64_t id = 0;
  std::int64_t share = -1;
  auto operator<=>(const Met&) const = default;
};

// Groups merged by name, each keeping where its first row stands.
class FirstMet {
 public:
  void add(const std::string& name, const base::Decimal& amount, const Met& met) {
    auto [entry, inserted] = groups_.try_emplace(name, Entry{amount, met});
    if (inserted) return;
    entry->second.amount += amount;
    entry->second.met = std::min(entry->second.met, met);
  }

  std::vector<NamedAmount> in_order() const {
    std::vector<std::pair<const Met*, NamedAmount>> keyed;
    for (const auto& [name, entry] : groups_) {
      keyed.push_back({&entry.met, {name, entry.amount.quantize_cents()}});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<NamedAmount> ordered;
    for (auto& [met, group] : keyed) ordered.push_back(std::move(group));
    return ordered;
  }

 private:
  struct Entry {
    base::Decimal amount;
    Met met;
  };
  std::map<std::string, Entry> groups_;
};

// An exact sum of micro-units, kept as SQL keeps it: whole units and the remainders apart, so
// no sum of a ledger's rows can overflow.
struct MicroSum {
  std::int64_t whole = 0;
  std::int64_t part = 0;
  void add(std::int64_t micros) {
    whole += micros / 1000000;
    part += micros % 1000000;
  }
  base::Decimal value() const { return base::Decimal(whole) + core::from_micro_units(part); }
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

// The scope's rows by date and then id, in the order of the date index (no sort), with what
// the sums tell apart: the groups are summed here, so no row is sorted into a group by SQLite.
std::string scope_rows_sql(const RowScope& scope) {
  return "SELECT " + column("category_id") + ", " + column("transaction_type") + " = 'income', " +
         column("income_source_id") + ", CASE WHEN " + column("is_split") +
         " = 1 THEN EXISTS (SELECT 1 FROM transaction_splits s WHERE s.transaction_id = " +
         column("id") + ") ELSE 0 END, " + core::micro_units(column("amount")) + ", " +
         column("date") + ", " + column("id") + " FROM " + std::string(kTable) + " WHERE " +
         scope_condition(scope) + " AND " + column("transaction_type") +
         " IN ('income', 'expense') ORDER BY " + column("date") + ", " + column("id");
}

// The counted shares of the scope's counted split rows, by date, row and share.
std::string scope_shares_sql(const RowScope& scope) {
  return "SELECT transaction_splits.category_id, " +
         core::micro_units("transaction_splits.amount") + ", " + column("date") + ", " +
         column("id") + ", transaction_splits.id FROM transaction_splits JOIN " +
         std::string(kTable) + " ON " + column("id") +
         " = transaction_splits.transaction_id WHERE " + scope_condition(scope) + " AND " +
         column("transaction_type") + " = 'expense' AND " + core::counts_toward_totals(kTable) +
         " AND " + column("is_split") + " = 1 AND " + core::split_counts_toward_totals() +
         " ORDER BY " + column("date") + ", " + column("id") + ", transaction_splits.id";
}

// The rows of one kind that the sums tell apart: category, income or not, source, and whether
// the row is shown through its shares.
struct GroupKey {
  std::optional<std::int64_t> category;
  bool income = false;
  std::optional<std::int64_t> source;
  bool shared = false;
  auto operator<=>(const GroupKey&) const = default;
};

struct Group {
  MicroSum sum;
  std::size_t rows = 0;
  Met met;  // its first row
};

std::map<GroupKey, Group> row_groups(db::Session& session, const RowScope& scope) {
  std::map<GroupKey, Group> groups;
  db::Statement rows = session.prepare(scope_rows_sql(scope));
  bind_scope(rows, scope);
  while (rows.step()) {
    const GroupKey key{rows.get_optional_int(0), rows.get_bool(1), rows.get_optional_int(2),
                       rows.get_bool(3)};
    auto [group, first] = groups.try_emplace(key);
    if (first) group->second.met = {rows.get_text(5), rows.get_int(6)};
    group->second.sum.add(rows.get_int(4));
    ++group->second.rows;
  }
  return groups;
}

// The counted shares by their own category.
std::map<std::optional<std::int64_t>, Group> share_groups(db::Session& session,
                                                          const RowScope& scope) {
  std::map<std::optional<std::int64_t>, Group> groups;
  db::Statement shares = session.prepare(scope_shares_sql(scope));
  bind_scope(shares, scope);
  while (shares.step()) {
    auto [group, first] = groups.try_emplace(shares.get_optional_int(0));
    if (first) group->second.met = {shares.get_text(2), shares.get_int(3), shares.get_int(4)};
    group->second.sum.add(shares.get_int(1));
    ++group->second.rows;
  }
  return groups;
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

  for (const auto& [key, group] : row_groups(session, scope)) {
    if (key.category && excluded.contains(*key.category)) continue;
    const base::Decimal amount = group.sum.value();
    if (key.income) {
      income += amount;
      income_rows += group.rows;
      by_source.add(names.source(key.source), amount, group.met);
      continue;
    }
    expenses += amount;
    expense_rows += group.rows;
    if (!key.shared) by_category.add(names.category(key.category), amount, group.met);
  }
  for (const auto& [category, group] : share_groups(session, scope)) {
    by_category.add(names.category(category), group.sum.value(), group.met);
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
