/*
 * Gives the planning page tests a running app, a browser client and a clock fixed at noon on 10
 * March 2026. SetUp fixes the clock before the first request, so pages that show today's date give
 * the same text on each run. Posts pass through post(), which fetches and adds the form token,
 * while the row helpers write straight to the app's database in sessions of their own.
 */
#pragma once
// The running program with a signed-in browser, the form token, and helpers that lay down
// categories and ledger rows for the planning pages.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "support/category_seeds.h"
#include "support/page_text.h"
#include "support/test_app.h"

namespace planning_test {

using test_support::unescaped;

class PlanningHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    base::Clock::set_fixed_local(local_days{2026y / March / 10} + 12h);
    client_ = app_.client();
    client_->get("/auth/login");  // the walk-in account signs this browser in
  }
  // The clock is set through static calls, so without this reset the fixed time would carry over
  // into later tests of the same process.
  void TearDown() override { base::Clock::reset(); }

  std::string token() { return test_support::form_token(client_->get("/income/add").body); }

  // Posts with the form token; returns the response as it came.
  test_support::HttpResponse post(const std::string& path, web::Params fields) {
    // A token the caller has set is kept; otherwise each post first loads a page to read one.
    if (!fields.contains("csrf_token")) fields.set("csrf_token", token());
    return client_->post_form(path, fields);
  }
  // Posts, expects a redirect, and returns the page it leads to (unescaped).
  std::string post_and_follow(const std::string& path, web::Params fields) {
    const auto response = post(path, std::move(fields));
    EXPECT_EQ(response.status, 302) << path << "\n" << response.body.substr(0, 2000);
    return unescaped(client_->get(response.location()).body);
  }
  std::string page(const std::string& path) {
    const auto response = client_->get(path);
    EXPECT_EQ(response.status, 200) << path;
    return unescaped(response.body);
  }

  std::int64_t add_category(const std::string& name, std::optional<std::int64_t> parent = {}) {
    return test_support::add_category(app_.database(), name, parent);
  }
  // The row is dated 09:00 on the given day, which must be a valid date because the parse result
  // is dereferenced unchecked. The commit makes the row visible to the app's own sessions.
  std::int64_t add_transaction(std::int64_t category, const char* amount, const char* day,
                               const std::string& description = "Row",
                               const std::string& type = "expense") {
    db::Session session(app_.database());
    core::Transaction t;
    t.amount = base::Decimal(amount);
    t.category_id = category;
    t.transaction_type = type;
    t.description = description;
    t.date = core::start_of_day(*base::parse_date(day)) + std::chrono::hours(9);
    core::insert_transaction(session, t);
    session.commit();
    return t.id;
  }
  // A query without a value gives -1, which cannot be mistaken for a count of zero.
  std::int64_t count(const std::string& sql) {
    db::Session session(app_.database());
    return session.scalar_int(sql).value_or(-1);
  }
  std::string text(const std::string& sql) {
    db::Session session(app_.database());
    db::Statement row = session.prepare(sql);
    return row.step() ? row.get_text(0) : "<none>";
  }
  static bool has(const std::string& body, const std::string& part) {
    return body.find(part) != std::string::npos;
  }

  // Declared before client_, so the client is destroyed first and the app it came from last.
  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
};

}  // namespace planning_test
