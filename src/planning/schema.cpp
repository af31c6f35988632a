#include "planning/schema.h"

#include <vector>

#include "db/schema.h"

namespace planning {

void create_tables(db::Session& session) {
  // Program-side defaults (active, frequency, status ...) are written by the code that
  // creates rows; the definitions carry only what older files carry too.
  static const std::vector<db::TableDefinition> tables = {
      {"income_source",
       R"(CREATE TABLE income_source (
  id INTEGER PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL,
  description VARCHAR(200),
  frequency VARCHAR(20) NOT NULL,
  payment_day INTEGER,
  payment_schedule_type VARCHAR(20),
  payment_nth INTEGER,
  payment_weekday INTEGER,
  anchor_date DATE,
  pay_day_1 INTEGER,
  pay_day_2 INTEGER,
  category_id INTEGER REFERENCES category (id),
  active BOOLEAN,
  notes TEXT
))"},
      {"budget",
       R"(CREATE TABLE budget (
  id INTEGER PRIMARY KEY,
  category_id INTEGER NOT NULL REFERENCES category (id),
  amount NUMERIC(10, 2) NOT NULL,
  start_date DATETIME NOT NULL,
  end_date DATETIME,
  budget_period VARCHAR(20) NOT NULL,
  income_source_id INTEGER REFERENCES income_source (id),
  notes TEXT,
  carry_forward BOOLEAN,
  carried_amount NUMERIC(10, 2),
  last_carry_date DATE
))"},
      {"subscription",
       R"(CREATE TABLE subscription (
  id INTEGER PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL,
  description VARCHAR(200),
  start_date DATETIME NOT NULL,
  end_date DATETIME,
  billing_cycle VARCHAR(20) NOT NULL,
  next_payment_date DATETIME NOT NULL,
  category_id INTEGER NOT NULL REFERENCES category (id),
  active BOOLEAN,
  notes TEXT,
  private_info TEXT,
  vendor_url VARCHAR(500),
  account_name VARCHAR(100)
))"},
      {"financial_goal",
       R"(CREATE TABLE financial_goal (
  id INTEGER PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  description VARCHAR(200),
  target_amount NUMERIC(10, 2) NOT NULL,
  current_amount NUMERIC(10, 2),
  start_date DATETIME NOT NULL,
  target_date DATETIME,
  category_id INTEGER REFERENCES category (id),
  priority VARCHAR(20),
  status VARCHAR(20),
  notes TEXT
))"},
      {"reminder",
       R"(CREATE TABLE reminder (
  id INTEGER PRIMARY KEY,
  title VARCHAR(100) NOT NULL,
  description VARCHAR(200),
  due_date DATETIME NOT NULL,
  amount NUMERIC(10, 2),
  category_id INTEGER REFERENCES category (id),
  recurring BOOLEAN,
  recurrence_pattern VARCHAR(20),
  notification_date DATETIME,
  completed BOOLEAN
))"},
      {"runway_period",
       R"(CREATE TABLE runway_period (
  id INTEGER PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  start_date DATE NOT NULL,
  end_date DATE NOT NULL,
  starting_balance NUMERIC(10, 2) NOT NULL,
  notes TEXT,
  created_at DATETIME
))"},
      {"runway_item",
       R"(CREATE TABLE runway_item (
  id INTEGER PRIMARY KEY,
  period_id INTEGER NOT NULL REFERENCES runway_period (id),
  name VARCHAR(100) NOT NULL,
  item_type VARCHAR(20) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL,
  actual_amount NUMERIC(10, 2),
  due_date DATE,
  is_enabled BOOLEAN,
  status VARCHAR(20),
  target_period_id INTEGER REFERENCES runway_period (id),
  subscription_id INTEGER REFERENCES subscription (id),
  income_source_id INTEGER REFERENCES income_source (id),
  budget_id INTEGER REFERENCES budget (id),
  notes TEXT,
  sort_order INTEGER,
  created_at DATETIME
))",
       {"CREATE INDEX ix_runway_item_period_id ON runway_item (period_id)"}},
      {"credit_card",
       R"(CREATE TABLE credit_card (
  id INTEGER PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  current_balance NUMERIC(10, 2) NOT NULL,
  credit_limit NUMERIC(10, 2),
  is_active BOOLEAN,
  created_at DATETIME
))"},
      {"credit_card_entry",
       R"(CREATE TABLE credit_card_entry (
  id INTEGER PRIMARY KEY,
  period_id INTEGER NOT NULL REFERENCES runway_period (id),
  card_id INTEGER REFERENCES credit_card (id),
  card_name VARCHAR(100),
  entry_type VARCHAR(20) NOT NULL,
  amount NUMERIC(10, 2) NOT NULL,
  description VARCHAR(200),
  entry_date DATE NOT NULL,
  notes TEXT,
  created_at DATETIME
))",
       {"CREATE INDEX ix_credit_card_entry_period_id ON credit_card_entry (period_id)",
        "CREATE INDEX ix_credit_card_entry_card_id ON credit_card_entry (card_id)"}},
  };
  db::create_tables_if_missing(session, tables);
}

}  // namespace planning
