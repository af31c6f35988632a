#pragma once
// The page every request gets once a restore has replaced the database, until a restart.

#include <string>
#include <vector>

namespace core {
class Config;
}
namespace web {
class Application;
class Response;
}  // namespace web

namespace backup {

// "mac-installed", "windows-installed" or "dev": which restart steps the page shows.
std::string restart_platform_key(const core::Config& config);
// The three numbered steps the page shows for that key.
std::vector<std::string> restart_instructions(const std::string& platform_key);

// Rendered from "backup/restart_required.html" with no page values and no database access.
web::Response render_restart_page(web::Application& app, const core::Config& config);

}  // namespace backup
