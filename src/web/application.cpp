/*
 * Turns each request into a finished response and owns the HTTP server whose workers call in here.
 * dispatch() wraps run_with_retry(), which wraps run_request(), and each layer handles its own
 * failures: an HttpError from a before-request hook or the route becomes an error page in the
 * innermost one, other exceptions lead to a second run or the 500 page, and a failed session save
 * or end hook is only logged. Routes, hooks and handlers are read without a lock, so registration
 * must be over before serving starts.
 */
#include "web/application.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "web/static_files.h"
#include "web/url.h"

namespace web {

// The handler keeps a reference to the Application, so a Server must never outlive the Application
// that made it.
struct Application::Server {
  explicit Server(Application& app)
      : http(app.options().server, [&app](Request& request) { return app.dispatch(request); }) {}

  HttpServer http;
};

Application::Application(AppOptions options)
    : options_(std::move(options)),
      templates_(options_.template_folder),
      sessions_(std::make_shared<MemorySessionInterface>()) {
  if (!options_.static_folder.empty()) {
    static_files_ = std::make_unique<StaticFiles>(options_.static_folder);
    add_route("/static/<path:filename>", {"GET"}, "static", [this](Request& request) {
      return static_files_->serve(request, request.str_arg("filename"));
    });
    add_route("/static/v/<version>/<path:filename>", {"GET"}, "static_versioned",
              [this](Request& request) {
                return static_files_->serve_versioned(request, request.str_arg("version"),
                                                      request.str_arg("filename"));
              });
    // The lambda holds a bare pointer, which stays good because static_files_ is set only here and
    // lives as long as the Application.
    templates_.set_static_url(
        [files = static_files_.get()](std::string_view path) { return files->url(path); });
  }
}

Application::~Application() {
  // Ends serving while the router, hooks and sessions that dispatch() uses still exist.
  stop();
}

void Application::add_route(std::string rule, std::vector<std::string> methods,
                            std::string endpoint, Handler handler) {
  router_.add(std::move(rule), std::move(methods), std::move(endpoint), std::move(handler));
}

void Application::register_group(const RouteGroup& group) {
  router_.add_group(group);
}

void Application::register_group(const RouteGroup& group, std::string_view prefix) {
  router_.add_group(group, prefix);
}

void Application::before_request(BeforeHook hook) {
  before_hooks_.push_back(std::move(hook));
}
void Application::after_request(AfterHook hook) {
  after_hooks_.push_back(std::move(hook));
}
void Application::on_request_end(EndHook hook) {
  end_hooks_.push_back(std::move(hook));
}

void Application::set_error_handler(int status, ErrorHandler handler) {
  // A second handler for the same status replaces the first.
  error_handlers_.insert_or_assign(status, std::move(handler));
}

void Application::set_retry_policy(RetryPolicy policy) {
  retry_policy_ = std::move(policy);
}

void Application::set_session_interface(std::shared_ptr<SessionInterface> sessions) {
  // attach() hands requests the bare pointer, so a swap while one is running could free the
  // interface under it.
  sessions_ = std::move(sessions);
}

std::string Application::url_for(std::string_view endpoint, const Params& params) const {
  return router_.url_for(endpoint, params);
}

Response Application::render(Request& request, std::string_view name, const nlohmann::json& view,
                             int status) const {
  return Response::html(templates_.render(name, view, &request), status);
}

Response Application::dispatch(Request& request) {
  request.attach(&router_, sessions_.get());
  bool ok = true;
  Response response = run_with_retry(request, ok);
  try {
    // Saved before the end hooks run, so that a failed save reaches them as ok = false; the
    // response already built is still sent.
    if (request.session_opened() && sessions_) sessions_->save(request.session(), response);
  } catch (const std::exception& e) {
    ok = false;
    base::log::error("Saving the session failed on " + request.method + " " + request.path + ": " +
                     e.what());
  }
  for (const auto& hook : end_hooks_) {
    // Each hook has its own try, so one that throws neither keeps the later ones from running nor
    // changes the ok they get.
    try {
      hook(ok);
    } catch (const std::exception& e) {
      base::log::error(std::string("Request end hook failed: ") + e.what());
    }
  }
  return response;
}

bool Application::may_retry(Request& request, const std::exception& error) const {
  // run_with_retry() loops without a count of its own; this test on attempt is what limits it.
  if (request.attempt > 0 || !retry_policy_) return false;
  try {
    return retry_policy_(request, error);
  } catch (const std::exception& e) {
    // A policy that throws counts as a no, and the request's own error goes on to the 500 page.
    base::log::error(std::string("Retry policy failed: ") + e.what());
    return false;
  }
}

Response Application::run_with_retry(Request& request, bool& ok) {
  for (;;) {
    try {
      return run_request(request);
    } catch (const std::exception& e) {
      if (may_retry(request, e)) {
        request.reset_for_retry();
        continue;
      }
      ok = false;
      return internal_error(request, e.what());
    } catch (...) {
      // Without a std::exception there is nothing to show the retry policy, so this case is never
      // run again.
      ok = false;
      return internal_error(request, "unknown exception");
    }
  }
}

Response Application::run_request(Request& request) {
  const RouteMatch match = router_.match(request.method, request.path);
  if (match.route) {
    request.endpoint = match.route->endpoint;
    request.route_args = match.args;
  }
  // The inner try turns an HttpError into a response here, so error pages pass through the
  // after-request hooks too. Any other exception leaves run_request() and skips them.
  Response response = [&] {
    try {
      for (const auto& hook : before_hooks_) {
        // The first hook that returns a value ends the loop: later before-request hooks and the
        // route don't run. Hooks also run when no route matched.
        if (auto answer = hook(request)) return std::move(*answer);
      }
      return run_route(request, match);
    } catch (const HttpError& e) {
      return error_response(request, e.status());
    }
  }();
  for (const auto& hook : after_hooks_) hook(request, response);
  return response;
}

Response Application::run_route(Request& request, const RouteMatch& match) {
  switch (match.result) {
    case RouteMatch::Result::found:
      return match.route->handler(request);
    case RouteMatch::Result::method_not_allowed: {
      const std::string allow = base::join(match.allowed_methods, ", ");
      Response response =
          request.method == "OPTIONS" ? Response::text("", 200) : error_response(request, 405);
      response.headers.set("Allow", allow);
      return response;
    }
    case RouteMatch::Result::not_found:
      break;
  }
  return error_response(request, 404);
}

Response Application::error_response(Request& request, int status) {
  const auto it = error_handlers_.find(status);
  if (it == error_handlers_.end()) return Response::error_page(status);
  Response response = it->second(request);
  // A handler that leaves the status at 200 gets the one being answered, while a status it chose
  // itself, such as a 302, stands.
  if (response.status == 200) response.status = status;
  return response;
}

Response Application::internal_error(Request& request, std::string_view what) {
  base::log::error("500 on " + request.method + " " + request.path + ":\n" + std::string(what));
  const auto it = error_handlers_.find(500);
  if (it != error_handlers_.end()) {
    // This is the last stop for a failed request, so an exception from the 500 handler must not
    // get out; the plain page answers instead.
    try {
      Response response = it->second(request);
      response.status = 500;
      return response;
    } catch (const std::exception& e) {
      base::log::error(std::string("The error page failed too: ") + e.what());
    } catch (...) {
      base::log::error("The error page failed too");
    }
  }
  return Response::error_page(500);
}

Application::ServeEnd Application::serve(const std::string& host, int port) {
  stop();
  server_ = std::make_unique<Server>(*this);
  // Blocks in run() until serving ends. server_ stays set afterwards, also when the bind failed,
  // until the next stop().
  if (!server_->http.bind(host, port)) return ServeEnd::not_bound;
  return server_->http.run() ? ServeEnd::stopped : ServeEnd::requests_left_running;
}

int Application::listen_on_free_port(const std::string& host) {
  stop();
  server_ = std::make_unique<Server>(*this);
  // Port 0 lets the system pick a free port, so the number must be asked of the server after
  // binding.
  if (!server_->http.bind(host, 0)) throw std::runtime_error("cannot bind a free port on " + host);
  server_->http.start();
  return server_->http.port();
}

void Application::stop() {
  // Makes repeated calls harmless, such as an explicit stop() followed by the destructor's.
  if (!server_) return;
  server_->http.stop();
  server_.reset();
}

}  // namespace web
