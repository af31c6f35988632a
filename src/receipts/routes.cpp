/*
 * Hands the route groups to the functions that fill them, and offers add_page to put a page behind
 * the sign-in check.
 */
#include "receipts/routes.h"

#include "core/app_context.h"
#include "core/signin/login_manager.h"
#include "receipts/pages/page_routes.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace receipts {

void add_page(core::AppContext& context, web::RouteGroup& group, const char* rule,
              std::vector<std::string> methods, const char* name, PageHandler handler) {
  // The handler is copied into the route but the context is held by reference, so the context must
  // outlive the route group.
  group.add(rule, std::move(methods), name,
            context.login.login_required(
                [&context, handler](web::Request& request) { return handler(context, request); }));
}

void register_routes(core::AppContext& context, RouteGroups groups, CaptureServices capture) {
  register_upload_routes(context, groups.receipts);
  register_review_routes(context, groups.receipts);
  register_item_routes(context, groups.receipts, groups.bills);
  register_capture_routes(context, groups.pwa, capture);
}

}  // namespace receipts
