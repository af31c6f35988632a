// The import preview (GET) and the commit that confirms it (POST to the same address).
#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/login_manager.h"
#include "statements/import_routes_common.h"
#include "statements/pending_import.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace statements {
namespace {

web::Response preview_page(const ImportRoutes& routes, web::Request& request) {
  const auto pending = PendingImport::load(request.session());
  if (!pending) {
    return routes.back_to_form(
        request, "No import data found. Please start the import process again.", "warning");
  }
  return routes.context.web.render(
      request, "transactions/import_preview.html",
      {{"title", "Import preview"},
       {"preview_data", nlohmann::json::array()},
       {"file_name", std::filesystem::path(pending->file_path).filename().string()}});
}

}  // namespace

void register_import_preview(const ImportRoutes& routes, web::RouteGroup& transactions) {
  const auto& login = routes.context.login;
  transactions.add("/import-preview", {"GET", "POST"}, "import_preview",
                   login.login_required(
                       [routes](web::Request& request) { return preview_page(routes, request); }));
}

}  // namespace statements
