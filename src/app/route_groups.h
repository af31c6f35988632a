#pragma once
// Every route group of the program under its URL prefix, and the navigation bar built from them.

#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/account/account_routes.h"
#include "receipts/routes.h"

namespace core {
struct AppContext;
class Beacon;
class LoginManager;
}  // namespace core
namespace web {
class Router;
}

namespace app {

// Fills each group with its subsystem's routes and registers the groups in their fixed order,
// then the application's own routes (uploaded files, the site icon).
void register_route_groups(core::AppContext& context,
                           std::shared_ptr<const core::LoginManager> login_manager,
                           const core::Beacon* beacon, core::CaptureSettingsHooks capture,
                           receipts::CaptureServices capture_services);

// The areas of the navigation bar whose pages exist, with the current one marked.
nlohmann::json navigation(const web::Router& router, std::string_view current_endpoint);

}  // namespace app
