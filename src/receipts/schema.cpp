#include "receipts/schema.h"

#include <vector>

#include "db/schema.h"

namespace receipts {

const std::vector<db::TableDefinition>& tables() {
  // Item lines hang on a transaction without ON DELETE: the transaction delete removes them.
  static const std::vector<db::TableDefinition> tables = {
      {"receipt_items",
       R"(CREATE TABLE receipt_items (
  id INTEGER PRIMARY KEY,
  transaction_id INTEGER NOT NULL REFERENCES "transaction" (id),
  item_name VARCHAR(200) NOT NULL,
  quantity FLOAT,
  unit_price NUMERIC(10, 2),
  total_price NUMERIC(10, 2) NOT NULL,
  line_number INTEGER,
  category VARCHAR(100)
))"},
      {"bill_items",
       R"(CREATE TABLE bill_items (
  id INTEGER PRIMARY KEY,
  transaction_id INTEGER NOT NULL REFERENCES "transaction" (id),
  line_description VARCHAR(200) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL,
  line_number INTEGER,
  item_category VARCHAR(100)
))"},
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
