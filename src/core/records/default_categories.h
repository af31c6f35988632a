#pragma once

#include "db/session.h"

namespace core {

// Puts the twelve default categories into an empty category table and returns how many it
// inserted: 12, or 0 (changing nothing) when the table holds any row. The rows join the
// caller's unit of work, so that a data reset empties the table and reseeds it in one commit.
int seed_default_categories(db::Session& session);

}  // namespace core
