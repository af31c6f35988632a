#include "ledger/schema.h"

#include <vector>

#include "db/schema.h"

namespace ledger {

void create_tables(db::Session& session) {
  // Rule ids never repeat: they are the order in which rules are tried.
  // A rule is deleted with its category by the category delete, not by the database.
  static const std::vector<db::TableDefinition> tables = {
      {"category_mapping",
       R"(CREATE TABLE category_mapping (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  keyword VARCHAR(255) NOT NULL,
  category_id INTEGER NOT NULL REFERENCES category (id),
  payment_method VARCHAR(50)
))"},
      {"learned_tag_association",
       R"(CREATE TABLE learned_tag_association (
  id INTEGER PRIMARY KEY,
  keyword VARCHAR(100) NOT NULL,
  tag VARCHAR(100) NOT NULL,
  count INTEGER DEFAULT 1,
  last_used DATETIME
))"},
  };
  db::create_tables_if_missing(session, tables);
}

}  // namespace ledger
