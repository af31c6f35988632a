#include "support/test_app.h"

#include <sstream>

#include "core/settings/platform.h"
#include "web/application.h"

namespace test_support {
namespace {

void link_resources(const std::filesystem::path& folder) {
  const std::filesystem::path source = CORBALT_SOURCE_DIR;
  std::filesystem::create_directory_symlink(source / "templates", folder / "templates");
  std::filesystem::create_directory_symlink(source / "static", folder / "static");
}

}  // namespace

TestApp::TestApp(TestAppOptions options) {
  link_resources(folder_.path());
  if (options.prepare) options.prepare(folder_.path());
  core::MapEnvironment env;
  for (const auto& [name, value] : options.env) env.set(name, value);
  core::PlatformFacts facts;
  facts.os = core::Os::other;
  facts.program_dir = folder_.path();
  facts.home = folder_.path() / "home";
  facts.seed_dir = folder_.path() / "seed";
  std::ostringstream console;
  auto config = core::load_config(facts, env, console);
  // Session records normally share one folder per user under the system's temporary folder.
  // Test programs run side by side with clocks of their own, and one would prune another's
  // records as expired, so each test application keeps its sessions in its own folder.
  config->set("SESSION_FILE_DIR", (folder_.path() / "sessions").string());
  app_ = app::create_app(std::move(config), options.overrides);
  app_->config().set("ACTUAL_BIND_HOST", "127.0.0.1");
  port_ = app_->web().listen_on_free_port("127.0.0.1");
}

TestApp::~TestApp() {
  app_->web().stop();
}

std::string TestApp::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::unique_ptr<HttpClient> TestApp::client() const {
  return std::make_unique<HttpClient>(port_);
}

}  // namespace test_support
