// The assistant's routes on the "ai" group: the chat endpoint, the model list, clearing the
// conversation, the welcome check, the insights page and the proposal routes.
#pragma once

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace assistant {

void register_chat_routes(core::AppContext& context, web::RouteGroup& ai);

}  // namespace assistant
