#pragma once

// The hooks every request passes before its handler, in this order:
//   0. this machine's host   1. restore guard   2. same-origin rule   3. demo auto-login
//   4. demo write block   5. app-opened beacon.
//
// Wiring (create_app), after the login manager is set up:
//   core::RequestGuardOptions guards;
//   guards.config = &config;
//   guards.login = login.get();
//   guards.restart_page = [](web::Request&) { return render_restart_page(); };
//   guards.app_opened = [] { /* beacon's fire_app_opened */ };
//   core::install_request_guards(app, guards);
// Each hook is also offered on its own for an application that registers them one by one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/network_address.h"

namespace web {
class Application;
class Request;
class Response;
}  // namespace web

namespace core {

class Config;
class LoginManager;

inline constexpr std::string_view REFUSED_MESSAGE =
    "This request came from another website, so Corbalt refused it. If you were using "
    "Corbalt, go back, reload the page and try again.";

inline constexpr std::string_view FOREIGN_HOST_MESSAGE =
    "This address does not name this computer, so Corbalt refused it. Open Corbalt at the "
    "address it shows when it starts.";

inline constexpr std::string_view DEMO_BLOCKED_ERROR =
    "Demo mode: Data modifications are disabled.";
inline constexpr std::string_view DEMO_BLOCKED_JSON_MESSAGE =
    "Download the full app to manage your own finances!";
inline constexpr std::string_view DEMO_BLOCKED_FLASH =
    "Demo mode: Data modifications are disabled. Download the app to manage your own finances!";

// Endpoints that stay writable in demo mode; an entry ending in ".*" allows a prefix.
extern const std::vector<std::string_view> DEMO_ALLOWED_ROUTES;

// Why a request must be refused as a cross-site write, or none. host is the Host header as
// received; origin and fetch_site are the headers, none when absent.
std::optional<std::string> cross_origin_reason(std::string_view method, std::string_view host,
                                               const std::optional<std::string>& origin,
                                               const std::optional<std::string>& fetch_site);

// GET, HEAD or OPTIONS.
bool is_read_only_request(std::string_view method);
// True for a request that matched no route, or whose endpoint is in DEMO_ALLOWED_ROUTES.
bool is_route_allowed(std::string_view endpoint);

struct RequestGuardOptions {
  const Config* config = nullptr;
  // Where this computer's home-network addresses come from (for the Host check).
  AddressSource addresses = system_address_source();
  const LoginManager* login = nullptr;
  // The restart-required page; rendered without the database.
  std::function<web::Response(web::Request&)> restart_page;
  // The usage beacon's once-per-process event; a no-op until the beacon is wired in.
  std::function<void()> app_opened = [] {};
};

// Hooks: none to let the request go on, or the answer that ends it.
// A page under another name that resolves to this computer (DNS rebinding) must not be
// served: every request whose Host does not name this computer on its port is refused.
std::optional<web::Response> refuse_foreign_host(web::Request& request,
                                                 const RequestGuardOptions& options);
std::optional<web::Response> restore_pending_guard(web::Request& request,
                                                   const RequestGuardOptions& options);
// The same-origin rule; an Origin or Sec-Fetch-Site sent twice is refused whatever its values.
std::optional<web::Response> refuse_cross_origin_writes(web::Request& request);
std::optional<web::Response> demo_auto_login(web::Request& request, const Config& config,
                                             const LoginManager& login);
std::optional<web::Response> demo_mode_check(web::Request& request, const Config& config);
std::optional<web::Response> app_opened_hook(web::Request& request,
                                             const RequestGuardOptions& options);

// Registers the hooks above on app in their order.
void install_request_guards(web::Application& app, RequestGuardOptions options);

// A route wrapper that refuses writes in demo mode with a warning flash and a redirect to the
// dashboard; outside demo mode it calls the route.
std::function<web::Response(web::Request&)> demo_mode_block(
    const Config& config, std::function<web::Response(web::Request&)> handler);

}  // namespace core
