// The receipt and bill pages, registered by receipts::register_routes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
class RouteGroup;
}  // namespace web

namespace receipts {

using PageHandler = web::Response (*)(core::AppContext&, web::Request&);

// Adds a handler behind the sign-in check.
void add_page(core::AppContext& context, web::RouteGroup& group, const char* rule,
              std::vector<std::string> methods, const char* name, PageHandler handler);

void register_upload_routes(core::AppContext& context, web::RouteGroup& receipts);
void register_review_routes(core::AppContext& context, web::RouteGroup& receipts);
void register_item_routes(core::AppContext& context, web::RouteGroup& receipts,
                          web::RouteGroup& bills);

}  // namespace receipts
