#pragma once

#include "db/session.h"

namespace receipts {

// Creates the receipts subsystem's missing tables: receipt_items, bill_items,
// receipt_cache and user_usage. Does not commit.
void create_tables(db::Session& session);

}  // namespace receipts
