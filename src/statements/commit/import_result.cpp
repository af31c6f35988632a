#include "statements/commit/import_result.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "base/text.h"
#include "core/records/category.h"
#include "core/records/ledger_sums.h"
#include "db/schema.h"
#include "db/session.h"
#include "db/statement.h"
#include "ledger/categories/keyword_rules.h"

namespace statements {

std::string unreadable_date(std::string_view text) {
  return "date \"" + std::string(base::trim(text)) + "\" could not be read";
}

namespace {

constexpr std::uint8_t kNoFate = 0xFF;

}  // namespace

void LineFates::set_fate(std::size_t line, Fate fate) {
  if (line >= by_line_.size()) by_line_.resize(line + 1, kNoFate);
  by_line_[line] = static_cast<std::uint8_t>(fate);
}

void LineFates::add(std::size_t line, Fate fate, std::string reason) {
  ++counts_[static_cast<std::size_t>(fate)];
  set_fate(line, fate);
  if (!reason.empty()) noted_.push_back({line, fate, std::move(reason)});
}

void LineFates::add_layout(std::size_t line, std::string reason) {
  ++counts_[static_cast<std::size_t>(Fate::not_transaction)];
  set_fate(line, Fate::not_transaction);
  noted_.push_back({line, Fate::not_transaction, std::move(reason), true});
}

void LineFates::append(LineFates&& later) {
  for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += later.counts_[i];
  noted_.insert(noted_.end(), std::make_move_iterator(later.noted_.begin()),
                std::make_move_iterator(later.noted_.end()));
  if (later.by_line_.size() > by_line_.size()) by_line_.resize(later.by_line_.size(), kNoFate);
  for (std::size_t line = 0; line < later.by_line_.size(); ++line) {
    if (later.by_line_[line] != kNoFate) by_line_[line] = later.by_line_[line];
  }
}

std::optional<Fate> LineFates::fate_of(std::size_t line) const {
  if (line >= by_line_.size() || by_line_[line] == kNoFate) return std::nullopt;
  return static_cast<Fate>(by_line_[line]);
}

int LineFates::total() const {
  int sum = 0;
  for (const int count : counts_) sum += count;
  return sum;
}

std::vector<std::string> LineFates::reasons(Fate fate) const {
  std::vector<std::string> texts;
  for (const LineFate& noted : noted_) {
    if (noted.fate == fate && !noted.layout) texts.push_back(noted.reason);
  }
  return texts;
}

void LineFates::sort_by_line() {
  std::stable_sort(noted_.begin(), noted_.end(),
                   [](const LineFate& a, const LineFate& b) { return a.line < b.line; });
}

std::string duplicate_key(const base::Date& day, std::string_view description,
                          const base::Decimal& amount, std::string_view transaction_type) {
  std::string key = base::format_date(day);
  key += '_';
  key += description;
  key += '_';
  key += amount.abs().to_cents_string();
  key += '_';
  key += transaction_type;
  return key;
}

namespace {

constexpr std::string_view kExpense = "expense";
// The index of expense rows by amount that the start-up maintenance keeps.
constexpr std::string_view kExpenseAmountsIndex = "ix_transaction_expense_amounts";
// A seek of an expense amount in that index costs about as much as the look-ups of this many
// ledger rows in the scan of the window (measured at a million rows).
constexpr std::size_t kWindowRowsPerSeek = 64;

// Whole cents; an amount too large for them (which no imported row has) by its text.
std::uint64_t cents_part(const base::Decimal& amount) {
  try {
    return static_cast<std::uint64_t>(amount.abs().to_cents());
  } catch (const std::overflow_error&) {
    return std::hash<std::string>{}(amount.abs().to_cents_string());
  }
}

}  // namespace

std::uint64_t key_shape(const base::Date& day, const base::Decimal& amount,
                        std::string_view transaction_type) {
  std::uint64_t shape = cents_part(amount);
  const auto mix = [&shape](std::uint64_t part) {
    shape ^= part + 0x9e3779b97f4a7c15ULL + (shape << 6) + (shape >> 2);
  };
  mix(static_cast<std::uint64_t>(std::chrono::sys_days(day).time_since_epoch().count()));
  mix(std::hash<std::string_view>{}(transaction_type));
  return shape;
}

void ShapeSet::settle() {
  std::sort(shapes_.begin(), shapes_.end());
  shapes_.erase(std::unique(shapes_.begin(), shapes_.end()), shapes_.end());
}

bool ShapeSet::contains(std::uint64_t shape) const {
  return std::binary_search(shapes_.begin(), shapes_.end(), shape);
}

int LedgerKeys::count(std::uint64_t shape, const std::string& key) const {
  if (!shapes.contains(shape)) return 0;
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

void ImportedShapes::add(const base::Date& day, const base::Decimal& amount,
                         std::string_view transaction_type) {
  shapes_.add(key_shape(day, amount, transaction_type));
  if (transaction_type != kExpense) return;
  try {
    expenses_.push_back({day, amount.abs().to_cents()});
  } catch (const std::overflow_error&) {
    // the scan of the window takes every ledger row's shape
  }
}

void ImportedShapes::settle() {
  shapes_.settle();
  std::sort(expenses_.begin(), expenses_.end());
  expenses_.erase(std::unique(expenses_.begin(), expenses_.end()), expenses_.end());
}

namespace {

// The ledger rows of the window that share a shape with an imported row: a cheap superset is
// read from indexes, then the shapes decide exactly.
class SharedRows {
 public:
  // The window's bounds are compared as days: a row stored as a day alone ("2026-05-05")
  // sorts before that day's midnight, and would fall out of a window that starts there.
  SharedRows(db::Session& session, const core::Window& window, const ShapeSet& wanted)
      : session_(session),
        first_day_(base::format_date(core::day_of(window.first))),
        end_day_(base::format_date(core::day_of(window.second))),
        wanted_(wanted) {}

  // The rows of the window: one walk of the date index, each row's shape looked up in the set
  // of the import's shapes. With `other_types_only`, the expense rows are left to
  // `seek_expenses`, but for those whose amount SQL cannot round to cents as base::Decimal
  // does (huge or not a number).
  void scan_window(bool other_types_only) {
    db::Statement rows = session_.query(
        R"(SELECT id, date, amount, transaction_type FROM "transaction"
           WHERE date >= ? AND date < ?)" +
            std::string(other_types_only ? R"( AND (transaction_type IS NOT 'expense'
                                  OR typeof(amount) NOT IN ('integer', 'real')
                                  OR ABS(amount) >= 1e12))"
                                         : ""),
        first_day_, end_day_);
    keep_wanted(rows);
  }

  // The expense rows of the window of each sought day whose amount is within two cents of its
  // cents (wider than SQL's rounding of a stored half cent strays), each a short walk of the
  // index of expense amounts.
  void seek_expenses(const std::vector<DayCents>& sought) {
    db::Statement rows = session_.prepare(
        R"(SELECT id, date, amount, transaction_type FROM "transaction" INDEXED BY )" +
        std::string(kExpenseAmountsIndex) +
        R"( WHERE transaction_type = 'expense' AND ABS(amount) >= ? AND ABS(amount) <= ?
              AND date >= ? AND date < ? AND substr(date, 1, 10) = ?)");
    for (const DayCents& row : sought) {
      rows.bind_all(static_cast<double>(row.cents - 2) / 100.0,
                    static_cast<double>(row.cents + 2) / 100.0, first_day_, end_day_,
                    base::format_date(row.day));
      keep_wanted(rows);
      rows.reset();
    }
  }

  std::vector<std::int64_t> ids() && { return std::move(shared_); }

 private:
  void keep_wanted(db::Statement& rows) {
    while (rows.step()) {
      const auto date = rows.get_datetime(1);
      if (!date) continue;
      const std::uint64_t shape =
          key_shape(core::day_of(*date), rows.get_money(2), rows.get_text(3));
      if (wanted_.contains(shape)) shared_.push_back(rows.get_int(0));
    }
  }

  db::Session& session_;
  const std::string first_day_;
  const std::string end_day_;  // excluded
  const ShapeSet& wanted_;
  std::vector<std::int64_t> shared_;
};

// Whether the expense rows are cheaper sought one by one in the index of expense amounts than
// looked up among the window's rows as the scan of the other rows reads them.
bool seeking_is_cheaper(db::Session& session, const core::Window& window, std::size_t expenses) {
  const auto filed =
      core::rows_filed_between(session, core::day_of(window.first), core::day_of(window.second));
  if (!filed || expenses * kWindowRowsPerSeek > static_cast<std::size_t>(*filed)) return false;
  return db::index_exists(session, kExpenseAmountsIndex);
}

}  // namespace

LedgerKeys load_ledger_keys(db::Session& session, const core::Window& window,
                            const ImportedShapes& imported,
                            const std::optional<std::string>& label) {
  LedgerKeys keys;
  SharedRows found(session, window, imported.shapes());
  const bool seeking = seeking_is_cheaper(session, window, imported.expenses().size());
  found.scan_window(seeking);
  if (seeking) found.seek_expenses(imported.expenses());
  const std::vector<std::int64_t> shared = std::move(found).ids();
  if (shared.empty()) return keys;
  // A row found both ways (an expense row of an odd amount) is read once.
  db::Statement rows = session.query(
      R"(SELECT date, amount, description, transaction_type FROM "transaction"
         WHERE id IN (SELECT value FROM json_each(?)) AND COALESCE(account_name, '') = ?)",
      db::id_list(shared), label.value_or(""));
  while (rows.step()) {
    const base::Date day = core::day_of(*rows.get_datetime(0));
    const base::Decimal amount = rows.get_money(1);
    const std::string type = rows.get_text(3);
    keys.shapes.add(key_shape(day, amount, type));
    ++keys.counts[duplicate_key(day, rows.get_text(2), amount, type)];
  }
  keys.shapes.settle();
  return keys;
}

CategoryMatcher keyword_rule_matcher(db::Session& session) {
  auto rules =
      std::make_shared<const ledger::KeywordMatcher>(ledger::CategoryMapping::all(session));
  return [rules](std::string_view description) -> std::optional<RuleMatch> {
    const auto mapping = rules->match(description);
    if (!mapping) return std::nullopt;
    return RuleMatch{mapping->category_id, mapping->payment_method};
  };
}

std::int64_t ensure_category(db::Session& session, const std::string& name,
                             const std::string& description, const std::string& icon,
                             const std::optional<std::string>& color) {
  if (const auto found = core::Category::find_by_name(session, name)) return found->id;
  core::Category category;
  category.name = name;
  category.description = description;
  category.icon = icon;
  category.color = color;
  category.insert(session);
  return category.id;
}

}  // namespace statements
