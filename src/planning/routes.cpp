/*
 * Connects the planning pages to the router. register_routes passes each route group to the
 * register function of its feature, and add_page puts a handler behind the login guard before
 * adding it to a group.
 */
#include "planning/routes.h"

#include "core/app_context.h"
#include "core/signin/login_manager.h"
#include "planning/runway/runway_routes.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace planning {

// Declared here and not in a header, so a changed signature in a feature file shows up as a link
// error.
void register_income_routes(core::AppContext& context, web::RouteGroup& income);
void register_budget_routes(core::AppContext& context, web::RouteGroup& budgets);
void register_bill_routes(core::AppContext& context, web::RouteGroup& bills);
void register_goal_routes(core::AppContext& context, web::RouteGroup& goals);
void register_reminder_routes(core::AppContext& context, web::RouteGroup& reminders);
void register_calendar_route(core::AppContext& context, web::RouteGroup& main);

void add_page(core::AppContext& context, web::RouteGroup& group, std::string rule,
              std::vector<std::string> methods, std::string name, PageHandler handler) {
  // The stored lambda holds the context by reference, so the context must outlive the routes. The
  // handler is a plain function pointer and is copied.
  group.add(std::move(rule), std::move(methods), std::move(name),
            context.login.login_required(
                [&context, handler](web::Request& request) { return handler(context, request); }));
}

void register_routes(core::AppContext& context, RouteGroups groups) {
  register_income_routes(context, groups.income);
  register_budget_routes(context, groups.budgets);
  register_bill_routes(context, groups.subscriptions);
  register_goal_routes(context, groups.goals);
  register_reminder_routes(context, groups.reminders);
  register_runway_period_routes(context, groups.runway);
  register_runway_item_routes(context, groups.runway);
  register_runway_card_routes(context, groups.runway);
  register_calendar_route(context, groups.main);
}

}  // namespace planning
