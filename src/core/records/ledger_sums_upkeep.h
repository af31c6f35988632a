#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/session.h"

namespace core {

// The upkeep of the kept sums (core/records/ledger_sums.h reads them): their tables, the
// triggers that write them in the same transaction as every change to a transaction or a split
// share, and the grouped passes that stand in for the triggers in changes of many rows.

// Creates the tables and triggers when missing and fills them from the ledger when they are
// new or a trigger was missing.
void create_ledger_sums(db::Session& session);
// Runs insert_rows, which only inserts transaction rows (each above every id present), without
// the per-row upkeep, then adds the new rows' sums in one grouped pass: many rows at once.
void insert_rows_in_bulk(db::Session& session, const std::function<void()>& insert_rows);
// Runs archive_rows, which sets archived_year to `year` on the open rows whose ids `ids` lists
// (a JSON array) and changes nothing else, without the per-row upkeep: the kept keys those rows
// fill whole are then marked with the year, the others' parts moved, in a few grouped
// statements.
void archive_year_in_bulk(db::Session& session, int year, const std::string& ids,
                          const std::function<void()>& archive_rows);
// Runs open_rows, which sets archived_year to NULL on every row archived under `year` and
// changes nothing else, without the per-row upkeep: the year's kept keys then move to the open
// ones in a few grouped statements, whatever the number of rows.
void reopen_year_in_bulk(db::Session& session, int year, const std::function<void()>& open_rows);
// Runs delete_rows, which deletes every transaction row and split share, without the per-row
// upkeep, then empties the kept tables: the reset of all data.
void delete_every_row_in_bulk(db::Session& session, const std::function<void()>& delete_rows);
// Empties and refills both tables from the ledger.
void rebuild_ledger_sums(db::Session& session);

// The kept tables' rows that differ from a fresh computation over the ledger, and the rows whose
// stored cents differ from their amount's (core/records/row_cents.h): none when all are right,
// each as text.
std::vector<std::string> ledger_sums_differences(db::Session& session);

// Whether the kept tables and their triggers are all in place; readers fall back to the
// ledger's rows when not.
bool ledger_sums_kept(db::Session& session);

}  // namespace core
