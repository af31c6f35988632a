/*
 * Decides who is signed in for a request and carries that across requests. current_user reads the
 * session first and the remember cookie second, then caches the answer in the request's scratch
 * store, where the other methods find or replace it. Signing in and out change the session at once
 * but only note what should happen to the cookie; the after-request hook acts on that note once
 * there is a response. Sessions and cookies both depend on per-user keys from SigninKeys, so
 * renewing a key ends the logins made with it.
 */
#include "core/signin/login_manager.h"

#include <any>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/log.h"
#include "core/signin/csrf.h"
#include "core/signin/sessions.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/templates.h"

namespace core {

namespace {

constexpr std::string_view kUserIdKey = "_user_id";
constexpr std::string_view kFreshKey = "_fresh";
constexpr std::string_view kCredentialKey = "_credential";
// Scratch slots hold std::any: each must be read back as exactly the type stored in it, or
// any_cast throws.
constexpr const char* kCurrentUserSlot = "_current_user";
constexpr const char* kRememberSlot = "_remember";
constexpr const char* kDbSessionSlot = "_db_session";

enum class RememberAction { set, clear };

// The whole text must be one number: "12" passes, while "", "12x" and values beyond 64 bits give
// none.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(base::Clock::now_utc().time_since_epoch())
      .count();
}

// Storing nullopt is an answer too: it marks the visitor as anonymous, so the lookup isn't
// repeated. The user comes by value, so one that lives in this slot is copied before the slot is
// overwritten.
void cache_user(web::Request& request, std::optional<User> user) {
  request.scratch[kCurrentUserSlot] = std::move(user);
}

}  // namespace

// Held through a shared_ptr because std::any takes only copyable values; the session lives as long
// as its slot does.
db::Session& request_db_session(web::Request& request, db::Database& database) {
  auto& slot = request.scratch[kDbSessionSlot];
  if (!slot.has_value()) slot = std::make_shared<db::Session>(database);
  return *std::any_cast<std::shared_ptr<db::Session>&>(slot);
}

std::string requested_path(const web::Request& request) {
  if (request.query_string.empty()) return request.path;
  return request.path + "?" + request.query_string;
}

LoginManager::LoginManager(db::Database& database, std::string secret_key,
                           std::filesystem::path remember_keys_file, DbSessionProvider provider)
    : database_(database),
      secret_key_(std::move(secret_key)),
      keys_(std::make_unique<SigninKeys>(std::move(remember_keys_file))),
      provider_(std::move(provider)) {
  if (!provider_) {
    // Captures this, so the default provider works only while the manager exists.
    provider_ = [this](web::Request& request) -> db::Session& {
      return request_db_session(request, database_);
    };
  }
}

// The pointer leads into the scratch slot and dangles once login_user, logout_user or
// password_changed replaces the cached user.
const User* LoginManager::current_user(web::Request& request) const {
  if (const auto it = request.scratch.find(kCurrentUserSlot); it != request.scratch.end()) {
    const auto& cached = std::any_cast<const std::optional<User>&>(it->second);
    return cached ? &*cached : nullptr;
  }
  std::optional<User> user;
  web::Session& session = request.session();
  // A read of its own: finding who is signed in must not begin the request's writing unit of
  // work (and take the writer's turn) before the handler has started.
  db::Session lookup(database_, db::Intent::read);
  const std::string id_text = session.get_string(kUserIdKey);
  if (!id_text.empty()) {
    user = load_user(lookup, id_text);
    if (user && session.get_string(kCredentialKey) != credential_of(*user)) {
      // Signed in before the password last changed: that login has ended.
      for (const auto key : {kUserIdKey, kFreshKey, kCredentialKey}) session.erase(key);
      user.reset();
    }
  }
  // Also reached when the session's login was just dropped, so a remember cookie that still
  // verifies can sign the user in again, marked as not fresh.
  if (!user) {
    const std::string token = request.cookie(REMEMBER_COOKIE_NAME);
    if (!token.empty()) user = remembered_user(lookup, token);
    if (user) {
      rotate_session_id(session);
      sign_in_session(session, *user, false);
    }
  }
  cache_user(request, std::move(user));
  // The slot is filled now, so this second call returns from the cache branch.
  return current_user(request);
}

void LoginManager::login_user(web::Request& request, const User& user, bool remember) const {
  web::Session& session = request.session();
  rotate_session_id(session);
  sign_in_session(session, user, true);
  if (remember) request.scratch[kRememberSlot] = RememberAction::set;
  cache_user(request, user);
}

// The user has to be resolved before the keys are erased, or there would be no id whose cookies to
// end. Caching nullopt also keeps the cookie this request came with from signing the user back in
// before the response goes out.
void LoginManager::logout_user(web::Request& request, bool end_remembered) const {
  if (const User* user = current_user(request); user && end_remembered) {
    forget_remembered_logins(user->id);
  }
  web::Session& session = request.session();
  for (const auto key : {kUserIdKey, kFreshKey, kCredentialKey}) session.erase(key);
  request.scratch[kRememberSlot] = RememberAction::clear;
  cache_user(request, std::nullopt);
}

void LoginManager::password_changed(web::Request& request, const User& user) const {
  // Renewal comes first: credential_of then returns the new key. In the other order this session
  // would keep the old one and be dropped on its next request.
  end_every_login(user.id);
  request.session().set(kCredentialKey, credential_of(user));
  // The new cookie's digest is made from this cached user, so it must already carry the new
  // password hash.
  cache_user(request, user);
  if (!request.cookie(REMEMBER_COOKIE_NAME).empty())
    request.scratch[kRememberSlot] = RememberAction::set;
}

void LoginManager::forget_remembered_logins(std::int64_t user_id) const {
  keys_->renew(SigninKeys::Kind::remember, user_id);
}

void LoginManager::end_every_login(std::int64_t user_id) const {
  keys_->renew(SigninKeys::Kind::credential, user_id);
  forget_remembered_logins(user_id);
}

// An account without a password counts as an empty hash, so setting a first password changes the
// digest as well.
std::string LoginManager::remember_digest(std::string_view payload, const User& user) const {
  const std::string message = std::string(payload) + "|" +
                              keys_->key_for(SigninKeys::Kind::remember, user.id) + "|" +
                              user.password_hash.value_or("");
  return base::hmac_sha256_hex(secret_key_, message);
}

std::string LoginManager::credential_of(const User& user) const {
  return keys_->key_for(SigninKeys::Kind::credential, user.id);
}

void LoginManager::sign_in_session(web::Session& session, const User& user, bool fresh) const {
  session.set(kUserIdKey, user.get_id());
  session.set(kFreshKey, fresh);
  session.set(kCredentialKey, credential_of(user));
}

// For user 7 at second 1000000, 365 days add 31536000, giving "7|32536000|" and the digest.
std::string LoginManager::make_remember_token(const User& user) const {
  const std::int64_t expires =
      now_seconds() +
      std::chrono::duration_cast<std::chrono::seconds>(REMEMBER_COOKIE_LIFETIME).count();
  const std::string payload = std::to_string(user.id) + "|" + std::to_string(expires);
  return payload + "|" + remember_digest(payload, user);
}

std::optional<User> LoginManager::remembered_user(db::Session& session,
                                                  std::string_view token) const {
  // The last bar splits off the digest, the first one the id. An extra bar ends up in the expiry
  // part, which then fails to parse.
  const auto last = token.rfind('|');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view payload = token.substr(0, last);
  const auto bar = payload.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const auto id = parse_whole_number(payload.substr(0, bar));
  const auto expires = parse_whole_number(payload.substr(bar + 1));
  if (!id || !expires || *expires <= now_seconds()) return std::nullopt;
  // The user is loaded before the digest is checked because the digest depends on that user's key
  // and password hash. A token whose expiry equals the current second has already been refused.
  auto user = load_user(session, std::to_string(*id));
  if (!user ||
      !base::constant_time_equals(token.substr(last + 1), remember_digest(payload, *user))) {
    return std::nullopt;
  }
  return user;
}

web::Response LoginManager::unauthorized(web::Request& request) const {
  web::flash(request, std::string(LOGIN_MESSAGE), std::string(LOGIN_MESSAGE_CATEGORY));
  return web::Response::redirect(request.url_for(LOGIN_VIEW, {{"next", requested_path(request)}}));
}

// The returned handler keeps a plain pointer to this manager, which must outlive the routes using
// it.
LoginManager::Handler LoginManager::login_required(Handler handler) const {
  return [this, handler = std::move(handler)](web::Request& request) {
    if (!is_authenticated(request)) return unauthorized(request);
    return handler(request);
  };
}

LoginManager::Handler LoginManager::conditional_login_required(Handler handler) const {
  return [this, handler = std::move(handler)](web::Request& request) {
    if (!is_authenticated(request)) {
      base::log::info("Redirecting unauthenticated user to login from " + request.path);
      return web::Response::redirect(
          request.url_for(LOGIN_VIEW, {{"next", requested_path(request)}}));
    }
    return handler(request);
  };
}

// Runs after the handler, so the last note wins: a login followed by a logout in one request
// deletes the cookie. Without a note the browser's cookie stays as it is.
void LoginManager::apply_remember_cookie(web::Request& request, web::Response& response) const {
  const auto it = request.scratch.find(kRememberSlot);
  if (it == request.scratch.end()) return;
  if (std::any_cast<RememberAction>(it->second) == RememberAction::clear) {
    response.delete_cookie(REMEMBER_COOKIE_NAME, "/");
    return;
  }
  const User* user = current_user(request);
  if (!user) return;
  web::Cookie cookie;
  cookie.name = std::string(REMEMBER_COOKIE_NAME);
  cookie.value = make_remember_token(*user);
  cookie.max_age =
      std::chrono::duration_cast<std::chrono::seconds>(REMEMBER_COOKIE_LIFETIME).count();
  response.set_cookie(std::move(cookie));
}

void install_login_page_values(web::Templates& templates,
                               std::shared_ptr<const LoginManager> login) {
  templates.add_lazy_value("csrf_token", [](web::Request* request) -> nlohmann::json {
    return request ? nlohmann::json(csrf_token(*request)) : nlohmann::json("");
  });
  templates.add_lazy_value("current_user", [login](web::Request* request) -> nlohmann::json {
    const User* user = request ? login->current_user(*request) : nullptr;
    // Anonymous visitors and renders without a request yield false, so a template can test the
    // value directly.
    if (!user) return false;
    return {
        {"id", user->id}, {"username", user->username.value_or("")}, {"is_authenticated", true}};
  });
}

void install_login_manager(web::Application& app, std::shared_ptr<const LoginManager> login) {
  // The hook copies the pointer before the last line moves it away; swapped, the hook would hold
  // null.
  app.after_request([login](web::Request& request, web::Response& response) {
    login->apply_remember_cookie(request, response);
  });
  install_login_page_values(app.templates(), std::move(login));
}

}  // namespace core
