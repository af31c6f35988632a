#include "app/route_groups.h"

#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/routes.h"
#include "core/account_routes.h"
#include "core/app_context.h"
#include "core/auth_routes.h"
#include "core/config.h"
#include "core/login_manager.h"
#include "ledger/routes.h"
#include "planning/routes.h"
#include "receipts/routes.h"
#include "reports/calculators/calculator_routes.h"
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

constexpr std::array<NavEntry, 15> kNavigation = {{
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
    {"help.index", "Help", "fa-question-circle"},
    {"backup.list_backups", "Backups", "fa-shield-alt"},
}};

std::string_view group_of(std::string_view endpoint) {
  return endpoint.substr(0, endpoint.find('.'));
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
  reports::register_main_routes(context, group("main"), main_hooks);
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
  backup::register_routes(context, {group("backup"), group("transactions"), group("direct_db"),
                                    group("direct_db_new"), group("direct_view")});
  // Planning: income sources, budgets, bills, goals and reminders.
  planning::register_routes(context, {group("income"), group("budgets"), group("subscriptions"),
                                      group("goals"), group("reminders")});
  // The financial calculators: their page and the calculation endpoint of the assistant group.
  reports::register_calculator_routes(context, group("calculators"), group("ai"));

  for (const auto& g : groups) context.web.register_group(g);
  register_application_routes(context);
}

nlohmann::json navigation(const web::Router& router, std::string_view current_endpoint) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& entry : kNavigation) {
    if (!router.has_endpoint(entry.endpoint)) continue;
    const bool active =
        group_of(entry.endpoint) == group_of(current_endpoint) && !current_endpoint.empty();
    entries.push_back({{"label", entry.label},
                       {"icon", entry.icon},
                       {"href", router.url_for(entry.endpoint)},
                       {"active", active}});
  }
  return entries;
}

}  // namespace app
