#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
