// The store functions of the transaction and split rows. The ledger's gate
// (ledger/transaction_writes.h) is their one caller in the program, and the only file beside
// their own that includes this header: each change to a row there keeps the gate's rules. Tests
// seed their ledgers through them. None commits.
#pragma once

#include <cstdint>
#include <span>

#include "core/records/transaction.h"
#include "db/session.h"

namespace core {

// Inserts the row and sets its id.
void insert_transaction(db::Session& session, Transaction& row);
// Many rows (an import), in the order given, through batched statements; sets each id. Past
// Transaction::kBulkRows rows, the kept sums of all of them are written in one grouped pass.
void insert_transactions(db::Session& session, std::span<Transaction* const> rows);
// Writes every column of a stored row.
void update_transaction(db::Session& session, const Transaction& row);

// Inserts the share and sets its id.
void insert_split(db::Session& session, TransactionSplit& share);
// Deletes every share of one transaction (before writing a new set).
void delete_splits_of(db::Session& session, std::int64_t transaction_id);

}  // namespace core
