/*
 * Holds the table definitions of the receipts subsystem and creates the missing ones. The list is
 * built on the first call and shared by reference afterwards. The key of receipt_cache pairs file
 * hash and user, so two users can each store a reading of the same file.
 */
#include "receipts/schema.h"

#include <vector>

#include "db/schema.h"

namespace receipts {

const std::vector<db::TableDefinition>& tables() {
  static const std::vector<db::TableDefinition> tables = {
      receipt_item_table(),
      bill_item_table(),
      {"receipt_cache",
       R"(CREATE TABLE receipt_cache (
  hash_id VARCHAR(64) NOT NULL,
  user_id INTEGER NOT NULL REFERENCES "user" (id),
  api_response JSON,
  created_at DATETIME,
  PRIMARY KEY (hash_id, user_id)
))"},
      {"user_usage",
       R"(CREATE TABLE user_usage (
  user_id INTEGER NOT NULL REFERENCES "user" (id),
  current_period_start DATE,
  receipt_count INTEGER,
  chat_query_count INTEGER,
  last_upload_timestamp DATETIME,
  last_chat_timestamp DATETIME,
  PRIMARY KEY (user_id)
))"},
  };
  return tables;
}

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, tables());
}

}  // namespace receipts
