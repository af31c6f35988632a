/*
 * Gives database tests a fixture that opens a new file in the temporary folder, creates the tables
 * of four modules in it and deletes it afterwards. Tests work through one shared session and
 * decide for themselves when to commit or roll back.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "core/schema.h"
#include "db/database.h"
#include "db/session.h"
#include "ledger/schema.h"
#include "planning/schema.h"
#include "receipts/schema.h"
#include "support/category_seeds.h"

namespace test {

// A fresh database file with every table, removed after the test.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps tests that run at the same time from sharing a file.
    path_ = std::filesystem::temp_directory_path() /
            ("corbalt_test_" + std::to_string(std::random_device{}()) + ".db");
    database_ = std::make_unique<db::Database>(path_);
    session_ = std::make_unique<db::Session>(*database_);
    if (create_tables_) {
      core::create_tables(*session_);
      ledger::create_tables(*session_);
      receipts::create_tables(*session_);
      planning::create_tables(*session_);
      session_->commit();
    }
  }
  void TearDown() override {
    // The session was built on the database, so it goes first; the file is removed once both are
    // closed.
    session_.reset();
    database_.reset();
    std::filesystem::remove(path_);
  }

  db::Session& session() { return *session_; }

  std::int64_t add_category(const std::string& name, std::optional<std::int64_t> parent = {},
                            bool excluded = false) {
    return test_support::add_category(session(), name, parent, excluded);
  }

  core::Transaction add_transaction(std::int64_t category_id, const char* amount,
                                    const std::string& type = "expense",
                                    std::optional<std::string> tags = {}) {
    core::Transaction t;
    // Built from text, so the amount never passes through a floating-point value.
    t.amount = base::Decimal(amount);
    t.category_id = category_id;
    t.transaction_type = type;
    t.tags = std::move(tags);
    core::insert_transaction(session(), t);
    // Returned after the insert, so callers can use its id to find the row again.
    return t;
  }

  // A query without a value gives -1, which no row count can equal.
  std::int64_t count(const std::string& sql) { return session().scalar_int(sql).value_or(-1); }

  // Read in SetUp, so a derived fixture that wants an empty database must clear it earlier, for
  // example in its constructor.
  bool create_tables_ = true;
  std::filesystem::path path_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<db::Session> session_;
};

}  // namespace test
