/*
 * Serves sign-in, the app lock and the logouts, and signs visitors in without a password where the
 * database allows it. login_page chooses between an existing session, a walk-in account, the
 * unlock page for a single account and the full form. Successful sign-ins pass through
 * _login_local, except in demo mode, where auto_login calls the login manager directly. A refused
 * form is answered by refuse_form with the form's address, and the next rendering collects what
 * was typed with take_typed_fields. The handlers share one AuthRoutes copy, bound to their paths
 * in register_auth_routes.
 */
#include "core/signin/auth_routes.h"
#include "core/pages/page_forms.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/plural.h"
#include "base/text.h"
#include "core/pages/bound_page.h"
#include "core/pages/form_refusal.h"
#include "core/settings/config.h"
#include "core/signin/csrf.h"
#include "core/signin/sessions.h"
#include "db/error.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/forms.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace core {

namespace {

using Fields = FormFields;

constexpr std::string_view kRecoveryWarning =
    "Add a recovery email so you can reset a forgotten App Lock password — or check the box "
    "to confirm you understand it can't be reset without one.";
constexpr std::string_view kLockOn =
    "App lock is on. You will be asked for this password next time you open Corbalt on this "
    "computer.";
constexpr std::string_view kLockRemoved =
    "App lock removed. Corbalt will open without a password on this computer.";

// A missing field, an empty value and "false" all mean unticked; any other value, such as "on",
// means ticked. The comparison is exact, so "False" would count as ticked.
bool checkbox_ticked(const web::Request& request, std::string_view name) {
  const auto value = request.form.find(name);
  return value && !value->empty() && *value != "false";
}

std::string bool_text(bool value) {
  return value ? "True" : "False";
}

// Only a `next` that safe_local_path accepts is followed: "/bills" is returned as it is, while
// "//host/bills" or a missing value leads to the dashboard.
std::string redirect_target(web::Request& request) {
  if (const auto next = safe_local_path(request.args.get("next"))) return *next;
  return request.url_for("main.enhanced_dashboard");
}

// The login page again after a wrong password, still headed for the page that was asked for.
std::string login_again_url(web::Request& request) {
  if (const auto next = safe_local_path(request.args.get("next"))) {
    // Carries `next` along, so that a later successful attempt still finds it in redirect_target.
    return request.url_for("auth.login", {{"next", *next}});
  }
  return request.url_for("auth.login");
}

std::string profile_url(const AuthRoutes& routes, web::Request& request) {
  // The profile page arrives with the account pages; until then the lock page stands in.
  const bool has_profile = routes.context.web.router().has_endpoint("auth.profile");
  return request.url_for(has_profile ? "auth.profile" : "auth.app_lock");
}

web::Response render(const AuthRoutes& routes, web::Request& request, std::string_view name,
                     const nlohmann::json& view) {
  return routes.context.web.render(request, name, view);
}

// --- login page ---------------------------------------------------------------------------

// The answer to a client that must wait before it may try another password, or none.
std::optional<web::Response> throttled(const AuthRoutes& routes, web::Request& request) {
  // The wait belongs to the client's address, not to an account, so trying another username does
  // not shorten it. Both sign-in forms ask here before they look at the password, so a held back
  // attempt is not counted as a failure.
  const long long wait = routes.login->throttle().wait_seconds(request.remote_addr);
  if (wait <= 0) return std::nullopt;
  base::log::warning(
      fmt::format("Sign-in attempt from {} held back for {} s", request.remote_addr, wait));
  return flash_redirect(request,
                        fmt::format("Too many sign-in attempts. Please wait {} second{} and try "
                                    "again.",
                                    wait, base::plural_s(wait)),
                        "danger", login_again_url(request));
}

// Counts the outcome of one password check against the client.
bool password_accepted(const AuthRoutes& routes, const web::Request& request, bool accepted) {
  // The throttle is owned by the login manager, so the unlock page and the full form add to the
  // same count for an address.
  auto& throttle = routes.login->throttle();
  if (accepted) {
    throttle.succeeded(request.remote_addr);
  } else {
    throttle.failed(request.remote_addr);
  }
  return accepted;
}

// The sign-in form's field objects; after a refused password, what was typed and the mark.
nlohmann::json signin_form(web::Request& request, const FormResult& form,
                           const std::vector<std::string>& names) {
  // The address given here is the same one the refusals pass to back_to_form, which ties the typed
  // values to this form; both sides have to build it with login_again_url.
  nlohmann::json view =
      form_view(request, form, names, {}, take_typed_fields(request, login_again_url(request)));
  show_ticked(view, "remember_me");
  return view;
}

// Signs in to the one eligible account, so only a password is asked for. A GET or an invalid post
// falls through to the page; a valid post always returns from inside the block.
web::Response unlock_page(const AuthRoutes& routes, web::Request& request, User account) {
  const Fields fields = {{"password", web::FieldRules().required()}};
  const FormResult form = validate_post(request, fields);
  if (form.valid()) {
    if (auto wait = throttled(routes, request)) return std::move(*wait);
    if (!password_accepted(routes, request, account.check_password(request.form.get("password")))) {
      // Only the tick of remember_me is named to be brought back; the password has to be typed
      // again.
      return refuse_form(request,
                         RefusalAnswer::back_to_form(login_again_url(request), {"remember_me"}),
                         "Incorrect password", "password");
    }
    _login_local(request, *routes.login, std::move(account),
                 checkbox_ticked(request, "remember_me"));
    return web::Response::redirect(redirect_target(request));
  }
  // The account is still intact here, because it is moved from only in the branch that has already
  // returned.
  nlohmann::json view = {
      {"title", "Unlock"},
      {"form", signin_form(request, form, {"password", "remember_me"})},
      {"account", {{"id", account.id}, {"username", account.username.value_or("")}}}};
  return render(routes, request, "auth/unlock.html", view);
}

// Used when no single account can be assumed, so the username is asked for too. The steps follow
// unlock_page: validate, throttle, check, record the outcome, sign in.
web::Response login_form_page(const AuthRoutes& routes, web::Request& request, db::Session& db) {
  const Fields fields = {{"username", web::FieldRules().required()},
                         {"password", web::FieldRules().required()}};
  const FormResult form = validate_post(request, fields);
  if (form.valid()) {
    if (auto wait = throttled(routes, request)) return std::move(*wait);
    auto user = User::find_by_username(db, request.form.get("username"));
    // An unknown username gives false without a password check, and then counts against the client
    // just as a wrong password does.
    const bool accepted = user && user->check_password(request.form.get("password"));
    // Which of the two was wrong is not told; the password is the field typed again.
    if (!password_accepted(routes, request, accepted)) {
      return refuse_form(
          request,
          RefusalAnswer::back_to_form(login_again_url(request), {"username", "remember_me"}),
          "Invalid username or password", "password");
    }
    _login_local(request, *routes.login, std::move(*user), checkbox_ticked(request, "remember_me"));
    web::flash(request, "You have been logged in successfully!", "success");
    return web::Response::redirect(redirect_target(request));
  }
  const bool require_login = routes.context.config.get_bool("REQUIRE_LOGIN");
  nlohmann::json view = {
      {"title", "Sign In"},
      {"form", signin_form(request, form, {"username", "password", "remember_me"})},
      {"login_not_required", !require_login}};
  return render(routes, request, "auth/login.html", view);
}

// The cases are tried in a fixed order, from the one that asks nothing of the visitor to the one
// that asks most. A later case relies on the earlier ones having been ruled out.
web::Response login_page(const AuthRoutes& routes, web::Request& request) {
  base::log::info(fmt::format("Login page accessed. REQUIRE_LOGIN={}",
                              bool_text(routes.context.config.get_bool("REQUIRE_LOGIN"))));
  if (const User* user = routes.login->current_user(request)) {
    base::log::info(fmt::format("User {} already authenticated, redirecting to dashboard",
                                user->username.value_or("")));
    return web::Response::redirect(request.url_for("main.enhanced_dashboard"));
  }
  db::Session& db = routes.login->db_session(request);
  // May create the first account as a side effect, so merely opening the login page of a new
  // database signs the visitor in, with the remember flag on.
  if (auto walkin = ensure_walkin_user(db)) {
    _login_local(request, *routes.login, std::move(*walkin), true);
    return web::Response::redirect(redirect_target(request));
  }
  auto usable = User::login_eligible(db);
  // A lone account without a password was already taken by the walk-in step, so the one found here
  // has a password to ask for. None, or two and more, lead to the full form.
  if (usable.size() == 1) return unlock_page(routes, request, std::move(usable.front()));
  return login_form_page(routes, request, db);
}

// --- app lock -----------------------------------------------------------------------------

bool has_email(const User& user) {
  return !base::trim(user.email.value_or("")).empty();
}

// What the lock's form brings back as typed after a refusal (its passwords never).
const std::vector<std::string> kLockTyped = {"recovery_email", "understand_no_recovery"};

web::Response app_lock(const AuthRoutes& routes, web::Request& request) {
  // Dereferenced without a check because the route is wrapped in login_required. It is a copy, so
  // changes made before a refusal are simply dropped and the signed-in user stays as it was.
  User user = *routes.login->current_user(request);
  const bool has_password = user.password_hash.has_value();
  const Fields fields = {
      {"current_password", web::FieldRules().optional()},
      {"new_password", web::FieldRules().required().length(4, 0, "Use at least 4 characters.")},
      {"confirm_password",
       web::FieldRules().required().equal_to("new_password", "Passwords must match")},
      {"recovery_email",
       web::FieldRules().optional().email("Enter a valid email address, or leave it blank.")},
  };
  const FormResult form = validate_post(request, fields);
  if (form.valid()) {
    const std::string lock_url = request.url_for("auth.app_lock");
    if (has_password && !user.check_password(request.form.get("current_password"))) {
      return refuse_form(request, RefusalAnswer::back_to_form(lock_url, kLockTyped),
                         "Current password is incorrect", "current_password");
    }
    db::Session& db = routes.login->db_session(request);
    // A blank field leaves the stored address untouched, so this form can replace an address but
    // not remove it.
    const std::string email(base::trim(request.form.get("recovery_email")));
    if (!email.empty()) {
      const auto holder = User::find_by_email(db, email);
      // Finding the user's own account is no conflict: sending the form again with the same
      // address must pass.
      if (holder && holder->id != user.id) {
        return refuse_form(request, RefusalAnswer::back_to_form(lock_url, kLockTyped),
                           "That email is already in use by another account.", "recovery_email");
      }
      user.email = email;
    }
    // Comes after the new address is put on the copy, so an address typed just now satisfies it.
    // With none stored, none typed and the box unticked, the form is refused and nothing has been
    // written.
    if (!has_email(user) && !checkbox_ticked(request, "understand_no_recovery")) {
      return refuse_form(request, RefusalAnswer::back_to_form(lock_url, kLockTyped, "warning"),
                         std::string(kRecoveryWarning), "recovery_email");
    }
    // The new password and any new address are stored by one update and commit. The login manager
    // is told afterwards, when the password it hears about is already in the database.
    user.set_password(request.form.get("new_password"));
    user.update(db);
    db.commit();
    routes.login->password_changed(request, user);
    return flash_redirect(request, std::string(kLockOn), "success", profile_url(routes, request));
  }
  const web::Params initial = {{"recovery_email", user.email.value_or("")}};
  // One refusal at a time comes back: of the lock's form, or of the removal's own password.
  const TypedForm refusal = take_typed_fields(request, request.url_for("auth.app_lock"));
  nlohmann::json lock_form = form_view(request, form,
                                       {"current_password", "new_password", "confirm_password",
                                        "recovery_email", "understand_no_recovery"},
                                       initial, refusal);
  show_ticked(lock_form, "understand_no_recovery");
  nlohmann::json view = {
      {"title", "App Lock"},
      {"form", std::move(lock_form)},
      {"removal", form_view(request, FormResult{}, {"remove_current_password"}, {}, refusal)},
      {"has_password", has_password},
      {"has_recovery_email", has_email(user)}};
  return render(routes, request, "auth/app_lock.html", view);
}

web::Response remove_app_lock(const AuthRoutes& routes, web::Request& request) {
  const std::string lock_url = request.url_for("auth.app_lock");
  // No field rules are run in this handler, so the token is checked directly, before the account
  // is read or changed.
  if (!check_csrf(request)) {
    return flash_redirect(request,
                          "Could not remove app lock (your session expired). Please try again.",
                          "warning", lock_url);
  }
  User user = *routes.login->current_user(request);
  // Without a stored password there is nothing to prove, so sending the removal twice ends in the
  // same message instead of a refusal.
  if (user.password_hash && !user.check_password(request.form.get("current_password"))) {
    // The posted field is current_password, but the mark goes to remove_current_password, the name
    // app_lock gives this form's field in its view.
    return refuse_form(request, RefusalAnswer::back_to_form(lock_url),
                       "Current password is incorrect", "remove_current_password");
  }
  // An absent hash, not an empty one, is what get_walkin_user looks for; if this is the only
  // eligible account, the next visit signs in without a password.
  user.password_hash.reset();
  db::Session& db = routes.login->db_session(request);
  user.update(db);
  db.commit();
  routes.login->password_changed(request, user);
  return flash_redirect(request, std::string(kLockRemoved), "info", profile_url(routes, request));
}

// --- logouts ------------------------------------------------------------------------------

// Signs out and empties the session; returns the name for the goodbye message.
std::string sign_out(const AuthRoutes& routes, web::Request& request, std::string_view how) {
  // Stays "User" when nobody is signed in. Otherwise the name is copied out first, since it is
  // still needed for the message after logout_user and the emptied session.
  std::string name = "User";
  if (const User* user = routes.login->current_user(request)) {
    name = user->username.value_or("");
    base::log::info(fmt::format("User {} logging out{}", name, how));
  }
  // Demo mode writes nothing, so the key file behind remember cookies stays as it is.
  routes.login->logout_user(request, !routes.context.config.get_bool("DEMO_MODE"));
  clear_session(request.session());
  return name;
}

// Receives the name that sign_out returned, so the session has already been emptied when the
// farewell message is added and the message is not swept away with it.
web::Response goodbye(web::Request& request, const std::string& name, const std::string& target) {
  web::flash(request, name + " has been logged out successfully!", "success");
  web::Response response = web::Response::redirect(target);
  // Without this the browser would keep presenting its remember cookie after the logout. A browser
  // drops a cookie only when the path matches the one it was set with.
  response.delete_cookie(REMEMBER_COOKIE_NAME, "/");
  return response;
}

web::Response logout(const AuthRoutes& routes, web::Request& request) {
  const std::string name = sign_out(routes, request, "");
  // In demo mode the visitor is signed out and sent to auto_login, which signs the demo user in
  // again, so the effect is a fresh session.
  if (routes.context.config.get_bool("DEMO_MODE")) {
    return flash_redirect(request, "Session refreshed!", "info",
                          request.url_for("auth.auto_login"));
  }
  return goodbye(request, name, "/?from_logout=true");
}

web::Response direct_logout(const AuthRoutes& routes, web::Request& request) {
  // sign_out is an argument and therefore finishes before goodbye starts. Unlike logout, this
  // route has no demo branch and leads to "/" in either mode.
  return goodbye(request, sign_out(routes, request, " via direct_logout"), "/");
}

// Answers in JSON whatever happens: an exception becomes success false with its text, and a client
// that was not signed in gets success true. The remember cookie is deleted in all three cases.
web::Response api_logout(const AuthRoutes& routes, web::Request& request) {
  nlohmann::json answer;
  try {
    if (routes.login->is_authenticated(request)) {
      const std::string name = sign_out(routes, request, " via API");
      answer = {{"success", true}, {"message", name + " has been logged out successfully!"}};
    } else {
      answer = {{"success", true}, {"message", "No user was logged in"}};
    }
  } catch (const std::exception& e) {
    base::log::error(fmt::format("Error during API logout: {}", e.what()));
    answer = {{"success", false}, {"message", std::string("Error during logout: ") + e.what()}};
  }
  web::Response response = web::Response::json(answer);
  response.delete_cookie(REMEMBER_COOKIE_NAME, "/");
  return response;
}

web::Response auto_login(const AuthRoutes& routes, web::Request& request) {
  const Config& config = routes.context.config;
  // Signing in here takes no password, so outside demo mode the route only points to the login
  // page.
  if (!config.get_bool("DEMO_MODE")) {
    return flash_redirect(request, "Auto-login is only available in demo mode", "warning",
                          request.url_for("auth.login"));
  }
  const long long user_id = config.get_int("AUTO_LOGIN_USER_ID");
  const auto user = User::find(routes.login->db_session(request), user_id);
  if (!user) {
    base::log::error(fmt::format("Auto-login failed: User ID {} not found", user_id));
    // Redirecting to the login page would come straight back here through the demo hook.
    return render(routes, request, "error.html",
                  {{"title", "Demo Unavailable"},
                   {"message", "Demo user not found. Please contact support."}});
  }
  // Calls the login manager directly and not _login_local, which would store last_login; demo mode
  // is meant to write nothing. The remember flag is off.
  routes.login->login_user(request, *user, false);
  base::log::info(
      fmt::format("Auto-login: User {} (ID: {})", user->username.value_or(""), user->id));
  return flash_redirect(request, "Welcome to the Corbalt Demo! Explore with sample data.", "info",
                        request.url_for("main.enhanced_dashboard"));
}

}  // namespace

// Requires exactly one eligible account, and that one without a password. No account, two accounts
// without passwords, or one with a password all give nullopt, so nobody is signed in by guesswork.
std::optional<User> get_walkin_user(db::Session& session) {
  const auto usable = User::login_eligible(session);
  if (usable.size() != 1 || usable.front().password_hash) return std::nullopt;
  return usable.front();
}

std::optional<User> ensure_walkin_user(db::Session& session) {
  if (auto user = get_walkin_user(session)) return user;
  // There are real users but none may walk in, so a password or a choice between accounts is
  // needed and no account is created.
  if (User::real_user_count(session) > 0) return std::nullopt;
  // Transactions without a real user mean the database is not new, so no default account is put in
  // front of that data. The table name is quoted because TRANSACTION is an SQL keyword.
  if (session.scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\")").value_or(0) != 0) {
    return std::nullopt;
  }
  User user;
  user.username = std::string(DEFAULT_LOCAL_USERNAME);
  user.currency_preference = "USD";
  try {
    user.insert(session);
    session.commit();
  } catch (const db::Error& error) {
    // A simultaneous first visit created "me" first: take the winner's account.
    if (!error.is_integrity()) throw;
    // The failed insert has to be rolled back before the session is used for the next query.
    // Asking get_walkin_user, not this function again, means one retry at most; other database
    // errors go on to the caller.
    session.rollback();
    return get_walkin_user(session);
  }
  base::log::info("Provisioned default local account (walk-right-in)");
  return user;
}

// Records the time of the sign-in, then hands the user to the login manager and marks the session
// as active. The user is taken by value because last_login is set on it, and the login manager is
// given that updated copy.
void _login_local(web::Request& request, const LoginManager& login, User user, bool remember) {
  db::Session& db = login.db_session(request);
  // A damaged file takes no write, and the way to the backups to restore it must stay open.
  if (!db.database().health().damaged()) {
    user.last_login = base::Clock::now_utc();
    user.update(db);
    db.commit();
  }
  login.login_user(request, user, remember);
  update_session_activity(request.session());
}

// True means that somebody is signed in on return, whether from before or just now; false means a
// password is needed and the caller has to send the visitor elsewhere. Like the login page, it may
// create the default account.
bool sign_in_walkin_visitor(web::Request& request, const LoginManager& login) {
  if (login.is_authenticated(request)) return true;
  auto walkin = ensure_walkin_user(login.db_session(request));
  if (!walkin) return false;
  _login_local(request, login, std::move(*walkin), true);
  return true;
}

// Accepts only a path on this site, so that it can be used as a redirect target. "/bills?page=2"
// is returned unchanged; "", "bills", "//host" and "/\host" give nullopt.
std::optional<std::string> safe_local_path(std::string_view next) {
  if (next.size() < 1 || next.front() != '/') return std::nullopt;
  // Browsers read "//host" as the address of another site and treat a backslash like a slash, so
  // neither may follow the first slash.
  if (next.size() > 1 && (next[1] == '/' || next[1] == '\\')) return std::nullopt;
  for (const char c : next) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and look like a control
    // character; as unsigned it is 195 and passes. Control characters are refused because browsers
    // drop tabs and line breaks, which would turn "/", tab, "/host" into "//host".
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  return std::string(next);
}

void register_auth_routes(web::RouteGroup& group, const AuthRoutes& routes) {
  // The handlers run long after this call, so they share ownership of a copy; what that copy
  // refers to, such as the login manager, must outlive the routes.
  const auto ctx = std::make_shared<const AuthRoutes>(routes);
  const LoginManager& login = *routes.login;
  group.add("/login", {"GET", "POST"}, "login", bind_page<login_page>(ctx));
  group.add("/logout", {"GET"}, "logout", bind_page<logout>(ctx));
  group.add("/direct_logout", {"GET"}, "direct_logout", bind_page<direct_logout>(ctx));
  group.add("/api/logout", {"POST"}, "api_logout", bind_page<api_logout>(ctx));
  group.add("/auto_login", {"GET"}, "auto_login", bind_page<auto_login>(ctx));
  // app_lock and remove_app_lock dereference the current user without a check, so login_required
  // must stay around them. The login and logout routes are open, since they handle a visitor who
  // is not signed in.
  group.add("/app-lock", {"GET", "POST"}, "app_lock",
            login.login_required(bind_page<app_lock>(ctx)));
  group.add("/remove-app-lock", {"POST"}, "remove_app_lock",
            login.login_required(bind_page<remove_app_lock>(ctx)));
  group.add("/test_logout", {"GET"}, "test_logout",
            login.login_required([ctx](web::Request& request) {
              return render(*ctx, request, "test_logout.html", nlohmann::json::object());
            }));
  group.add("/test_session", {"GET"}, "test_session",
            login.login_required([ctx](web::Request& request) {
              return render(*ctx, request, "auth/test_session.html", nlohmann::json::object());
            }));
}

}  // namespace core
