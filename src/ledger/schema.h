#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "db/session.h"

namespace ledger {

// Creates the ledger's missing tables: category_mapping (keyword rules) and
// learned_tag_association (tag learning). Does not commit.
void create_tables(db::Session& session);
// Those tables' definitions.
const std::vector<db::TableDefinition>& tables();
// The keyword rules' table, built from their column table (categories/keyword_rules.cpp).
db::TableDefinition category_mapping_table();

// The search text's side of the grouped writes of ledger/transaction_writes.h, the only caller:
// each runs the writes with the per-row upkeep set aside and brings the texts up to date after.
// None commits.
// `insert_rows` only inserts rows, each above every id present.
void insert_search_texts_in_bulk(db::Session& session, const std::function<void()>& insert_rows);
// `archive_rows` only files the open rows `ids` (a JSON array) lists under `year`.
void archive_search_texts_in_bulk(db::Session& session, int year, const std::string& ids,
                                  const std::function<void()>& archive_rows);
// `open_rows` only opens every row archived under `year`.
void reopen_search_texts_in_bulk(db::Session& session, int year,
                                 const std::function<void()>& open_rows);
// `delete_rows` deletes every row.
void delete_search_texts_in_bulk(db::Session& session, const std::function<void()>& delete_rows);

// The trigram index over the search texts (an FTS5 table in the same file), kept by triggers
// on them and built again at start when it is missing or may be out of step.
inline constexpr std::string_view kSearchIndexTable = "transaction_search_index";
// The key of a search text in the index: its archived year (0 for an open row) times this,
// plus its id.
inline constexpr std::int64_t kSearchIndexIdsPerYear = std::int64_t{1} << 40;
// Every object of the file that belongs to the index: the table, the tables FTS5 keeps for it
// and the triggers that keep it.
std::vector<std::string> search_index_objects();
// Whether every search text's key fits the index (ids and years in its range), so that the
// index holds every text.
bool search_index_covers_every_text(db::Session& session);

// The number of rows of the kept search text that differ from a fresh one over the ledger, or
// that it lacks (none when it is right).
std::int64_t search_text_differences(db::Session& session);

}  // namespace ledger
