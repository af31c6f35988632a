#include "app/route_groups.h"

#include <algorithm>
#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/program_schema.h"
#include "assistant/chat/chat_routes.h"
#include "assistant/snapshot.h"
#include "backup/backup_folders.h"
#include "backup/routes.h"
#include "core/account/account_routes.h"
#include "core/app_context.h"
#include "core/settings/config.h"
#include "core/signin/auth_routes.h"
#include "core/signin/login_manager.h"
#include "ledger/routes.h"
#include "planning/routes.h"
#include "receipts/capture/capture_relay.h"
#include "receipts/routes.h"
#include "reports/accounting/accounting_routes.h"
#include "reports/calculators/calculator_routes.h"
#include "reports/main_hooks.h"
#include "reports/main_routes.h"
#include "statements/routes.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace app {
namespace {

struct GroupEntry {
  const char* name;
  const char* prefix;
};

// Registration order matters: endpoint names and hooks rely on it.
constexpr std::array<GroupEntry, 23> kGroups = {{
    {"main", ""},
    {"transactions", "/transactions"},
    {"receipts", "/receipts"},
    {"bills", "/bills"},
    {"budgets", "/budgets"},
    {"subscriptions", "/subscriptions"},
    {"reminders", "/reminders"},
    {"income", "/income"},
    {"categories", "/categories"},
    {"ai", "/ai"},
    {"accounting", "/accounting"},
    {"reconcile", ""},
    {"backup", "/backup"},
    {"direct_db", "/direct-db"},
    {"direct_db_new", "/direct-db-new"},
    {"direct_view", "/direct-view"},
    {"goals", "/goals"},
    {"tags", "/manage"},
    {"auth", "/auth"},
    {"help", "/help"},
    {"runway", "/runway"},
    {"calculators", "/calculators"},
    {"pwa", "/pwa"},
}};

struct NavEntry {
  const char* endpoint;
  const char* label;
  const char* icon;
};

constexpr std::array<NavEntry, 16> kNavigation = {{
    {"main.enhanced_dashboard", "Dashboard", "fa-chart-pie"},
    {"transactions.index", "Transactions", "fa-list"},
    {"transactions.import_statement", "Import", "fa-file-import"},
    {"receipts.index", "Receipts", "fa-receipt"},
    {"budgets.index", "Budgets", "fa-piggy-bank"},
    {"subscriptions.index", "Bills", "fa-file-invoice-dollar"},
    {"income.index", "Income", "fa-hand-holding-usd"},
    {"goals.index", "Goals", "fa-bullseye"},
    {"reminders.index", "Reminders", "fa-bell"},
    {"runway.index", "Runway", "fa-road"},
    {"accounting.index", "Reports", "fa-balance-scale"},
    {"calculators.index", "Calculators", "fa-calculator"},
    {"categories.index", "Categories", "fa-tags"},
    {"tags.index", "Tags", "fa-hashtag"},
    {"help.index", "Help", "fa-question-circle"},
    {"backup.list_backups", "Backups", "fa-shield-alt"},
}};

// Areas folded into one menu of the bar, so that it fits a laptop screen on one line.
struct NavMenu {
  const char* label;
  const char* icon;
  std::array<const char*, 6> endpoints;
};

constexpr std::array<NavMenu, 2> kMenus = {{
    {"Planning",
     "fa-calendar-check",
     {"budgets.index", "subscriptions.index", "income.index", "goals.index", "reminders.index",
      "runway.index"}},
    {"More",
     "fa-ellipsis-h",
     {"categories.index", "tags.index", "calculators.index", "backup.list_backups", "help.index",
      nullptr}},
}};

std::string_view group_of(std::string_view endpoint) {
  return endpoint.substr(0, endpoint.find('.'));
}

// The area a page belongs to: its route group, except that the statement import is an area
// of its own, reconciliation belongs to the ledger and only the dashboard is the main area.
std::string_view area_of(std::string_view endpoint) {
  const std::string_view group = group_of(endpoint);
  if (group == "transactions" && endpoint.find("import") != std::string_view::npos) {
    return "import";
  }
  if (group == "reconcile") return "transactions";
  // The main group serves the dashboard and pages of their own, such as the calendar.
  if (group == "main" && endpoint != "main.index" && endpoint != "main.enhanced_dashboard") {
    return endpoint;
  }
  return group;
}

const NavMenu* menu_of(std::string_view endpoint) {
  for (const auto& menu : kMenus) {
    for (const char* member : menu.endpoints) {
      if (member != nullptr && endpoint == member) return &menu;
    }
  }
  return nullptr;
}

void register_application_routes(core::AppContext& context) {
  auto& web = context.web;
  auto& config = context.config;
  web.add_route("/static/uploads/<path:filename>", {"GET"}, "uploaded_file",
                context.login.login_required([&config](web::Request& request) {
                  return web::send_from_directory(config.get_string("UPLOAD_FOLDER"),
                                                  request.str_arg("filename"));
                }));
  // The static folder's "data" holds the learned import profiles: never served.
  web.add_route("/static/data/<path:filename>", {"GET"}, "static_data",
                [](web::Request&) -> web::Response { web::abort(404); });
  web.add_route("/favicon.ico", {"GET"}, "favicon", [&web](web::Request&) {
    return web::send_from_directory(web.options().static_folder, "img/favicon.ico");
  });
}

}  // namespace

void register_route_groups(core::AppContext& context,
                           std::shared_ptr<const core::LoginManager> login_manager,
                           const core::Beacon* beacon, core::CaptureSettingsHooks capture,
                           receipts::CaptureServices capture_services) {
  std::vector<web::RouteGroup> groups;
  groups.reserve(kGroups.size());
  for (const auto& entry : kGroups) groups.emplace_back(entry.name, entry.prefix);
  auto group = [&groups](std::string_view name) -> web::RouteGroup& {
    for (auto& g : groups) {
      if (g.name() == name) return g;
    }
    throw std::logic_error("no route group " + std::string(name));
  };

  const auto& login = context.login;
  reports::MainRouteHooks main_hooks;
  main_hooks.sign_in_visitor = [&login](web::Request& request) {
    return core::sign_in_walkin_visitor(request, login);
  };
  main_hooks.login_required = [&login](auto handler) {
    return login.conditional_login_required(std::move(handler));
  };
  // A data reset empties the assistant's snapshot cache once the reset has committed.
  reports::set_data_reset_listener(assistant::invalidate_snapshot_cache);
  // The update check brings in what the phone left at the capture relay, off the request.
  reports::set_backup_folder_source(
      [&config = context.config] { return backup::get_backup_directories(config).primary; });
  reports::set_capture_pull([&pull = capture_services.pull](std::int64_t user_id) {
    pull.start_background_pull(user_id);
  });
  reports::register_main_routes(context, group("main"), main_hooks);
  reports::register_help_routes(context, group("help"), main_hooks);
  core::register_auth_routes(group("auth"), {context, std::move(login_manager)});
  core::register_account_routes(group("auth"), {context, beacon, std::move(capture)});
  // The ledger: monthly page, transaction forms, keyword rules and tags.
  ledger::register_routes(
      context, {group("transactions"), group("categories"), group("tags"), group("reconcile")});
  // Statement import: the import form, its preview and the commit.
  statements::register_routes(context, group("transactions"));
  // Receipts and bills: upload, match, review, the list, single item lines and phone capture.
  receipts::register_routes(context, {group("receipts"), group("bills"), group("pwa")},
                            capture_services);
  // Backups, restore, the year-end close and the raw views of an old database file.
  backup::register_routes(context,
                          {group("backup"), group("transactions"), group("direct_db"),
                           group("direct_db_new"), group("direct_view")},
                          program_schema);
  // Planning: income sources, budgets, bills, goals, reminders, the runway and the calendar.
  planning::register_routes(
      context, {group("income"), group("budgets"), group("subscriptions"), group("goals"),
                group("reminders"), group("runway"), group("main")});
  // The financial calculators: their page and the calculation endpoint of the assistant group.
  reports::register_calculator_routes(context, group("calculators"), group("ai"));
  // Accounting: the reports, the export and the money flow.
  reports::register_accounting_routes(context, group("accounting"));
  // The assistant: the chat endpoint, its model list and welcome check, the insights page and
  // the action proposals.
  assistant::register_chat_routes(context, group("ai"));

  for (const auto& g : groups) context.web.register_group(g);
  register_application_routes(context);
}

nlohmann::json navigation(const web::Router& router, std::string_view current_endpoint) {
  const std::string_view current = current_endpoint.empty() ? "" : area_of(current_endpoint);
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& entry : kNavigation) {
    if (!router.has_endpoint(entry.endpoint)) continue;
    const bool active = !current.empty() && area_of(entry.endpoint) == current;
    nlohmann::json link = {{"label", entry.label},
                           {"icon", entry.icon},
                           {"href", router.url_for(entry.endpoint)},
                           {"active", active}};
    const NavMenu* menu = menu_of(entry.endpoint);
    if (menu == nullptr) {
      entries.push_back(std::move(link));
      continue;
    }
    // The menu stands where its first existing member stands.
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const auto& e) { return e.value("label", "") == menu->label; });
    if (found == entries.end()) {
      entries.push_back({{"label", menu->label},
                         {"icon", menu->icon},
                         {"is_menu", true},
                         {"active", false},
                         {"items", nlohmann::json::array()}});
      found = entries.end() - 1;
    }
    (*found)["items"].push_back(link);
    (*found)["active"] = (*found)["active"].get<bool>() || active;
  }
  return entries;
}

}  // namespace app
