// The proposal routes of the "ai" group: confirm, dismiss and undo one of the signed-in
// person's proposals, and their on/off switch.
#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace assistant {

void register_proposal_routes(core::AppContext& context, web::RouteGroup& ai);

}  // namespace assistant
