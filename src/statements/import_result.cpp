#include "statements/import_result.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/records/category.h"
#include "db/session.h"
#include "db/statement.h"
#include "ledger/categories/keyword_rules.h"

namespace statements {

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

LedgerKeys load_ledger_keys(db::Session& session, const core::Window& window,
                            const ShapeSet& imported) {
  LedgerKeys keys;
  std::vector<std::int64_t> shared;
  {
    db::Statement rows = session.query(
        R"(SELECT id, date, amount, transaction_type FROM "transaction"
           WHERE date >= ? AND date < ?)",
        window.first, window.second);
    while (rows.step()) {
      const auto date = rows.get_datetime(1);
      if (!date) continue;
      const std::uint64_t shape =
          key_shape(core::day_of(*date), rows.get_money(2), rows.get_text(3));
      if (imported.contains(shape)) shared.push_back(rows.get_int(0));
    }
  }
  if (shared.empty()) return keys;
  db::Statement rows = session.query(
      R"(SELECT date, amount, description, transaction_type FROM "transaction"
         WHERE id IN (SELECT value FROM json_each(?)))",
      db::id_list(shared));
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
  session.commit();
  return category.id;
}

}  // namespace statements
