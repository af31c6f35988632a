// core/signin: sessions, login, remember and secret keys, CSRF, request guards, the sign-in pages.
#pragma once

// Who is signed in: the user id in the server-side session, and the signed remember-me
// cookie that signs the user in again when the session has lapsed.
//
// Wiring (create_app), after the session store:
//   auto login = std::make_shared<core::LoginManager>(database, config.get_string("SECRET_KEY"));
//   core::install_login_manager(app, login);   // remember cookie + page values
//   core::install_request_guards(app, {.config = &config, .login = login.get(), ...});
//   core::register_auth_routes(auth_group, {.login = login.get(), .config = &config});
// Routes of other groups wrap their handlers with login->login_required(handler) or
// login->conditional_login_required(handler).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/user.h"
#include "core/signin/login_throttle.h"
#include "core/signin/signin_keys.h"
#include "db/database.h"
#include "db/session.h"

namespace web {
class Application;
class Request;
class Response;
class Session;
class Templates;
}  // namespace web

namespace core {

inline constexpr std::string_view REMEMBER_COOKIE_NAME = "remember_token";
inline constexpr std::chrono::days REMEMBER_COOKIE_LIFETIME{365};
inline constexpr std::string_view LOGIN_MESSAGE = "Please log in to access this page.";
inline constexpr std::string_view LOGIN_MESSAGE_CATEGORY = "message";
inline constexpr std::string_view LOGIN_VIEW = "auth.login";

// The request's database session: one per request, kept in the request's scratch store, so
// every piece of a request works in the same transaction.
db::Session& request_db_session(web::Request& request, db::Database& database);

class LoginManager {
 public:
  using Handler = std::function<web::Response(web::Request&)>;
  using DbSessionProvider = std::function<db::Session&(web::Request&)>;

  // remember_keys_file: where the per-user sign-in keys are kept (memory only when empty).
  // provider: the request's database session; by default request_db_session(database).
  LoginManager(db::Database& database, std::string secret_key,
               std::filesystem::path remember_keys_file = {}, DbSessionProvider provider = {});

  db::Session& db_session(web::Request& request) const { return provider_(request); }
  // Failed passwords at the sign-in forms, per client and overall.
  LoginThrottle& throttle() const { return *throttle_; }

  // The signed-in user, loaded at most once per request: the session's user id (while the
  // user's credential is the one the session signed in with), else a valid remember cookie (which
  // then puts the id back into the session, under a fresh session id so an id the browser was given
  // by someone else never becomes signed in). Null when anonymous.
  const User* current_user(web::Request& request) const;
  bool is_authenticated(web::Request& request) const { return current_user(request) != nullptr; }

  // Signs the user in under a fresh session id (the content is carried over). With remember,
  // the response gets a remember cookie.
  void login_user(web::Request& request, const User& user, bool remember) const;
  // Signs out and drops this browser's remember cookie; with end_remembered, every remember
  // cookie of the user ends too (which rewrites the key file).
  void logout_user(web::Request& request, bool end_remembered = true) const;
  // After the user's password was set, changed or removed: every other session and every
  // remember cookie of the user end; this browser stays signed in, its remember cookie given
  // anew when it had one.
  void password_changed(web::Request& request, const User& user) const;
  // Ends every remember cookie of the user.
  void forget_remembered_logins(std::int64_t user_id) const;
  // Ends every session and every remember cookie of the user (a password reset by mail).
  void end_every_login(std::int64_t user_id) const;

  // "<id>|<expiry seconds>|<HMAC>", the digest under the secret key over the payload, the
  // user's remember key and password hash: a new key or password ends the token.
  std::string make_remember_token(const User& user) const;
  // The user of a well-formed, unexpired token whose digest matches; none otherwise.
  std::optional<User> remembered_user(db::Session& session, std::string_view token) const;

  // The answer to an anonymous visitor of a login_required page: the login prompt flash and a
  // redirect to the login page with `next` set to the requested path and query.
  web::Response unauthorized(web::Request& request) const;
  Handler login_required(Handler handler) const;
  // The same gate without the flash; logs the redirect.
  Handler conditional_login_required(Handler handler) const;

  // Writes or deletes the remember cookie that this request's sign-in or sign-out asked for.
  void apply_remember_cookie(web::Request& request, web::Response& response) const;

 private:
  std::string remember_digest(std::string_view payload, const User& user) const;
  // What a session signed in as the user carries; it changes with each credential change.
  std::string credential_of(const User& user) const;
  void sign_in_session(web::Session& session, const User& user, bool fresh) const;

  db::Database& database_;
  const std::string secret_key_;
  const std::unique_ptr<SigninKeys> keys_;
  const std::unique_ptr<LoginThrottle> throttle_ = std::make_unique<LoginThrottle>();
  DbSessionProvider provider_;
};

// The path and query of the request, as a `next` value.
std::string requested_path(const web::Request& request);

// Page values of every template: `csrf_token` and `current_user` (with `username`), lazily.
void install_login_page_values(web::Templates& templates,
                               std::shared_ptr<const LoginManager> login);

// The after-request hook of the remember cookie, plus the page values above.
void install_login_manager(web::Application& app, std::shared_ptr<const LoginManager> login);

}  // namespace core
