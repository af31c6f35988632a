#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace receipts {

struct RouteGroups {
  web::RouteGroup& receipts;
  web::RouteGroup& bills;
};

// The receipt pages (upload, match, review, list, items) and the bill-line pages.
void register_routes(core::AppContext& context, RouteGroups groups);

}  // namespace receipts
