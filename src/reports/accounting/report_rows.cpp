#include "reports/accounting/report_rows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "db/schema.h"

namespace reports::accounting {

namespace {

constexpr std::string_view kTable = "\"transaction\"";

std::string column(std::string_view name) {
  return std::string(kTable) + "." + std::string(name);
}

// The rows' cents are summed per category and type; only the groups are then held against the
// flagged categories.
std::string totals_sql(const std::string& condition) {
  return "WITH g(category_id, transaction_type, cents) AS (SELECT " + column("category_id") + ", " +
         column("transaction_type") + ", " + core::stored_cents_sum(column("cents")) + " FROM " +
         std::string(kTable) + (condition.empty() ? "" : " WHERE " + condition) +
         " GROUP BY 1, 2) SELECT transaction_type, SUM(cents) FROM g WHERE " +
         core::counts_toward_totals("g") + " GROUP BY transaction_type";
}

Totals read_totals(db::Statement& statement) {
  Totals totals;
  while (statement.step()) {
    const std::string type = statement.get_text(0);
    if (type == "income") totals.income = core::read_cents(statement, 1);
    if (type == "expense") totals.expenses = core::read_cents(statement, 1);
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

// A sum of rows' cents.
struct CentsSum {
  std::int64_t cents = 0;
  void add(std::int64_t row_cents) { cents += row_cents; }
  base::Decimal value() const { return base::Decimal::from_cents(cents); }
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
  bool has_source(const std::optional<std::int64_t>& id) const {
    return id && sources.contains(*id);
  }
};

// Whether a row is shown through its split shares: a split row that has some.
std::string shown_by_shares() {
  return "CASE WHEN " + column("is_split") +
         " = 1 THEN EXISTS (SELECT 1 FROM transaction_splits s WHERE s.transaction_id = " +
         column("id") + ") ELSE 0 END";
}

// The scope's rows of the `types` (an SQL list) by date and then id, in the order of the date
// index (no sort), with what the sums tell apart: the groups are summed here, so no row is sorted
// into a group by SQLite. The description comes last, read only for the rows listed.
std::string scope_rows_sql(const RowScope& scope, std::string_view types) {
  return "SELECT " + column("category_id") + ", " + column("transaction_type") + " = 'income', " +
         column("income_source_id") + ", " + shown_by_shares() + ", " + column("cents") + ", " +
         column("date") + ", " + column("id") + ", " + column("description") + " FROM " +
         std::string(kTable) + " WHERE " + scope_condition(scope) + " AND " +
         column("transaction_type") + " IN " + std::string(types) + " ORDER BY " + column("date") +
         ", " + column("id");
}

// The counted shares of the scope's counted split rows, by date, row and share. The second test
// of the split mark is the split-rows index's own condition, so a window's few split rows are
// read from it rather than every row of the window.
std::string scope_shares_sql(const RowScope& scope) {
  return "SELECT transaction_splits.category_id, transaction_splits.cents, " + column("date") +
         ", " + column("id") + ", transaction_splits.id FROM transaction_splits JOIN " +
         std::string(kTable) + " ON " + column("id") +
         " = transaction_splits.transaction_id WHERE " + scope_condition(scope) + " AND " +
         column("transaction_type") + " = 'expense' AND " + core::counts_toward_totals(kTable) +
         " AND " + column("is_split") + " = 1 AND " + column("is_split") + " <> 0 AND " +
         core::split_counts_toward_totals() + " ORDER BY " + column("date") + ", " + column("id") +
         ", transaction_splits.id";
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
  CentsSum sum;
  std::size_t rows = 0;
  Met met;  // its first row
};

// What row_groups hands each row it reads to, with the row's key, when one is given.
using RowVisitor = std::function<void(const GroupKey&, const db::Statement&)>;

std::map<GroupKey, Group> row_groups(db::Session& session, const RowScope& scope,
                                     std::string_view types, const RowVisitor& visit) {
  std::map<GroupKey, Group> groups;
  db::Statement rows = session.prepare(scope_rows_sql(scope, types));
  bind_scope(rows, scope);
  while (rows.step()) {
    const GroupKey key{rows.get_optional_int(0), rows.get_bool(1), rows.get_optional_int(2),
                       rows.get_bool(3)};
    auto [group, first] = groups.try_emplace(key);
    if (first) group->second.met = {rows.get_text(5), rows.get_int(6)};
    group->second.sum.add(rows.get_int(4));
    ++group->second.rows;
    if (visit) visit(key, rows);
  }
  return groups;
}

// The counted shares by their own category: none without a look at the rows when the ledger
// holds no share at all, as most do.
std::map<std::optional<std::int64_t>, Group> share_groups(db::Session& session,
                                                          const RowScope& scope) {
  std::map<std::optional<std::int64_t>, Group> groups;
  if (session.scalar_int("SELECT EXISTS (SELECT 1 FROM transaction_splits)") != 1) return groups;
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

// The sums of a scope put together group by group: flagged categories left out, expenses under
// their roll-up names (a split row through its counted shares), income under its source's.
class SumsBuilder {
 public:
  SumsBuilder(db::Session& session, Listing listing)
      : excluded_(core::excluded_category_ids(session)),
        names_(Names::load(session)),
        listing_(listing) {}

  bool counts(const std::optional<std::int64_t>& category) const {
    return !category || !excluded_.contains(*category);
  }
  // What the rows read are handed to: the counted income rows under no source are listed, when
  // asked for.
  RowVisitor lister() {
    if (listing_ != Listing::unsourced_income) return {};
    return [this](const GroupKey& key, const db::Statement& row) {
      if (!key.income || !counts(key.category) || names_.has_source(key.source)) return;
      unsourced_.push_back({row.get_text(7), base::Decimal::from_cents(row.get_int(4))});
    };
  }
  void add_income(const std::optional<std::int64_t>& source, const Group& group) {
    const base::Decimal amount = group.sum.value();
    income_ += amount;
    income_rows_ += group.rows;
    by_source_.add(names_.source(source), amount, group.met);
  }
  void add_expense(const std::optional<std::int64_t>& category, bool shared, const Group& group) {
    const base::Decimal amount = group.sum.value();
    expenses_ += amount;
    expense_rows_ += group.rows;
    if (!shared) by_category_.add(names_.category(category), amount, group.met);
  }
  // The scope's counted shares, then the figures.
  ScopeSums done(db::Session& session, const RowScope& scope) {
    for (const auto& [category, group] : share_groups(session, scope)) {
      by_category_.add(names_.category(category), group.sum.value(), group.met);
    }
    return {{income_.quantize_cents(), expenses_.quantize_cents()},
            income_rows_,
            expense_rows_,
            by_category_.in_order(),
            by_source_.in_order(),
            std::move(unsourced_)};
  }

 private:
  std::set<std::int64_t> excluded_;
  Names names_;
  base::Decimal income_ = base::Decimal(0);
  base::Decimal expenses_ = base::Decimal(0);
  std::size_t income_rows_ = 0, expense_rows_ = 0;
  FirstMet by_category_, by_source_;
  Listing listing_;
  std::vector<UnsourcedIncome> unsourced_;
};

// The first day of the month of `moment`.
base::Date month_start_of(const core::DateTime& moment) {
  const base::Date day = base::date_of(moment);
  return day.year() / day.month() / 1;
}

bool on_month_start(const core::DateTime& moment) {
  return moment == core::start_of_day(month_start_of(moment));
}

// Whether the kept sums' whole months hold exactly the rows of windows bounded by `bounds`: they
// are there, and no row sorts before the start of a bound's month while filed under it.
bool kept_sums_hold(db::Session& session, const std::vector<core::DateTime>& bounds) {
  return db::table_exists(session, "ledger_month_totals") &&
         std::all_of(bounds.begin(), bounds.end(), [&](const core::DateTime& bound) {
           return core::month_start_clear(session, month_start_of(bound));
         });
}

// The kept expense sums of the months [?1, ?2) by category, kind 1 for split rows shown through
// their shares, 0 for the rest.
std::string kept_expenses_sql(bool include_archived) {
  const std::string keys =
      "SELECT category_id, kind, row_count, cents FROM ledger_category_totals WHERE "
      "transaction_type = 'expense' AND month >= ?1 AND month < ?2 AND kind IN (0, 1) AND ";
  return "SELECT category_id, kind, SUM(row_count), SUM(cents) FROM (" +
         (include_archived ? core::open_then_archived_keys(keys, "?1", "?2")
                           : keys + "archived_year IS NULL") +
         ") GROUP BY 1, 2";
}

// Where the first expense row of a category within the scope stands, of those shown under their
// own category: read in the category's index by date, only the first date's rows are sorted.
class FirstUnsharedRow {
 public:
  FirstUnsharedRow(db::Session& session, const RowScope& scope)
      : scope_(scope), statement_(session.prepare(sql(scope))) {}

  Met of(const std::optional<std::int64_t>& category) {
    statement_.reset();
    bind_scope(statement_, scope_);
    statement_.bind(4, category);
    if (!statement_.step() || statement_.is_null(0)) return {};
    return {statement_.get_text(0), statement_.get_int(1)};
  }

 private:
  static std::string sql(const RowScope& scope) {
    const std::string rows = " FROM " + std::string(kTable) + " WHERE " + column("category_id") +
                             " IS ?4 AND " + column("transaction_type") + " = 'expense' AND " +
                             scope_condition(scope) + " AND " + shown_by_shares() + " = 0";
    return "SELECT " + column("date") + ", " + column("id") + rows + " ORDER BY " + column("date") +
           ", " + column("id") + " LIMIT 1";
  }

  const RowScope& scope_;
  db::Statement statement_;
};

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

ScopeSums scope_sums(db::Session& session, const RowScope& scope, Listing listing) {
  SumsBuilder sums(session, listing);
  for (const auto& [key, group] :
       row_groups(session, scope, "('income', 'expense')", sums.lister())) {
    if (!sums.counts(key.category)) continue;
    if (key.income) {
      sums.add_income(key.source, group);
    } else {
      sums.add_expense(key.category, key.shared, group);
    }
  }
  return sums.done(session, scope);
}

std::optional<ScopeSums> kept_scope_sums(db::Session& session, const RowScope& scope,
                                         Listing listing) {
  const auto& [start, end] = scope.window;
  if (!scope.account.empty() || end <= start || !on_month_start(start) || !on_month_start(end) ||
      !kept_sums_hold(session, {start, end}) || !core::ledger_sums_by_month(session)) {
    return std::nullopt;
  }
  SumsBuilder sums(session, listing);
  for (const auto& [key, group] : row_groups(session, scope, "('income')", sums.lister())) {
    if (sums.counts(key.category)) sums.add_income(key.source, group);
  }
  db::Statement kept =
      session.query(kept_expenses_sql(scope.include_archived),
                    core::month_key(base::date_of(start)), core::month_key(base::date_of(end)));
  FirstUnsharedRow first_row(session, scope);
  while (kept.step()) {
    const std::optional<std::int64_t> category = kept.get_optional_int(0);
    const bool shared = kept.get_int(1) == 1;
    Group group{{kept.get_int(3)}, static_cast<std::size_t>(kept.get_int(2)), {}};
    if (group.rows == 0 || !sums.counts(category)) continue;
    if (!shared) group.met = first_row.of(category);
    sums.add_expense(category, shared, group);
  }
  return sums.done(session, scope);
}

ScopeSums scope_sums_kept_first(db::Session& session, const RowScope& scope, Listing listing) {
  std::optional<ScopeSums> kept = kept_scope_sums(session, scope, listing);
  return kept ? std::move(*kept) : scope_sums(session, scope, listing);
}

Totals counted_totals(db::Session& session, const std::optional<core::DateTime>& end) {
  if (!kept_sums_hold(session, end ? std::vector{*end} : std::vector<core::DateTime>{})) {
    return counted_totals_from_rows(session, end);
  }
  const core::LedgerSums sums = core::sums_between(session, {}, std::nullopt, end);
  return {base::Decimal::from_cents(sums.of("income").counted_cents()),
          base::Decimal::from_cents(sums.of("expense").counted_cents())};
}

Totals counted_totals_from_rows(db::Session& session, const std::optional<core::DateTime>& end) {
  static const std::string before = totals_sql(column("date") + " < ?");
  static const std::string all = totals_sql("");
  db::Statement statement = end ? session.query(before, *end) : session.prepare(all);
  return read_totals(statement);
}

}  // namespace reports::accounting
