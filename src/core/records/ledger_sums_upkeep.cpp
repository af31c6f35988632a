#include "core/records/ledger_sums_upkeep.h"

#include <algorithm>
#include <array>
#include <compare>
#include <functional>
#include <initializer_list>
#include <map>
#include <string_view>

#include "base/text.h"
#include "core/records/row_cents.h"
#include "core/records/totals.h"
#include "db/kept_figures_triggers.h"
#include "db/schema.h"

namespace core {

namespace {

// Every row of the ledger by account, archived year, month and type.
constexpr std::string_view kMonthTable = "ledger_month_totals";
// The same per category and kind: 0 a row whose own category its spending goes to, 1 a split
// row whose shares it goes to instead, 2 a share of a split row (under the row's month, account
// and type).
constexpr std::string_view kCategoryTable = "ledger_category_totals";

constexpr std::array<std::string_view, 4> kMonthKeys = {"account_name", "archived_year", "month",
                                                        "transaction_type"};
constexpr std::array<std::string_view, 6> kCategoryKeys = {
    "month", "archived_year", "account_name", "transaction_type", "category_id", "kind"};

constexpr std::string_view kTableColumns =
    "row_count INTEGER NOT NULL DEFAULT 0, units INTEGER NOT NULL DEFAULT 0, "
    "micros INTEGER NOT NULL DEFAULT 0, cents INTEGER NOT NULL DEFAULT 0";

const std::array<std::string, 6> kTableSql = {
    "CREATE TABLE IF NOT EXISTS ledger_month_totals (account_name TEXT, archived_year INTEGER, "
    "month TEXT, transaction_type TEXT, " +
        std::string(kTableColumns) + ")",
    "CREATE INDEX IF NOT EXISTS ix_ledger_month_totals_key ON ledger_month_totals "
    "(account_name, month, archived_year, transaction_type)",
    "CREATE TABLE IF NOT EXISTS ledger_category_totals (month TEXT, archived_year INTEGER, "
    "account_name TEXT, transaction_type TEXT, category_id INTEGER, kind INTEGER NOT NULL, " +
        std::string(kTableColumns) + ")",
    // Key order for the month-by-month readers; the flagged categories' part is read by category.
    "CREATE INDEX IF NOT EXISTS ix_ledger_category_totals_key ON ledger_category_totals "
    "(month, archived_year, account_name, transaction_type, category_id, kind)",
    // A year's spending by month and category from the index alone (exact sums, or whole cents
    // for the budgets): a month's keys lie across the whole table, and after a write every one
    // of them would be a page read. It replaces a narrower one of older files.
    "DROP INDEX IF EXISTS ix_ledger_category_totals_spending",
    "CREATE INDEX IF NOT EXISTS ix_ledger_category_totals_by_type ON ledger_category_totals "
    "(transaction_type, archived_year, month, kind, category_id, row_count, units, micros, "
    "cents)",
};
constexpr std::string_view kFlaggedIndexSql =
    "CREATE INDEX IF NOT EXISTS ix_ledger_category_totals_category ON ledger_category_totals "
    "(category_id, month)";

std::string month_of(std::string_view row) {
  const std::string date = std::string(row) + ".date";
  return "(CASE WHEN " + date + " >= substr(" + date + ", 1, 7) || '-01 00:00:00' THEN substr(" +
         date + ", 1, 7) END)";
}

// The value columns of a source (n, u, m, c) for the rows it groups, times sign, from the
// columns mm (micro-units) and cc (cents) of each row. Another writer's row may come without
// its cents, which its trigger sets right after: until then it adds none.
std::string summed_values(int sign) {
  const std::string s = std::to_string(sign);
  return s + " * COUNT(*) AS n, " + s + " * SUM(mm / 1000000) AS u, " + s +
         " * SUM(mm % 1000000) AS m, " + s + " * COALESCE(SUM(cc), 0) AS c";
}

// The values of `row` (a transaction row or a share): its exact amount, and the cents it keeps
// (core/records/row_cents.h), so no trigger rounds an amount.
std::string row_values(std::string_view row) {
  const std::string r(row);
  return micro_units(r + ".amount") + " AS mm, " + r + ".cents AS cc";
}

std::string kind_of(std::string_view row) {
  const std::string r(row);
  return "(CASE WHEN " + r + ".is_split = 1 AND EXISTS (SELECT 1 FROM transaction_splits x " +
         "WHERE x.transaction_id = " + r + ".id) THEN 1 ELSE 0 END)";
}

// A source of one transaction row's part of each table; `tail` is its FROM and WHERE (empty
// for a trigger's NEW or OLD row).
std::string month_row_source(std::string_view row, int sign, std::string_view tail) {
  const std::string r(row);
  return "SELECT account_name, archived_year, month, transaction_type, " + summed_values(sign) +
         " FROM (SELECT " + r + ".account_name AS account_name, " + r +
         ".archived_year AS archived_year, " + month_of(row) + " AS month, " + r +
         ".transaction_type AS transaction_type, " + row_values(r) + " " + std::string(tail) +
         ") GROUP BY 1, 2, 3, 4";
}

// Each transaction row's category key and values (mm, cc), one line a row, after the columns
// `lead` lists (none when empty).
std::string category_row_values(std::string_view row, const std::string& kind,
                                std::string_view tail, std::string_view lead = "") {
  const std::string r(row);
  return "SELECT " + std::string(lead) + month_of(row) + " AS month, " + r +
         ".archived_year AS archived_year, " + r + ".account_name AS account_name, " + r +
         ".transaction_type AS transaction_type, " + r + ".category_id AS category_id, " + kind +
         " AS kind, " + row_values(r) + " " + std::string(tail);
}

std::string category_row_source(std::string_view row, int sign, const std::string& kind,
                                std::string_view tail) {
  return "SELECT month, archived_year, account_name, transaction_type, category_id, kind, " +
         summed_values(sign) + " FROM (" + category_row_values(row, kind, tail) +
         ") GROUP BY 1, 2, 3, 4, 5, 6";
}

// The shares of split row `row` (from the table `share` under `tail`), filed under the row.
std::string share_source(std::string_view row, std::string_view share, int sign,
                         std::string_view tail) {
  const std::string r(row);
  const std::string s(share);
  return "SELECT month, archived_year, account_name, transaction_type, category_id, 2 AS kind, " +
         summed_values(sign) + " FROM (SELECT " + month_of(row) + " AS month, " + r +
         ".archived_year AS archived_year, " + r + ".account_name AS account_name, " + r +
         ".transaction_type AS transaction_type, " + s + ".category_id AS category_id, " +
         row_values(s) + " " + std::string(tail) + ") GROUP BY 1, 2, 3, 4, 5";
}

template <std::size_t N>
std::string keys_match(const std::array<std::string_view, N>& keys, std::string_view table,
                       std::string_view source) {
  return base::join(keys, " AND ", [&](std::string_view key) {
    return std::string(table) + "." + std::string(key) + " IS " + std::string(source) + "." +
           std::string(key);
  });
}

template <std::size_t N>
std::string key_list(const std::array<std::string_view, N>& keys, std::string_view prefix = "") {
  return base::join(keys, ", ",
                    [&](std::string_view key) { return std::string(prefix) + std::string(key); });
}

// The two statements that add a source's values to a table: a key it lacks gets a row first.
template <std::size_t N>
std::array<std::string, 2> apply_statements(std::string_view table,
                                            const std::array<std::string_view, N>& keys,
                                            const std::string& source) {
  const std::string t(table);
  return {"INSERT INTO " + t + " (" + key_list(keys) + ") SELECT " + key_list(keys, "d.") +
              " FROM (" + source + ") AS d WHERE NOT EXISTS (SELECT 1 FROM " + t + " WHERE " +
              keys_match(keys, t, "d") + ")",
          "UPDATE " + t +
              " SET row_count = row_count + d.n, units = units + d.u, micros = micros + d.m, "
              "cents = cents + d.c FROM (" +
              source + ") AS d WHERE " + keys_match(keys, t, "d")};
}

template <std::size_t N>
std::string apply(std::string_view table, const std::array<std::string_view, N>& keys,
                  const std::string& source) {
  const auto [insert, update] = apply_statements(table, keys, source);
  return insert + "; " + update + ";";
}

std::string month_apply(const std::string& source) {
  return apply(kMonthTable, kMonthKeys, source);
}

std::string category_apply(const std::string& source) {
  return apply(kCategoryTable, kCategoryKeys, source);
}

// A transaction row's part, added (sign 1) or taken away (-1).
std::string row_part(std::string_view row, int sign) {
  return month_apply(month_row_source(row, sign, "")) +
         category_apply(category_row_source(row, sign, kind_of(row), ""));
}

// The part of a split row's shares (none unless it is split).
std::string row_shares_part(std::string_view row, int sign) {
  const std::string r(row);
  return category_apply(share_source(row, "s", sign,
                                     "FROM transaction_splits s WHERE s.transaction_id = " + r +
                                         ".id AND " + r + ".is_split = 1"));
}

// A share's part, under its split row.
std::string share_part(std::string_view share, int sign) {
  const std::string s(share);
  return category_apply(share_source(
      "t", share, sign,
      "FROM \"transaction\" t WHERE t.id = " + s + ".transaction_id AND t.is_split = 1"));
}

// The split row of `share` moves between kinds 0 and 1 when `condition` holds for it (its
// first share came or its last went).
std::string kind_move(std::string_view share, int from, int to, const std::string& condition) {
  const std::string tail = "FROM \"transaction\" t WHERE t.id = " + std::string(share) +
                           ".transaction_id AND t.is_split = 1 AND " + condition;
  return category_apply(category_row_source("t", -1, std::to_string(from), tail)) +
         category_apply(category_row_source("t", 1, std::to_string(to), tail));
}

const std::string kNoShareLeft =
    "NOT EXISTS (SELECT 1 FROM transaction_splits x WHERE x.transaction_id = t.id)";
const std::string kOnlyShareNew =
    "NOT EXISTS (SELECT 1 FROM transaction_splits x WHERE x.transaction_id = t.id AND x.id <> "
    "NEW.id)";
const std::string kMovedShare = "OLD.transaction_id IS NOT NEW.transaction_id";

const std::string kSummedColumns =
    "id, amount, cents, date, category_id, transaction_type, archived_year, is_split, "
    "account_name";

struct Trigger {
  std::string name;
  std::string event;
  std::string body;
};

const std::vector<Trigger>& triggers() {
  static const std::vector<Trigger> list = {
      {"ledger_sums_row_insert", "AFTER INSERT ON \"transaction\"", row_part("NEW", 1)},
      {"ledger_sums_row_delete", "AFTER DELETE ON \"transaction\"", row_part("OLD", -1)},
      {"ledger_sums_row_update", "AFTER UPDATE OF " + kSummedColumns + " ON \"transaction\"",
       row_part("OLD", -1) + row_part("NEW", 1)},
      // Most rows are not split: their shares' part is skipped by the trigger's condition.
      {"ledger_sums_split_insert",
       "AFTER INSERT ON \"transaction\" FOR EACH ROW WHEN NEW.is_split = 1",
       row_shares_part("NEW", 1)},
      {"ledger_sums_split_delete",
       "AFTER DELETE ON \"transaction\" FOR EACH ROW WHEN OLD.is_split = 1",
       row_shares_part("OLD", -1)},
      {"ledger_sums_split_update",
       "AFTER UPDATE OF " + kSummedColumns +
           " ON \"transaction\" FOR EACH ROW WHEN OLD.is_split = 1 OR NEW.is_split = 1",
       row_shares_part("OLD", -1) + row_shares_part("NEW", 1)},
      {"ledger_sums_share_insert", "AFTER INSERT ON transaction_splits",
       share_part("NEW", 1) + kind_move("NEW", 0, 1, kOnlyShareNew)},
      {"ledger_sums_share_delete", "AFTER DELETE ON transaction_splits",
       share_part("OLD", -1) + kind_move("OLD", 1, 0, kNoShareLeft)},
      {"ledger_sums_share_update",
       "AFTER UPDATE OF transaction_id, category_id, amount, cents ON transaction_splits",
       share_part("OLD", -1) + share_part("NEW", 1) +
           kind_move("OLD", 1, 0, kMovedShare + " AND " + kNoShareLeft) +
           kind_move("NEW", 0, 1, kMovedShare + " AND " + kOnlyShareNew)},
  };
  return list;
}

// The sums as a fresh computation over the ledger, in each table's column order.
std::string fresh_month_rows() {
  return "SELECT account_name, archived_year, month, transaction_type, n, u, m, c FROM (" +
         month_row_source("t", 1, "FROM \"transaction\" t") + ")";
}

std::string fresh_category_rows() {
  return "SELECT month, archived_year, account_name, transaction_type, category_id, kind, n, u, "
         "m, c FROM (" +
         category_row_source("t", 1, kind_of("t"), "FROM \"transaction\" t") + " UNION ALL " +
         share_source("t", "s", 1,
                      "FROM transaction_splits s JOIN \"transaction\" t ON t.id = "
                      "s.transaction_id WHERE t.is_split = 1") +
         ")";
}

constexpr std::string_view kTriggerPrefix = "ledger_sums_";

std::vector<std::string> kept_trigger_names(db::Session& session) {
  return db::trigger_names(session, kTriggerPrefix);
}

std::string trigger_sql(const Trigger& trigger) {
  return "CREATE TRIGGER " + trigger.name + " " + trigger.event + " BEGIN " + trigger.body + " END";
}

using TriggerTexts = std::map<std::string, std::string, std::less<>>;

std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text an earlier version of this program gave `sql`, before the rows kept their cents: each
// row's cents rounded in the trigger from its amount by the rule that now sets the rows' cents
// (core::half_up_cents), and no change of cents to follow. Start-up sets every row's cents by
// that rule before it looks at the triggers, so the sums those triggers kept are the ones
// today's keep.
std::string rounding_form(std::string sql) {
  for (const std::string_view row : {"NEW", "OLD", "t", "s"}) {
    const std::string r(row);
    sql = replaced_all(std::move(sql), r + ".cents AS cc", half_up_cents(r + ".amount") + " AS cc");
  }
  sql = replaced_all(std::move(sql), "COALESCE(SUM(cc), 0)", "SUM(cc)");
  sql = replaced_all(std::move(sql), "amount, cents, ", "amount, ");
  return replaced_all(std::move(sql), "amount, cents ON", "amount ON");
}

// The triggers by name and body, as this program writes them, and in each earlier form whose
// sums are today's: a file whose triggers are in one of those needs new triggers, not new sums.
const TriggerTexts& own_triggers() {
  static const TriggerTexts texts = [] {
    TriggerTexts own;
    for (const auto& trigger : triggers()) own.emplace(trigger.name, trigger_sql(trigger));
    return own;
  }();
  return texts;
}

const std::vector<TriggerTexts>& earlier_forms_of_the_same_sums() {
  static const std::vector<TriggerTexts> forms = [] {
    TriggerTexts rounding;
    for (const auto& [name, sql] : own_triggers()) rounding.emplace(name, rounding_form(sql));
    return std::vector<TriggerTexts>{rounding};
  }();
  return forms;
}

// Each trigger by name and body, so one that another program rewrote counts as missing.
bool triggers_present(db::Session& session) {
  return db::triggers_as_written(session, kTriggerPrefix, own_triggers());
}

// Whether the file's triggers keep the sums by today's rules, in an earlier text.
bool triggers_of_the_same_sums(db::Session& session) {
  const auto& forms = earlier_forms_of_the_same_sums();
  return std::any_of(forms.begin(), forms.end(), [&](const TriggerTexts& form) {
    return db::triggers_as_written(session, kTriggerPrefix, form);
  });
}

void create_trigger(db::Session& session, const Trigger& trigger) {
  session.execute(trigger_sql(trigger));
}

// One bulk change's parts by category key, gathered from a single read of its rows before they
// are added to the kept tables: the month table's parts are their sums by the month keys.
constexpr std::string_view kBulkParts = "temp.ledger_bulk_parts";

// A transaction row's category key, read only when each value is of its usual storage class
// (text or integer, or NULL): keys equal here are equal to SQLite's grouping too.
struct CategoryKey {
  std::optional<std::string> month;
  std::optional<std::int64_t> archived_year;
  std::optional<std::string> account_name;
  std::optional<std::string> transaction_type;
  std::optional<std::int64_t> category_id;
  std::int64_t kind = 0;
  auto operator<=>(const CategoryKey&) const = default;
};

struct PartSums {
  std::int64_t n = 0, u = 0, m = 0, c = 0;
};

// What add_row_parts reads of each row: its id, whether its values are of their usual storage
// classes, then category_row_values' columns. The month is a substr (text unless the date is a
// blob) or NULL, the kind a CASE of integers, and micro-units a CAST to INTEGER, NULL only when
// the amount is.
constexpr std::string_view kRowLead =
    "t.id AS id, (typeof(t.archived_year) IN ('integer', 'null') AND typeof(t.account_name) IN "
    "('text', 'null') AND typeof(t.transaction_type) IN ('text', 'null') AND "
    "typeof(t.category_id) IN ('integer', 'null') AND typeof(t.date) <> 'blob' AND t.amount IS "
    "NOT NULL AND typeof(t.cents) IN ('integer', 'null')) AS usual, ";
enum RowColumn { kId, kUsual, kMonth, kYear, kAccount, kType, kCategory, kKind, kMicros, kCents };

// Writes the category parts (times sign) of the transaction rows that `rows` (a FROM and
// WHERE of t) picks into the parts table, summed here by key: a GROUP BY in SQLite sorts every
// row first, which costs a bulk pass more than reading them. A row with a value of another
// storage class is left to that GROUP BY, so the parts are exactly the grouped ones (a key may
// then have two parts, which the readers of the parts table add up).
template <typename Bound>
void add_row_parts(db::Session& session, int sign, const std::string& rows, const Bound& bound) {
  db::Statement each = session.query(category_row_values("t", kind_of("t"), rows, kRowLead), bound);
  std::map<CategoryKey, PartSums> sums;
  std::vector<std::int64_t> unusual;
  while (each.step()) {
    if (!each.get_bool(kUsual)) {
      unusual.push_back(each.get_int(kId));
      continue;
    }
    PartSums& part = sums[{each.get_optional_text(kMonth), each.get_optional_int(kYear),
                           each.get_optional_text(kAccount), each.get_optional_text(kType),
                           each.get_optional_int(kCategory), each.get_int(kKind)}];
    // As SQLite's integer division and remainder: both truncate toward zero.
    const std::int64_t micros = each.get_int(kMicros);
    part.n += sign;
    part.u += sign * (micros / 1000000);
    part.m += sign * (micros % 1000000);
    part.c += sign * each.get_int(kCents);
  }
  db::Statement insert = session.prepare("INSERT INTO " + std::string(kBulkParts) +
                                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const auto& [key, part] : sums) {
    insert.bind_all(key.month, key.archived_year, key.account_name, key.transaction_type,
                    key.category_id, key.kind, part.n, part.u, part.m, part.c);
    insert.run();
    insert.reset();
  }
  if (unusual.empty()) return;
  session.execute("INSERT INTO " + std::string(kBulkParts) + " " +
                      category_row_source("t", sign, kind_of("t"),
                                          "FROM \"transaction\" t WHERE t.id IN (SELECT value "
                                          "FROM json_each(?))"),
                  db::id_list(unusual));
}

// Fills the parts table with the parts (times sign) of the transaction rows t that `condition`
// picks, and of their shares; `bound` fills the condition's one `?`.
template <typename Bound>
void gather_parts(db::Session& session, int sign, const std::string& condition,
                  const Bound& bound) {
  const std::string parts(kBulkParts);
  session.execute("CREATE TEMP TABLE IF NOT EXISTS ledger_bulk_parts (" + key_list(kCategoryKeys) +
                  ", n, u, m, c)");
  session.execute("DELETE FROM " + parts);
  add_row_parts(session, sign, "FROM \"transaction\" t WHERE " + condition, bound);
  // Rows (kinds 0 and 1) and shares (kind 2) never share a key.
  session.execute("INSERT INTO " + parts + " " +
                      share_source("t", "s", sign,
                                   "FROM transaction_splits s JOIN \"transaction\" t ON t.id = "
                                   "s.transaction_id WHERE t.is_split = 1 AND " +
                                       condition),
                  bound);
}

// The gathered parts summed by the keys of the month table, and of the category table.
std::string month_parts() {
  return "SELECT " + key_list(kMonthKeys) +
         ", SUM(n) AS n, SUM(u) AS u, SUM(m) AS m, SUM(c) AS c FROM " + std::string(kBulkParts) +
         " WHERE kind <> 2 GROUP BY " + key_list(kMonthKeys);
}

std::string category_parts() {
  return "SELECT " + key_list(kCategoryKeys) +
         ", SUM(n) AS n, SUM(u) AS u, SUM(m) AS m, SUM(c) AS c FROM " + std::string(kBulkParts) +
         " GROUP BY " + key_list(kCategoryKeys);
}

// Adds (sign 1) or takes away (-1) the parts of the transaction rows t that `condition` picks,
// and of their shares; `bound` fills the condition's one `?`.
template <typename Bound>
void apply_rows_in_bulk(db::Session& session, int sign, const std::string& condition,
                        const Bound& bound) {
  gather_parts(session, sign, condition, bound);
  for (const auto& sql : apply_statements(kMonthTable, kMonthKeys, month_parts())) {
    session.execute(sql);
  }
  for (const auto& sql : apply_statements(kCategoryTable, kCategoryKeys, category_parts())) {
    session.execute(sql);
  }
}

// Runs `writes` with the named upkeep triggers dropped, then puts them back: for writes of many
// rows whose sums the caller moves in grouped passes.
void without_triggers(db::Session& session, std::initializer_list<std::string_view> names,
                      const std::function<void()>& writes) {
  for (const auto name : names) session.execute("DROP TRIGGER " + std::string(name));
  writes();
  for (const auto& trigger : triggers()) {
    if (std::find(names.begin(), names.end(), trigger.name) != names.end()) {
      create_trigger(session, trigger);
    }
  }
}

void empty_kept_tables(db::Session& session) {
  session.execute("DELETE FROM " + std::string(kMonthTable));
  session.execute("DELETE FROM " + std::string(kCategoryTable));
}

// Moves the kept keys of archived year `year` of `table` onto the same keys of open rows, as
// when every row archived under it is opened: a key the open rows hold too is added to theirs
// and goes, the others are only marked open (fewer index writes than new keys would take).
template <std::size_t N>
void open_year_keys(db::Session& session, std::string_view table,
                    const std::array<std::string_view, N>& keys, int year) {
  const std::string t(table);
  std::string open_match;
  for (const auto key : keys) {
    const std::string k(key);
    open_match += (open_match.empty() ? "" : " AND ") +
                  (key == "archived_year" ? "o.archived_year IS NULL" : "o." + k + " IS d." + k);
  }
  session.execute("UPDATE " + t +
                      " AS o SET row_count = o.row_count + d.row_count, units = o.units + "
                      "d.units, micros = o.micros + d.micros, cents = o.cents + d.cents FROM "
                      "(SELECT * FROM " +
                      t + " WHERE archived_year = ?) AS d WHERE " + open_match,
                  year);
  session.execute("DELETE FROM " + t + " AS d WHERE archived_year = ? AND EXISTS (SELECT 1 FROM " +
                      t + " o WHERE " + open_match + ")",
                  year);
  session.execute("UPDATE " + t + " SET archived_year = NULL WHERE archived_year = ?", year);
}

// Moves the open keys of `table` that `parts` (its keys' sums of the rows being archived) names
// to archived year `year`, as those rows are archived: a key whose every row goes, with no key
// of the year beside it, is only marked with the year, so neither an emptied open key nor a new
// one is written; of the others the parts are taken out and added to the year's keys.
template <std::size_t N>
void archive_year_keys(db::Session& session, std::string_view table,
                       const std::array<std::string_view, N>& keys, const std::string& parts,
                       int year) {
  const std::string t(table);
  const std::string moves = "temp.ledger_bulk_moves";
  session.execute("DROP TABLE IF EXISTS " + moves);
  session.execute("CREATE TEMP TABLE ledger_bulk_moves AS SELECT *, 0 AS whole FROM (" + parts +
                  ")");
  std::string year_match;
  std::string year_keys;
  for (const auto key : keys) {
    const std::string k(key);
    const bool is_year = key == "archived_year";
    year_match += (year_match.empty() ? "" : " AND ") +
                  (is_year ? "y.archived_year = ?" : "y." + k + " IS d." + k);
    year_keys += (year_keys.empty() ? "" : ", ") + (is_year ? "? AS archived_year" : k);
  }
  session.execute("UPDATE " + moves + " AS d SET whole = 1 WHERE EXISTS (SELECT 1 FROM " + t +
                      " o WHERE " + keys_match(keys, "o", "d") +
                      " AND o.row_count = d.n AND o.units = d.u AND o.micros = d.m AND o.cents = "
                      "d.c) AND NOT EXISTS (SELECT 1 FROM " +
                      t + " y WHERE " + year_match + ")",
                  year);
  session.execute("UPDATE " + t + " AS o SET archived_year = ? FROM " + moves +
                      " AS d WHERE d.whole = 1 AND " + keys_match(keys, "o", "d"),
                  year);
  const std::string rest = " FROM " + moves + " WHERE whole = 0";
  for (const auto& sql : apply_statements(
           table, keys,
           "SELECT " + key_list(keys) + ", -n AS n, -u AS u, -m AS m, -c AS c" + rest)) {
    session.execute(sql);
  }
  for (const auto& sql :
       apply_statements(table, keys, "SELECT " + year_keys + ", n, u, m, c" + rest)) {
    session.execute(sql, year);
  }
  session.execute("DROP TABLE " + moves);
}

}  // namespace

void create_ledger_sums(db::Session& session) {
  // An older file gets the columns the triggers read from the start-up migration first, and
  // the rows' cents with them (core::keep_row_cents).
  if (!db::column_exists(session, "transaction", "account_name") ||
      !db::column_exists(session, "transaction", "is_split") ||
      !db::column_exists(session, "transaction", "cents") ||
      !db::table_exists(session, "transaction_splits") ||
      !db::column_exists(session, "transaction_splits", "cents")) {
    return;
  }
  // The sums add the rows' cents, so those are right before any sum is built from them.
  keep_row_cents(session);
  const bool tables =
      db::table_exists(session, kMonthTable) && db::table_exists(session, kCategoryTable);
  const bool fresh = !tables || !triggers_present(session);
  // Refilling the sums reads every row (seconds at a million): only where they may be wrong.
  const bool sums_right = tables && (!fresh || triggers_of_the_same_sums(session));
  for (const auto& sql : kTableSql) session.execute(sql);
  session.execute(kFlaggedIndexSql);
  if (!fresh) return;
  for (const auto& name : kept_trigger_names(session)) session.execute("DROP TRIGGER " + name);
  for (const auto& trigger : triggers()) create_trigger(session, trigger);
  if (!sums_right) rebuild_ledger_sums(session);
}

bool ledger_sums_kept(db::Session& session) {
  return db::table_exists(session, kMonthTable) && triggers_present(session);
}

void insert_rows_in_bulk(db::Session& session, const std::function<void()>& insert_rows) {
  if (!ledger_sums_kept(session)) {
    insert_rows();
    return;
  }
  const std::int64_t above =
      session.scalar_int("SELECT COALESCE(MAX(id), 0) FROM \"transaction\"").value_or(0);
  without_triggers(session, {"ledger_sums_row_insert", "ledger_sums_split_insert"}, [&] {
    insert_rows();
    apply_rows_in_bulk(session, 1, "t.id > ?", above);
  });
}

void archive_year_in_bulk(db::Session& session, int year, const std::string& ids,
                          const std::function<void()>& archive_rows) {
  if (!ledger_sums_kept(session)) {
    archive_rows();
    return;
  }
  without_triggers(session, {"ledger_sums_row_update", "ledger_sums_split_update"}, [&] {
    gather_parts(session, 1, "t.archived_year IS NULL AND t.id IN (SELECT value FROM json_each(?))",
                 ids);
    archive_rows();
    archive_year_keys(session, kMonthTable, kMonthKeys, month_parts(), year);
    archive_year_keys(session, kCategoryTable, kCategoryKeys, category_parts(), year);
  });
}

void reopen_year_in_bulk(db::Session& session, int year, const std::function<void()>& open_rows) {
  if (!ledger_sums_kept(session)) {
    open_rows();
    return;
  }
  // Only the archived year of the rows changes, so each of their keys moves whole.
  without_triggers(session, {"ledger_sums_row_update", "ledger_sums_split_update"}, [&] {
    open_rows();
    open_year_keys(session, kMonthTable, kMonthKeys, year);
    open_year_keys(session, kCategoryTable, kCategoryKeys, year);
  });
}

void delete_every_row_in_bulk(db::Session& session, const std::function<void()>& delete_rows) {
  if (!ledger_sums_kept(session)) {
    delete_rows();
    return;
  }
  without_triggers(
      session, {"ledger_sums_row_delete", "ledger_sums_split_delete", "ledger_sums_share_delete"},
      [&] {
        delete_rows();
        empty_kept_tables(session);
      });
}

void rebuild_ledger_sums(db::Session& session) {
  empty_kept_tables(session);
  session.execute("INSERT INTO " + std::string(kMonthTable) + " (" + key_list(kMonthKeys) +
                  ", row_count, units, micros, cents) " + fresh_month_rows());
  session.execute("INSERT INTO " + std::string(kCategoryTable) + " (" + key_list(kCategoryKeys) +
                  ", row_count, units, micros, cents) SELECT " + key_list(kCategoryKeys) +
                  ", SUM(n), SUM(u), SUM(m), SUM(c) FROM (" + fresh_category_rows() +
                  ") GROUP BY " + key_list(kCategoryKeys));
}

std::vector<std::string> ledger_sums_differences(db::Session& session) {
  // Keys left with no rows (every row of them deleted or moved) hold zeros and are no
  // difference.
  const auto kept = [](std::string_view table) {
    return "SELECT * FROM " + std::string(table) +
           " WHERE row_count <> 0 OR units <> 0 OR "
           "micros <> 0 OR cents <> 0";
  };
  const std::string fresh_categories =
      "SELECT " + key_list(kCategoryKeys) + ", SUM(n), SUM(u), SUM(m), SUM(c) FROM (" +
      fresh_category_rows() + ") GROUP BY " + key_list(kCategoryKeys);
  const std::array<std::pair<std::string, std::string>, 2> pairs = {
      std::pair{kept(kMonthTable), fresh_month_rows()},
      std::pair{kept(kCategoryTable), fresh_categories}};
  std::vector<std::string> differences;
  for (const auto& [kept_rows, fresh_rows] : pairs) {
    for (const auto& [label, sql] :
         {std::pair{"kept only: ", kept_rows + " EXCEPT " + fresh_rows},
          std::pair{"fresh only: ", fresh_rows + " EXCEPT " + kept_rows}}) {
      db::Statement listed = session.prepare(sql);
      while (listed.step()) {
        std::string text = label;
        for (int i = 0; i < listed.column_count(); ++i) {
          text += (i ? "|" : "") + listed.get_optional_text(i).value_or("NULL");
        }
        differences.push_back(std::move(text));
      }
    }
  }
  // The totals read beside the kept sums add the rows' stored cents.
  for (auto& stale : row_cents_differences(session)) differences.push_back("cents of " + stale);
  return differences;
}

}  // namespace core
