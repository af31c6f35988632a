// What the import pages' handlers share: the folders and files they work in, and the way
// back to the import form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/signin/csrf.h"

namespace core {
struct AppContext;
}
namespace web {
class Session;
class Request;
class Response;
class RouteGroup;
}  // namespace web

namespace statements {

struct ImportRoutes {
  core::AppContext& context;

  std::filesystem::path imports_folder() const;
  std::filesystem::path mappings_file() const;
  // The AI result of an analysed PDF that the session names, when it lies in the imports
  // folder.
  std::optional<std::filesystem::path> ai_result(const web::Session& browser) const;
  // Flashes the message and redirects to the import form.
  web::Response back_to_form(web::Request& request, std::string message,
                             std::string category) const;
};

void register_import_form(const ImportRoutes& routes, web::RouteGroup& transactions);
void register_import_preview(const ImportRoutes& routes, web::RouteGroup& transactions);

}  // namespace statements
