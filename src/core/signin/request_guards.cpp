/*
 * Screens requests before their handlers run: by Host, by a pending restore, by Origin and
 * Sec-Fetch-Site, and by the demo mode rules. install_request_guards checks the options once and
 * registers the guards as hooks that share one copy of them. The order matters: the Origin rule
 * only compares Origin with Host, so it depends on the host guard having already tied Host to this
 * machine. Settings are read from the configuration on each request, not captured at registration.
 */
#include "core/signin/request_guards.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace core {

namespace {

// Folds case first, so "post" counts as a write too.
bool is_state_changing(std::string_view method) {
  static constexpr std::array<std::string_view, 4> kMethods = {"PUT", "POST", "PATCH", "DELETE"};
  return std::find(kMethods.begin(), kMethods.end(), base::ascii_upper(method)) != kMethods.end();
}

// Matches "static" anywhere in the name, so "reports.static" counts as well; restore_pending_guard
// compares the whole name instead.
bool is_static_endpoint(std::string_view endpoint) {
  return endpoint.find("static") != std::string_view::npos;
}

std::optional<std::string> header_if_present(const web::Request& request, std::string_view name) {
  return request.headers.find(name);
}

// The cross-origin rule judges a single value per header, so a repeated header would leave one
// value unjudged.
bool sent_twice(const web::Request& request, std::string_view name) {
  return request.headers.get_all(name).size() > 1;
}

// A URL scheme is a letter followed by letters, digits, '+', '-' or '.'. The unsigned char
// conversions are needed because the cctype functions are undefined for negative values.
bool is_scheme_text(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

struct OriginParts {
  std::string scheme;  // lower case
  std::string netloc;  // as written
};

// Splits an Origin like a URL: "scheme://netloc/..."; no "//" means no network location.
OriginParts split_origin(std::string_view origin) {
  OriginParts parts;
  const auto colon = origin.find(':');
  if (colon != std::string_view::npos && is_scheme_text(origin.substr(0, colon))) {
    parts.scheme = base::ascii_lower(origin.substr(0, colon));
    origin.remove_prefix(colon + 1);
  }
  if (!origin.starts_with("//")) return parts;
  origin.remove_prefix(2);
  parts.netloc = std::string(origin.substr(0, origin.find_first_of("/?#")));
  // An unbalanced IPv6 bracket makes the whole origin unsplittable.
  const bool open = parts.netloc.find('[') != std::string::npos;
  const bool close = parts.netloc.find(']') != std::string::npos;
  // An empty netloc becomes an empty host, which cross_origin_reason refuses.
  if (open != close) parts.netloc.clear();
  return parts;
}

std::string origin_host(std::string_view origin) {
  const OriginParts parts = split_origin(base::trim_ascii(origin));
  std::string host = base::ascii_lower(parts.netloc);
  if (parts.scheme == "http" && host.ends_with(":80")) host.resize(host.size() - 3);
  if (parts.scheme == "https" && host.ends_with(":443")) host.resize(host.size() - 4);
  return host;
}

}  // namespace

// Entries are compared with the whole endpoint name. The extern declaration in the header gives
// this const vector external linkage; without it the name would be local to this source.
const std::vector<std::string_view> DEMO_ALLOWED_ROUTES = {
    "ai.analyze", "auth.auto_login", "auth.logout", "main.enhanced_dashboard",
    "main.index", "static",
};

std::optional<std::string> cross_origin_reason(std::string_view method, std::string_view host,
                                               const std::optional<std::string>& origin,
                                               const std::optional<std::string>& fetch_site) {
  if (!is_state_changing(method)) return std::nullopt;
  if (fetch_site) {
    const std::string site = base::ascii_lower(base::trim_ascii(*fetch_site));
    // "same-site" is refused along with "cross-site", since it also covers another port on the
    // same host name.
    if (site != "same-origin" && site != "none") return "Sec-Fetch-Site is " + *fetch_site;
  }
  // An Origin that names no host ("null") never matches, not even a missing Host.
  if (origin) {
    const std::string from = origin_host(*origin);
    if (!from.empty() && from == base::ascii_lower(host)) return std::nullopt;
    return "Origin " + *origin + " does not match Host " + std::string(host);
  }
  return std::nullopt;
}

bool is_read_only_request(std::string_view method) {
  // Compares exactly, so any other spelling, such as "get", counts as a write in demo mode.
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool is_route_allowed(std::string_view endpoint) {
  if (endpoint.empty()) return true;
  return std::any_of(DEMO_ALLOWED_ROUTES.begin(), DEMO_ALLOWED_ROUTES.end(),
                     [&](std::string_view entry) {
                       if (entry.ends_with(".*")) {
                         return endpoint.starts_with(entry.substr(0, entry.size() - 2));
                       }
                       return endpoint == entry;
                     });
}

std::optional<web::Response> refuse_foreign_host(web::Request& request,
                                                 const RequestGuardOptions& options) {
  // options.config must not be null here, unlike in restore_pending_guard, which tolerates it.
  const bool home_network = options.config->lan_is_actually_active();
  const auto hosts = request.headers.get_all("Host");
  // A missing or repeated Host is refused without looking at its value, since there is no single
  // name to judge.
  if (hosts.size() == 1 &&
      host_names_this_machine(hosts.front(), request.local_port, home_network, options.addresses)) {
    return std::nullopt;
  }
  // The header comes from the client, so the log line takes at most 300 characters of it.
  base::log::warning(fmt::format("Refused {} {} for host {}", request.method, request.path,
                                 request.host().substr(0, 300)));
  return web::Response::error_page(403, FOREIGN_HOST_MESSAGE);
}

std::optional<web::Response> restore_pending_guard(web::Request& request,
                                                   const RequestGuardOptions& options) {
  if (!options.config || !options.config->get_bool("RESTORE_PENDING")) return std::nullopt;
  // Static files still go through, so the restart page can load its assets.
  if (request.endpoint == "static") return std::nullopt;
  web::Response page = options.restart_page ? options.restart_page(request)
                                            : web::Response::html("Please restart Corbalt.");
  // The status is 200 whatever restart_page put in its response.
  page.status = 200;
  return page;
}

std::optional<web::Response> refuse_cross_origin_writes(web::Request& request) {
  std::optional<std::string> reason;
  // Repeats are looked for before any value is compared, and the first reason found is kept, so a
  // doubled Origin is reported ahead of a doubled Sec-Fetch-Site.
  for (const std::string_view name : {"Origin", "Sec-Fetch-Site"}) {
    if (!reason && is_state_changing(request.method) && sent_twice(request, name)) {
      reason = std::string(name) + " was sent twice";
    }
  }
  if (!reason) {
    reason =
        cross_origin_reason(request.method, request.host(), header_if_present(request, "Origin"),
                            header_if_present(request, "Sec-Fetch-Site"));
  }
  if (!reason) return std::nullopt;
  base::log::warning(fmt::format("Refused cross-origin {} {}: {}", request.method, request.path,
                                 reason->substr(0, 300)));
  return web::Response::error_page(403, REFUSED_MESSAGE);
}

std::optional<web::Response> demo_auto_login(web::Request& request, const Config& config,
                                             const LoginManager& login) {
  if (!config.get_bool("DEMO_MODE")) return std::nullopt;
  // The auto-login route must be exempt, or its own request would be redirected back to it without
  // end.
  if (is_static_endpoint(request.endpoint) || request.endpoint == "auth.auto_login") {
    return std::nullopt;
  }
  if (login.is_authenticated(request)) return std::nullopt;
  return web::Response::redirect(request.url_for("auth.auto_login"));
}

std::optional<web::Response> demo_mode_check(web::Request& request, const Config& config) {
  if (!config.get_bool("DEMO_MODE") || is_read_only_request(request.method) ||
      is_route_allowed(request.endpoint)) {
    return std::nullopt;
  }
  base::log::warning("DEMO MODE BLOCKED: " + request.method + " " + request.endpoint);
  // Script callers get a 403 with JSON they can parse; a form post gets a flash message and a
  // redirect, so the person lands on a page that shows why nothing was saved.
  if (request.is_json() || request.is_xhr()) {
    return web::Response::json(
        {{"success", false}, {"error", DEMO_BLOCKED_ERROR}, {"message", DEMO_BLOCKED_JSON_MESSAGE}},
        403);
  }
  web::flash(request, std::string(DEMO_BLOCKED_FLASH), "warning");
  const std::string referrer = request.header("Referer");
  return web::Response::redirect(referrer.empty() ? request.url_for("main.enhanced_dashboard")
                                                  : referrer);
}

std::optional<web::Response> app_opened_hook(web::Request& request,
                                             const RequestGuardOptions& options) {
  // Runs for every non-static request that reaches it, so limiting the event to once per process
  // is up to the callback.
  if (is_static_endpoint(request.endpoint) || !options.app_opened) return std::nullopt;
  try {
    options.app_opened();
  } catch (...) {
    // The usage counter must never stand in the way of a page.
  }
  return std::nullopt;
}

void install_request_guards(web::Application& app, RequestGuardOptions options) {
  // Both checks fail at wiring time instead of on a request: the hooks dereference config, and
  // demo_auto_login needs a login manager.
  if (!options.config) throw std::invalid_argument("request guards need the configuration");
  if (!options.login && options.config->get_bool("DEMO_MODE")) {
    throw std::invalid_argument("demo mode needs the login manager in the request guards");
  }
  // The lambdas share ownership of the options, which therefore outlive this call. config and
  // login inside are still plain pointers, so both objects must live as long as the application
  // handles requests.
  const auto shared = std::make_shared<const RequestGuardOptions>(std::move(options));
  app.before_request([shared](web::Request& r) { return refuse_foreign_host(r, *shared); });
  app.before_request([shared](web::Request& r) { return restore_pending_guard(r, *shared); });
  app.before_request([](web::Request& r) { return refuse_cross_origin_writes(r); });
  if (shared->login) {
    app.before_request(
        [shared](web::Request& r) { return demo_auto_login(r, *shared->config, *shared->login); });
  }
  app.before_request([shared](web::Request& r) { return demo_mode_check(r, *shared->config); });
  app.before_request([shared](web::Request& r) { return app_opened_hook(r, *shared); });
}

// Stricter than demo_mode_check: it ignores DEMO_ALLOWED_ROUTES and answers script callers with a
// redirect too. The wrapper holds config by reference, so config must outlive it, while the
// handler is moved in and owned.
std::function<web::Response(web::Request&)> demo_mode_block(
    const Config& config, std::function<web::Response(web::Request&)> handler) {
  return [&config, handler = std::move(handler)](web::Request& request) {
    if (config.get_bool("DEMO_MODE") && !is_read_only_request(request.method)) {
      web::flash(request, "This feature is disabled in demo mode.", "warning");
      return web::Response::redirect(request.url_for("main.enhanced_dashboard"));
    }
    return handler(request);
  };
}

}  // namespace core
