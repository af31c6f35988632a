#pragma once

#include <cstdint>
#include <vector>

#include "db/database.h"
#include "db/schema.h"
#include "db/session.h"

namespace app {

// The tables of every folder's records, as the program creates them.
std::vector<const db::TableDefinition*> record_tables();

// Creates every missing table of every folder, then commits.
void create_all_tables(db::Database& database);

// Brings a database file of any earlier version to the current shape, at every start and
// right after create_all_tables: each step finds its work in the data, so running it again
// changes nothing. A step that fails rolls back its own work, logs a warning and lets
// start-up go on, so an odd restored file can never keep the program from starting.
void run_startup_maintenance(db::Database& database);

// The steps, in the order run_startup_maintenance runs them. Each works in the given
// session; the step runner commits or rolls back around it.

// Adds the columns that arrived after a table first existed (commits per column; a
// failing ALTER TABLE is rolled back and the next column tried).
void migrate_schema(db::Session& session);

struct OrphanCleanup {
  std::int64_t splits = 0;
  std::int64_t receipt_items = 0;
  std::int64_t bill_items = 0;
  std::int64_t income_sources = 0;  // empty-text category set to NULL
};
// Deletes child rows whose transaction is gone; clears empty-text income-source categories.
// A file that has been through it once is searched only where its triggers noted a writer
// with foreign keys off leaving such rows.
OrphanCleanup clean_orphan_children(db::Session& session);
// Copies the legacy budget.income_source_id into income_budget_link for unlinked budgets.
std::int64_t migrate_budget_income_links(db::Session& session);
// Attaches card-name-only credit-card entries to cards (creating missing cards) and
// rebuilds those cards' balances. Returns the number of cards touched.
std::int64_t migrate_credit_card_entries(db::Session& session);
// Links income rows without an income source by amount; returns how many were linked.
std::int64_t backfill_income_source_links(db::Session& session);

}  // namespace app

namespace app {

// The default-category seed of the end of start-up (core::seed_default_categories with
// commit): 12 into an empty category table, else 0. Its failure ends start-up.
int seed_default_categories(db::Database& database);

}  // namespace app
