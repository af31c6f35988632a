#include "app/create_app.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/database_health.h"
#include "app/maintenance.h"
#include "app/route_groups.h"
#include "backup/restart_page.h"
#include "base/log.h"
#include "core/account/beacon.h"
#include "core/account/mail.h"
#include "core/records/ledger_sums.h"
#include "core/settings/lan_warning.h"
#include "core/signin/login_manager.h"
#include "core/signin/request_guards.h"
#include "core/signin/secret_key.h"
#include "core/signin/sessions.h"
#include "db/database.h"
#include "db/error.h"
#include "db/session.h"
#include "ledger/editing/transaction_forms.h"
#include "receipts/capture/capture_relay.h"
#include "receipts/capture_roster_push.h"
#include "receipts/capture_settings.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/templates.h"

namespace app {
namespace {

constexpr int kSessionTimeoutMinutes = 30;
// How long the exit waits for a session still reading or writing before it leaves the log.
constexpr std::chrono::milliseconds kExitFoldWait{5000};

web::AppOptions web_options(const core::Config& config) {
  web::AppOptions options;
  const auto& basedir = config.load_time().basedir;
  options.static_folder = basedir / "static";
  options.template_folder = basedir / "templates";
  options.server.max_body_bytes = static_cast<std::size_t>(config.get_int("MAX_CONTENT_LENGTH"));
  return options;
}

// Beside the database, in the data folder.
std::filesystem::path remember_keys_file(const core::Config& config) {
  return std::filesystem::path(config.get_string("DATABASE_PATH")).parent_path() /
         "remember_keys.json";
}

void apply_overrides(core::Config& config, const ConfigOverrides& overrides) {
  for (const auto& [key, value] : overrides) config.set(key, value);
}

// Asked at most once per request, and only when a template looks at it. Any failure counts as
// "has transactions": a wrong true shows empty figures, a wrong false would hide real ones.
nlohmann::json ledger_has_transactions(db::Database& database) {
  try {
    db::Session session(database, db::Intent::read);
    return session.scalar_int(R"(SELECT id FROM "transaction" LIMIT 1)").has_value();
  } catch (...) {
    try {
      db::Session(database).rollback();
    } catch (...) {
    }
    return true;
  }
}

const char* alert_class(const std::string& category) {
  if (category == "error" || category == "danger") return "danger";
  if (category == "success") return "success";
  if (category == "warning") return "warning";
  return "info";
}

nlohmann::json layout_flashes(web::Request& request) {
  nlohmann::json flashes = nlohmann::json::array();
  for (const auto& message : web::get_flashed_messages(request)) {
    flashes.push_back({{"category", message.category},
                       {"message", message.message},
                       {"trusted", message.markup},
                       {"alert_class", alert_class(message.category)},
                       {"sticky", message.category == "error" || message.category == "danger"}});
  }
  return flashes;
}

void install_page_values(CorbaltApp& corbalt) {
  auto& templates = corbalt.web().templates();
  auto& database = corbalt.database();
  templates.add_context_processor([&corbalt](web::Request* request, nlohmann::json& view) {
    view["LAN_NO_APP_LOCK_WARNING"] = core::LAN_NO_APP_LOCK_WARNING;
    view["ACCOUNT_NICKNAME_HINT"] = receipts::ACCOUNT_NICKNAME_HINT;
    view["app_version"] = corbalt.config().get_string("APP_VERSION");
    if (request == nullptr) return;
    view["flashes"] = layout_flashes(*request);
    view["home_url"] = request->url_for("main.index");
    view["nav"] = navigation(corbalt.web().router(), request->endpoint);
  });
  templates.add_lazy_value("ledger_has_transactions", [&database](web::Request* request) {
    if (request == nullptr) return ledger_has_transactions(database);
    auto& scratch = request->scratch;
    if (const auto found = scratch.find("_ledger_has_transactions"); found != scratch.end()) {
      return std::any_cast<nlohmann::json>(found->second);
    }
    nlohmann::json answer = ledger_has_transactions(database);
    scratch["_ledger_has_transactions"] = answer;
    return answer;
  });
}

void install_error_pages(CorbaltApp& corbalt) {
  auto& web = corbalt.web();
  web.set_error_handler(404, [&web](web::Request& request) {
    return web.render(
        request, "error.html",
        {{"title", "Page Not Found"}, {"message", "The page you requested could not be found."}},
        404);
  });
  web.set_error_handler(500, [&corbalt, &web](web::Request& request) {
    if (corbalt.database().health().damaged()) return damage_page(corbalt, request, 500);
    return web.render(request, "error.html",
                      {{"title", "Server Error"},
                       {"message", "An internal server error occurred. Please try again later."}},
                      500);
  });
}

// Posts that only read (the statement upload that leads to the preview, the receipt's
// transaction search), and Sync Mobile, whose pull stores each capture in a short unit of its
// own and must see a pull already running before it waits for anyone.
constexpr std::array<std::string_view, 3> kReadingPosts = {
    "transactions.import_statement", "receipts.search_transactions", "pwa.sync_pending"};

bool reads_first(const web::Request& request) {
  return core::is_read_only_request(request.method) ||
         std::find(kReadingPosts.begin(), kReadingPosts.end(), request.endpoint) !=
             kReadingPosts.end();
}

// A streamed answer's body is written on the worker after its request has ended, in a unit of
// work of its own: that unit is ended, and its connection handed back, once the body is written.
web::BodyStream ending_its_work(db::Database& database, web::BodyStream stream) {
  return [&database, stream = std::move(stream)](web::BodyWriter& out) {
    struct EndOfWork {
      db::Database& database;
      ~EndOfWork() {
        try {
          database.end_thread_work();
        } catch (const std::exception& e) {
          base::log::error(std::string("Ending a streamed answer's work failed: ") + e.what());
        }
      }
    } end_of_work{database};
    stream(out);
  };
}

// Each request works in one database transaction on the connection lent to it: whatever the
// handler did not commit is undone when the request ends. A request that changes state takes
// the writer's turn as its first statement begins, so it never conflicts with another write;
// a reading request reads without waiting. When a reading request does write and another
// write came first, it runs once more from its start, this time as a writer.
void install_request_transaction(CorbaltApp& corbalt) {
  auto& database = corbalt.database();
  auto& web = corbalt.web();
  web.before_request([](web::Request& request) -> std::optional<web::Response> {
    const bool writes = !reads_first(request) || request.attempt > 0;
    db::set_thread_intent(writes ? db::Intent::write : db::Intent::read);
    return std::nullopt;
  });
  web.set_retry_policy([&database](web::Request& request, const std::exception& error) {
    const auto* db_error = dynamic_cast<const db::Error*>(&error);
    if (!db_error || !db_error->is_conflict() || !reads_first(request)) return false;
    database.end_thread_work();
    return true;
  });
  web.after_request([&database](web::Request&, web::Response& response) {
    if (response.stream) response.stream = ending_its_work(database, std::move(response.stream));
  });
  web.on_request_end([&database](bool) {
    database.end_thread_work();
    db::set_thread_intent(db::Intent::read);
  });
}

// The usage beacon learns whether this install is new or carried over from an older one.
void classify_install(CorbaltApp& corbalt) {
  try {
    db::Session session(corbalt.database());
    const auto txn_count = core::ledger_row_count(session);
    session.rollback();
    corbalt.beacon().backfill_activation_flag_if_needed(txn_count);
    corbalt.beacon().classify_install_origin(txn_count);
  } catch (const std::exception& e) {
    base::log::warning(fmt::format("Activation-flag backfill skipped (non-fatal): {}", e.what()));
  }
}

// One piece of start-up's work on the file, unless the file is, or turns out to be, damaged:
// then nothing more is written to it, and the program serves what can be read.
template <class Work>
void unless_damaged(db::Database& database, Work&& work) {
  if (database.health().damaged()) return;
  try {
    work();
  } catch (const db::Error& error) {
    if (!error.is_damage()) throw;
  }
}

// The profile's capture card reaches phone capture through these.
core::CaptureSettingsHooks capture_settings_hooks(CorbaltApp& corbalt) {
  core::CaptureSettingsHooks hooks;
  hooks.roster = [](db::Session& session) { return receipts::capture_roster(session); };
  hooks.stored_default = [&corbalt] {
    return receipts::get_default_capture_account(corbalt.config());
  };
  hooks.save_default = [&corbalt](std::string_view label) {
    receipts::set_default_capture_account(corbalt.config(), corbalt.environment(), label);
  };
  hooks.paired = [&corbalt] { return receipts::is_mobile_capture_paired(corbalt.config()); };
  hooks.push_roster = [&corbalt](db::Session& session) {
    corbalt.capture_roster_push().push_capture_roster(session, true);
  };
  hooks.forget_phone = [&corbalt] { return corbalt.capture_roster_push().forget_phone().deleted; };
  return hooks;
}

void install_guards(CorbaltApp& corbalt) {
  core::RequestGuardOptions guards;
  guards.config = &corbalt.config();
  guards.login = corbalt.login().get();
  guards.app_opened = [&corbalt] { corbalt.beacon().fire_app_opened(); };
  guards.restart_page = [&corbalt](web::Request&) {
    return backup::render_restart_page(corbalt.web(), corbalt.config());
  };
  core::install_request_guards(corbalt.web(), guards);
}

}  // namespace

CorbaltApp::CorbaltApp(std::unique_ptr<core::Config> config, std::unique_ptr<db::Database> database,
                       std::unique_ptr<web::Application> web)
    : config_(std::move(config)),
      database_(std::move(database)),
      web_(std::move(web)),
      beacon_(std::make_unique<core::Beacon>(*config_, environment_)),
      capture_roster_push_(std::make_unique<receipts::CaptureRosterPush>(*config_, environment_)),
      capture_pull_(
          std::make_unique<receipts::CapturePull>(*config_, *database_, *capture_roster_push_)) {}

void CorbaltApp::set_login(std::shared_ptr<const core::LoginManager> login) {
  login_ = std::move(login);
  context_ =
      std::make_unique<core::AppContext>(core::AppContext{*config_, *database_, *web_, *login_});
}

void CorbaltApp::shut_down(bool requests_left_running) {
  bool folded = false;
  if (requests_left_running) {
    // The grace has run out already: a mail still being sent is given up at once.
    core::finish_outgoing_mail(std::chrono::milliseconds(0));
    folded = database_->fold_log(kExitFoldWait);
  } else {
    core::finish_outgoing_mail(web_->options().server.stop_grace);
    capture_pull_->finish_background_pulls();
    folded = database_->close_and_fold(kExitFoldWait);
  }
  if (database_->health().damaged()) {
    base::log::info("The damaged database file was left as it was");
  } else if (!folded) {
    base::log::warning("The database log could not be folded back into the file entirely");
  }
}

CorbaltApp::~CorbaltApp() {
  ledger::set_manual_add_hook({});
}

std::unique_ptr<CorbaltApp> create_app(std::unique_ptr<core::Config> config,
                                       const ConfigOverrides& overrides) {
  config->init_app();
  config->set("SESSION_TIMEOUT", kSessionTimeoutMinutes * 60);
  base::log::info(fmt::format("Session timeout configured for {} minutes", kSessionTimeoutMinutes));
  base::log::info(fmt::format("AI Features Disabled: {}",
                              config->get_bool("DISABLE_AI_FEATURES") ? "True" : "False"));
  base::log::info(fmt::format("Authentication required: {}",
                              config->get_bool("REQUIRE_LOGIN") ? "True" : "False"));
  const bool key_given = overrides.contains("SECRET_KEY");
  apply_overrides(*config, overrides);
  if (!key_given && !config->has("SECRET_KEY")) {
    throw std::runtime_error("no session key could be loaded");
  }

  auto database = std::make_unique<db::Database>(config->get_string("DATABASE_PATH"));
  auto web = std::make_unique<web::Application>(web_options(*config));
  auto corbalt =
      std::make_unique<CorbaltApp>(std::move(config), std::move(database), std::move(web));
  // Before anything opens the file: a damaged one is left as it is, and nothing that would
  // write to it runs.
  const FileAtStart found = check_database_at_start(*corbalt);

  corbalt->web().set_session_interface(
      std::make_shared<core::FileSessionStore>(corbalt->config().get_string("SESSION_FILE_DIR")));
  base::log::debug("Installed resilient session interface (Windows file-locking fix)");
  corbalt->set_login(std::make_shared<core::LoginManager>(
      corbalt->database(), corbalt->config().get_string("SECRET_KEY"),
      remember_keys_file(corbalt->config())));
  core::install_login_manager(corbalt->web(), corbalt->login());
  install_page_values(*corbalt);
  install_request_transaction(*corbalt);

  register_route_groups(corbalt->context(), corbalt->login(), &corbalt->beacon(),
                        capture_settings_hooks(*corbalt),
                        {corbalt->capture_roster_push(), corbalt->capture_pull()});

  auto& file = corbalt->database();
  unless_damaged(file, [&file] { create_all_tables(file); });
  unless_damaged(file, [&file] { run_startup_maintenance(file); });
  unless_damaged(file, [&corbalt] { classify_install(*corbalt); });
  ledger::set_manual_add_hook([beacon = &corbalt->beacon()] { beacon->fire_first_transaction(); });
  install_error_pages(*corbalt);
  install_guards(*corbalt);
  install_database_health(*corbalt, found);
  unless_damaged(file, [&file] { seed_default_categories(file); });
  return corbalt;
}

}  // namespace app
