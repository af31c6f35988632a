#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/server.h"
#include "web/session.h"
#include "web/templates.h"

namespace web {

class StaticFiles;

struct AppOptions {
  // Served under "/static/<path:filename>" (endpoint "static") and its assets under
  // "/static/v/<version>/<path:filename>" (see StaticFiles); empty: no static route.
  std::filesystem::path static_folder;
  std::filesystem::path template_folder;
  // Body limit (413 above it), workers and time limits of the HTTP server.
  ServerOptions server;
};

// A before-request hook answers instead of the route by returning a response.
using BeforeHook = std::function<std::optional<Response>(Request&)>;
using AfterHook = std::function<void(Request&, Response&)>;
// Runs once at the very end of every request; ok is false when a handler or hook threw.
using EndHook = std::function<void(bool ok)>;
using ErrorHandler = std::function<Response(Request&)>;
// Whether a request whose run threw error may run once more from its start (a conflict with
// another request, say); it may tidy up before saying yes.
using RetryPolicy = std::function<bool(Request&, const std::exception& error)>;

// The route table, hooks and error pages of the program, and the HTTP server serving them.
//
// One request: routing sets endpoint and route values ("" when nothing matched); the
// before-request hooks run in registration order until one answers; then the route (or
// 404/405); then the after-request hooks in registration order; then the session is
// saved when it was opened; then the end hooks. An exception is logged as
// "500 on <METHOD> <path>:\n<what>" and answered by the 500 handler, unless the retry
// policy lets the request run once more; abort(status) is answered by the handler of that
// status (or a plain page).
// Everything is registered at start-up, before serving.
class Application {
 public:
  explicit Application(AppOptions options = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const AppOptions& options() const { return options_; }
  Router& router() { return router_; }
  const Router& router() const { return router_; }
  Templates& templates() { return templates_; }

  void add_route(std::string rule, std::vector<std::string> methods, std::string endpoint,
                 Handler handler);
  void register_group(const RouteGroup& group);
  void register_group(const RouteGroup& group, std::string_view prefix);

  void before_request(BeforeHook hook);
  void after_request(AfterHook hook);
  void on_request_end(EndHook hook);
  // Pages for 404 and 500 (and any other status given to abort()).
  void set_error_handler(int status, ErrorHandler handler);
  void set_retry_policy(RetryPolicy policy);
  // Replaces the in-memory default.
  void set_session_interface(std::shared_ptr<SessionInterface> sessions);

  std::string url_for(std::string_view endpoint, const Params& params = {}) const;
  // A page rendered with the page values and the layout.
  Response render(Request& request, std::string_view name, const nlohmann::json& view,
                  int status = 200) const;

  // Answers one request without a socket (the server calls this for every request).
  Response dispatch(Request& request);

  enum class ServeEnd {
    not_bound,
    stopped,
    // A stop signal came while requests ran past their grace; the server's threads are left
    // for the process's exit to end.
    requests_left_running,
  };
  // Serves until stop(), SIGINT or SIGTERM (see HttpServer::run).
  ServeEnd serve(const std::string& host, int port);
  // Serves on a free port of host in the background and returns the port (tests).
  int listen_on_free_port(const std::string& host = "127.0.0.1");
  void stop();

 private:
  struct Server;

  Response run_request(Request& request);
  // run_request, run again when the retry policy allows; false in ok when it failed.
  Response run_with_retry(Request& request, bool& ok);
  bool may_retry(Request& request, const std::exception& error) const;
  Response run_route(Request& request, const RouteMatch& match);
  Response error_response(Request& request, int status);
  Response internal_error(Request& request, std::string_view what);

  AppOptions options_;
  Router router_;
  Templates templates_;
  std::unique_ptr<StaticFiles> static_files_;
  std::vector<BeforeHook> before_hooks_;
  std::vector<AfterHook> after_hooks_;
  std::vector<EndHook> end_hooks_;
  std::map<int, ErrorHandler> error_handlers_;
  RetryPolicy retry_policy_;
  std::shared_ptr<SessionInterface> sessions_;
  std::unique_ptr<Server> server_;
};

}  // namespace web
