#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.h"

namespace core {

struct CategoryGroup;

// A spending or income category, optionally under a parent (a tree without cycles).
struct Category {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> parent_category_id;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  bool exclude_from_totals = false;

  bool is_top_level() const { return !parent_category_id.has_value(); }

  // All categories by parent id (top-level first, NULL sorts first) and then by name.
  static std::vector<Category> get_alphabetical(db::Session& session);
  // Categories without a parent, by name.
  static std::vector<Category> get_top_level(db::Session& session);
  // Each top-level category with its direct children, both by name; deeper levels left out.
  static std::vector<CategoryGroup> get_hierarchical(db::Session& session);
  static std::optional<Category> find(db::Session& session, std::int64_t id);
  static std::optional<Category> find_by_name(db::Session& session, const std::string& name);

  // This category's id first, then the ids of all its descendants (depth first). A
  // damaged tree with a cycle still ends: every id appears once.
  std::vector<std::int64_t> get_all_category_ids(db::Session& session) const;

  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column of the row. Does not commit.
  void update(db::Session& session) const;
};

struct CategoryGroup {
  Category parent;
  std::vector<Category> children;
};

// Deletes a category with its keyword rules and all its subcategories. Fails with a
// db::Error (and changes nothing once rolled back) while a transaction or share names any of
// them. Does not commit.
void delete_category(db::Session& session, std::int64_t id);

}  // namespace core
