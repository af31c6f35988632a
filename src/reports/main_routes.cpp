/*
 * Answers the main group's own pages: home, splash, the data reset, the update check and the about
 * page, while the dashboard's routes are added by a separate function. Each handler takes the
 * context and the request; registration wraps it in a lambda, and in a login guard where a
 * signed-in user is needed. The reset is the one handler here that deletes data, and it runs its
 * checks, the deletion, the listener and the checkpoint in that order.
 */
#include "reports/main_routes.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/settings/config.h"
#include "core/settings/network_address.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "formats/qr.h"
#include "planning/forms.h"
#include "reports/data_reset.h"
#include "reports/main_hooks.h"
#include "reports/release_notes.h"
#include "reports/update_check.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports {

std::string dashboard_url(web::Request& request) {
  return request.url_for("main.enhanced_dashboard");
}

// Copies the id out of the user record, so callers hold no pointer into the login manager and tell
// a visitor by the empty optional.
std::optional<std::int64_t> signed_in_user(core::AppContext& context, web::Request& request) {
  const core::User* user = context.login.current_user(request);
  return user ? std::optional(user->id) : std::nullopt;
}

namespace {

// The sign-in hook runs first and may itself sign the visitor in; the welcome page is only for
// those it could not. With the default hook, which returns false, everybody gets the welcome page.
web::Response index(core::AppContext& context, const MainRouteHooks& hooks, web::Request& request) {
  if (hooks.sign_in_visitor(request)) return web::Response::redirect(dashboard_url(request));
  const nlohmann::json view = {{"title", "Welcome"},
                               {"from_logout", request.args.get("from_logout")},
                               {"is_first_launch", false}};
  return context.web.render(request, "welcome.html", view);
}

// Falls back to "80" for anything but one to five digits: "5000" is kept, while "", "80a" and
// "123456" all become "80".
std::string safe_port(std::string port) {
  // The Host header comes from outside: only digits go into the page and the QR code.
  const bool digits =
      !port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
  return digits ? port : "80";
}

web::Response splash(core::AppContext& context, web::Request& request) {
  const std::string port = safe_port(core::port_from_host(request.host()));
  const std::string address = core::local_ipv4().value_or("127.0.0.1");
  const bool lan = context.config.lan_is_actually_active();
  nlohmann::json view = {
      {"title", "Corbalt"},      {"port", port},
      {"network_ip", address},   {"network_url", "http://" + address + ":" + port},
      {"allow_lan_access", lan}, {"network_qr", nullptr}};
  // A QR code is of use only when other devices can reach the program. Otherwise, or when drawing
  // it fails, "network_qr" stays null and the page is still rendered with the plain address.
  if (lan) {
    try {
      view["network_qr"] = formats::qr_data_uri("http://" + address + ":" + port, 5);
    } catch (const std::exception& error) {
      base::log::warning(std::string("QR code of the home-network address failed: ") +
                         error.what());
    }
  }
  return context.web.render(request, "main/splash.html", view);
}

// Takes a form post from a signed-in user. Every refusal or failure leads back to the dashboard
// with a message; success leads to the getting-started help, as the ledger is now empty.
web::Response reset_application(core::AppContext& context, web::Request& request) {
  const std::string back = dashboard_url(request);
  // The stale-form check comes before anything else is read from the form, so a refused post never
  // gets as far as the confirmation or the deletion.
  if (auto stale = core::refuse_stale_form(request, back)) return *stale;
  // Both proofs are needed: the exact text RESET, in capitals, and the ticked box sent as "1". A
  // missing field also fails the comparison, and nothing has been touched yet.
  if (request.form.get("confirmation_text") != "RESET" ||
      request.form.get("confirm_checkbox") != "1") {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(back, {}, "warning"),
                             "Reset was not confirmed properly.");
  }
  // Opened only after the form has passed both checks, so a refused request uses no database
  // session.
  db::Session session(context.database);
  try {
    reset_all_data(session);
  } catch (const std::exception& error) {
    // By now reset_all_data has rolled back, so the old data still stands; returning here also
    // skips the listener, whose cached figures still match.
    const std::string message = std::string("Error resetting application: ") + error.what();
    base::log::error(message);
    return core::flash_redirect(request, message, "danger", back);
  }
  // Comes after the commit, so that figures computed again by the listener's side are read from
  // the emptied tables. A standard exception from the listener is logged in there and does not
  // turn a finished reset into an error.
  notify_data_reset();
  // The wiped ledger reaches the file itself before the answer: a copy of the file alone
  // must not bring the old data back.
  context.database.wait_for_checkpoint();
  return core::flash_redirect(request, "Application has been reset. Welcome to a fresh start!",
                              "success",
                              request.url_for("help.topic", {{"topic", "getting-started"}}));
}

// Open to visitors as well: they get the same JSON answer, but only a signed-in user's captures
// are pulled. The pull runs on its own thread and does not delay the check.
web::Response check_update(core::AppContext& context, web::Request& request) {
  try {
    if (const auto user = signed_in_user(context, request)) start_capture_pull(*user);
  } catch (const std::exception&) {
    // The pull is a courtesy of this call: its failure never changes the answer.
  }
  return web::Response::json(check_for_update(context.config));
}

// The notes are copied into JSON in the order release_notes() gives them, so the page's order is
// decided there.
web::Response about(core::AppContext& context, web::Request& request) {
  nlohmann::json releases = nlohmann::json::array();
  for (const auto& release : release_notes()) {
    releases.push_back(
        {{"version", release.version}, {"date", release.date}, {"highlights", release.highlights}});
  }
  return context.web.render(request, "main/about.html",
                            {{"title", "About"},
                             {"release_notes", releases},
                             {"app_version", context.config.get_string("APP_VERSION")},
                             {"csrf_token", core::csrf_token(request)}});
}

}  // namespace

// The returned handler holds the context by reference, so the context must outlive the routes; the
// page handler is a plain function pointer and is copied. The hook decides what an anonymous
// visitor gets.
std::function<web::Response(web::Request&)> guarded_page(core::AppContext& context,
                                                         const MainRouteHooks& hooks,
                                                         PageHandler handler) {
  return hooks.login_required(
      [&context, handler](web::Request& request) { return handler(context, request); });
}

// Goes past the hooks on purpose of the rule for form posts: even when the hooks let everybody
// through, as their default does, a post still meets the login manager's check.
std::function<web::Response(web::Request&)> guarded_form(core::AppContext& context,
                                                         PageHandler handler) {
  return context.login.login_required(
      [&context, handler](web::Request& request) { return handler(context, request); });
}

void register_main_routes(core::AppContext& context, web::RouteGroup& group, MainRouteHooks hooks) {
  // Catching the hooks by reference is enough here, because this helper is used only during
  // registration and guarded_page stores no reference to them.
  const auto page = [&context, &hooks](PageHandler handler) {
    return guarded_page(context, hooks, handler);
  };
  const auto form = [&context](PageHandler handler) { return guarded_form(context, handler); };
  // This handler copies the hooks: it is called long after this function has returned, when a
  // reference to the parameter would dangle.
  group.add("/", {"GET"}, "index",
            [&context, hooks](web::Request& request) { return index(context, hooks, request); });
  register_dashboard_routes(context, group, hooks);
  group.add("/splash", {"GET"}, "splash",
            [&context](web::Request& request) { return splash(context, request); });
  // The reset accepts POST only, so following a link or loading an image cannot start it, and it
  // uses the form guard instead of the page guard.
  group.add("/reset-application", {"POST"}, "reset_application", form(reset_application));
  group.add("/api/check-update", {"GET"}, "check_update",
            [&context](web::Request& request) { return check_update(context, request); });
  group.add("/about", {"GET"}, "about", page(about));
}

}  // namespace reports
