#pragma once

// The account pages of the "auth" group: registration, the profile and its editing, the
// password change, and the password reset by e-mail.
//
// Wiring (route_groups), after register_auth_routes:
//   core::register_account_routes(group("auth"), {context, &beacon});

#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.h"

namespace web {
class RouteGroup;
}  // namespace web

namespace core {

class Beacon;

struct AccountRoutes {
  AppContext context;
  // The usage counter, for the profile's switch; none reads as "not opted out".
  const Beacon* beacon = nullptr;
};

// How long a reset link works.
inline constexpr int RESET_TOKEN_HOURS = 1;

// The scheme and host a reset link is built on: the request's Host when it names this machine
// (localhost, 127.0.0.1, [::1] or `local_ip`), else "http://localhost:<port of the Host>", so a
// forged Host header never receives a token.
std::string reset_link_origin(std::string_view request_host,
                              const std::optional<std::string>& local_ip);

// Adds register, profile, edit_profile, change_password, forgot_password and reset_password to
// the "auth" group (rules relative to its "/auth" prefix).
void register_account_routes(web::RouteGroup& group, const AccountRoutes& routes);

}  // namespace core
