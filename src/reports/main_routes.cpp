#include "reports/main_routes.h"

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/config.h"
#include "core/network_address.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports {
namespace {

web::Response index(core::AppContext& context, const MainRouteHooks& hooks, web::Request& request) {
  if (hooks.sign_in_visitor(request)) {
    return web::Response::redirect(request.url_for("main.enhanced_dashboard"));
  }
  const nlohmann::json view = {{"title", "Welcome"},
                               {"from_logout", request.args.get("from_logout")},
                               {"is_first_launch", false}};
  return context.web.render(request, "welcome.html", view);
}

web::Response enhanced_dashboard(core::AppContext& context, web::Request& request) {
  return context.web.render(request, "main/dashboard.html", {{"title", "Dashboard"}});
}

web::Response splash(core::AppContext& context, web::Request& request) {
  const auto port = core::port_from_host(request.host());
  nlohmann::json view = {{"title", "Corbalt"}, {"port", port}};
  if (const auto address = core::local_ipv4()) {
    view["lan_address"] = *address;
    view["lan_url"] = "http://" + *address + ":" + port;
  }
  view["lan_active"] = context.config.lan_is_actually_active();
  return context.web.render(request, "main/splash.html", view);
}

}  // namespace

void register_main_routes(core::AppContext& context, web::RouteGroup& group, MainRouteHooks hooks) {
  group.add("/", {"GET"}, "index",
            [&context, hooks](web::Request& request) { return index(context, hooks, request); });
  group.add("/enhanced", {"GET"}, "enhanced_dashboard",
            hooks.login_required([&context](web::Request& request) {
              return enhanced_dashboard(context, request);
            }));
  group.add("/splash", {"GET"}, "splash",
            [&context](web::Request& request) { return splash(context, request); });
}

}  // namespace reports
