/*
 * Empties the ledger and the listed tables and brings the default categories back, all on one
 * session. The ledger's rows go first, then RESET_TABLES in order, then the seeding, and a single
 * commit ends the work; a failure at any step rolls back and is rethrown to the caller.
 */
#include "reports/data_reset.h"

#include <string>

#include "core/records/default_categories.h"
#include "ledger/transaction_writes.h"

namespace reports {

void reset_all_data(db::Session& session) {
  try {
    ledger::delete_every_transaction(session);
    for (const auto table : RESET_TABLES) {
      // A table an older database never created has no rows to delete.
      const bool exists =
          session
              .scalar_int(
                  "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                  "name = ?)",
                  std::string(table))
              .value_or(0) != 0;
      // SQL cannot bind a table name as a parameter, so it is joined into the text; the names come
      // only from the constant RESET_TABLES.
      if (exists) session.execute("DELETE FROM \"" + std::string(table) + "\"");
    }
    // Must follow the loop: "category" is the last table emptied, so rows seeded any earlier would
    // be deleted again.
    core::seed_default_categories(session);
    session.commit();
  } catch (...) {
    session.rollback();
    throw;
  }
}

}  // namespace reports
