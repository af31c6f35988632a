#pragma once

#include "db/session.h"

namespace core {

// Creates the core tables that are missing: category, "transaction", transaction_splits,
// user and the two income link tables. Does not commit.
void create_tables(db::Session& session);

}  // namespace core
