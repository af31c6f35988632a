/*
 * Tells an import which of its rows the ledger already holds, and helps it assign categories. Each
 * row gets an exact text key and a cheap 64-bit shape: equal shapes only make a row a candidate,
 * and the key decides. Imported rows are gathered as shapes plus a JSON list of days and cents,
 * which load_ledger_keys uses to read few ledger rows and count them by key. A ShapeSet has to be
 * settled after its last add and before a lookup, because lookups are binary searches.
 */
#include "statements/import_result.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/records/category.h"
#include "db/session.h"
#include "db/statement.h"
#include "ledger/categories/keyword_rules.h"

namespace statements {

// The sign is dropped, so -12.50 and 12.50 differ only through the transaction type. The
// description goes in unaltered: a change of case or spacing gives another key.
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

// Whole cents; an amount too large for them (which no imported row has) by its text.
std::uint64_t cents_part(const base::Decimal& amount) {
  try {
    return static_cast<std::uint64_t>(amount.abs().to_cents());
  } catch (const std::overflow_error&) {
    return std::hash<std::string>{}(amount.abs().to_cents_string());
  }
}

}  // namespace

// The description is left out, so rows that differ only there share a shape. std::hash may give
// other values in another run of the program, so a shape must not be stored.
std::uint64_t key_shape(const base::Date& day, const base::Decimal& amount,
                        std::string_view transaction_type) {
  std::uint64_t shape = cents_part(amount);
  const auto mix = [&shape](std::uint64_t part) {
    shape ^= part + 0x9e3779b97f4a7c15ULL + (shape << 6) + (shape >> 2);
  };
  // Days count from 1970-01-01, so 1970-01-02 gives 1; earlier days are negative and wrap in the
  // cast, which is well defined.
  mix(static_cast<std::uint64_t>(std::chrono::sys_days(day).time_since_epoch().count()));
  mix(std::hash<std::string_view>{}(transaction_type));
  return shape;
}

void ShapeSet::settle() {
  // std::unique drops only neighbouring repeats, so sorting comes first: 7, 3, 7 becomes 3, 7, 7
  // and then 3, 7.
  std::sort(shapes_.begin(), shapes_.end());
  shapes_.erase(std::unique(shapes_.begin(), shapes_.end()), shapes_.end());
}

bool ShapeSet::contains(std::uint64_t shape) const {
  return std::binary_search(shapes_.begin(), shapes_.end(), shape);
}

int LedgerKeys::count(std::uint64_t shape, const std::string& key) const {
  // Spares the string lookup for most misses. The shape must come from the same row as the key, or
  // a key that is present may count as 0.
  if (!shapes.contains(shape)) return 0;
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

void ImportedShapes::add(const base::Date& day, const base::Decimal& amount,
                         std::string_view transaction_type) {
  // Recorded before the cents are tried, so a row too large for cents can still match by shape.
  shapes_.add(key_shape(day, amount, transaction_type));
  std::int64_t cents = 0;
  try {
    cents = amount.abs().to_cents();
  } catch (const std::overflow_error&) {
    return;  // the read takes every ledger row of so large an amount
  }
  const std::string quoted_day = "\"" + base::format_date(day) + "\"";
  // SQL rounds in floating point and may land a cent away from base::Decimal, so 12.50 asks for
  // 1249, 1250 and 1251.
  for (const std::int64_t near : {cents - 1, cents, cents + 1}) {
    if (sought_.size() > 1) sought_ += ',';
    sought_ += '[' + quoted_day + ',' + std::to_string(near) + ']';
  }
}

// Works in two passes: the first collects the ids of rows whose shape was imported, the second
// reads descriptions for those ids alone and builds the keys.
LedgerKeys load_ledger_keys(db::Session& session, const core::Window& window,
                            const ImportedShapes& imported) {
  LedgerKeys keys;
  std::vector<std::int64_t> shared;
  {
    // A cheap superset of the rows that share a shape, filtered within the date index: rows of
    // an imported row's day and (nearly) its cents, and rows whose amount SQL cannot round to
    // cents as base::Decimal does (huge or not a number). The shapes then decide exactly.
    db::Statement rows = session.query(
        R"(SELECT id, date, amount, transaction_type FROM "transaction"
           WHERE date >= ? AND date < ?
             AND ((substr(date, 1, 10), CAST(ABS(amount) * 100 + 0.5 AS INTEGER)) IN
                    (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]')
                     FROM json_each(?))
                  OR typeof(amount) NOT IN ('integer', 'real') OR ABS(amount) >= 1e12))",
        window.first, window.second, imported.sought_json());
    const ShapeSet& wanted = imported.shapes();
    while (rows.step()) {
      const auto date = rows.get_datetime(1);
      if (!date) continue;
      const std::uint64_t shape =
          key_shape(core::day_of(*date), rows.get_money(2), rows.get_text(3));
      if (wanted.contains(shape)) shared.push_back(rows.get_int(0));
    }
  }
  if (shared.empty()) return keys;
  db::Statement rows = session.query(
      R"(SELECT date, amount, description, transaction_type FROM "transaction"
         WHERE id IN (SELECT value FROM json_each(?)))",
      db::id_list(shared));
  while (rows.step()) {
    // Dereferenced unchecked because the first pass let through only ids whose date could be read.
    const base::Date day = core::day_of(*rows.get_datetime(0));
    const base::Decimal amount = rows.get_money(1);
    const std::string type = rows.get_text(3);
    keys.shapes.add(key_shape(day, amount, type));
    // A new key starts at 0, so two identical ledger rows give a count of 2.
    ++keys.counts[duplicate_key(day, rows.get_text(2), amount, type)];
  }
  keys.shapes.settle();
  return keys;
}

CategoryMatcher keyword_rule_matcher(db::Session& session) {
  auto rules =
      std::make_shared<const ledger::KeywordMatcher>(ledger::CategoryMapping::all(session));
  // The lambda shares ownership of the rules, so they live as long as any copy of the matcher, and
  // it needs no session after this call.
  return [rules](std::string_view description) -> std::optional<RuleMatch> {
    const auto mapping = rules->match(description);
    if (!mapping) return std::nullopt;
    return RuleMatch{mapping->category_id, mapping->payment_method};
  };
}

std::int64_t ensure_category(db::Session& session, const std::string& name,
                             const std::string& description, const std::string& icon,
                             const std::optional<std::string>& color) {
  // An existing category is returned as it stands; the description, icon and color passed in are
  // then ignored.
  if (const auto found = core::Category::find_by_name(session, name)) return found->id;
  core::Category category;
  category.name = name;
  category.description = description;
  category.icon = icon;
  category.color = color;
  category.insert(session);
  // Committed at once, so a new category remains even if the caller's later work fails.
  session.commit();
  return category.id;
}

}  // namespace statements
