#include "core/schema.h"

#include <vector>

#include "core/records/ledger_sums_upkeep.h"
#include "core/records/row_cents.h"
#include "db/schema.h"

namespace core {

// Column names, types, NOT NULL and DDL defaults (the records' own in their column tables) are
// part of the file format: databases written by earlier versions open with these definitions.
const std::vector<db::TableDefinition>& tables() {
  static const std::vector<db::TableDefinition> tables = {
      category_table(),
      transaction_table(),
      transaction_split_table(),
      user_table(),
      {"income_budget_link",
       R"(CREATE TABLE income_budget_link (
  income_source_id INTEGER NOT NULL REFERENCES income_source (id),
  budget_id INTEGER NOT NULL REFERENCES budget (id),
  PRIMARY KEY (income_source_id, budget_id)
))"},
      {"income_subscription_link",
       R"(CREATE TABLE income_subscription_link (
  income_source_id INTEGER NOT NULL REFERENCES income_source (id),
  subscription_id INTEGER NOT NULL REFERENCES subscription (id),
  PRIMARY KEY (income_source_id, subscription_id)
))"},
  };
  return tables;
}

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, tables());
  keep_row_cents(session);
  create_ledger_sums(session);
}

}  // namespace core
