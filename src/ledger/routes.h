#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace ledger {

struct RouteGroups {
  web::RouteGroup& transactions;
  web::RouteGroup& categories;
  web::RouteGroup& tags;
  web::RouteGroup& reconcile;
};

// Adds the ledger's pages to their groups.
void register_routes(core::AppContext& context, RouteGroups groups);

}  // namespace ledger
