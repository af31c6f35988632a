#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/records/transaction.h"
#include "db/schema.h"
#include "db/session.h"

namespace ledger {

// Creates the ledger's missing tables: category_mapping (keyword rules) and
// learned_tag_association (tag learning). Does not commit.
void create_tables(db::Session& session);
// Those tables' definitions.
const std::vector<db::TableDefinition>& tables();

// core::Transaction::insert_all, with the rows' search texts written in one pass after a large
// insert rather than by a trigger a row. Does not commit.
void insert_transactions(db::Session& session, std::span<core::Transaction* const> rows);

// core::archive_year_in_bulk, with the search texts of the rows `ids` lists moved under the year
// in one statement after archive_rows rather than by a trigger a row. Does not commit.
void archive_year_in_bulk(db::Session& session, int year, const std::string& ids,
                          const std::function<void()>& archive_rows);

// core::reopen_year_in_bulk, with the year's search texts opened in one statement after
// open_rows rather than by a trigger a row. Does not commit.
void reopen_year_in_bulk(db::Session& session, int year, const std::function<void()>& open_rows);

// The number of rows of the kept search text that differ from a fresh one over the ledger, or
// that it lacks (none when it is right).
std::int64_t search_text_differences(db::Session& session);

}  // namespace ledger
