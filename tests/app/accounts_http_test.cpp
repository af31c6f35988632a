// The account pages over real HTTP: registration, profile editing, the password change, the
// password reset by e-mail, and the profile's switches and phone-capture card.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"
#include "core/account/account_routes.h"
#include "core/account/beacon.h"
#include "core/account/mail.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "support/fake_peer.h"
#include "support/page_text.h"
#include "support/refused_marks.h"
#include "support/smtp_sink.h"
#include "support/test_app.h"

namespace {

using test_support::HttpClient;
using test_support::HttpResponse;

using test_support::contains;
using test_support::form_token;

// Posts a form to target with the token of the page at path.
HttpResponse submit_to(HttpClient& client, const std::string& path, const std::string& target,
                       web::Params fields, const web::Params& headers = {}) {
  // The token has to come from a page fetched by the same client, since it belongs to that
  // client's session. Any token already in fields is replaced; the caller's own parameters stay
  // unchanged because fields is a copy.
  fields.set("csrf_token", form_token(client.get(path).body));
  return client.post_form(target, fields, headers);
}

// The reset link a page shows when no mail could carry it; "" when it shows none.
std::string shown_reset_link(const std::string& page) {
  const std::string marker = "(valid for 1 hour): ";
  const auto at = page.find(marker);
  if (at == std::string::npos) return "";
  const auto from = at + marker.size();
  // The link ends at the first blank, "<" or line break. If none follows, the count is huge and
  // substr stops at the end of the page.
  return page.substr(from, page.find_first_of(" <\n", from) - from);
}

// Drops the scheme and host so that the test client can request the path. The link has to contain
// the reset path: for an empty one substr throws std::out_of_range, so tests check the link first.
std::string path_of_link(const std::string& link) {
  return link.substr(link.find("/auth/reset_password/"));
}

// Each test runs its own application and one browser, client_. Tests act through pages and then
// look into the database with short sessions of their own, so they see what was really committed.
class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = app_.client(); }

  // Posts a form of the page at path with the token the page carries.
  HttpResponse submit(const std::string& path, web::Params fields,
                      const web::Params& headers = {}) {
    return submit_to(*client_, path, path, std::move(fields), headers);
  }
  // The next rendered page, which shows the queued flashes (the login page for a visitor).
  std::string next_page(const std::string& path = "/auth/login") { return client_->get(path).body; }

  // Writes the account directly, past the checks of the registration form. Without a password the
  // account is not locked, which decides whether visitors can still register or walk in.
  core::User add_user(const std::string& name, std::optional<std::string> email,
                      std::optional<std::string> password = {}) {
    db::Session session(app_.database());
    core::User user;
    user.username = name;
    user.email = std::move(email);
    if (password) user.set_password(*password);
    user.insert(session);
    session.commit();
    return user;
  }
  // Reads through a new session each time, so the result is the committed state and not an earlier
  // copy. The id has to exist, because the result is dereferenced unchecked.
  core::User load(std::int64_t id) {
    db::Session session(app_.database());
    return *core::User::find(session, id);
  }
  // Signs in as the walk-in account "me" (no password), created on this first visit.
  core::User walk_in() {
    // The request is what creates the account and signs client_ in; the lookup afterwards relies
    // on it.
    client_->get("/auth/login");
    db::Session session(app_.database());
    return *core::User::find_by_username(session, "me");
  }

  test_support::TestApp app_;
  // Declared after app_ and therefore destroyed before it, so the client is gone when the
  // application shuts down.
  std::unique_ptr<HttpClient> client_;
};

// Fills both password fields with the same value, so a refusal in these tests never comes from a
// mismatch.
web::Params registration(std::string username, std::string password,
                         std::string email = "new@example.com") {
  return {{"username", std::move(username)},
          {"email", std::move(email)},
          {"password", password},
          {"password2", password}};
}

TEST_F(AccountsTest, RegistrationChecksItsFieldsAndCreatesTheAccount) {
  // Takes the name and the address that the first two cases collide with. It has no password, as a
  // locked account would close registration altogether.
  add_user("test", "seed@example.com");
  struct Case {
    web::Params fields;
    const char* error;
  };
  // Each row breaks one rule and leaves the other fields valid. "seven77" has 7 characters where 8
  // are needed, and "ab" has 2 where 3 are needed.
  const Case refused[] = {
      {registration("test", "longenough"), "Please use a different username."},
      {registration("fresh", "longenough", "seed@example.com"),
       "Please use a different email address."},
      {registration("fresh", "seven77"), "Field must be at least 8 characters long."},
      {registration("ab", "longenough"), "Field must be between 3 and 64 characters long."},
  };
  for (const auto& c : refused) {
    const HttpResponse page = submit("/auth/register", c.fields);
    // A refused form is shown again with status 200, while success redirects with 302.
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(contains(page.body, c.error)) << c.error;
  }
  web::Params fields = registration("fresh", "longenough");
  fields.set("first_name", "Ann");
  const HttpResponse done = submit("/auth/register", fields);
  ASSERT_EQ(done.status, 302);
  EXPECT_TRUE(contains(done.location(), "/auth/login"));
  db::Session session(app_.database());
  const auto user = core::User::find_by_username(session, "fresh");
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->check_password("longenough"));
  EXPECT_EQ(user->first_name, "Ann");
  // The field was not sent at all and is stored as an empty string, unlike a blank one in the
  // profile form, which is stored as nullopt.
  EXPECT_EQ(user->last_name, "");
}

// An account with a password closes both the form and its target.
TEST_F(AccountsTest, RegistrationIsClosedToVisitorsOnceAnAccountIsLocked) {
  add_user("owner", "owner@example.com", "secret");
  const HttpResponse page = client_->get("/auth/register");
  ASSERT_EQ(page.status, 302);
  EXPECT_TRUE(contains(page.location(), "/auth/login"));
  const HttpResponse post =
      client_->post_form("/auth/register", registration("intruder", "longenough"));
  EXPECT_EQ(post.status, 302);
  db::Session session(app_.database());
  // The redirect alone would not tell a refusal from a success, which also answers 302; the
  // missing account does.
  EXPECT_FALSE(core::User::find_by_username(session, "intruder"));
}

TEST_F(AccountsTest, EditProfileRules) {
  const core::User me = walk_in();
  add_user("other", "other@example.com");
  // The valid form that the later variants copy, changing one field each. The blanks around "Ann"
  // check trimming, and the empty last name has to be stored as nullopt.
  web::Params base = {{"username", "me"},
                      {"email", "me@example.com"},
                      {"first_name", "  Ann "},
                      {"last_name", ""},
                      {"currency_preference", "EUR"}};
  const HttpResponse saved = submit("/auth/edit_profile", base);
  ASSERT_EQ(saved.status, 302);
  EXPECT_TRUE(contains(saved.location(), "/auth/profile"));
  core::User stored = load(me.id);
  EXPECT_EQ(stored.email, "me@example.com");
  EXPECT_EQ(stored.first_name, "Ann");
  EXPECT_EQ(stored.last_name, std::nullopt);
  EXPECT_EQ(stored.currency_preference, "EUR");

  // Its own unchanged e-mail is fine; another account's is not; a long name never saves.
  EXPECT_EQ(submit("/auth/edit_profile", base).status, 302);
  web::Params taken = base;
  taken.set("email", "other@example.com");
  // A value that collides with another account redirects back to the form with a flash. A value
  // that breaks a field's own rule, like the long name below, shows the form again with status
  // 200.
  EXPECT_EQ(submit("/auth/edit_profile", taken).location(), "/auth/edit_profile");
  EXPECT_TRUE(contains(next_page("/auth/profile"), "That email is already taken."));
  web::Params long_name = base;
  // 30 characters are refused here although registration allows names of up to 64.
  long_name.set("username", std::string(30, 'x'));
  EXPECT_EQ(submit("/auth/edit_profile", long_name).status, 200);
  web::Params other_name = base;
  other_name.set("username", "other");
  EXPECT_EQ(submit("/auth/edit_profile", other_name).location(), "/auth/edit_profile");
  web::Params bad_currency = base;
  bad_currency.set("currency_preference", "JPY");
  EXPECT_EQ(submit("/auth/edit_profile", bad_currency).status, 200);
  // Confirms that none of the refused forms above changed the stored name.
  EXPECT_EQ(load(me.id).username, "me");

  web::Params blank = base;
  // An address made of blanks removes the stored one. It becomes nullopt and not an empty string.
  blank.set("email", "  ");
  EXPECT_EQ(submit("/auth/edit_profile", blank).status, 302);
  EXPECT_EQ(load(me.id).email, std::nullopt);
}

// The walk-in account has no password, so no current password can be right and the first attempt
// is refused. Once a password is stored, the same form with the right current password goes
// through.
TEST_F(AccountsTest, ChangePassword) {
  const core::User me = walk_in();
  const web::Params change = {
      {"current_password", "anything"}, {"new_password", "abcd"}, {"confirm_password", "abcd"}};
  EXPECT_EQ(submit("/auth/change_password", change).location(), "/auth/change_password");
  EXPECT_TRUE(contains(next_page("/auth/profile"), "Current password is incorrect"));

  {
    // The inner block ends this session before the next request needs the database.
    db::Session session(app_.database());
    core::User user = load(me.id);
    user.set_password("old-pass");
    user.update(session);
    session.commit();
  }
  web::Params good = change;
  good.set("current_password", "old-pass");
  const HttpResponse done = submit("/auth/change_password", good);
  EXPECT_EQ(done.location(), "/auth/profile");
  EXPECT_TRUE(load(me.id).check_password("abcd"));
}

// Every change of the account's password ends the account's other sessions, remember cookies
// included; the browser that typed the new one stays signed in.
TEST_F(AccountsTest, EveryPasswordChangeEndsTheOtherSessions) {
  walk_in();
  // A second browser with its own cookies, signed in to the same account.
  auto other = app_.client();
  other->get("/auth/login");  // walks in too
  const auto signed_in = [](HttpClient& browser) {
    return browser.get("/auth/test_session").status == 200;
  };
  struct Change {
    const char* what;
    std::string page;
    std::string target;
    web::Params fields;
    std::string password;  // the other browser signs in again with it; with none it walks in
  };
  // The rows depend on their order: each current_password is the password the row before it set,
  // from "first" to "third". Removing the lock then leaves no password, so the last row sends
  // none. The recovery address of the first row is the one the reset further down asks for.
  const std::vector<Change> changes = {
      {"set",
       "/auth/app-lock",
       "/auth/app-lock",
       {{"new_password", "first"},
        {"confirm_password", "first"},
        {"recovery_email", "owner@example.com"}},
       "first"},
      {"change",
       "/auth/app-lock",
       "/auth/app-lock",
       {{"current_password", "first"}, {"new_password", "second"}, {"confirm_password", "second"}},
       "second"},
      {"change on the account page",
       "/auth/change_password",
       "/auth/change_password",
       {{"current_password", "second"}, {"new_password", "third"}, {"confirm_password", "third"}},
       "third"},
      {"remove", "/auth/app-lock", "/auth/remove-app-lock", {{"current_password", "third"}}, ""},
      {"set again",
       "/auth/app-lock",
       "/auth/app-lock",
       {{"new_password", "fourth"}, {"confirm_password", "fourth"}},
       "fourth"},
  };
  // Each round needs the other browser signed in at its start, or its sign-out would prove
  // nothing. After the change it has to be out while client_ stays in, and then it signs in again
  // for the next round.
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    ASSERT_TRUE(signed_in(*other));
    ASSERT_EQ(submit_to(*client_, change.page, change.target, change.fields).status, 302);
    EXPECT_TRUE(signed_in(*client_));
    EXPECT_FALSE(signed_in(*other));
    // With the lock removed there is no password to type; visiting the login page signs the
    // browser in.
    if (change.password.empty()) {
      other->get("/auth/login");
    } else {
      submit_to(*other, "/auth/login", "/auth/login", {{"password", change.password}});
    }
  }

  // A reset through the link is typed where nobody is signed in: every session ends.
  ASSERT_TRUE(signed_in(*other));
  // A third browser that never signed in, so the reset has no session of its own to keep. Both
  // browsers that were signed in have to be out afterwards.
  auto stranger = app_.client();
  submit_to(*stranger, "/auth/forgot_password", "/auth/forgot_password",
            {{"email", "owner@example.com"}});
  const std::string link = shown_reset_link(stranger->get("/auth/login").body);
  ASSERT_FALSE(link.empty());
  const std::string reset_path = path_of_link(link);
  EXPECT_EQ(submit_to(*stranger, reset_path, reset_path,
                      {{"password", "fifth"}, {"confirm_password", "fifth"}})
                .location(),
            "/auth/login");
  EXPECT_FALSE(signed_in(*client_));
  EXPECT_FALSE(signed_in(*other));
}

// Adds a locked account with a known address. As the account has a password, visiting the login
// page does not sign the browser in but shows the flash with the link.
class ResetTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    owner_ = add_user("owner", "owner@example.com", "secret");
  }
  // Asks for a reset and gives the link shown in the warning (no mail can go out here).
  std::string ask_reset(const web::Params& headers = {}) {
    // The headers go with the form post, not with the fetch of its token.
    const HttpResponse answer =
        submit("/auth/forgot_password", {{"email", "owner@example.com"}}, headers);
    EXPECT_EQ(answer.location(), "/auth/login");
    return shown_reset_link(next_page());
  }
  static std::string path_of(const std::string& link) { return path_of_link(link); }
  // Fetches the reset page for its token before posting, so merely opening a link must not use it
  // up.
  HttpResponse reset(const std::string& link, const std::string& password) {
    return submit(path_of(link), {{"password", password}, {"confirm_password", password}});
  }
  // A copy from the time of creation. It serves for the id; tests call load for the current
  // password and token.
  core::User owner_;
};

// The account testuser exists and has a password, yet its address is answered like an unknown one.
// The last address differs from the owner's only in case, so the comparison is case-sensitive.
TEST_F(ResetTest, UnknownAndSeedAddressesAreNotFound) {
  add_user("testuser", "seed@example.com", "x");
  for (const char* email : {"nobody@example.com", "seed@example.com", "OWNER@example.com"}) {
    const HttpResponse page = submit("/auth/forgot_password", {{"email", email}});
    EXPECT_EQ(page.status, 200) << email;
    EXPECT_TRUE(contains(page.body, "Email address not found")) << email;
  }
}

TEST_F(ResetTest, OnlyTheLatestLinkWorksAndOnlyOnce) {
  const std::string first = ask_reset();
  // The second request replaces the stored token, which is what makes the first link invalid.
  const std::string second = ask_reset();
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  EXPECT_TRUE(contains(second, "http://127.0.0.1:"));
  const std::string token = second.substr(second.rfind('/') + 1);
  EXPECT_EQ(token.size(), 32u);
  // The link carries 32 characters, but the account stores 64: a digest of the token, not the
  // token itself. A copy of the database therefore does not yield a usable link.
  EXPECT_EQ(load(owner_.id).reset_token->size(), 64u);

  EXPECT_EQ(client_->get(path_of(first)).location(), "/auth/login");
  EXPECT_TRUE(contains(next_page(), "Invalid or expired reset token"));
  // A refused password leaves the token in place, so the same link still works on the next line.
  EXPECT_EQ(reset(second, "abc").status, 200);  // too short
  EXPECT_EQ(reset(second, "abcd").location(), "/auth/login");
  const core::User after = load(owner_.id);
  EXPECT_TRUE(after.check_password("abcd"));
  // Using the link clears both the token and its expiry, so a second visit finds nothing to match.
  EXPECT_EQ(after.reset_token, std::nullopt);
  EXPECT_EQ(after.reset_token_expiry, std::nullopt);
  EXPECT_EQ(client_->get(path_of(second)).location(), "/auth/login");
}

TEST_F(ResetTest, LinkExpiresAfterOneHour) {
  const std::string link = ask_reset();
  ASSERT_FALSE(link.empty());
  // Replaces the time the application sees while it is in scope. It is created after the link, so
  // the token was issued at the real time and is now 61 minutes old, one more than it lasts.
  base::FixedClock later(base::Clock::now_utc() + std::chrono::minutes(61));
  EXPECT_EQ(client_->get(path_of(link)).location(), "/auth/login");
  EXPECT_TRUE(contains(next_page(), "Invalid or expired reset token"));
}

// The link is built from the address of the request, so a foreign Host header could send the token
// elsewhere. The request is refused before a token is stored.
TEST_F(ResetTest, ForgedHostNeverReceivesTheToken) {
  const HttpResponse answer = submit("/auth/forgot_password", {{"email", "owner@example.com"}},
                                     {{"Host", "evil.example:8080"}});
  EXPECT_EQ(answer.status, 403);
  EXPECT_FALSE(load(owner_.id).reset_token.has_value());
}

// The host is kept only if it is a loopback name or the machine's network address and its port is
// the application's. Otherwise the link falls back to localhost:5000. A match is written in lower
// case, as LOCALHOST:5000 shows, and a missing port does not match 5000.
TEST(ResetLinkOrigin, KeepsOnlyThisMachinesNames) {
  const std::optional<std::string> lan = "192.168.1.5";
  struct Case {
    const char* host;
    const char* origin;
  };
  const Case cases[] = {
      {"127.0.0.1:5000", "http://127.0.0.1:5000"},
      {"LOCALHOST:5000", "http://localhost:5000"},
      {"[::1]:5000", "http://[::1]:5000"},
      {"192.168.1.5:5000", "http://192.168.1.5:5000"},
      {"192.168.1.6:5000", "http://localhost:5000"},
      {"127.0.0.1:6000", "http://localhost:5000"},  // another program's port on this machine
      {"127.0.0.1", "http://localhost:5000"},
      {"evil.example", "http://localhost:5000"},
      {"evil.example:x/y", "http://localhost:5000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::reset_link_origin(c.host, lan, 5000), c.origin) << c.host;
  }
  // With port 0 there is no port to compare with, so the one in the host is kept.
  EXPECT_EQ(core::reset_link_origin("localhost:81", lan, 0), "http://localhost:81");
}

TEST_F(AccountsTest, ProfileOnLoopbackHasNoHomeNetworkAddress) {
  walk_in();
  app_.config().set("ALLOW_LAN_ACCESS", true);
  // The switch is on, but the server listens on loopback only. The page has to show the switch as
  // checked without offering an address that a phone could not reach. The lock warning appears
  // because the walk-in account has no password.
  app_.config().set("ACTUAL_BIND_HOST", "127.0.0.1");
  const HttpResponse page = client_->get("/auth/profile");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(contains(page.body,
                       "id=\"allow_lan_access\" name=\"allow_lan_access\" value=\"on\" checked"));
  EXPECT_FALSE(contains(page.body, "home-network-url"));
  EXPECT_TRUE(contains(page.body, "lan-no-lock-warning"));
  EXPECT_TRUE(contains(page.body, "Phone capture"));
}

TEST_F(AccountsTest, UsageCounterSwitch) {
  walk_in();
  const core::Beacon& beacon = app_.app().beacon();
  // One token serves several posts below, so it has to stay valid for the session and not be used
  // up by the first.
  const std::string token = form_token(client_->get("/auth/profile").body);
  EXPECT_EQ(client_->post_form("/auth/toggle-beacon", {{"csrf_token", "stale"}}).location(),
            "/auth/profile");
  EXPECT_TRUE(contains(next_page("/auth/profile"), "your session expired"));
  // A stale token is answered with a redirect and a flash, like a normal save, so the state has to
  // be checked separately.
  EXPECT_FALSE(beacon.is_opted_out());

  // Browsers send nothing for an unchecked box, so a form without beacon_enabled means off.
  client_->post_form("/auth/toggle-beacon", {{"csrf_token", token}});
  EXPECT_TRUE(beacon.is_opted_out());
  const std::string off = next_page("/auth/profile");
  EXPECT_TRUE(contains(off, "Anonymous usage counter is off. Nothing is sent."));
  EXPECT_FALSE(contains(off, "name=\"beacon_enabled\" value=\"on\" checked"));

  client_->post_form("/auth/toggle-beacon", {{"csrf_token", token}, {"beacon_enabled", "on"}});
  EXPECT_FALSE(beacon.is_opted_out());
}

TEST_F(AccountsTest, HomeNetworkSwitchIsStoredAndTakesEffectInTheRunningSettings) {
  walk_in();
  const auto file = app_.config().load_time().user_settings_file;
  // Starts without a settings file so that its whole content can be compared after the first save.
  std::filesystem::remove(file);
  const std::string token = form_token(client_->get("/auth/profile").body);
  client_->post_form("/auth/toggle-lan-access",
                     {{"csrf_token", token}, {"allow_lan_access", "on"}});
  EXPECT_TRUE(app_.config().get_bool("ALLOW_LAN_ACCESS"));
  EXPECT_EQ(base::read_file(file), "ALLOW_LAN_ACCESS=True\n");
  const std::string on = next_page("/auth/profile");
  EXPECT_TRUE(contains(on, "Home network access is on."));
  EXPECT_TRUE(contains(on, "Set one on this page under Set App Lock (optional)."));

  // Puts a foreign line before the setting. The save has to keep that line and replace the value
  // where it stands; the replaced value is written in quotes, the newly added one above without.
  base::write_file_atomic(file, "OTHER=1\nALLOW_LAN_ACCESS=True\n");
  client_->post_form("/auth/toggle-lan-access", {{"csrf_token", token}});
  EXPECT_FALSE(app_.config().get_bool("ALLOW_LAN_ACCESS"));
  EXPECT_EQ(base::read_file(file), "OTHER=1\nALLOW_LAN_ACCESS='False'\n");
  EXPECT_TRUE(contains(next_page("/auth/profile"), "Home network access is off."));
  ::unsetenv("ALLOW_LAN_ACCESS");
}

// --- the reset road with a mail path that works --------------------------------------------

class MailedResetTest : public ResetTest {
 protected:
  // Offers two ways out for mail, a relay and an SMTP server, but no account for either. A test
  // picks one by setting CLOUD_PROXY_KEY or MAIL_USERNAME; with neither usable, the link is shown
  // on the page.
  void SetUp() override {
    ResetTest::SetUp();
    app_.config().set("AI_PROXY_URL", relay_.url("/ask"));
    app_.config().set("MAIL_SERVER", "127.0.0.1");
    app_.config().set("MAIL_PORT", sink_.port());
    app_.config().set("MAIL_USE_TLS", false);
  }
  // Mail is sent in the background, so it has to finish before the sink and the application it
  // uses are destroyed.
  void TearDown() override { core::wait_for_outgoing_mail(); }

  // Asks for a reset that is mailed: the page says so and shows no link.
  void ask_mailed_reset() {
    EXPECT_EQ(submit("/auth/forgot_password", {{"email", "owner@example.com"}}).location(),
              "/auth/login");
    const std::string page = next_page();
    EXPECT_TRUE(contains(page, "An email with instructions to reset your password has been sent."));
    // Once the link is on its way by mail, showing it on the page would hand it to whoever asked
    // for the reset.
    EXPECT_FALSE(contains(page, "/auth/reset_password/"));
  }
  // The link works once and the account kept only its digest.
  void expect_link_works_once(const std::string& link) {
    // rfind with position 0 looks only at the beginning, so 0 means the link starts with this
    // application's own address and port.
    ASSERT_EQ(
        link.rfind("http://127.0.0.1:" + std::to_string(app_.port()) + "/auth/reset_password/", 0),
        0u)
        << link;
    const std::string token = link.substr(link.rfind('/') + 1);
    // Hashing the token from the link has to give the stored value, which ties the mailed link to
    // the account without the token being stored.
    EXPECT_EQ(load(owner_.id).reset_token, base::sha256_hex(token));
    EXPECT_EQ(reset(link, "fresh-pass").location(), "/auth/login");
    EXPECT_TRUE(load(owner_.id).check_password("fresh-pass"));
    EXPECT_EQ(client_->get(path_of(link)).location(), "/auth/login");
    EXPECT_TRUE(contains(next_page(), "Invalid or expired reset token"));
  }

  test_support::FakePeer relay_;
  test_support::SmtpSink sink_;
};

TEST_F(MailedResetTest, RelayedLinkWorksOnce) {
  app_.config().set("CLOUD_PROXY_KEY", "relay-key");
  ask_mailed_reset();
  ASSERT_EQ(relay_.request_count(), 1u);
  const auto sent = relay_.requests().front();
  // The path replaces "/ask" of the configured address, so chat and mail share one relay setting.
  EXPECT_EQ(sent.path, "/send_password_reset_email");
  EXPECT_EQ(sent.headers.get("Authorization"), "Bearer relay-key");
  const auto body = nlohmann::json::parse(sent.body);
  EXPECT_EQ(body["email"], "owner@example.com");
  EXPECT_EQ(body["app_name"], "Corbalt");
  // Without waiting, a message still under way would be missed and the empty sink would prove
  // nothing.
  core::wait_for_outgoing_mail();
  EXPECT_TRUE(sink_.sessions().empty());
  expect_link_works_once(body["reset_url"].get<std::string>());
}

TEST_F(MailedResetTest, SmtpMessageCarriesTheLinkThatWorksOnce) {
  app_.config().set("MAIL_USERNAME", "corbalt@example.com");
  ask_mailed_reset();
  EXPECT_EQ(relay_.request_count(), 0u);  // no credential: the relay is never asked
  // The page answers before the message is delivered, so the sink can be read only after this.
  core::wait_for_outgoing_mail();
  const auto sessions = sink_.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  const std::string& mail = sessions.front();
  EXPECT_TRUE(contains(mail, "RCPT TO:<owner@example.com>"));
  EXPECT_TRUE(contains(mail, "Subject: Password Reset Request"));
  EXPECT_TRUE(contains(mail, "To reset your password, visit the following link:"));
  const auto at = mail.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos);
  // Cuts the link at the end of its line, since in the message it is followed by a line break and
  // not by markup.
  expect_link_works_once(mail.substr(at, mail.find_first_of("\r\n", at) - at));
}

// The relay is asked once and refuses, and without MAIL_USERNAME there is no second way to send.
// The person still gets a working link, on the page.
TEST_F(MailedResetTest, RefusedRelayWithoutSmtpAccountShowsTheLinkHere) {
  app_.config().set("CLOUD_PROXY_KEY", "relay-key");
  relay_.answer("/send_password_reset_email", {500});
  const std::string link = ask_reset();
  EXPECT_EQ(relay_.request_count(), 1u);
  expect_link_works_once(link);
}

// --- phone capture -------------------------------------------------------------------------

class CaptureCardTest : public AccountsTest {
 protected:
  // The roster of accounts comes from the ledger, so the two transactions are what makes
  // "Checking" and "Visa" selectable. The relay is reachable from the start, but no phone is
  // paired until a test calls pair.
  void SetUp() override {
    AccountsTest::SetUp();
    walk_in();
    add_labelled("Checking");
    add_labelled("Visa");
    app_.config().set("AI_PROXY_URL", relay_.url("/ask"));
    app_.config().set("CLOUD_PROXY_KEY", "relay-key");
  }
  // The process environment outlives the fixture, so these values would otherwise reach the tests
  // that run later.
  void TearDown() override {
    ::unsetenv("DEFAULT_CAPTURE_ACCOUNT");
    ::unsetenv("MOBILE_CAPTURE_PAIRED");
  }
  void add_labelled(const std::string& label) {
    db::Session session(app_.database());
    core::Transaction row;
    row.amount = base::Decimal("1.00");
    // Any category will do for a valid row; the database has to hold at least one, because the
    // result is dereferenced.
    row.category_id = *session.scalar_int("SELECT id FROM category ORDER BY id LIMIT 1");
    row.transaction_type = "expense";
    row.account_name = label;
    core::insert_transaction(session, row);
    session.commit();
  }
  // Sets only the flag in the running settings, with no request to the relay, so tests can count
  // requests from here.
  void pair() { app_.config().set("MOBILE_CAPTURE_PAIRED", true); }
  std::string stored_default() { return app_.config().get_string("DEFAULT_CAPTURE_ACCOUNT"); }
  // Posts one of the profile's forms with the token the profile carries.
  HttpResponse profile_post(const std::string& action, web::Params fields = {}) {
    // Fetching the profile also shows and thereby uses up any queued flash, so a test has to read
    // the message of one post before it makes the next.
    fields.set("csrf_token", form_token(client_->get("/auth/profile").body));
    return client_->post_form(action, fields);
  }
  HttpResponse save_default(const std::string& label) {
    return profile_post("/auth/capture-default", {{"default_capture_account", label}});
  }

  test_support::FakePeer relay_;
};

TEST_F(CaptureCardTest, DefaultAccountIsChosenFromTheRoster) {
  EXPECT_EQ(client_
                ->post_form("/auth/capture-default",
                            {{"csrf_token", "stale"}, {"default_capture_account", "Visa"}})
                .location(),
            "/auth/profile");
  EXPECT_TRUE(contains(next_page("/auth/profile"), "your session expired"));
  EXPECT_EQ(stored_default(), "");

  // No transaction carries this name, so it is refused, the field is marked and the stored value
  // stays empty.
  EXPECT_EQ(save_default("Savings").location(), "/auth/profile");
  const std::string refused = next_page("/auth/profile");
  EXPECT_TRUE(contains(refused, "That account is not in your ledger. Choose one from the list."));
  EXPECT_EQ(test_support::marked_fields(refused),
            std::vector<std::string>{"/auth/capture-default|default_capture_account"});
  EXPECT_EQ(stored_default(), "");

  // Blanks around the name are removed before it is compared with the roster, so this matches
  // "Visa".
  save_default("  Visa ");
  EXPECT_EQ(stored_default(), "Visa");
  const std::string saved = next_page("/auth/profile");
  EXPECT_TRUE(contains(saved, "Default capture account saved."));
  EXPECT_TRUE(contains(saved, "<option value=\"Visa\" selected>Visa</option>"));
  EXPECT_TRUE(contains(saved, "<option value=\"Checking\">Checking</option>"));
  const auto settings = base::read_file(app_.config().load_time().user_settings_file);
  EXPECT_TRUE(contains(settings.value_or(""), "DEFAULT_CAPTURE_ACCOUNT='Visa'"));

  // An empty choice is valid and clears the default, although it is not a name in the roster.
  save_default("");
  EXPECT_EQ(stored_default(), "");
  EXPECT_TRUE(contains(next_page("/auth/profile"), "Default capture account cleared."));
  EXPECT_EQ(relay_.request_count(), 0u);  // nothing is pushed while no phone is paired
}

// A stored name without a matching transaction is reported as stale. No option is selected in its
// place, so the page does not suggest a choice nobody made.
TEST_F(CaptureCardTest, DefaultThatLeftTheLedgerIsStaleAndSelectsNothing) {
  app_.config().set("DEFAULT_CAPTURE_ACCOUNT", "Old card");
  const std::string page = client_->get("/auth/profile").body;
  EXPECT_TRUE(contains(page, "capture-default-stale"));
  EXPECT_FALSE(contains(page, " selected>"));
  EXPECT_FALSE(contains(page, "Forget phone"));
}

TEST_F(CaptureCardTest, UnwritableSettingsFileChangesNothing) {
  const auto file = app_.config().load_time().user_settings_file;
  std::filesystem::remove(file);
  // A folder that is not empty can be neither overwritten nor replaced by a file, so each attempt
  // to save fails.
  std::filesystem::create_directories(file / "blocked");  // a folder where the file should be
  save_default("Visa");
  EXPECT_TRUE(
      contains(next_page("/auth/profile"), "Unable to save the Default capture account setting: "));
  // The running setting has to stay as it was too; otherwise it would differ from the file until
  // the next start.
  EXPECT_EQ(stored_default(), "");
  profile_post("/auth/toggle-lan-access", {{"allow_lan_access", "on"}});
  EXPECT_TRUE(
      contains(next_page("/auth/profile"), "Unable to save the Home network access setting: "));
  EXPECT_FALSE(app_.config().get_bool("ALLOW_LAN_ACCESS"));
  // Forgetting the phone cannot pretend: the install stays paired and the error page says so.
  pair();
  EXPECT_EQ(profile_post("/auth/forget-phone").status, 500);
  EXPECT_TRUE(app_.config().get_bool("MOBILE_CAPTURE_PAIRED"));
  // The folder has content, so a plain remove would fail.
  std::filesystem::remove_all(file);
}

// With a phone paired, saving the default also sends the roster to the relay. The body is compared
// as text, so the order of its keys and names counts.
TEST_F(CaptureCardTest, PairedPhoneGetsEachSavedDefaultAtOnce) {
  pair();
  save_default("Visa");
  save_default("Visa");  // forced: sent again though nothing changed
  ASSERT_EQ(relay_.request_count(), 2u);
  const auto pushed = relay_.requests().back();
  EXPECT_EQ(pushed.method, "POST");
  EXPECT_EQ(pushed.path, "/capture/roster");
  EXPECT_EQ(pushed.body, R"({"names":["Checking","Visa"],"default":"Visa"})");

  relay_.answer("/capture/roster", {500});
  save_default("Checking");  // a refused push is not the user's concern here
  EXPECT_TRUE(contains(next_page("/auth/profile"), "Default capture account saved."));
  // The local setting holds even though the relay answered 500, so the two may differ until a
  // later push succeeds.
  EXPECT_EQ(stored_default(), "Checking");
}

TEST_F(CaptureCardTest, ForgettingThePhoneTellsWhetherTheRelayDeletedTheNames) {
  struct Case {
    bool relay_up;
    const char* message;
  };
  // The case with the relay down has to come last, because the unreachable address set for it is
  // not put back.
  const Case cases[] = {
      {true, "Phone forgotten. Your account names were removed from the relay."},
      {false, "Phone forgotten. Your account names will be removed from the relay within 30 days."},
  };
  for (const auto& c : cases) {
    // Needed in each round, since the round before has just cleared the flag.
    pair();
    app_.config().set("DEFAULT_CAPTURE_ACCOUNT", "Visa");
    EXPECT_TRUE(contains(client_->get("/auth/profile").body, "Forget phone"));
    if (!c.relay_up) app_.config().set("AI_PROXY_URL", "http://127.0.0.1:1/ask");
    EXPECT_EQ(profile_post("/auth/forget-phone").location(), "/auth/profile");
    const std::string page = next_page("/auth/profile");
    EXPECT_TRUE(contains(page, c.message)) << c.message;
    EXPECT_TRUE(contains(page, "No phone is paired."));
    EXPECT_FALSE(app_.config().get_bool("MOBILE_CAPTURE_PAIRED"));
    // Forgetting the phone ends the pairing but keeps the default account, which is a setting of
    // its own.
    EXPECT_EQ(stored_default(), "Visa");
  }
  // The first request the relay saw is the deletion, so neither pairing nor setting the default
  // directly had sent anything before it.
  EXPECT_EQ(relay_.requests().front().method, "DELETE");
}

}  // namespace
