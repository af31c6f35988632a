#pragma once

#include <vector>

#include "db/schema.h"
#include "db/session.h"

namespace core {

// Creates the core tables that are missing: category, "transaction", transaction_splits,
// user and the two income link tables. Does not commit.
void create_tables(db::Session& session);
// Those tables' definitions.
const std::vector<db::TableDefinition>& tables();

// The records' tables, each built from the record's column table in its own file.
db::TableDefinition category_table();
db::TableDefinition transaction_table();
db::TableDefinition transaction_split_table();
db::TableDefinition user_table();

}  // namespace core
