// core/account: the account pages, outgoing mail and the usage beacon.
#pragma once

// The account pages of the "auth" group: registration, the profile and its editing, the
// password change, and the password reset by e-mail.
//
// Wiring (route_groups), after register_auth_routes:
//   core::register_account_routes(group("auth"), {context, &beacon, capture_hooks});

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.h"

namespace db {
class Session;
}
namespace web {
class RouteGroup;
}  // namespace web

namespace core {

class Beacon;

// The phone-capture settings behind the profile's capture card. Phone capture is built above
// this subsystem, so the application fills these in; every one is required.
struct CaptureSettingsHooks {
  // The account labels a phone may file into, in roster order.
  std::function<std::vector<std::string>(db::Session&)> roster;
  // The stored default capture account, not compared with the roster.
  std::function<std::optional<std::string>()> stored_default;
  // Stores the label (empty clears it); throws with the system's reason when it cannot.
  std::function<void(std::string_view label)> save_default;
  std::function<bool()> paired;
  // A forced push of the roster to the capture relay; never throws, its outcome is not shown.
  std::function<void(db::Session&)> push_roster;
  // Unpairs the phone; true when the relay confirmed it deleted the account names.
  std::function<bool()> forget_phone;
};

struct AccountRoutes {
  AppContext context;
  // The usage counter, for the profile's switch; none reads as "not opted out".
  const Beacon* beacon = nullptr;
  CaptureSettingsHooks capture;
};

// How long a reset link works.
inline constexpr int RESET_TOKEN_HOURS = 1;

// The scheme and host a reset link is built on: the request's Host when it names this machine
// (localhost, 127.0.0.1, [::1] or `local_ip`) with the port the server listens on, else
// "http://localhost:<bound_port>", so a forged Host header never receives a token. A bound port
// of 0 (no socket) trusts the Host's port.
std::string reset_link_origin(std::string_view request_host,
                              const std::optional<std::string>& local_ip, int bound_port);

// Adds register, profile, edit_profile, change_password, forgot_password, reset_password and the
// profile's switches and capture actions to the "auth" group (rules relative to its "/auth"
// prefix).
void register_account_routes(web::RouteGroup& group, const AccountRoutes& routes);

}  // namespace core
