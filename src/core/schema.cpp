#include "core/schema.h"

#include <vector>

#include "core/records/ledger_sums_upkeep.h"
#include "db/schema.h"

namespace core {

namespace {

// Column names, types, NOT NULL and DDL defaults are part of the file format: databases
// written by earlier versions open with these same definitions.
const std::vector<db::TableDefinition>& core_tables() {
  static const std::vector<db::TableDefinition> tables = {
      {"category",
       R"(CREATE TABLE category (
  id INTEGER PRIMARY KEY,
  name VARCHAR(50) NOT NULL UNIQUE,
  parent_category_id INTEGER REFERENCES category (id) ON DELETE CASCADE,
  description VARCHAR(200),
  icon VARCHAR(50),
  color VARCHAR(20),
  exclude_from_totals BOOLEAN NOT NULL DEFAULT '0'
))"},
      {"transaction",
       R"(CREATE TABLE "transaction" (
  id INTEGER PRIMARY KEY,
  amount NUMERIC(10, 2) NOT NULL,
  description VARCHAR(200),
  date DATETIME NOT NULL,
  category_id INTEGER NOT NULL REFERENCES category (id),
  transaction_type VARCHAR(10) NOT NULL,
  payment_method VARCHAR(50),
  tags VARCHAR(500),
  notes TEXT,
  private_info TEXT,
  receipt_image VARCHAR(200),
  receipt_reviewed BOOLEAN NOT NULL DEFAULT '1',
  bill_document VARCHAR(200),
  income_source_id INTEGER REFERENCES income_source (id),
  archived_year INTEGER,
  is_split BOOLEAN,
  subscription_id INTEGER REFERENCES subscription (id),
  account_name VARCHAR(100),
  account_kind VARCHAR(20)
))"},
      {"transaction_splits",
       R"(CREATE TABLE transaction_splits (
  id INTEGER PRIMARY KEY,
  transaction_id INTEGER NOT NULL REFERENCES "transaction" (id),
  category_id INTEGER NOT NULL REFERENCES category (id),
  amount NUMERIC(10, 2) NOT NULL,
  notes VARCHAR(200),
  receipt_item_ids TEXT
))",
       {"CREATE INDEX ix_transaction_splits_transaction_id ON transaction_splits (transaction_id)",
        "CREATE INDEX ix_transaction_splits_category_id ON transaction_splits (category_id)"}},
      {"user",
       R"(CREATE TABLE "user" (
  id INTEGER PRIMARY KEY,
  username VARCHAR(64),
  email VARCHAR(120),
  password_hash VARCHAR(255),
  first_name VARCHAR(64),
  last_name VARCHAR(64),
  is_admin BOOLEAN,
  created_at DATETIME,
  last_login DATETIME,
  reset_token VARCHAR(100),
  reset_token_expiry DATETIME,
  currency_preference VARCHAR(3) NOT NULL DEFAULT 'USD',
  agent_proposals_enabled BOOLEAN NOT NULL,
  setup_checklist_dismissed_at DATETIME
))",
       {R"(CREATE UNIQUE INDEX ix_user_username ON "user" (username))",
        R"(CREATE UNIQUE INDEX ix_user_email ON "user" (email))"}},
      {"income_budget_link",
       R"(CREATE TABLE income_budget_link (
  income_source_id INTEGER NOT NULL REFERENCES income_source (id),
  budget_id INTEGER NOT NULL REFERENCES budget (id),
  PRIMARY KEY (income_source_id, budget_id)
))"},
      {"income_subscription_link",
       R"(CREATE TABLE income_subscription_link (
  income_source_id INTEGER NOT NULL REFERENCES income_source (id),
  subscription_id INTEGER NOT NULL REFERENCES subscription (id),
  PRIMARY KEY (income_source_id, subscription_id)
))"},
  };
  return tables;
}

}  // namespace

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, core_tables());
  create_ledger_sums(session);
}

}  // namespace core
