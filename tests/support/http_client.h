#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "web/params.h"

namespace test_support {

struct HttpResponse {
  int status = 0;  // 0: the request failed (see error)
  std::string error;
  web::Params headers{true};
  std::string body;
  std::map<std::string, std::string> cookies;  // set by this response (deletions: "")

  std::string header(std::string_view name) const { return headers.get(name); }
  std::string location() const { return header("Location"); }
  // The body parsed as JSON (null when it is not JSON).
  nlohmann::json json() const;
};

struct FilePart {
  std::string field;
  std::string filename;
  std::string content_type = "application/octet-stream";
  std::string content;
};

// Real HTTP over loopback with a cookie jar, the way a browser talks to the program.
// Redirects are not followed unless asked for.
class HttpClient {
 public:
  explicit HttpClient(int port, std::string host = "127.0.0.1");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void set_follow_redirects(bool follow) { follow_redirects_ = follow; }

  HttpResponse get(std::string_view path, const web::Params& headers = {});
  HttpResponse post_form(std::string_view path, const web::Params& fields,
                         const web::Params& headers = {});
  HttpResponse post_multipart(std::string_view path, const web::Params& fields,
                              const std::vector<FilePart>& files, const web::Params& headers = {});
  HttpResponse post_json(std::string_view path, const nlohmann::json& body,
                         const web::Params& headers = {});
  // Any method with a raw body.
  HttpResponse send(std::string_view method, std::string_view path, std::string body = "",
                    std::string_view content_type = "", const web::Params& headers = {});

  std::string cookie(std::string_view name) const;
  void set_cookie(std::string name, std::string value);
  void clear_cookies() { jar_.clear(); }
  const std::map<std::string, std::string>& cookies() const { return jar_; }

  const std::string& host() const { return host_; }
  int port() const { return port_; }

 private:
  struct Impl;
  HttpResponse finish(HttpResponse response);

  std::string host_;
  int port_;
  bool follow_redirects_ = false;
  std::map<std::string, std::string> jar_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
