#pragma once
// The pages of the "main" group: home, dashboard, its dismissals and chart data, the health
// score, the insights, the splash, the data reset, the update check and the about page.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// The dashboard's address, where the main pages send a person back to.
std::string dashboard_url(web::Request& request);
// The signed-in person's id; none for a visitor.
std::optional<std::int64_t> signed_in_user(core::AppContext& context, web::Request& request);

using PageHandler = web::Response (*)(core::AppContext&, web::Request&);
// A page behind the hooks' `login_required`; a form post behind the login manager's own rule
// (the login prompt flash for an anonymous visitor).
std::function<web::Response(web::Request&)> guarded_page(core::AppContext& context,
                                                         const MainRouteHooks& hooks,
                                                         PageHandler handler);
std::function<web::Response(web::Request&)> guarded_form(core::AppContext& context,
                                                         PageHandler handler);

// The dashboard with its dismissals and chart data, the health score and the insight pages.
void register_dashboard_routes(core::AppContext& context, web::RouteGroup& group,
                               const MainRouteHooks& hooks);

// The help index, one page per topic and one per feature key, behind `login_required`.
void register_help_routes(core::AppContext& context, web::RouteGroup& group,
                          const MainRouteHooks& hooks);

}  // namespace reports
