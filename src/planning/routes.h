#pragma once

#include <string>
#include <vector>

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
class RouteGroup;
}  // namespace web

namespace planning {

struct RouteGroups {
  web::RouteGroup& income;
  web::RouteGroup& budgets;
  web::RouteGroup& subscriptions;
  web::RouteGroup& goals;
  web::RouteGroup& reminders;
  web::RouteGroup& runway;
  web::RouteGroup& main;  // the calendar
};

// The planning pages: income sources, budgets, bills, goals, reminders, the runway planner
// and the calendar.
void register_routes(core::AppContext& context, RouteGroups groups);

// For the feature route files: a page behind the signed-in user guard.
using PageHandler = web::Response (*)(core::AppContext&, web::Request&);
void add_page(core::AppContext& context, web::RouteGroup& group, std::string rule,
              std::vector<std::string> methods, std::string name, PageHandler handler);

}  // namespace planning
