/*
 * Builds a transaction from a few arguments and inserts it through the session the database
 * fixture already holds, so the test and the helper work in the same session.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/core_fixture.h"
#include "core/records/transaction_writer.h"

namespace ledger_test {

// A database with every table plus helpers for labelled, dated rows.
class LedgerTest : public test::DatabaseTest {
 protected:
  core::Transaction add_row(std::int64_t category_id, const char* amount,
                            std::optional<std::string> label = {},
                            std::optional<std::string> kind = {},
                            std::optional<std::int64_t> archived_year = {},
                            const std::string& type = "expense") {
    // No date is set, so the row keeps whatever core::Transaction starts with.
    core::Transaction t;
    t.amount = base::Decimal(amount);
    t.category_id = category_id;
    t.transaction_type = type;
    t.account_name = std::move(label);
    t.account_kind = std::move(kind);
    t.archived_year = archived_year;
    core::insert_transaction(session(), t);
    // Returned after the insert, so the caller's copy has the id.
    return t;
  }
};

}  // namespace ledger_test
