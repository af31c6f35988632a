#pragma once

// Sign-in: the walk-in account, the app lock, login and the logouts.
//
// Wiring (create_app):
//   web::RouteGroup auth("auth", "/auth");
//   core::register_auth_routes(auth, {context, login});
//   app.register_group(auth);
// The home page walks in the same way: main's sign_in_visitor hook can be
//   [login](web::Request& r) { return core::sign_in_walkin_visitor(r, *login); }

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.h"
#include "core/records/user.h"
#include "core/signin/login_manager.h"
#include "db/session.h"

namespace web {
class Request;
class RouteGroup;
}  // namespace web

namespace core {

inline constexpr std::string_view DEFAULT_LOCAL_USERNAME = "me";

// The usable account that may be signed in without a password: none when several usable
// accounts exist; otherwise the one without a password (lowest id), or none.
std::optional<User> get_walkin_user(db::Session& session);

// get_walkin_user(), creating the walk-in account "me" first when there is no usable account
// and no transaction at all (committed). None otherwise.
std::optional<User> ensure_walkin_user(db::Session& session);

// Stamps last_login (committed), signs the user in under a fresh session id, and records the
// session's last activity.
void _login_local(web::Request& request, const LoginManager& login, User user,
                  bool remember = true);

// True when the visitor is signed in, after walking in through the walk-in account when that
// is possible (the home page's rule).
bool sign_in_walkin_visitor(web::Request& request, const LoginManager& login);

// The `next` target when it is a plain local path (one leading "/", then neither "/" nor "\",
// no backslash or control character anywhere); none otherwise.
std::optional<std::string> safe_local_path(std::string_view next);

struct AuthRoutes {
  AppContext context;
  std::shared_ptr<const LoginManager> login;
};

// Adds login, logout, direct_logout, api_logout, auto_login, app_lock, remove_app_lock,
// test_logout and test_session to the "auth" group (rules relative to its "/auth" prefix).
void register_auth_routes(web::RouteGroup& group, const AuthRoutes& routes);

}  // namespace core
