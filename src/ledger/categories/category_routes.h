#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace ledger {

// The category list, add, edit, guarded delete and the JSON list, under the "categories" group.
void register_category_routes(core::AppContext& context, web::RouteGroup& categories);

}  // namespace ledger
