#pragma once

#include <functional>

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace backup {

struct ProgramSchema;

struct RouteGroups {
  web::RouteGroup& backup;
  web::RouteGroup& transactions;
  web::RouteGroup& direct_db;
  web::RouteGroup& direct_db_new;
  web::RouteGroup& direct_view;
};

// Backups and restore, the year-end close (in the ledger's group) and the raw views. Backups
// are compared with what `make_program_schema` reads from a file the program made itself.
void register_routes(core::AppContext& context, RouteGroups groups,
                     std::function<ProgramSchema()> make_program_schema);

}  // namespace backup
