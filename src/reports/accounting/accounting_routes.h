#pragma once
// The accounting area (group "accounting"): its home, the four reports, the export page and
// endpoints, and the money flow.

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace reports {

void register_accounting_routes(core::AppContext& context, web::RouteGroup& group);

namespace accounting {
// Parts of the group, registered by register_accounting_routes.
void register_export_routes(core::AppContext& context, web::RouteGroup& group);
void register_money_flow_route(core::AppContext& context, web::RouteGroup& group);
}  // namespace accounting

}  // namespace reports
