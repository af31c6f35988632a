#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace backup {

struct RouteGroups {
  web::RouteGroup& backup;
  web::RouteGroup& transactions;
  web::RouteGroup& direct_db;
  web::RouteGroup& direct_db_new;
  web::RouteGroup& direct_view;
};

// Backups and restore, the year-end close (in the ledger's group) and the raw views.
void register_routes(core::AppContext& context, RouteGroups groups);

}  // namespace backup
