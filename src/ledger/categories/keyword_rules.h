#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "db/session.h"

// Keyword rules put descriptions into categories. Rules are tried in id order.
namespace ledger {

struct CategoryMapping {
  std::int64_t id = 0;
  std::string keyword;
  std::int64_t category_id = 0;
  std::optional<std::string> payment_method;

  // The comma-separated keywords, trimmed, empty pieces dropped.
  std::vector<std::string> keywords_list() const;

  static std::vector<CategoryMapping> all(db::Session& session);  // id order
  static std::optional<CategoryMapping> find(db::Session& session, std::int64_t id);
  void insert(db::Session& session);
  void update(db::Session& session) const;
  static void remove(db::Session& session, std::int64_t id);
};

// The first rule that matches, by the five passes; none for an empty description.
// The rules with their keywords prepared once (upper-cased, whole-word patterns compiled), for
// matching many descriptions against the same rules, as an import does.
class KeywordMatcher {
 public:
  struct Keyword {
    std::string upper;
    std::optional<base::Regex> whole_word;
    std::size_t length = 0;  // in characters
    std::string reduced;     // letters and digits only
  };

  explicit KeywordMatcher(std::vector<CategoryMapping> rules);
  // The same answer as match_rule over these rules.
  std::optional<CategoryMapping> match(std::string_view description) const;

 private:
  std::vector<CategoryMapping> rules_;
  std::vector<std::vector<Keyword>> keywords_;
};

std::optional<CategoryMapping> match_rule(std::string_view description,
                                          const std::vector<CategoryMapping>& rules);
std::optional<CategoryMapping> find_matching_mapping(db::Session& session,
                                                     std::string_view description);
std::optional<std::int64_t> find_matching_category(db::Session& session,
                                                   std::string_view description);

// A rule whose whole keyword equals `keyword`, or else the first one holding it
// as a piece (upper-cased comparison): what the add form refuses as a duplicate.
std::optional<CategoryMapping> find_duplicate_rule(db::Session& session, std::string_view keyword);

}  // namespace ledger
