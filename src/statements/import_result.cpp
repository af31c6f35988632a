#include "statements/import_result.h"

#include <memory>

#include "core/category.h"
#include "db/session.h"
#include "ledger/keyword_rules.h"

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

std::unordered_map<std::string, int> load_ledger_keys(db::Session& session,
                                                      const core::Window& window) {
  std::unordered_map<std::string, int> keys;
  db::Statement rows = session.query(
      R"(SELECT date, amount, description, transaction_type FROM "transaction"
         WHERE date >= ? AND date < ?)",
      window.first, window.second);
  while (rows.step()) {
    const auto date = rows.get_datetime(0);
    if (!date) continue;
    ++keys[duplicate_key(core::day_of(*date), rows.get_text(2), rows.get_money(1),
                         rows.get_text(3))];
  }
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
