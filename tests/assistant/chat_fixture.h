/*
 * Runs the program for each test against two local fakes and talks to it through one HTTP client.
 * with_fakes turns the addresses of the fakes into environment settings, and SetUp then freezes
 * the clock, signs in and fills the ledger. The helpers post questions or look into the database,
 * mostly through short sessions of their own. Tests start in proxy mode until local_mode switches
 * it off.
 */
#pragma once
// The assistant over real HTTP: the program with its AI peers on loopback fakes, a signed-in
// browser, and a small ledger to ask about.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/dates.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "support/fake_ai_providers.h"
#include "support/fake_cloud_proxy.h"
#include "support/test_app.h"

namespace chat_test {

using Json = nlohmann::json;

// The three provider addresses are the same, since one fake plays all of them. The two credentials
// are fixed words that tests look for later, in a request header or, for their absence, in a page.
inline test_support::TestAppOptions with_fakes(const test_support::FakeAiProviders& ai,
                                               const test_support::FakeCloudProxy& proxy) {
  test_support::TestAppOptions options;
  options.env = {{"USE_AI_PROXY", "true"},
                 {"AI_PROXY_URL", proxy.ask_url()},
                 {"CLOUD_PROXY_KEY", "install-credential"},
                 {"GEMINI_API_KEY", "gemini-test-key"},
                 {"GEMINI_API_BASE", ai.base_url()},
                 {"ANTHROPIC_API_BASE", ai.base_url()},
                 {"OPENAI_API_BASE", ai.base_url()}};
  return options;
}

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DISABLE_AI_FEATURES");
    // The ledger's rows fall in the snapshot's recent months.
    base::Clock::set_fixed_local(base::midnight(*base::make_date(2025, 3, 10)) +
                                 std::chrono::hours(12));
    // Keys left in the shell that runs the tests would bring in further providers. A test that
    // wants a fallback sets its own key.
    for (const char* name : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY"}) ::unsetenv(name);
    client_ = app_.client();
    client_->get("/auth/login");  // the walk-in account signs this browser in
    db::Session session(app_.database());
    user_id_ = session.scalar_int(R"(SELECT id FROM "user" ORDER BY id LIMIT 1)").value_or(0);
    groceries_ = add_category(session, "Coffee Shops");
    dining_ = add_category(session, "Weekend Trips");
    // The categories have to be committed first, because add_transaction opens a session of its
    // own and refers to one of them.
    session.commit();
    coffee_ = add_transaction("Corner Coffee", "-4.50", groceries_, "#morning, #cafe");
  }
  void TearDown() override {
    // The clock is shared by the whole process, so a fixed time would carry over into later tests.
    base::Clock::reset();
    ::unsetenv("DISABLE_AI_FEATURES");
  }

  // Works in the caller's session and leaves the commit to the caller.
  static std::int64_t add_category(db::Session& session, const std::string& name) {
    core::Category category;
    category.name = name;
    category.insert(session);
    return category.id;
  }

  // Dates the row 3 March 2025, a week before the fixed clock, and commits it so the program can
  // see it.
  std::int64_t add_transaction(const std::string& description, const char* amount,
                               std::int64_t category, std::optional<std::string> tags = {}) {
    db::Session session(app_.database());
    core::Transaction t;
    t.description = description;
    t.amount = base::Decimal(amount);
    t.date = *base::parse_datetime("2025-03-03 09:00:00");
    t.category_id = category;
    t.transaction_type = "expense";
    t.tags = std::move(tags);
    core::insert_transaction(session, t);
    session.commit();
    return t.id;
  }

  std::optional<core::Transaction> transaction(std::int64_t id) {
    db::Session session(app_.database());
    return core::Transaction::find(session, id);
  }

  std::string text(const std::string& sql) {
    db::Session session(app_.database());
    db::Statement row = session.prepare(sql);
    return row.step() ? row.get_text(0) : "";
  }

  // Gives -1 when the query yields no value, which keeps "nothing there" apart from a real count
  // of 0.
  std::int64_t scalar(const std::string& sql) {
    db::Session session(app_.database());
    return session.scalar_int(sql).value_or(-1);
  }

  test_support::HttpResponse ask(Json body) { return client_->post_json("/ai/analyze", body); }

  // The prompt the proxy got last.
  std::string last_prompt() const {
    const auto requests = proxy_.ask_requests();
    if (requests.empty()) return "";
    return Json::parse(requests.back().body).value("question", "");
  }

  // SUM over no rows is NULL; COALESCE makes it 0, so a ledger without questions does not read as
  // -1.
  std::int64_t questions_counted() {
    return scalar("SELECT COALESCE(SUM(chat_query_count), 0) FROM user_usage");
  }

  // Changes the running configuration, so it works in the middle of a test and applies to the
  // questions after it.
  void local_mode() { app_.config().set("USE_AI_PROXY", false); }

  // The fakes are declared before app_ because its options need their addresses. Destruction runs
  // the other way, so the client and the program are gone before the fakes.
  test_support::FakeAiProviders ai_;
  test_support::FakeCloudProxy proxy_;
  test_support::TestApp app_{with_fakes(ai_, proxy_)};
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t user_id_ = 0;
  std::int64_t groceries_ = 0;
  std::int64_t dining_ = 0;
  std::int64_t coffee_ = 0;
};

}  // namespace chat_test
