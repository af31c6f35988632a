#include "assistant/snapshot/period_totals.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <tuple>
#include <unordered_map>

#include "assistant/snapshot/context.h"
#include "core/records/date_bounds.h"
#include "core/records/ledger_sums.h"
#include "core/records/totals.h"
#include "db/schema.h"

namespace assistant::snapshot {
namespace {

constexpr std::string_view PART_CENTS_INDEX = "ix_transaction_part_cents";
constexpr std::string_view SPLIT_ROWS_INDEX = "ix_transaction_split_rows";
constexpr std::string_view BY_TYPE_INDEX = "ix_ledger_category_totals_by_type";

// The month of a stored date-time text, as year * 12 + month - 1.
constexpr std::string_view MONTH_SQL =
    "CAST(substr(t.date, 1, 4) AS INTEGER) * 12 + CAST(substr(t.date, 6, 2) AS INTEGER) - 1";

// The unsplit rows' groups of a window. Over a whole window (months up to a year) the rows are
// read straight through the covering spending index (+date keeps the date index out) rather than
// looked up one by one; over the few days at a month's edge, through the date index. Category
// ids stand for their (unique) names in the grouping.
std::string unsplit_sql(std::string_view date) {
  return "SELECT " + std::string(MONTH_SQL) +
         " AS month, t.transaction_type, c.name, SUM(t.amount), COUNT(*) FROM \"transaction\" t "
         "JOIN category c ON c.id = t.category_id WHERE " +
         std::string(date) + " >= ? AND " + std::string(date) +
         " < ? AND (t.is_split IS NULL OR t.is_split = 0) AND " + core::counts_toward_totals("t") +
         " GROUP BY t.category_id, t.transaction_type, month";
}

const std::string& window_unsplit_sql() {
  static const std::string sql = unsplit_sql("+t.date");
  return sql;
}

const std::string& edge_unsplit_sql() {
  static const std::string sql = unsplit_sql("t.date");
  return sql;
}

// `indexed` names the split rows' partial index ("is_split <> 0" lets it serve) or is empty.
std::string split_sql(const std::string& indexed) {
  return "SELECT " + std::string(MONTH_SQL) +
         " AS month, t.transaction_type, c.name, SUM(s.amount), COUNT(DISTINCT t.id) "
         "FROM \"transaction\" t " +
         indexed +
         " JOIN transaction_splits s ON s.transaction_id = t.id "
         "JOIN category c ON c.id = s.category_id WHERE t.is_split <> 0 AND t.date >= ? AND "
         "t.date < ? AND t.is_split = 1 AND " +
         core::split_counts_toward_totals("s") + " GROUP BY month, t.transaction_type, c.name";
}

// Whether every row of the ledger holds a whole number of cents; the partial index of the
// other rows answers it without reading the ledger.
bool whole_cents_only(db::Session& session) {
  return session
             .scalar_int("SELECT NOT EXISTS (SELECT 1 FROM \"transaction\" " +
                         indexed_by(session, PART_CENTS_INDEX) + " WHERE " +
                         core::micro_units("amount") + " % 10000 <> 0)")
             .value_or(0) != 0;
}

int month_index(const base::Date& date) {
  return static_cast<int>(date.year()) * 12 +
         static_cast<int>(static_cast<unsigned>(date.month())) - 1;
}

// Each subcategory's entry is added to its parent's, in id order, so a grandchild's spending
// reaches the top when its parent comes later.
void roll_up(const CategoryTree& tree, PeriodTotals& totals) {
  for (const CategoryTree::Link& link : tree.links) {
    const CategoryEntry* child = totals.find(link.child);
    if (!child) continue;
    const double total = child->total;
    const std::int64_t count = child->count;
    CategoryEntry& parent = totals.entry(link.parent);
    parent.total += total;
    parent.count += count;
    parent.includes_children = true;
  }
}

// The year and number (year * 12 + month - 1) of each kept month text, as SQLite reads them
// from the text, worked out once per text; a NULL month reads as 0 for both.
class KeptMonths {
 public:
  struct Month {
    int year = 0;
    int number = 0;
  };

  explicit KeptMonths(db::Session& session) : session_(session) {}

  const Month& of(const std::optional<std::string_view>& month) {
    if (!month) return none_;
    if (last_ && last_->first == *month) return last_->second;
    auto found = known_.find(*month);
    if (found == known_.end()) {
      db::Statement read = session_.query(
          "SELECT CAST(substr(?1, 1, 4) AS INTEGER), CAST(substr(?1, 1, 4) AS INTEGER) * 12 + "
          "CAST(substr(?1, 6, 2) AS INTEGER) - 1",
          std::string(*month));
      read.step();
      found = known_
                  .emplace(std::string(*month), Month{static_cast<int>(read.get_int(0)),
                                                      static_cast<int>(read.get_int(1))})
                  .first;
    }
    last_ = &*found;
    return found->second;
  }

 private:
  db::Session& session_;
  std::map<std::string, Month, std::less<>> known_;
  const std::pair<const std::string, Month>* last_ = nullptr;
  Month none_;
};

// The kept keys' sums by category, transaction type and year, added up as they are read.
class YearSums {
 public:
  struct Sums {
    std::int64_t count = 0, cents = 0;
  };

  Sums& of(const std::optional<std::int64_t>& category, std::string_view type, int year) {
    // The keys come type by type, so the type's number is looked up only when it changes.
    if (types_.empty() || types_[type_] != type) {
      const auto known = std::find(types_.begin(), types_.end(), type);
      type_ = static_cast<std::size_t>(known - types_.begin());
      if (known == types_.end()) types_.emplace_back(type);
    }
    const Key key{category.value_or(0), category.has_value(), type_, year};
    const auto [at, added] = index_.try_emplace(key, sums_.size());
    if (added) sums_.push_back({key, {}});
    return sums_[at->second].second;
  }

  // The groups holding rows, in (category, type, year) order, no category first.
  std::vector<YearGroup> groups() const {
    std::vector<YearGroup> groups;
    for (const auto& [key, sums] : sums_) {
      if (sums.count == 0) continue;
      groups.push_back({key.has_category ? std::optional(key.category) : std::nullopt,
                        types_[key.type], key.year, sums.count, sums.cents,
                        base::Decimal::from_cents(sums.cents).to_double(), 0});
    }
    std::sort(groups.begin(), groups.end(), [](const YearGroup& a, const YearGroup& b) {
      return std::tie(a.category_id, a.type, a.year) < std::tie(b.category_id, b.type, b.year);
    });
    return groups;
  }

 private:
  struct Key {
    std::int64_t category = 0;
    bool has_category = false;
    std::size_t type = 0;
    int year = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::int64_t>()(key.category) * 31 + key.has_category +
             (key.type << 1) * 1000003 + static_cast<std::size_t>(key.year) * 7919;
    }
  };

  std::vector<std::string> types_;
  std::size_t type_ = 0;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
  std::vector<std::pair<Key, Sums>> sums_;
};

}  // namespace

MonthGroups MonthGroups::read(db::Session& session, const base::Date& first, const base::Date& last,
                              const KeptScan* kept) {
  const core::Window window = core::inclusive_date_window(first, last);
  const base::Date first_month = first.year() / first.month() / 1;
  const base::Date end_month = base::add_months(last.year() / last.month() / 1, 1);
  MonthGroups months;
  if (kept && core::month_start_clear(session, first_month) &&
      core::month_start_clear(session, end_month)) {
    months.read_kept_unsplit(session, *kept, window, first_month, end_month);
  } else {
    months.read_rows(session, window_unsplit_sql(), window, 0, 1);
  }
  months.read_rows(session, split_sql(indexed_by(session, SPLIT_ROWS_INDEX)), window, 1, 1);
  return months;
}

void MonthGroups::read_rows(db::Session& session, const std::string& sql,
                            const core::Window& window, int source, int sign) {
  db::Statement rows = session.query(sql, window.first, window.second);
  while (rows.step()) {
    groups_.push_back({static_cast<int>(rows.get_int(0)), source, rows.get_text(1),
                       rows.get_text(2), sign * rows.get_double(3), sign * rows.get_int(4)});
  }
}

// The whole months from the kept sums, less the window's missing days at either end read from
// the ledger (at the end, usually the rows dated after today).
void MonthGroups::read_kept_unsplit(db::Session& session, const KeptScan& kept,
                                    const core::Window& window, const base::Date& first_month,
                                    const base::Date& end_month) {
  // The categories whose rows count toward totals, as the rows' read joins them.
  std::map<std::int64_t, std::string> counted;
  db::Statement categories =
      session.query("SELECT id, name FROM category WHERE exclude_from_totals IS NOT 1");
  while (categories.step()) counted[categories.get_int(0)] = categories.get_text(1);
  for (const KeptScan::UnsplitMonth& month : kept.unsplit) {
    const auto category = counted.find(month.category_id);
    if (category == counted.end()) continue;
    groups_.push_back({month.month, 0, month.type, category->second,
                       base::Decimal::from_cents(month.cents).to_double(), month.count});
  }
  for (const core::Window& edge : {core::Window{core::start_of_day(first_month), window.first},
                                   core::Window{window.second, core::start_of_day(end_month)}}) {
    if (edge.first < edge.second) read_rows(session, edge_unsplit_sql(), edge, 0, -1);
  }
}

PeriodTotals MonthGroups::totals(const CategoryTree& tree, const base::Date& first,
                                 const base::Date& last) const {
  // Summed over the months first, signed, in (source, type, name) order: as one grouped read
  // of the whole range would give them.
  std::map<std::tuple<int, std::string_view, std::string_view>, std::pair<double, std::int64_t>>
      merged;
  const int from = month_index(first);
  const int to = month_index(last);
  for (const Group& group : groups_) {
    if (group.month < from || group.month > to) continue;
    auto& [sum, count] = merged[{group.source, group.type, group.name}];
    sum += group.sum;
    count += group.count;
  }
  PeriodTotals totals;
  for (const auto& [key, value] : merged) {
    // A kept month's group whose rows all lie outside the window cancels out.
    if (value.second == 0) continue;
    const auto& [source, type, name] = key;
    const double sum = std::abs(value.first);
    if (type == "income") {
      totals.income += sum;
      totals.income_count += value.second;
      continue;
    }
    totals.expenses += sum;
    totals.expense_count += value.second;
    CategoryEntry& entry = totals.entry(name);
    entry.total += sum;
    entry.count += value.second;
  }
  try {
    roll_up(tree, totals);
  } catch (const std::exception&) {
    // A damaged tree leaves the entries as they stand.
  }
  return totals;
}

bool kept_sums_exact(db::Session& session) {
  return db::table_exists(session, "ledger_category_totals") &&
         core::ledger_sums_by_month(session) && whole_cents_only(session);
}

// Kinds 0 and 1 hold every row under its own category, kind 1 the split rows with shares. The
// keys come in the type-led index's order (it holds every column read): a month's keys lie
// together, so its year and number are worked out once per run of them; the year groups are
// added up by key as they pass and put in key order once at the end.
KeptScan KeptScan::read(db::Session& session, const std::string& first_month,
                        const std::string& end_month) {
  KeptScan scan;
  KeptMonths months(session);
  YearSums years;
  db::Statement rows = session.query(
      "SELECT category_id, transaction_type, month, row_count, cents, kind FROM "
      "ledger_category_totals " +
      indexed_by(session, BY_TYPE_INDEX) + " WHERE kind IN (0, 1)");
  while (rows.step()) {
    const std::optional<std::int64_t> category = rows.get_optional_int(0);
    const std::optional<std::string_view> month = rows.get_optional_text_view(2);
    const KeptMonths::Month& filed = months.of(month);
    const std::int64_t count = rows.get_int(3);
    const std::int64_t cents = rows.get_int(4);
    const std::int64_t kind = rows.get_int(5);
    if (kind == 1) scan.split_rows += count;
    if (kind == 0 && category && count != 0 && month && *month >= first_month &&
        *month < end_month) {
      scan.unsplit.push_back({filed.number, rows.get_text(1), *category, count, cents});
    }
    YearSums::Sums& sums = years.of(category, rows.get_text_view(1), filed.year);
    sums.count += count;
    sums.cents += cents;
  }
  scan.years = years.groups();
  return scan;
}

// The split rows' partial index counts the marked rows.
bool KeptScan::split_rows_have_shares(db::Session& session) const {
  return session
             .scalar_int("SELECT COUNT(*) FROM \"transaction\" " +
                         indexed_by(session, SPLIT_ROWS_INDEX) + " WHERE is_split <> 0")
             .value_or(-1) == split_rows;
}

std::vector<YearGroup> read_year_groups(db::Session& session) {
  return kept_sums_exact(session) ? KeptScan::read(session, "", "").years
                                  : read_year_groups_from_rows(session);
}

std::vector<YearGroup> read_year_groups_from_rows(db::Session& session) {
  // Rows come in the covering spending index's order (category, type, date), so each group's
  // rows are consecutive and are summed as they pass, with no sort.
  static const std::string sql =
      "SELECT category_id, transaction_type, CAST(substr(date, 1, 4) AS INTEGER), cents, amount, "
      "id FROM \"transaction\" ORDER BY category_id, transaction_type, date";
  std::vector<YearGroup> groups;
  db::Statement rows = session.query(sql);
  while (rows.step()) {
    const std::optional<std::int64_t> category = rows.get_optional_int(0);
    const int year = static_cast<int>(rows.get_int(2));
    const std::int64_t cents = rows.get_int(3);
    std::string type = rows.get_text(1);
    if (groups.empty() || groups.back().category_id != category || groups.back().year != year ||
        groups.back().type != type) {
      groups.push_back({category, std::move(type), year, 0, 0, 0, rows.get_int(5)});
    }
    YearGroup& group = groups.back();
    ++group.count;
    group.cents += cents;
    group.sum += rows.get_double(4);
    group.first_id = std::min(group.first_id, rows.get_int(5));
  }
  return groups;
}

std::int64_t first_row_id(db::Session& session, const YearGroup& group) {
  if (group.first_id != 0) return group.first_id;
  // The kept sums file every row under its month, so a year's rows are those whose date text
  // lies between the year's first day and the next one's (a bare year would read as a number).
  return session
      .scalar_int(
          "SELECT MIN(id) FROM \"transaction\" WHERE category_id IS ? AND transaction_type = ? "
          "AND date >= ? AND date < ?",
          group.category_id, group.type, fmt::format("{:04d}-01-01", group.year),
          fmt::format("{:04d}-01-01", group.year + 1))
      .value_or(0);
}

bool whole_months(const base::Date& first, const base::Date& last) {
  return first.day() == std::chrono::day{1} && base::add_days(last, 1).day() == std::chrono::day{1};
}

KeptSpending KeptSpending::read(db::Session& session, const base::Date& first,
                                const base::Date& last) {
  KeptSpending spending;
  spending.first_month_ = core::month_key(first);
  spending.end_month_ = core::month_key(base::add_months(last.year() / last.month() / 1, 1));
  spending.keys_ =
      core::counted_spending_by_month(session, spending.first_month_, spending.end_month_);
  return spending;
}

std::optional<base::Decimal> KeptSpending::net(db::Session& session,
                                               std::span<const std::int64_t> category_ids,
                                               const base::Date& first, const base::Date& last) {
  const base::Date end = base::add_days(last, 1);
  const std::string first_month = core::month_key(first);
  const std::string end_month = core::month_key(end);
  if (!whole_months(first, last) || first_month < first_month_ || end_month > end_month_ ||
      !month_start_clear(session, first) || !month_start_clear(session, end)) {
    return std::nullopt;
  }
  std::int64_t cents[2] = {0, 0};
  for (const core::CategoryMonthSpending& key : keys_) {
    if (key.month < first_month || key.month >= end_month ||
        std::find(category_ids.begin(), category_ids.end(), key.category_id) ==
            category_ids.end()) {
      continue;
    }
    cents[key.income] += key.cents;
  }
  return base::Decimal::from_cents(cents[0] - cents[1]);
}

bool KeptSpending::month_start_clear(db::Session& session, const base::Date& month_start) {
  const auto [known, added] = clear_starts_.try_emplace(month_start, false);
  if (added) known->second = core::month_start_clear(session, month_start);
  return known->second;
}

int count_months(const base::Date& first, const base::Date& last) {
  const int years = static_cast<int>(last.year()) - static_cast<int>(first.year());
  const int months = static_cast<int>(static_cast<unsigned>(last.month())) -
                     static_cast<int>(static_cast<unsigned>(first.month()));
  return years * 12 + months + 1;
}

std::map<std::string, double> month_budgets(db::Session& session, const base::Date& month_start) {
  std::map<std::string, double> budgets;
  db::Statement rows = session.query(
      "SELECT c.name, b.amount FROM budget b JOIN category c ON c.id = b.category_id "
      "WHERE b.start_date < ? AND (b.end_date IS NULL OR b.end_date >= ?) ORDER BY b.id",
      core::exclusive_end(month_start), core::start_of_day(month_start));
  while (rows.step()) budgets[rows.get_text(0)] = rows.get_double(1);
  return budgets;
}

std::vector<const CategoryEntry*> ranked(const PeriodTotals& totals) {
  std::vector<const CategoryEntry*> order;
  for (const CategoryEntry& entry : totals.categories) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [](const CategoryEntry* a, const CategoryEntry* b) {
    return a->total > b->total;
  });
  return order;
}

Lines format_category_spending(const PeriodTotals& totals, const CategoryTree& tree,
                               const Money& money, const std::map<std::string, double>* budgets) {
  Lines lines;
  for (const CategoryEntry* entry : ranked(totals)) {
    const std::string* parent = tree.parent_of(entry->name);
    if (parent && totals.find(*parent)) continue;
    std::string line = "    " + entry->name;
    if (entry->includes_children) line += " (incl. subcategories)";
    line += ": " + money(entry->total) + " (" + std::to_string(entry->count) + " txns)";
    if (budgets) {
      if (const auto budget = budgets->find(entry->name); budget != budgets->end()) {
        const double remaining = cents_or_zero(budget->second - entry->total);
        line += " | Budget: " + money(budget->second);
        line += remaining >= 0 ? " | Remaining: " + money(remaining)
                               : " | OVER by " + money(-remaining);
      }
    }
    lines.push_back(std::move(line));
    if (!entry->includes_children) continue;
    std::vector<const CategoryEntry*> children;
    for (const CategoryTree::Link& link : tree.links) {
      if (link.parent != entry->name) continue;
      if (const CategoryEntry* child = totals.find(link.child)) children.push_back(child);
    }
    std::sort(children.begin(), children.end(),
              [](const CategoryEntry* a, const CategoryEntry* b) { return a->name < b->name; });
    for (const CategoryEntry* child : children) {
      lines.push_back("      └ " + child->name + ": " + money(child->total) + " (" +
                      std::to_string(child->count) + " txns)");
    }
  }
  return lines;
}

}  // namespace assistant::snapshot
