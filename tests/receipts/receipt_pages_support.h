/*
 * Drives the receipt pages from a fixture that owns a fake provider, an app pointed at it and one
 * client. The clock stands at noon on 10 March 2025 until a test moves it, which makes file names,
 * date windows and upload waits exact. Uploads and posts fetch a fresh form token unless the
 * caller supplies one, and hand back the redirect unfollowed; the page behind it takes a second
 * request. The ledger helpers bypass HTTP and open a short database session for each call.
 */
#pragma once
// The receipt pages over real HTTP: a signed-in browser, the form token, the AI providers on
// a loopback fake, and helpers to lay down ledger rows and read them back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/dates.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "statements/import_road_support.h"
#include "support/fake_ai_providers.h"
#include "support/category_seeds.h"
#include "support/test_app.h"

namespace receipts_test {

using import_road::contains;
using import_road::form_token;

// The three base addresses lead to the same fake, while only the Anthropic key is set.
inline test_support::TestAppOptions with_fake_providers(const test_support::FakeAiProviders& ai) {
  test_support::TestAppOptions options;
  options.env = {{"ANTHROPIC_API_KEY", "test-key"},
                 {"ANTHROPIC_API_BASE", ai.base_url()},
                 {"OPENAI_API_BASE", ai.base_url()},
                 {"GEMINI_API_BASE", ai.base_url()}};
  return options;
}

class ReceiptPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Local time equals UTC from here on, so the local noon fixed below reads the same in file
    // names and stored dates whatever the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    at_local(2025, 3, 10, 12);
    client_ = app_.client();
    client_->get("/auth/login");  // the walk-in account signs this browser in
    category_ = test_support::add_category(app_.database(), "Shopping trips");
  }
  void TearDown() override { base::Clock::reset(); }

  static void at_local(int y, unsigned m, unsigned d, int hour = 12) {
    base::Clock::set_fixed_local(base::midnight(*base::make_date(y, m, d)) +
                                 std::chrono::hours(hour));
  }
  // Past the upload throttle.
  static void later() { base::Clock::advance(std::chrono::seconds(13)); }

  std::int64_t add_transaction(const std::string& description, const char* amount,
                               const std::string& day, const std::string& hour = "09:00:00") {
    db::Session session(app_.database());
    core::Transaction t;
    t.description = description;
    t.amount = base::Decimal(amount);
    t.date = *base::parse_datetime(day + " " + hour);
    t.category_id = category_;
    t.transaction_type = "expense";
    core::insert_transaction(session, t);
    session.commit();
    return t.id;
  }

  std::int64_t scalar(const std::string& sql) {
    db::Session session(app_.database());
    // No value reads as -1, so a test that expects 0 still fails when nothing came back.
    return session.scalar_int(sql).value_or(-1);
  }
  std::string text(const std::string& sql) {
    db::Session session(app_.database());
    db::Statement row = session.prepare(sql);
    return row.step() ? row.get_text(0) : "(none)";
  }

  std::string token() { return form_token(client_->get("/receipts/upload").body); }

  test_support::HttpResponse upload(const std::string& name, const std::string& content,
                                    web::Params fields = {}) {
    if (!fields.contains("csrf_token")) fields.set("csrf_token", token());
    std::vector<test_support::FilePart> files;
    // An empty name sends the form without a file part, which is how a test submits with nothing
    // chosen.
    if (!name.empty())
      files.push_back({"receipt_image", name, "application/octet-stream", content});
    return client_->post_multipart("/receipts/upload", fields, files);
  }
  test_support::HttpResponse post(const std::string& path, web::Params fields = {},
                                  const web::Params& headers = {}) {
    if (!fields.contains("csrf_token")) fields.set("csrf_token", token());
    return client_->post_form(path, fields, headers);
  }
  // The page a redirect leads to, with its flashes.
  std::string follow(const test_support::HttpResponse& redirect) {
    return client_->get(redirect.location()).body;
  }

  test_support::FakeAiProviders ai_;
  // ai_ must stay declared above app_: its address is read while app_ is constructed, and reverse
  // destruction order ends the app before the fake.
  test_support::TestApp app_{with_fake_providers(ai_)};
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t category_ = 0;
};

}  // namespace receipts_test
