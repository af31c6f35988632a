/*
 * Gives every test its own application, logged in over HTTP, with the clock fixed and two
 * categories ready. Rows are written straight to the database through short-lived sessions that
 * commit before they close, so the next page request finds them. Checks then go either through the
 * database again or through row_ids, which fetches a list page and keeps the response for shows to
 * search.
 */
#pragma once
// The running program with a signed-in client and helpers that lay down ledger rows.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "support/category_seeds.h"
#include "support/test_app.h"

namespace ledger_test {

struct Row {
  // Text, so the decimal is built from the digits as written and not from a rounded double.
  const char* amount = "10.00";
  std::string type = "expense";
  std::string description = "Row";
  core::DateTime date = std::chrono::sys_days{std::chrono::year_month_day{
      std::chrono::year{2025}, std::chrono::month{3}, std::chrono::day{3}}};
  std::int64_t category = 0;  // 0: the fixture's first category
  std::optional<std::string> label = {};
  std::optional<std::string> kind = {};
  std::optional<std::int64_t> archived = {};
  std::optional<std::string> tags = {};
  bool split = false;
};

class LedgerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    // Fixed before the first request; the default Row date, 3 March 2025, falls in this same
    // month.
    base::Clock::set_fixed_local(local_days{2025y / March / 15} + 12h);
    client_ = app_.client();
    client_->get("/auth/login");
    groceries_ = add_category("Food Shop");
    household_ = add_category("Home Goods");
  }
  // The clock setting is static and would otherwise carry over into later tests in the process.
  void TearDown() override { base::Clock::reset(); }

  std::int64_t add_category(const std::string& name, std::optional<std::int64_t> parent = {},
                            bool excluded = false) {
    return test_support::add_category(app_.database(), name, parent, excluded);
  }

  std::int64_t add(const Row& row) {
    db::Session session(app_.database());
    core::Transaction t;
    t.amount = base::Decimal(row.amount);
    t.transaction_type = row.type;
    t.description = row.description;
    t.date = row.date;
    t.category_id = row.category == 0 ? groceries_ : row.category;
    t.account_name = row.label;
    t.account_kind = row.kind;
    t.archived_year = row.archived;
    t.tags = row.tags;
    t.is_split = row.split;
    core::insert_transaction(session, t);
    session.commit();
    return t.id;
  }

  void add_split(std::int64_t transaction, std::int64_t category, const char* amount) {
    db::Session session(app_.database());
    core::TransactionSplit split;
    split.transaction_id = transaction;
    split.category_id = category;
    split.amount = base::Decimal(amount);
    core::insert_split(session, split);
    session.commit();
  }

  std::optional<core::Transaction> find(std::int64_t id) {
    db::Session session(app_.database());
    return core::Transaction::find(session, id);
  }

  std::int64_t count(const std::string& sql) {
    db::Session session(app_.database());
    // A query without a value gives -1, so it cannot pass for a count of zero.
    return session.scalar_int(sql).value_or(-1);
  }

  // The ids of a list page's rows, in the order shown; the page stays in `last_`.
  std::vector<std::int64_t> row_ids(const std::string& url) {
    last_ = client_->get(url);
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure
    // the ids still come from whatever body arrived.
    EXPECT_EQ(last_.status, 200) << url;
    std::vector<std::int64_t> ids;
    static const std::regex row("<tr data-id=\"(\\d+)\"");
    for (std::sregex_iterator it(last_.body.begin(), last_.body.end(), row), end; it != end; ++it) {
      ids.push_back(std::stoll((*it)[1]));
    }
    return ids;
  }
  // Looks at the page row_ids fetched last; a direct client_->get leaves last_ as it was.
  bool shows(const std::string& text) { return last_.body.find(text) != std::string::npos; }

  // Declared before client_, so the client is destroyed first.
  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t groceries_ = 0;
  std::int64_t household_ = 0;
  test_support::HttpResponse last_;
};

}  // namespace ledger_test
