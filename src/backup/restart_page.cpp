#include "backup/restart_page.h"

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "web/application.h"
#include "web/response.h"
#include "web/templates.h"

namespace backup {
namespace {

nlohmann::json restart_steps(const std::string& platform_key) {
  if (platform_key == "mac-installed") {
    return {"Quit Corbalt from the menu bar or the Dock.", "Open Corbalt again from Applications."};
  }
  if (platform_key == "windows-installed") {
    return {"Close Corbalt from the system tray.", "Start Corbalt again from the Start menu."};
  }
  return {"Stop the server with Ctrl+C in its terminal.", "Start it again, then reload this page."};
}

}  // namespace

std::string restart_platform_key(const core::Config& config) {
  const auto& facts = config.load_time();
  if (facts.is_installed && facts.is_mac) return "mac-installed";
  if (facts.is_installed && facts.is_windows) return "windows-installed";
  return "dev";
}

web::Response render_restart_page(web::Application& app, const core::Config& config) {
  const std::string platform_key = restart_platform_key(config);
  nlohmann::json view = {{"summary", config.get_string("RESTORE_SUMMARY")},
                         {"steps", restart_steps(platform_key)},
                         {"platform_key", platform_key}};
  // Bare: the layout's page values would read the database that was just replaced.
  return web::Response::html(app.templates().render_bare("backup/restart_required.html", view));
}

}  // namespace backup
