#pragma once
// Builds the one application of the process: settings, database, sessions, route groups,
// start-up maintenance, error pages and request hooks, in that order.

#include <map>
#include <memory>
#include <string>

#include "core/app_context.h"
#include "core/settings/config.h"

namespace db {
class Database;
}
namespace web {
class Application;
}
namespace core {
class Beacon;
class LoginManager;
}  // namespace core
namespace receipts {
class CapturePull;
class CaptureRosterPush;
}  // namespace receipts

namespace app {

// Settings laid over the configuration before the database is opened (tests use it to point
// the program at their own folders).
using ConfigOverrides = std::map<std::string, core::SettingValue>;

class CorbaltApp {
 public:
  CorbaltApp(std::unique_ptr<core::Config> config, std::unique_ptr<db::Database> database,
             std::unique_ptr<web::Application> web);
  ~CorbaltApp();

  core::Config& config() { return *config_; }
  db::Database& database() { return *database_; }
  web::Application& web() { return *web_; }
  core::AppContext& context() { return *context_; }
  std::shared_ptr<const core::LoginManager> login() const { return login_; }
  core::Beacon& beacon() { return *beacon_; }
  core::Environment& environment() { return environment_; }
  receipts::CaptureRosterPush& capture_roster_push() { return *capture_roster_push_; }
  // The relay pull; the update check starts it with start_background_pull(user id).
  receipts::CapturePull& capture_pull() { return *capture_pull_; }
  // Installs the login manager; the context exists from then on.
  void set_login(std::shared_ptr<const core::LoginManager> login);
  // Once serving has ended: lets background work finish (outgoing mail for at most the stop
  // grace, then it is abandoned), then closes the database so that its
  // file alone holds every write and no log is left beside it. With requests left running,
  // whose threads cannot be waited for, it only copies what was committed into the file.
  void shut_down(bool requests_left_running = false);

 private:
  std::unique_ptr<core::Config> config_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<web::Application> web_;
  std::shared_ptr<const core::LoginManager> login_;
  core::ProcessEnvironment environment_;
  std::unique_ptr<core::Beacon> beacon_;
  std::unique_ptr<receipts::CaptureRosterPush> capture_roster_push_;
  std::unique_ptr<receipts::CapturePull> capture_pull_;
  std::unique_ptr<core::AppContext> context_;
};

// Throws when the tables cannot be created, a maintenance step that may not fail fails, or the
// category seed fails: the program must not serve a database it could not prepare.
std::unique_ptr<CorbaltApp> create_app(std::unique_ptr<core::Config> config,
                                       const ConfigOverrides& overrides = {});

}  // namespace app
