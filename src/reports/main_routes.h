#pragma once
// The home, dashboard and splash pages of the "main" group.

#include <functional>
#include <optional>

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
class RouteGroup;
}  // namespace web

namespace reports {

struct MainRouteHooks {
  // Signs the visitor in when that is possible without a form (the walk-in account); true when
  // somebody is signed in afterwards.
  std::function<bool(web::Request&)> sign_in_visitor = [](web::Request&) { return false; };
  // Wraps a page that needs a signed-in user.
  std::function<std::function<web::Response(web::Request&)>(
      std::function<web::Response(web::Request&)>)>
      login_required = [](auto handler) { return handler; };
};

void register_main_routes(core::AppContext& context, web::RouteGroup& group,
                          MainRouteHooks hooks = {});

}  // namespace reports
