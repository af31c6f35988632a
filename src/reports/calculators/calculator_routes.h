#pragma once
// The calculators page (group "calculators") and the calculation endpoint (group "ai").

namespace core {
struct AppContext;
}
namespace web {
class RouteGroup;
}

namespace reports {

void register_calculator_routes(core::AppContext& context, web::RouteGroup& calculators,
                                web::RouteGroup& ai);

}  // namespace reports
