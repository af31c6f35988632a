#pragma once

#include "db/session.h"

namespace ledger {

// Creates the ledger's missing tables: category_mapping (keyword rules) and
// learned_tag_association (tag learning). Does not commit.
void create_tables(db::Session& session);

}  // namespace ledger
