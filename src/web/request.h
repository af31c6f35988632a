#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "web/params.h"
#include "web/session.h"

namespace web {

class Router;

struct UploadedFile {
  std::string field;
  std::string filename;
  std::string content_type;
  std::string content;
};

// One incoming request as the handlers see it. The dispatcher fills it; tests may build
// one by hand.
class Request {
 public:
  Request();
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  std::string method;        // upper case, as sent
  std::string path;          // decoded, without the query string
  std::string query_string;  // raw, without "?"
  Params args;               // query arguments
  Params form;               // url-encoded or multipart text fields
  std::vector<UploadedFile> files;
  std::map<std::string, std::string> cookies;
  Params headers{true};
  std::string body;
  std::string remote_addr;  // the socket peer, never a forwarding header
  int local_port = 0;       // the port the connection came in on; 0 without a socket

  // Set by routing: the matched endpoint ("" when nothing matched) and its rule values.
  std::string endpoint;
  std::map<std::string, std::string> route_args;

  // Per-request memory for values computed at most once per request.
  std::unordered_map<std::string, std::any> scratch;

  // 0 on the first run; counts the runs again after a conflict (see Application).
  int attempt = 0;

  std::string header(std::string_view name, std::string_view fallback = "") const;
  std::string cookie(std::string_view name) const;
  std::string host() const { return header("Host"); }
  std::string content_type() const { return header("Content-Type"); }

  // The body was sent as application/json.
  bool is_json() const;
  // The page script sent it (X-Requested-With: XMLHttpRequest).
  bool is_xhr() const;
  // The caller expects a JSON answer: a script request, a JSON body or a JSON Accept.
  bool wants_json() const;
  // The parsed JSON body; null when the body is not JSON or does not parse.
  const nlohmann::json& json() const;

  // The first uploaded file of a field, or null.
  const UploadedFile* file(std::string_view field) const;

  // Values of the matched rule; throw std::out_of_range when the rule has no such value.
  long long int_arg(std::string_view name) const;
  double float_arg(std::string_view name) const;
  const std::string& str_arg(std::string_view name) const;

  // The session, opened on first use through the installed session interface.
  Session& session();
  bool session_opened() const { return session_.has_value(); }

  // Builds the path of an endpoint (see Router::url_for).
  std::string url_for(std::string_view endpoint, const Params& params = {}) const;

  // Wiring done by the dispatcher.
  void attach(const Router* router, SessionInterface* sessions);
  // Forgets what a run of the request left behind (routing, scratch store, the opened
  // session), so it can run again from its start as it arrived.
  void reset_for_retry();

 private:
  const Router* router_ = nullptr;
  SessionInterface* sessions_ = nullptr;
  std::optional<Session> session_;
  mutable std::unique_ptr<nlohmann::json> json_;
};

// Parses a Cookie header ("a=1; b=2") into a map; quoted values lose their quotes.
std::map<std::string, std::string> parse_cookie_header(std::string_view header);

}  // namespace web
