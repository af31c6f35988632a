/*
 * Holds the import pages' shared helpers and registers their routes. The form and the preview are
 * given one set of helpers, while the wizard's JSON routes take the application context directly.
 */
#include "statements/routes.h"

#include "core/app_context.h"
#include "core/pages/page_forms.h"
#include "core/settings/config.h"
#include "statements/import_files.h"
#include "statements/import_routes_common.h"
#include "statements/pending_import.h"
#include "statements/wizard_routes.h"
#include "web/request.h"
#include "web/response.h"

namespace statements {

std::filesystem::path ImportRoutes::imports_folder() const {
  return context.config.get_string("IMPORTS_PATH");
}

std::filesystem::path ImportRoutes::mappings_file() const {
  return context.config.get_string("COLUMN_MAPPINGS_PATH");
}

std::optional<std::filesystem::path> ImportRoutes::ai_result(const web::Session& browser) const {
  // The session holds only a path, so it is matched against the imports folder at each use; none
  // when nothing is stored.
  const auto stored = session_text(browser, kPdfAiResultKey);
  if (!stored) return std::nullopt;
  return inside_imports(imports_folder(), *stored);
}

web::Response ImportRoutes::back_to_form(web::Request& request, std::string message,
                                         std::string category) const {
  return core::flash_redirect(request, std::move(message), std::move(category),
                              request.url_for("transactions.import_statement"));
}

void register_routes(core::AppContext& context, web::RouteGroup& transactions) {
  // This object ends with the function, so a handler that outlives registration needs its own copy
  // of it.
  const ImportRoutes routes{context};
  register_import_form(routes, transactions);
  register_import_preview(routes, transactions);
  register_wizard_routes(context, transactions);
}

}  // namespace statements
