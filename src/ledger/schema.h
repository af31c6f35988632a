#pragma once

#include <span>

#include "core/records/transaction.h"
#include "db/session.h"

namespace ledger {

// Creates the ledger's missing tables: category_mapping (keyword rules) and
// learned_tag_association (tag learning). Does not commit.
void create_tables(db::Session& session);

// core::Transaction::insert_all, with the rows' search texts written in one pass after a large
// insert rather than by a trigger a row. Does not commit.
void insert_transactions(db::Session& session, std::span<core::Transaction* const> rows);

}  // namespace ledger
