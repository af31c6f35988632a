#include "core/records/category.h"

#include <string_view>

#include "core/schema.h"
#include "db/record_columns.h"

namespace core {

namespace {

const auto kCategoryColumns =
    db::record_columns<Category>("category", db::key("id", &Category::id, "INTEGER PRIMARY KEY"),
                                 db::column("name", &Category::name, "VARCHAR(50) NOT NULL UNIQUE"),
                                 db::column("parent_category_id", &Category::parent_category_id,
                                            "INTEGER REFERENCES category (id) ON DELETE CASCADE"),
                                 db::column("description", &Category::description, "VARCHAR(200)"),
                                 db::column("icon", &Category::icon, "VARCHAR(50)"),
                                 db::column("color", &Category::color, "VARCHAR(20)"),
                                 db::column("exclude_from_totals", &Category::exclude_from_totals,
                                            "BOOLEAN NOT NULL DEFAULT '0'")
                                     .added_later(14));

// The subtree of category ?1 with a sortable path. UNION drops rows already seen and the
// path test stops at an id met before, so a damaged tree with a cycle still ends; ordering
// by the path walks depth first with the root first.
constexpr std::string_view kSubtree =
    "WITH RECURSIVE subtree(id, path) AS ("
    "  SELECT ?1, printf('%020d', ?1)"
    "  UNION"
    "  SELECT c.id, subtree.path || '/' || printf('%020d', c.id)"
    "  FROM category c JOIN subtree ON c.parent_category_id = subtree.id"
    "  WHERE instr(subtree.path, printf('%020d', c.id)) = 0"
    ") ";

}  // namespace

db::TableDefinition category_table() {
  return kCategoryColumns.table_definition();
}

std::vector<Category> Category::get_alphabetical(db::Session& session) {
  return kCategoryColumns.load(session, "ORDER BY parent_category_id, name");
}

std::vector<Category> Category::get_top_level(db::Session& session) {
  return kCategoryColumns.load(session, "WHERE parent_category_id IS NULL ORDER BY name");
}

std::vector<CategoryGroup> Category::get_hierarchical(db::Session& session) {
  // One read; children are grouped in memory. Both levels come out by name.
  std::vector<CategoryGroup> groups;
  std::vector<Category> children;
  for (auto& category : kCategoryColumns.load(session, "ORDER BY name")) {
    if (category.is_top_level()) {
      groups.push_back({std::move(category), {}});
    } else {
      children.push_back(std::move(category));
    }
  }
  for (auto& child : children) {
    for (auto& group : groups) {
      if (group.parent.id == *child.parent_category_id) {
        group.children.push_back(std::move(child));
        break;
      }
    }
  }
  return groups;
}

std::optional<Category> Category::find(db::Session& session, std::int64_t id) {
  return kCategoryColumns.load_one(session, "WHERE id = ?", id);
}

std::optional<Category> Category::find_by_name(db::Session& session, const std::string& name) {
  return kCategoryColumns.load_one(session, "WHERE name = ?", name);
}

std::vector<std::int64_t> Category::get_all_category_ids(db::Session& session) const {
  db::Statement statement =
      session.query(std::string(kSubtree) + "SELECT id FROM subtree ORDER BY path", id);
  std::vector<std::int64_t> ids;
  while (statement.step()) ids.push_back(statement.get_int(0));
  return ids;
}

void Category::insert(db::Session& session) {
  kCategoryColumns.insert(session, *this);
}

void Category::update(db::Session& session) const {
  kCategoryColumns.update(session, *this);
}

void delete_category(db::Session& session, std::int64_t id) {
  // Keyword rules have no ON DELETE rule of their own; subcategories go through the parent
  // link's cascade. A transaction or share still naming any of them makes the delete fail.
  session.execute(std::string(kSubtree) +
                      "DELETE FROM category_mapping WHERE category_id IN (SELECT id FROM subtree)",
                  id);
  session.execute("DELETE FROM category WHERE id = ?", id);
}

}  // namespace core
