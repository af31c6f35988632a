#pragma once

#include <span>

#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/transaction_writes.h"

namespace statements {

// Links income transactions without an income source to the active source whose one
// payment lies within 5 % of the amount, the closest winning and the lower id on a tie.
// Amounts compare in whole cents, so the 5 % edge is exact. Sets `income_source_id` on the
// given rows and writes the stored ones in the caller's transaction (no commit); gives how
// many it linked, or the gate's refusals (and then it set and wrote none). Rows already
// linked, not "income", or of amount 0 or below are passed over.
ledger::RowsChanged match_income_transactions(db::Session& session,
                                              std::span<core::Transaction> transactions);

// The same rule over the whole ledger: every stored income row above zero without an income
// source. Reads only the candidates' id and amount. Does not commit; gives how many it linked,
// or the gate's refusals.
ledger::RowsChanged match_unlinked_income(db::Session& session);

}  // namespace statements
