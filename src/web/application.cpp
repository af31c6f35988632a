#include "web/application.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "web/text_util.h"
#include "web/url.h"

namespace web {

namespace {

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

bool is_form_urlencoded(const Request& request) {
  return ascii_lower(request.content_type()).starts_with("application/x-www-form-urlencoded");
}

void fill_request(const httplib::Request& in, Request& out) {
  out.method = in.method;
  out.path = in.path;
  const auto question = in.target.find('?');
  if (question != std::string::npos) out.query_string = in.target.substr(question + 1);
  out.args = parse_query(out.query_string);
  for (const auto& [name, value] : in.headers) {
    // httplib adds these itself; they are not the peer's headers.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    out.headers.add(name, value);
    if (ascii_lower(name) == "cookie") out.cookies.merge(parse_cookie_header(value));
  }
  out.body = in.body;
  out.remote_addr = in.remote_addr;
  out.local_port = std::max(in.local_port, 0);
  if (is_form_urlencoded(out)) out.form = parse_query(out.body);
  for (const auto& [name, part] : in.files) {
    // A file input always sends a file name or a content type, even when left empty.
    if (part.filename.empty() && part.content_type.empty()) {
      out.form.add(name, part.content);
    } else {
      out.files.push_back({name, part.filename, part.content_type, part.content});
    }
  }
}

void stream_file(const Response& response, httplib::Response& out) {
  std::error_code error;
  const auto size = std::filesystem::file_size(response.file_path, error);
  auto file = std::make_shared<std::ifstream>(response.file_path, std::ios::binary);
  if (error || !*file) {
    const auto page = Response::error_page(404);
    out.status = 404;
    out.set_content(page.body, page.content_type);
    return;
  }
  out.set_content_provider(static_cast<std::size_t>(size), response.content_type,
                           [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
                             file->seekg(static_cast<std::streamoff>(offset));
                             file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                             const auto got = file->gcount();
                             if (got <= 0) return false;
                             return sink.write(buffer.data(), static_cast<std::size_t>(got));
                           });
}

void fill_response(const Response& in, httplib::Response& out) {
  out.status = in.status;
  for (const auto& [name, value] : in.headers) out.headers.emplace(name, value);
  for (const auto& cookie : in.cookies) out.headers.emplace("Set-Cookie", cookie.to_header());
  if (!in.file_path.empty()) {
    stream_file(in, out);
  } else {
    out.set_content(in.body, in.content_type);
  }
}

}  // namespace

struct Application::Server {
  httplib::Server http;
  std::thread thread;
};

Application::Application(AppOptions options)
    : options_(std::move(options)),
      templates_(options_.template_folder),
      sessions_(std::make_shared<MemorySessionInterface>()) {
  if (!options_.static_folder.empty()) {
    add_route("/static/<path:filename>", {"GET"}, "static", [this](Request& request) {
      return send_from_directory(options_.static_folder, request.str_arg("filename"));
    });
  }
}

Application::~Application() {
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
  error_handlers_.insert_or_assign(status, std::move(handler));
}

void Application::set_retry_policy(RetryPolicy policy) {
  retry_policy_ = std::move(policy);
}

void Application::set_session_interface(std::shared_ptr<SessionInterface> sessions) {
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
    if (request.session_opened() && sessions_) sessions_->save(request.session(), response);
  } catch (const std::exception& e) {
    ok = false;
    base::log::error("Saving the session failed on " + request.method + " " + request.path + ": " +
                     e.what());
  }
  for (const auto& hook : end_hooks_) {
    try {
      hook(ok);
    } catch (const std::exception& e) {
      base::log::error(std::string("Request end hook failed: ") + e.what());
    }
  }
  return response;
}

bool Application::may_retry(Request& request, const std::exception& error) const {
  if (request.attempt > 0 || !retry_policy_) return false;
  try {
    return retry_policy_(request, error);
  } catch (const std::exception& e) {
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
  Response response = [&] {
    try {
      for (const auto& hook : before_hooks_) {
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
      const std::string allow = join(match.allowed_methods, ", ");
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
  if (response.status == 200) response.status = status;
  return response;
}

Response Application::internal_error(Request& request, std::string_view what) {
  base::log::error("500 on " + request.method + " " + request.path + ":\n" + std::string(what));
  const auto it = error_handlers_.find(500);
  if (it != error_handlers_.end()) {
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

namespace {

void configure(httplib::Server& http, Application& app) {
  const auto& options = app.options();
  const std::size_t threads = options.threads == 0 ? 1 : options.threads;
  // httplib owns and deletes the queue it is given.
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http.set_payload_max_length(options.max_body_bytes);
  const httplib::Server::Handler handler = [&app](const httplib::Request& in,
                                                  httplib::Response& out) {
    Request request;
    fill_request(in, request);
    fill_response(app.dispatch(request), out);
  };
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Put(".*", handler);
  http.Patch(".*", handler);
  http.Delete(".*", handler);
  http.Options(".*", handler);
  // Answers httplib gives itself (413 for a body over the limit, 400 for a broken request)
  // get a plain page; ours always carry a Content-Type and pass through untouched.
  const httplib::Server::HandlerWithResponse plain_page = [](const httplib::Request&,
                                                             httplib::Response& out) {
    if (out.has_header("Content-Type")) return httplib::Server::HandlerResponse::Unhandled;
    const auto page = Response::error_page(out.status);
    out.set_content(page.body, page.content_type);
    return httplib::Server::HandlerResponse::Handled;
  };
  http.set_error_handler(plain_page);
}

}  // namespace

bool Application::serve(const std::string& host, int port) {
  server_ = std::make_unique<Server>();
  configure(server_->http, *this);
  return server_->http.listen(host, port);
}

int Application::listen_on_free_port(const std::string& host) {
  stop();
  server_ = std::make_unique<Server>();
  configure(server_->http, *this);
  const int port = server_->http.bind_to_any_port(host);
  if (port <= 0) throw std::runtime_error("cannot bind a free port on " + host);
  server_->thread = std::thread([server = server_.get()] { server->http.listen_after_bind(); });
  // stop() does nothing before the loop runs, so hand out the port only once it does.
  while (!server_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

void Application::stop() {
  if (!server_) return;
  server_->http.stop();
  if (server_->thread.joinable()) server_->thread.join();
  server_.reset();
}

}  // namespace web
