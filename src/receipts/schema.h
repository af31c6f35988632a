#pragma once

#include <vector>

#include "db/schema.h"
#include "db/session.h"

namespace receipts {

// Creates the receipts subsystem's missing tables: receipt_items, bill_items,
// receipt_cache and user_usage. Does not commit.
void create_tables(db::Session& session);
// Those tables' definitions.
const std::vector<db::TableDefinition>& tables();
// The item lines' tables, built from their column tables (item_records.cpp).
db::TableDefinition receipt_item_table();
db::TableDefinition bill_item_table();

}  // namespace receipts
