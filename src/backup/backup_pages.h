#pragma once
// What the backup and restore handlers share: the list page and their answers.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
class RouteGroup;
}  // namespace web

namespace backup {

class InspectionCache;

// What every backup page handler works with.
struct Pages {
  core::AppContext& context;
  InspectionCache& inspections;
  // Set while a restore runs, and for good once one has replaced the file.
  std::atomic<bool>& restoring;
};

using PageHandler = web::Response (*)(Pages&, web::Request&);
// The handler behind the login requirement.
std::function<web::Response(web::Request&)> signed_in(const std::shared_ptr<Pages>& pages,
                                                      PageHandler handler);

// The Backup Management page; `extra` carries the restore dialogs' state.
web::Response render_listing(Pages& pages, web::Request& request);
web::Response render_listing(Pages& pages, web::Request& request, nlohmann::json extra);

// Flashes the message and redirects to the list.
web::Response to_list(web::Request& request, const std::string& message,
                      const std::string& category);

void register_backup_file_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& group);
void register_restore_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& group);
void register_year_close_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& group);
void register_raw_view_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& direct_db,
                              web::RouteGroup& direct_db_new, web::RouteGroup& direct_view);

}  // namespace backup
