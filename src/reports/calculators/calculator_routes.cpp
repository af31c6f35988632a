#include "reports/calculators/calculator_routes.h"

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/signin/login_manager.h"
#include "reports/calculators/financial_calculators.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports {
namespace {

web::Response calculators_page(core::AppContext& context, web::Request& request) {
  const nlohmann::json view = {
      {"title", "Financial Calculators"},
      {"calculate_url", request.url_for("ai.calculate")},
      {"scripts", {"/static/vendor/chartjs/chart.umd.js", "/static/js/calculators.js"}}};
  return context.web.render(request, "calculators/index.html", view);
}

// Nothing is read or stored: the answer depends on the body and the person's currency alone.
// A refusal's body is its message alone; the input it refuses is named in a header, for the
// page to mark.
web::Response calculate(core::AppContext& context, web::Request& request) {
  const calculators::CalculationAnswer answer = calculators::FinancialCalculators::calculate(
      request.body, request.is_json(), core::money_format(context.login, request));
  web::Response response = web::Response::json(answer.body, answer.status);
  if (!answer.refused_input.empty())
    response.headers.set(calculators::kRefusedInputHeader, answer.refused_input);
  return response;
}

}  // namespace

void register_calculator_routes(core::AppContext& context, web::RouteGroup& calculators,
                                web::RouteGroup& ai) {
  calculators.add("/", {"GET"}, "index", context.login.login_required([&context](web::Request& r) {
    return calculators_page(context, r);
  }));
  ai.add(
      "/calculate", {"POST"}, "calculate",
      context.login.login_required([&context](web::Request& r) { return calculate(context, r); }));
}

}  // namespace reports
