#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/session.h"

namespace core {

// Each transaction row and split share keeps its amount's cents (core::half_up_cents) in its
// `cents` column, so the totals add integers instead of rounding every row at every read. The
// gate writes them with the row (the column tables in core/records/transaction.cpp); triggers
// set them again after any other writer's insert or change of an amount (an older program, a
// hand-made file), so the column is right whoever wrote the row.

// For the start-up, once the columns exist: puts the triggers in place, exactly as this program
// writes them, and when they were not all there sets every row's cents from its amount.
void keep_row_cents(db::Session& session);

// Runs `insert_rows`, which only inserts transaction rows through the gate's store functions
// (each row with its cents), with the insert trigger's check set aside: for many rows it costs
// about as much as writing them.
void insert_rows_with_their_cents(db::Session& session, const std::function<void()>& insert_rows);

// The rows whose stored cents differ from their amount's (none when the column is right), each
// as text.
std::vector<std::string> row_cents_differences(db::Session& session);

}  // namespace core
