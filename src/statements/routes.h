#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace statements {

// Adds the statement-import pages (form, resume and discard of analysed PDFs, preview and
// commit) and the form's JSON helpers to the transactions group.
void register_routes(core::AppContext& context, web::RouteGroup& transactions);

}  // namespace statements
