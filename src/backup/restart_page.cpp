/*
 * Builds the page shown after a restore from a summary kept in the configuration and the steps for
 * the kind of installation. The platform key is worked out first and then picks the steps; the
 * database is not read.
 */
#include "backup/restart_page.h"

#include <nlohmann/json.hpp>

#include "core/settings/config.h"
#include "web/application.h"
#include "web/response.h"
#include "web/templates.h"

namespace backup {
namespace {

nlohmann::json restore_summary(const core::Config& config) {
  const std::string stored = config.get_string("RESTORE_SUMMARY");
  // With exceptions off, text that is not JSON gives a discarded value, which is not an object. It
  // ends as an empty summary, so the page can still be built.
  nlohmann::json summary = nlohmann::json::parse(stored, nullptr, false);
  return summary.is_object() ? summary : nlohmann::json::object();
}

}  // namespace

std::vector<std::string> restart_instructions(const std::string& platform_key) {
  if (platform_key == "windows-installed") {
    return {"Right-click the blue Corbalt $ icon in the taskbar. Click Close window.",
            "Open Corbalt from the Start menu or the desktop shortcut. A new browser tab opens "
            "with your restored data.",
            "You can close this tab."};
  }
  if (platform_key == "mac-installed") {
    return {"Right-click the Corbalt icon in the Dock. Click Quit.",
            "Open Corbalt again from your Applications folder.",
            "Your browser opens to the app. Sign in with the password that was in use when the "
            "backup was made, if you had one."};
  }
  // Any key other than the two above lands here, "dev" included.
  return {"Stop the server with Ctrl+C in the console that is running it.",
          "Start it again from the root of the source folder with \"make run\".",
          "Sign in with the password that was in use when the backup was made, if you had one."};
}

std::string restart_platform_key(const core::Config& config) {
  const auto& facts = config.load_time();
  // Either flag alone is enough to count as installed. Whatever is then not a Mac gets the Windows
  // steps.
  if (!facts.is_compiled && !facts.is_installed) return "dev";
  return facts.is_mac ? "mac-installed" : "windows-installed";
}

web::Response render_restart_page(web::Application& app, const core::Config& config) {
  const std::string platform_key = restart_platform_key(config);
  nlohmann::json view = {{"summary", restore_summary(config)},
                         {"steps", restart_instructions(platform_key)},
                         {"platform_key", platform_key}};
  // Bare: the layout's page values would read the database that was just replaced.
  return web::Response::html(app.templates().render_bare("backup/restart_required.html", view));
}

}  // namespace backup
