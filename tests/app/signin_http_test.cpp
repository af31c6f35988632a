// Sign-in over real HTTP: the session store, the login manager, the request guards and the
// auth routes wired the way the application wires them, with stand-ins for the home and
// dashboard pages.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/clock.h"
#include "base/crypto.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "core/signin/auth_routes.h"
#include "core/signin/login_manager.h"
#include "core/signin/request_guards.h"
#include "core/signin/sessions.h"
#include "db/database.h"
#include "db/session.h"
#include "support/http_client.h"
#include "support/page_text.h"
#include "support/raw_connection.h"
#include "support/refused_marks.h"
#include "support/temp_dir.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace {

using test_support::HttpClient;
using test_support::HttpResponse;

// Given both to the configuration and to the login manager, so the two work with the same key.
constexpr const char* kSecret = "test-secret-key";

// A small application around the real sign-in parts, listening on a free port. The constructor
// sets up configuration, database, sessions, login manager, routes and guards, and only then
// starts to listen. Tests talk to it through clients that each keep their own cookies, like
// separate browsers, and look into the database directly to see what the requests left there.
class SigninApp {
 public:
  explicit SigninApp(bool demo_mode = false) {
    config_ = std::make_unique<core::Config>(core::LoadTimeValues{});
    config_->set("SECRET_KEY", kSecret);
    config_->set("REQUIRE_LOGIN", true);
    config_->set("DEMO_MODE", demo_mode);
    config_->set("RESTORE_PENDING", false);
    // DemoMode adds its user to an empty table, where the first row gets this id.
    config_->set("AUTO_LOGIN_USER_ID", 1);
    database_ = std::make_unique<db::Database>(folder_.path() / "test.db");
    app::create_all_tables(*database_);
    web::AppOptions options;
    options.static_folder = std::filesystem::path(CORBALT_SOURCE_DIR) / "static";
    options.template_folder = std::filesystem::path(CORBALT_SOURCE_DIR) / "templates";
    web_ = std::make_unique<web::Application>(options);
    web_->set_session_interface(
        std::make_shared<core::FileSessionStore>(folder_.path() / "sessions"));
    login_ = std::make_shared<core::LoginManager>(*database_, kSecret, remember_keys_file());
    core::install_login_manager(*web_, login_);
    // Gives the templates the values they need here. The request can be null, and then only
    // home_url is set. The flashed messages are put on the page because many tests recognise a
    // refusal by its text after a redirect.
    web_->templates().add_context_processor([](web::Request* request, nlohmann::json& view) {
      view["home_url"] = "/";
      if (!request) return;
      view["flashes"] = nlohmann::json::array();
      for (const auto& message : web::get_flashed_messages(*request)) {
        view["flashes"].push_back(
            {{"message", message.message}, {"alert_class", message.category}});
      }
    });

    const core::AppContext context{*config_, *database_, *web_, *login_};
    web::RouteGroup main("main");
    // Signs a walk-in visitor in and sends them on to the dashboard. Everyone else gets a plain
    // text.
    main.add("/", {"GET"}, "index", [this](web::Request& request) {
      if (core::sign_in_walkin_visitor(request, *login_)) {
        return web::Response::redirect(request.url_for("main.enhanced_dashboard"));
      }
      return web::Response::text("welcome");
    });
    main.add("/enhanced", {"GET"}, "enhanced_dashboard",
             login_->conditional_login_required(
                 [](web::Request&) { return web::Response::text("dashboard"); }));
    // Has no login check of its own, so the answer "done" shows that the request guards let a
    // write through.
    main.add("/form", {"POST"}, "form", [](web::Request&) { return web::Response::text("done"); });
    web::RouteGroup auth("auth", "/auth");
    core::register_auth_routes(auth, {context, login_});
    web_->register_group(main);
    web_->register_group(auth);

    core::RequestGuardOptions guards;
    guards.config = config_.get();
    guards.login = login_.get();
    // A text that no other page here has, so a test can tell that the guard answered instead of
    // the route.
    guards.restart_page = [](web::Request&) { return web::Response::html("restart required"); };
    guards.app_opened = [this] { ++app_opened_; };
    // Installed before the server listens, so no request can get in ahead of the guards.
    core::install_request_guards(*web_, guards);
    port_ = web_->listen_on_free_port();
  }
  // The handlers use this object, its login manager and its database, so the server has to stop
  // before the members are destroyed.
  ~SigninApp() { web_->stop(); }

  std::unique_ptr<HttpClient> client() const { return std::make_unique<HttpClient>(port_); }
  core::Config& config() { return *config_; }
  db::Database& database() { return *database_; }
  std::filesystem::path remember_keys_file() const { return folder_.path() / "remember_keys.json"; }
  int app_opened() const { return app_opened_; }

  // Without a password the hash stays unset, which is how an account without an app lock looks.
  // The count of 1000 keeps hashing quick for the tests.
  core::User add_user(const std::string& name, const char* password = nullptr) {
    db::Session session(*database_);
    core::User user;
    user.username = name;
    if (password) user.password_hash = base::generate_password_hash(password, 1000);
    user.insert(session);
    session.commit();
    return user;
  }
  // Reads through a new session each time, so it sees what the requests have committed. A missing
  // user throws and fails the test.
  core::User user(const std::string& name) {
    db::Session session(*database_);
    return core::User::find_by_username(session, name).value();
  }
  // Data that belongs to an install already in use. The transaction names category 1, so this
  // works only while the category table is still empty.
  void add_transaction() {
    db::Session session(*database_);
    session.execute("INSERT INTO category (name) VALUES ('Food')");
    session.execute(
        "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type) "
        "VALUES (1.00, 'x', '2024-01-01 00:00:00.000000', 1, 'expense')");
    session.commit();
  }

 private:
  // Declared first and so destroyed last: the database and the session files live in it.
  test_support::TempDir folder_;
  std::unique_ptr<core::Config> config_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<web::Application> web_;
  std::shared_ptr<core::LoginManager> login_;
  int port_ = 0;
  int app_opened_ = 0;
};

using test_support::form_token;
// Posts a form of the page at path with the token the page carries.
HttpResponse submit(HttpClient& client, const std::string& path, web::Params fields) {
  // The token belongs to the session of the client, so the page is fetched with the same client
  // that posts. The path may carry a query such as ?next=/x, which then goes with both requests.
  fields.set("csrf_token", form_token(client.get(path).body));
  return client.post_form(path, fields);
}

// The client does not follow redirects, so tests pass the location of an answer here to see the
// message that waits on the next page.
bool page_shows(HttpClient& client, const std::string& path, const std::string& text) {
  return client.get(path).body.find(text) != std::string::npos;
}

// Walks in on an empty install, sets an app lock and signs out again.
void lock_with(SigninApp& app, const std::string& password) {
  auto client = app.client();
  client->get("/auth/login");
  const auto saved = submit(*client, "/auth/app-lock",
                            {{"new_password", password},
                             {"confirm_password", password},
                             {"understand_no_recovery", "y"}});
  ASSERT_EQ(saved.status, 302);
  // Makes sure the lock is really on. Without it a new browser would simply be walked in, and the
  // tests that build on the lock would check something else. The signed-in client ends with this
  // function, so callers go on with browsers that hold no cookies.
  ASSERT_TRUE(app.user("me").password_hash.has_value());
}

TEST(SigninHttp, EmptyInstallWalksInToALocalNext) {
  SigninApp app;
  auto client = app.client();
  // The next value is sent escaped and comes back decoded: %2Fbudgets%2F%3Fmonth%3D3 becomes
  // /budgets/?month=3, its query included.
  const auto response = client->get("/auth/login?next=%2Fbudgets%2F%3Fmonth%3D3");
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.location(), "/budgets/?month=3");
  EXPECT_FALSE(client->cookie("remember_token").empty());
  EXPECT_EQ(app.user("me").currency_preference, "USD");
  EXPECT_TRUE(app.user("me").last_login.has_value());
  // This page answers 200 to a signed-in browser and redirects any other with 302. The tests below
  // use it as their probe for being signed in.
  EXPECT_EQ(client->get("/auth/test_session").status, 200);
  // Signed in already: the dashboard, whatever next says.
  EXPECT_EQ(client->get("/auth/login?next=/budgets/").location(), "/enhanced");
}

TEST(SigninHttp, UnsafeNextGoesToTheDashboard) {
  SigninApp app;
  // Decoded, these are //evil.example/x, a full address, a slash with a backslash (which browsers
  // read like two slashes), a script, a scheme without slashes, a path with a line break that
  // would start a new header, and nothing at all. None of them is a plain path on this host.
  for (const char* next :
       {"%2F%2Fevil.example%2Fx", "http%3A%2F%2Fevil.example%2F", "%2F%5Cevil.example",
        "javascript%3Aalert(1)", "http%3Aevil.example", "%2Fok%0D%0ASet-Cookie%3Ax", ""}) {
    // A new browser for each value, because one that is already signed in goes to the dashboard
    // whatever next says.
    auto client = app.client();
    EXPECT_EQ(client->get(std::string("/auth/login?next=") + next).location(), "/enhanced") << next;
  }
}

TEST(SigninHttp, SignInGivesTheSessionANewId) {
  SigninApp app;
  auto client = app.client();
  client->get("/auth/login");  // walks in and leaves a session
  const std::string planted = "0f0e0d0c-0b0a-4908-8706-050403020100";
  // Drops the remember cookie along with the session, so the planted id is the only thing the
  // browser sends.
  client->clear_cookies();
  client->set_cookie(std::string(core::SESSION_COOKIE_NAME), planted);
  client->get("/auth/login");
  // An id that was known before the sign-in must not name the signed-in session afterwards, or
  // whoever knew it would share that session.
  EXPECT_NE(client->cookie(std::string(core::SESSION_COOKIE_NAME)), planted);
  EXPECT_FALSE(client->cookie(std::string(core::SESSION_COOKIE_NAME)).empty());
}

TEST(SigninHttp, RememberCookieOutlivesTheSessionAndIsChecked) {
  SigninApp app;
  auto client = app.client();
  client->get("/auth/login");
  const std::string token = client->cookie("remember_token");
  // Only the remember cookie is put back, so the 200 below is owed to it alone and not to the old
  // session.
  client->clear_cookies();
  client->set_cookie("remember_token", token);
  EXPECT_EQ(client->get("/auth/test_session").status, 200);

  // A made-up token, the real one with a single character added, and an empty one. Each is sent by
  // a new browser that has no session to fall back on.
  for (const std::string& forged :
       {std::string("1|99999999999|00"), token + "0", std::string("")}) {
    auto stranger = app.client();
    stranger->set_cookie("remember_token", forged);
    const auto response = stranger->get("/auth/test_session");
    EXPECT_EQ(response.status, 302) << forged;
    // The prompt keeps the page that was asked for, so that a sign-in can lead back to it.
    EXPECT_EQ(response.location(), "/auth/login?next=/auth/test_session") << forged;
  }
  // The login prompt of login_required pages.
  auto anonymous = app.client();
  // With no lock the login page would walk the visitor in, and there would be no page to show the
  // message on.
  lock_with(app, "pass1");
  // Asking for a protected page leaves the message in the session of this browser. The login page
  // fetched next shows it.
  anonymous->get("/auth/app-lock");
  EXPECT_TRUE(page_shows(*anonymous, "/auth/login", "Please log in to access this page."));
}

TEST(SigninHttp, RememberCookieIsTiedToThePasswordAndEndsAtLogOut) {
  SigninApp app;
  lock_with(app, "first-pw");
  auto owner = app.client();
  // The lock is on, so the cookie is given only because remember_me is ticked.
  submit(*owner, "/auth/login", {{"password", "first-pw"}, {"remember_me", "y"}});
  const std::string token = owner->cookie("remember_token");
  ASSERT_FALSE(token.empty());

  // Signed in by the cookie, a browser gets a session id of the server's choosing.
  const std::string session_cookie(core::SESSION_COOKIE_NAME);
  // A session id chosen by the browser instead of the server. It must be replaced when the
  // remember cookie signs the browser in, just as at a sign-in by form.
  const std::string chosen = "0f0e0d0c-0b0a-4908-8706-050403020100";
  auto planted = app.client();
  planted->set_cookie(session_cookie, chosen);
  planted->set_cookie("remember_token", token);
  EXPECT_EQ(planted->get("/auth/test_session").status, 200);
  EXPECT_NE(planted->cookie(session_cookie), chosen);
  EXPECT_FALSE(planted->cookie(session_cookie).empty());

  // A new password, set from the owner's browser: that login stays, with a new cookie, and
  // every copy of the old cookie ends.
  const auto changed = submit(*owner, "/auth/app-lock",
                              {{"current_password", "first-pw"},
                               {"new_password", "second-pw"},
                               {"confirm_password", "second-pw"},
                               {"understand_no_recovery", "y"}});
  ASSERT_EQ(changed.status, 302);
  const std::string renewed = owner->cookie("remember_token");
  EXPECT_FALSE(renewed.empty());
  EXPECT_NE(renewed, token);
  // The copies are tried in new browsers that hold nothing else. The owner's own browser would
  // prove nothing, since its session is signed in anyway.
  auto old_copy = app.client();
  old_copy->set_cookie("remember_token", token);
  EXPECT_EQ(old_copy->get("/auth/test_session").status, 302);
  auto new_copy = app.client();
  new_copy->set_cookie("remember_token", renewed);
  EXPECT_EQ(new_copy->get("/auth/test_session").status, 200);

  // Log-out ends the cookie, copies included.
  owner->get("/auth/logout");
  // Another new browser, because new_copy already has a signed-in session of its own from the
  // request above.
  auto after = app.client();
  after->set_cookie("remember_token", renewed);
  EXPECT_EQ(after->get("/auth/test_session").status, 302);
}

TEST(SigninHttp, RepeatedWrongPasswordsAreSlowedDownNeverLockedOut) {
  using namespace std::chrono;
  // Time stands still unless the test advances it, so the waits can be checked to the second and
  // the test never sleeps.
  const base::FixedClock clock(sys_days{2025y / March / 1} + 12h);
  SigninApp app;
  lock_with(app, "right-pw");
  auto guesser = app.client();
  // Posts one password and then fetches the login page, where the message of the refusal appears.
  // After a success that page redirects, and its body holds no refusal.
  const auto attempt = [&](const char* password) {
    submit(*guesser, "/auth/login", {{"password", password}});
    return guesser->get("/auth/login").body;
  };
  const std::string refused = "Too many sign-in attempts. Please wait ";
  // Six wrong passwords in a row are each checked and answered as wrong. The wait begins with the
  // attempt after them.
  for (int i = 0; i < 6; ++i) {
    EXPECT_NE(attempt("wrong").find("Incorrect password"), std::string::npos) << i;
  }
  // Past the free tries even the right password waits, unchecked; each failure doubles it.
  EXPECT_NE(attempt("right-pw").find(refused + "1 second and try again."), std::string::npos);
  // Once the second has passed a password is checked again. This seventh failure doubles the wait
  // from 1 to 2 seconds.
  base::Clock::advance(seconds(1));
  EXPECT_NE(attempt("wrong").find("Incorrect password"), std::string::npos);
  EXPECT_NE(attempt("right-pw").find(refused + "2 seconds and try again."), std::string::npos);
  // The right password sent during the wait was turned away before it was checked, so it must not
  // have signed the browser in.
  EXPECT_EQ(guesser->get("/auth/test_session").status, 302);
  // The wait always ends, and a success forgets the failures.
  base::Clock::advance(seconds(2));
  attempt("right-pw");
  EXPECT_EQ(guesser->get("/auth/test_session").status, 200);
  // A signed-in browser is sent on from the login page, so it has to sign out before it can try a
  // password again.
  guesser->get("/auth/logout");
  EXPECT_NE(attempt("wrong").find("Incorrect password"), std::string::npos);
}

TEST(SigninHttp, AppLockShowsTheUnlockFormToANewBrowser) {
  SigninApp app;
  lock_with(app, "s3cret");
  auto browser = app.client();
  const auto form = browser->get("/auth/login?next=/budgets/");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("Unlock"), std::string::npos);
  // The form posts back to an address that still holds next, so the destination survives a wrong
  // password.
  EXPECT_NE(form.body.find("action=\"/auth/login?next=/budgets/\""), std::string::npos);

  const auto wrong =
      submit(*browser, "/auth/login?next=/budgets/", {{"password", "nope"}, {"remember_me", "y"}});
  EXPECT_EQ(wrong.location(), "/auth/login?next=/budgets/");  // still headed for the budgets
  const std::string again = browser->get(wrong.location()).body;
  // Each marked field is given as the action of its form, a bar and the name of the field. Only
  // the password may be marked here.
  EXPECT_EQ(test_support::marked_fields(again),
            std::vector<std::string>{"/auth/login?next=/budgets/|password"});
  EXPECT_NE(again.find("id=\"password-error\"><div>Incorrect password"), std::string::npos);
  // The tick sent with the wrong password is kept on the page that is shown again.
  EXPECT_NE(again.find("value=\"y\" checked"), std::string::npos);

  // The password is the right one, so only the missing token can be the reason that no redirect
  // follows.
  const auto no_token = browser->post_form("/auth/login", {{"password", "s3cret"}});
  EXPECT_EQ(no_token.status, 200);  // shown again: the form token is missing

  const auto right = submit(*browser, "/auth/login?next=/budgets/", {{"password", "s3cret"}});
  EXPECT_EQ(right.location(), "/budgets/");
  EXPECT_TRUE(browser->cookie("remember_token").empty());  // not ticked
  EXPECT_EQ(browser->get("/auth/test_session").status, 200);
}

// Runs one browser through the rules in order. The refused forms come first and leave the account
// unlocked, the last case sets the lock, and the checks after the loop need the password it set.
TEST(SigninHttp, AppLockFormRules) {
  SigninApp app;
  auto client = app.client();
  client->get("/auth/login");
  app.add_user("other");
  {
    db::Session session(app.database());
    auto other = core::User::find_by_username(session, "other").value();
    other.email = "Taken@example.com";
    other.update(session);
    session.commit();
  }
  // The fields to post, a text that must appear in the answer, and whether the account has a
  // password afterwards.
  struct Case {
    web::Params fields;
    std::string shown;
    bool locked;
  };
  const Case cases[] = {
      {{{"new_password", "abc"}, {"confirm_password", "abc"}}, "Use at least 4 characters.", false},
      {{{"new_password", "abcd"}, {"confirm_password", "abce"}}, "Passwords must match", false},
      {{{"new_password", "abcd"}, {"confirm_password", "abcd"}, {"recovery_email", "nope"}},
       "Enter a valid email address, or leave it blank.",
       false},
      {{{"new_password", "abcd"}, {"confirm_password", "abcd"}},
       "Add a recovery email so you can reset",
       false},
      // Another account's address in other letters is not the same address.
      {{{"new_password", "abcd"},
        {"confirm_password", "abcd"},
        {"recovery_email", "taken@example.com"}},
       "App lock is on.",
       true},
  };
  for (const auto& c : cases) {
    const auto response = submit(*client, "/auth/app-lock", c.fields);
    // Some refusals show the form again at once, while other answers redirect and leave a message
    // for the next page. Following the redirect by hand covers both.
    const std::string page =
        response.status == 302 ? client->get(response.location()).body : response.body;
    EXPECT_NE(page.find(c.shown), std::string::npos) << c.shown;
    EXPECT_EQ(app.user("me").password_hash.has_value(), c.locked) << c.shown;
  }
  EXPECT_EQ(app.user("me").email, "taken@example.com");
  // Now the address matches the other account's letter for letter and is refused, although the
  // current password is right.
  const auto taken = submit(*client, "/auth/app-lock",
                            {{"current_password", "abcd"},
                             {"new_password", "wxyz"},
                             {"confirm_password", "wxyz"},
                             {"recovery_email", "Taken@example.com"}});
  EXPECT_TRUE(
      page_shows(*client, taken.location(), "That email is already in use by another account."));
  const auto wrong_current = submit(
      *client, "/auth/app-lock",
      {{"current_password", "zzzz"}, {"new_password", "wxyz"}, {"confirm_password", "wxyz"}});
  EXPECT_TRUE(page_shows(*client, wrong_current.location(), "Current password is incorrect"));
  // Neither refused change may have touched the password, so the one from the loop still holds.
  EXPECT_TRUE(app.user("me").check_password("abcd"));
}

TEST(SigninHttp, RemovingTheAppLockNeedsTokenAndPassword) {
  SigninApp app;
  auto client = app.client();
  client->get("/auth/login");
  submit(*client, "/auth/app-lock",
         {{"new_password", "abcd"}, {"confirm_password", "abcd"}, {"understand_no_recovery", "y"}});

  // The password is right, so the refusal can come only from the token.
  const auto stale = client->post_form("/auth/remove-app-lock",
                                       {{"csrf_token", "stale"}, {"current_password", "abcd"}});
  EXPECT_TRUE(page_shows(*client, stale.location(),
                         "Could not remove app lock (your session expired). Please try again."));
  // One token serves both posts below: the refusal over the wrong password does not use it up.
  const std::string token = form_token(client->get("/auth/app-lock").body);
  const auto bad_password = client->post_form("/auth/remove-app-lock",
                                              {{"csrf_token", token}, {"current_password", "x"}});
  EXPECT_TRUE(page_shows(*client, bad_password.location(), "Current password is incorrect"));
  EXPECT_TRUE(app.user("me").password_hash.has_value());

  const auto removed = client->post_form("/auth/remove-app-lock",
                                         {{"csrf_token", token}, {"current_password", "abcd"}});
  EXPECT_TRUE(page_shows(*client, removed.location(), "App lock removed."));
  EXPECT_FALSE(app.user("me").password_hash.has_value());
}

// Pages go out compressed, so the token a page carries is masked afresh in every answer: its
// compressed size then tells nothing of it. Every masked form of the session's token is taken.
TEST(SigninHttp, TheFormTokenIsMaskedAfreshInEveryAnswer) {
  SigninApp app;
  auto client = app.client();
  client->get("/auth/login");
  // Sets the lock, so that the form for removing it has a password to check. The refusals below
  // tell by their text how far a post got.
  submit(*client, "/auth/app-lock",
         {{"new_password", "abcd"}, {"confirm_password", "abcd"}, {"understand_no_recovery", "y"}});
  const std::string first = form_token(client->get("/auth/app-lock").body);
  const std::string second = form_token(client->get("/auth/app-lock").body);
  // Two empty strings would mean that no token was found, so this is checked before the two are
  // compared.
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);

  auto other = app.client();
  other->get("/auth/login");
  std::string altered = first;
  // Changes the last character to one that surely differs: a 0 becomes 1, and anything else
  // becomes 0.
  altered.back() = altered.back() == '0' ? '1' : '0';
  const std::string expired = "Could not remove app lock (your session expired). Please try again.";
  // A token with one character changed, what the same page gives to another browser, and only the
  // first 64 characters of a real token. All three must be refused before the password is looked
  // at.
  for (const std::string& refused :
       {altered, form_token(other->get("/auth/app-lock").body), first.substr(0, 64)}) {
    const auto answer = client->post_form("/auth/remove-app-lock",
                                          {{"csrf_token", refused}, {"current_password", "x"}});
    EXPECT_TRUE(page_shows(*client, answer.location(), expired)) << refused;
  }
  for (const std::string& taken : {first, second}) {
    // The password is wrong on purpose. Being told so shows that the token was accepted, and the
    // lock stays on for the next round.
    const auto answer = client->post_form("/auth/remove-app-lock",
                                          {{"csrf_token", taken}, {"current_password", "x"}});
    EXPECT_TRUE(page_shows(*client, answer.location(), "Current password is incorrect")) << taken;
  }
}

TEST(SigninHttp, UsernameFormForSeveralAccountsOrDataWithoutAccounts) {
  SigninApp app;
  // Two accounts, so the app cannot tell who is at the door and has to ask for a username. Only
  // the second has a password.
  app.add_user("me");
  app.add_user("sam", "pw-sam");
  auto client = app.client();
  const auto form = client->get("/auth/login");
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("name=\"username\""), std::string::npos);
  // "me" has no password and so can never sign in through the form.
  auto me = submit(*client, "/auth/login", {{"username", "me"}, {"password", "anything"}});
  const std::string again = client->get(me.location()).body;
  EXPECT_NE(again.find("Invalid username or password"), std::string::npos);
  // Which of the two was wrong is not told: the password is marked, the username kept.
  EXPECT_EQ(test_support::marked_fields(again), std::vector<std::string>{"/auth/login|password"});
  EXPECT_NE(again.find("value=\"me\""), std::string::npos);
  // The password that was typed must not come back in the page.
  EXPECT_EQ(again.find("anything"), std::string::npos);
  // A right pair signs the same browser in after the failure, follows next and, with the box
  // ticked, sets the remember cookie.
  auto sam = submit(*client, "/auth/login?next=/x",
                    {{"username", "sam"}, {"password", "pw-sam"}, {"remember_me", "y"}});
  EXPECT_EQ(sam.location(), "/x");
  EXPECT_FALSE(client->cookie("remember_token").empty());

  // The other way to the username form: a transaction is stored and there is no account named
  // "me". Walking in here would put a new account in front of data that is already in use.
  SigninApp legacy;
  legacy.add_user("test", "legacy-pw");
  legacy.add_transaction();
  auto visitor = legacy.client();
  EXPECT_NE(visitor->get("/auth/login").body.find("name=\"username\""), std::string::npos);
  const auto in =
      submit(*visitor, "/auth/login", {{"username", "test"}, {"password", "legacy-pw"}});
  EXPECT_EQ(in.location(), "/enhanced");
  db::Session session(legacy.database());
  // The sign-in used the account that was there and did not create a walk-in account beside it.
  EXPECT_FALSE(core::User::find_by_username(session, "me").has_value());
}

TEST(SigninHttp, LegacySeedAccountsDoNotStopTheWalkIn) {
  SigninApp app;
  // These two accounts do not count as people using the install, even though both have a password.
  app.add_user("demo-ambrel", "x");
  app.add_user("testuser", "y");
  auto client = app.client();
  EXPECT_EQ(client->get("/auth/login").location(), "/enhanced");
  // The two accounts took ids 1 and 2, so id 3 shows that the walk-in made a new user and did not
  // take over one of them.
  EXPECT_EQ(app.user("me").id, 3);
}

TEST(SigninHttp, Logouts) {
  SigninApp app;
  auto client = app.client();
  client->get("/auth/login");
  const auto out = client->get("/auth/logout");
  EXPECT_EQ(out.location(), "/?from_logout=true");
  // These are the cookies set by this one answer. The empty value tells the browser to drop its
  // remember cookie, and at() throws if the answer did not set it.
  EXPECT_EQ(out.cookies.at("remember_token"), "");
  EXPECT_EQ(client->get("/auth/test_session").status, 302);

  // Each way of signing out needs a signed-in browser to start from, so the client walks in again.
  client->get("/auth/login");
  const auto direct = client->get("/auth/direct_logout");
  EXPECT_EQ(direct.location(), "/");
  EXPECT_EQ(direct.cookies.at("remember_token"), "");

  client->get("/auth/login");
  auto api = client->post_json("/auth/api/logout", nlohmann::json::object());
  EXPECT_EQ(api.json(), (nlohmann::json{{"success", true},
                                        {"message", "me has been logged out successfully!"}}));
  // A second log-out finds nobody signed in. It still reports success and still clears the cookie,
  // so a script may repeat it freely.
  api = client->post_json("/auth/api/logout", nlohmann::json::object());
  EXPECT_EQ(api.json(), (nlohmann::json{{"success", true}, {"message", "No user was logged in"}}));
  EXPECT_EQ(api.cookies.at("remember_token"), "");
}

TEST(SigninHttp, CrossSiteWritesAreRefused) {
  SigninApp app;
  auto client = app.client();
  // The port is part of an origin, so the header has to carry it to match.
  const std::string host = "127.0.0.1:" + std::to_string(client->port());
  // The headers are a list in which a name may appear twice, which some of the cases need.
  struct Case {
    web::Params headers;
    int status;
  };
  // Equal to the host only after %3A is decoded to a colon. The comparison must be made on the
  // text as it was sent.
  const std::string encoded_host = "127.0.0.1%3A" + std::to_string(client->port());
  const Case cases[] = {
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Origin", "http://" + host}, {"Sec-Fetch-Site", "same-origin"}}, 200},
      {{}, 200},
      // Present but empty, sent twice, or matching only once decoded: refused all the same.
      {{{"Origin", ""}}, 403},
      {{{"Sec-Fetch-Site", ""}}, 403},
      {{{"Origin", "http://" + host}, {"Origin", "http://" + host}}, 403},
      {{{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "same-origin"}}, 403},
      {{{"Origin", "http://" + host}, {"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "http://" + encoded_host}}, 403},
  };
  for (const auto& c : cases) {
    // The route asks for no login and no token, so the status tells only what the guard decided. A
    // request with neither header is let through, as the fourth case shows.
    const auto response = client->post_form("/form", {}, c.headers);
    EXPECT_EQ(response.status, c.status) << (c.headers.empty() ? "" : c.headers.begin()->second);
    if (c.status == 403) {
      EXPECT_NE(response.body.find(std::string(core::REFUSED_MESSAGE)), std::string::npos);
    }
  }
}

TEST(SigninHttp, RestoreGuardAnswersAllButStaticFiles) {
  SigninApp app;
  // Set while the server is already running: the guard goes by the current value, not the one from
  // the start.
  app.config().set("RESTORE_PENDING", true);
  auto client = app.client();
  // A page, a write and a path that has no route. The guard answers before routing matters, so the
  // last one is not a 404.
  for (const auto& response :
       {client->get("/auth/login"), client->post_form("/form", {}), client->get("/no-such-page")}) {
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "restart required");
  }
  const auto css = client->get("/static/css/app.css");
  EXPECT_EQ(css.status, 200);
  // A stylesheet still comes from its file, although the restore is pending.
  EXPECT_NE(css.body, "restart required");
}

TEST(SigninHttp, DemoMode) {
  SigninApp app(true);
  auto client = app.client();
  // In demo mode there is no form to fill in. The login page, and even a path that does not exist,
  // lead to the automatic sign-in.
  EXPECT_EQ(client->get("/auth/login").location(), "/auth/auto_login");
  EXPECT_EQ(client->get("/no-such-page").location(), "/auth/auto_login");
  // No demo user: an error page instead of a redirect loop.
  const auto missing = client->get("/auth/auto_login");
  EXPECT_EQ(missing.status, 200);
  EXPECT_NE(missing.body.find("Demo user not found. Please contact support."), std::string::npos);

  app.add_user("demo");
  EXPECT_EQ(client->get("/auth/auto_login").location(), "/enhanced");
  // The demo sign-in lasts as long as its session and leaves no cookie to remember it by.
  EXPECT_TRUE(client->cookie("remember_token").empty());
  EXPECT_EQ(client->get("/enhanced").body, "dashboard");

  // A write is stopped in demo mode, and the visitor is sent back to the page the form was on.
  const auto from_page = client->post_form("/form", {}, {{"Referer", "/transactions/"}});
  EXPECT_EQ(from_page.location(), "/transactions/");
  // The Referer goes back as it came, escapes and all: it can add no header of its own.
  // (Read off the socket: the test client would decode the Location it receives.)
  const std::string crafted = "/transactions/%0d%0aSet-Cookie:%20planted=1%0d%0a";
  // The raw connection keeps no cookies, so those of the client are copied over and the request
  // belongs to the same signed-in session.
  std::string cookies;
  for (const auto& [name, value] : client->cookies()) cookies += name + "=" + value + "; ";
  test_support::RawConnection raw(client->port());
  raw.send("POST /form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(client->port()) +
           "\r\nCookie: " + cookies + "\r\nReferer: " + crafted + "\r\nContent-Length: 0\r\n\r\n");
  const std::string injected = raw.read_response();
  EXPECT_EQ(test_support::header_of(injected, "Location"), crafted);
  // Had the escapes been decoded, a header line would end in planted=1 followed by a real line
  // break. In the untouched address a %0d%0a follows instead, so the search finds nothing.
  EXPECT_EQ(injected.find("planted=1\r\n"), std::string::npos);
  // With no Referer to go back to, a stopped write leads to the dashboard.
  EXPECT_EQ(client->post_form("/form", {}).location(), "/enhanced");
  // A script could not use a redirect, so a request marked this way gets a 403 with the reason as
  // JSON.
  const auto script = client->post_form("/form", {}, {{"X-Requested-With", "XMLHttpRequest"}});
  EXPECT_EQ(script.status, 403);
  EXPECT_EQ(script.json()["error"], "Demo mode: Data modifications are disabled.");

  const auto out = client->get("/auth/logout");
  // Log-out leads straight to the automatic sign-in, and the visits below show that the demo can
  // be entered again.
  EXPECT_EQ(out.location(), "/auth/auto_login");
  EXPECT_FALSE(std::filesystem::exists(app.remember_keys_file())) << "demo mode writes nothing";
  EXPECT_EQ(client->get("/auth/auto_login").location(), "/enhanced");
  EXPECT_EQ(client->get("/enhanced").body, "dashboard");
  EXPECT_GT(app.app_opened(), 0);
}

TEST(SigninHttp, AutoLoginOutsideDemoMode) {
  SigninApp app;
  auto client = app.client();
  // Outside demo mode this address signs nobody in and sends the browser to the ordinary login
  // page.
  const auto response = client->get("/auth/auto_login");
  EXPECT_EQ(response.location(), "/auth/login");
}

}  // namespace
