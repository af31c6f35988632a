/*
 * Checks that the financial snapshot is kept between calls and rebuilt after the program's data
 * reset notice.
 */
#include <gtest/gtest.h>

#include "assistant/snapshot.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "reports/main_hooks.h"
#include "support/test_app.h"

namespace {

TEST(SnapshotDataResetTest, TheProgramsDataResetEmptiesTheSnapshotCache) {
  test_support::TestApp app;
  db::Session session(app.database());
  // Starts from an empty cache, so that text kept from elsewhere in the process cannot be taken
  // for this database.
  assistant::invalidate_snapshot_cache();
  const std::string before = assistant::generate_financial_snapshot(session, {});

  core::Category category;
  category.name = "Late";
  category.insert(session);
  core::Transaction row;
  row.amount = base::Decimal("12.00");
  row.category_id = category.id;
  row.transaction_type = "income";
  core::insert_transaction(session, row);
  // The same session already holds the $12.00 income, yet the old text comes back, so it came from
  // the cache.
  EXPECT_EQ(assistant::generate_financial_snapshot(session, {}), before);

  reports::notify_data_reset();
  EXPECT_NE(assistant::generate_financial_snapshot(session, {}).find("Current Balance: $12.00"),
            std::string::npos);
}

}  // namespace
