// The phone-capture settings and the roster push against a fake capture relay.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "base/files.h"
#include "base/log.h"
#include "base/settings_file.h"
#include "core/settings/config.h"
#include "core/settings/platform.h"
#include "ledger/ledger_fixture.h"
#include "receipts/capture_roster_push.h"
#include "receipts/capture_settings.h"
#include "support/fake_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::FakePeer;
using test_support::ScriptedAnswer;

// Doubles as the bearer credential the relay must receive and as the text the log checks search
// for.
constexpr const char* kKey = "relay-key-never-logged";
constexpr const char* kRosterPath = "/v1/capture/roster";

core::LoadTimeValues settings_in(const test_support::TempDir& folder) {
  core::LoadTimeValues values;
  values.user_settings_file = folder.path() / "data" / "settings.env";
  return values;
}

// Each test gets its own settings folder, ledger and relay. Members are built in declaration
// order, so folder_ has to stay ahead of config_, whose settings path is taken from it. The push
// reads the time through a lambda over now_, so hours pass only when a test adds them.
class CaptureTest : public ledger_test::LedgerTest {
 protected:
  CaptureTest() : config_(settings_in(folder_)) {}

  void SetUp() override {
    LedgerTest::SetUp();
    // The address ends in /v1/ask while the roster arrives at /v1/capture/roster, so the push
    // derives its own path from this setting.
    config_.set("AI_PROXY_URL", peer_.url("/v1/ask"));
    config_.set("CLOUD_PROXY_KEY", kKey);
    const auto food = add_category("Food");
    add_row(food, "1.00", "visa");
    add_row(food, "2.00", "Checking");
    add_row(food, "3.00", "Old card", {}, 2020);  // archived: still a label a phone may use
    // A row with no account adds no label, which is why the expected rosters hold three names for
    // four rows.
    add_row(food, "4.00");
    session().commit();
    // Pairing also writes the settings file, so its line comes first in every file text compared
    // below.
    receipts::set_mobile_capture_paired(config_, env_, true);
  }

  std::string settings_text() const {
    return base::read_file(config_.load_time().user_settings_file).value_or("");
  }
  std::string_view push(bool force = false) { return push_.push_capture_roster(session(), force); }

  test_support::TempDir folder_;
  core::Config config_;
  core::MapEnvironment env_;
  FakePeer peer_;
  base::log::Capture log_;
  std::chrono::steady_clock::time_point now_{};
  receipts::CaptureRosterPush push_{config_, env_, [this] { return now_; }};
};

TEST_F(CaptureTest, DefaultAccountIsStoredTrimmedEverywhereAndClearedByEmptyText) {
  receipts::set_default_capture_account(config_, env_, "  Checking ");
  EXPECT_EQ(receipts::get_default_capture_account(config_), "Checking");
  EXPECT_EQ(env_.get("DEFAULT_CAPTURE_ACCOUNT"), "Checking");
  EXPECT_EQ(settings_text(), "MOBILE_CAPTURE_PAIRED='True'\nDEFAULT_CAPTURE_ACCOUNT='Checking'\n");

  receipts::set_default_capture_account(config_, env_, "");
  // Clearing leaves the setting in the file with an empty value, and the getter reports that as no
  // account.
  EXPECT_EQ(receipts::get_default_capture_account(config_), std::nullopt);
  EXPECT_EQ(settings_text(), "MOBILE_CAPTURE_PAIRED='True'\nDEFAULT_CAPTURE_ACCOUNT=''\n");
}

TEST_F(CaptureTest, LabelThatWouldAddASettingIsRefusedAndNothingChanges) {
  receipts::set_default_capture_account(config_, env_, "Checking");
  const std::string before = settings_text();
  // Written as it stands, this label would close its quote and start a second line,
  // SECRET_KEY='owned'. The quote alone is acceptable, as the next label shows; the line break is
  // what differs.
  EXPECT_THROW(receipts::set_default_capture_account(config_, env_, "x'\nSECRET_KEY='owned"),
               std::invalid_argument);
  EXPECT_EQ(settings_text(), before);
  EXPECT_EQ(receipts::get_default_capture_account(config_), "Checking");

  // A quote is written escaped and reads back as the same label.
  receipts::set_default_capture_account(config_, env_, "Ann's card");
  const auto settings = base::read_settings_file(config_.load_time().user_settings_file);
  // The default was first written after the pairing flag, so it is the last entry.
  EXPECT_EQ(settings.back().value, "Ann's card");
}

TEST_F(CaptureTest, RosterGoesWithTheDefaultOnlyWhenItIsStillALabel) {
  receipts::set_default_capture_account(config_, env_, "visa");
  EXPECT_EQ(push(), receipts::PUSH_SENT);
  ASSERT_EQ(peer_.request_count(), 1u);
  const auto sent = peer_.requests().front();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, kRosterPath);
  EXPECT_EQ(sent.headers.get("Authorization"), std::string("Bearer ") + kKey);
  // The body is compared as text, so the order of the names counts: they come sorted, not in the
  // order visa, Checking, Old card in which the rows were added.
  EXPECT_EQ(sent.body, R"({"names":["Checking","Old card","visa"],"default":"visa"})");

  // The clock has not moved, yet this unforced push goes out because the default in the body
  // changes from "visa" to null. The stored setting itself is left alone.
  receipts::set_default_capture_account(config_, env_, "Gone");
  EXPECT_EQ(push(), receipts::PUSH_SENT);
  EXPECT_EQ(peer_.requests().back().body,
            R"({"names":["Checking","Old card","visa"],"default":null})");
  EXPECT_EQ(receipts::get_default_capture_account(config_), "Gone");
}

TEST_F(CaptureTest, NothingIsSentUnpairedOrWithoutACredential) {
  config_.erase("CLOUD_PROXY_KEY");
  EXPECT_EQ(push(true), receipts::PUSH_NO_KEY);
  // With the key still missing the answer changes to not paired, so pairing is checked before the
  // credential. Forcing bypasses neither check.
  receipts::set_mobile_capture_paired(config_, env_, false);
  EXPECT_EQ(push(true), receipts::PUSH_NOT_PAIRED);
  EXPECT_EQ(peer_.request_count(), 0u);
}

TEST_F(CaptureTest, UnchangedRosterIsSentAgainUnforcedOnlyAfterTwelveHours) {
  EXPECT_EQ(push(), receipts::PUSH_SENT);
  now_ += 11h;
  EXPECT_EQ(push(), receipts::PUSH_SKIPPED);
  EXPECT_EQ(push(true), receipts::PUSH_SENT);  // forced: counts as the latest success
  // Hour 22: the first push is 22 hours old but the forced one only 11, so the wait runs from the
  // latest success.
  now_ += 11h;
  EXPECT_EQ(push(), receipts::PUSH_SKIPPED);
  // Hour 23 is exactly 12 hours after the forced push, so the limit itself already counts as due.
  now_ += 1h;
  EXPECT_EQ(push(), receipts::PUSH_SENT);
  // A new label changes the body: sent at once.
  add_row(add_category("Fuel"), "5.00", "Savings");
  session().commit();
  EXPECT_EQ(push(), receipts::PUSH_SENT);
  EXPECT_EQ(peer_.request_count(), 4u);
}

TEST_F(CaptureTest, RelayFailuresAreOutcomesLoggedByKindOnly) {
  struct Case {
    int status;
    std::string_view outcome;
    const char* logged;
  };
  // Status 0 stands for no connection at all. It must stay last, because its round points the
  // proxy address away from the fake relay and nothing puts it back.
  const Case cases[] = {
      {404, receipts::PUSH_UNSUPPORTED, nullptr},
      {500, receipts::PUSH_FAILED, "push_capture_roster failed: HTTPError"},
      {0, receipts::PUSH_FAILED, "push_capture_roster failed: ConnectionError"},
  };
  for (const auto& c : cases) {
    log_.clear();
    // The reply repeats a label and the key, so logging any of the response body would fail the
    // checks below.
    peer_.answer(kRosterPath, {c.status, R"({"echo":"Checking visa relay-key-never-logged"})"});
    if (c.status == 0) config_.set("AI_PROXY_URL", "http://127.0.0.1:1/ask");
    EXPECT_EQ(push(), c.outcome) << c.status;
    // Had the first attempt been remembered, this one would return PUSH_SKIPPED, as the clock
    // stands still.
    EXPECT_EQ(push(), c.outcome) << "nothing remembered, so tried again: " << c.status;
    if (c.logged == nullptr) {
      EXPECT_TRUE(log_.lines().empty());
    } else {
      EXPECT_TRUE(log_.contains(base::log::Level::Warning, c.logged)) << c.status;
    }
    for (const auto& line : log_.lines()) {
      EXPECT_EQ(line.find("visa"), std::string::npos) << line;
      EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    }
  }
}

TEST_F(CaptureTest, ForgetPhoneUnpairsWhateverTheRelaySaysAndKeepsTheDefault) {
  receipts::set_default_capture_account(config_, env_, "visa");
  struct Case {
    int status;
    bool with_key;
    bool deleted;
  };
  const Case cases[] = {
      {200, true, true}, {404, true, false}, {500, true, false}, {200, false, false}};
  for (const auto& c : cases) {
    // The previous round left its own status on this path, and the push needs a success before the
    // phone can be forgotten.
    peer_.answer(kRosterPath, {200});
    receipts::set_mobile_capture_paired(config_, env_, true);
    EXPECT_EQ(push(), receipts::PUSH_SENT);  // unforced: forgetting dropped the last push
    // Erased only after the push, which could not have been sent without the key.
    if (!c.with_key) config_.erase("CLOUD_PROXY_KEY");
    // Drops the push from the record, so the count below covers the forget request alone.
    peer_.clear();
    peer_.answer(kRosterPath, {c.status});

    EXPECT_EQ(push_.forget_phone().deleted, c.deleted) << c.status;
    EXPECT_EQ(peer_.request_count(), c.with_key ? 1u : 0u);
    if (c.with_key) {
      EXPECT_EQ(peer_.requests().front().method, "DELETE");
    }
    EXPECT_FALSE(receipts::is_mobile_capture_paired(config_));
    EXPECT_EQ(env_.get("MOBILE_CAPTURE_PAIRED"), "False");
    EXPECT_NE(settings_text().find("MOBILE_CAPTURE_PAIRED='False'"), std::string::npos);
    EXPECT_EQ(receipts::get_default_capture_account(config_), "visa");
    EXPECT_EQ(push(), receipts::PUSH_NOT_PAIRED);
    config_.set("CLOUD_PROXY_KEY", kKey);
  }
}

}  // namespace
