#pragma once
// Categories laid down for tests, through the record's own insert.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/category.h"
#include "db/database.h"
#include "db/session.h"

namespace test_support {

// A category named `name`, under `parent` when there is one, inside the caller's unit of work.
inline std::int64_t add_category(db::Session& session, const std::string& name,
                                 std::optional<std::int64_t> parent = {}, bool excluded = false) {
  core::Category category;
  category.name = name;
  category.parent_category_id = parent;
  category.exclude_from_totals = excluded;
  category.insert(session);
  return category.id;
}

// The same in a unit of work of its own, committed before it returns.
inline std::int64_t add_category(db::Database& database, const std::string& name,
                                 std::optional<std::int64_t> parent = {}, bool excluded = false) {
  db::Session session(database);
  const std::int64_t id = add_category(session, name, parent, excluded);
  session.commit();
  return id;
}

}  // namespace test_support
