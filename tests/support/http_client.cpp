/*
 * Sends requests through httplib and keeps a cookie jar between them. The get and post helpers
 * build a body and a content type; send adds the jar's cookies and makes the call, convert
 * flattens the result into an HttpResponse, and finish updates the jar and may follow redirects by
 * calling send again. The jar and the redirect flag are plain members without a lock, so a client
 * must not be shared between threads that run at once.
 */
#include "support/http_client.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "web/url.h"

namespace test_support {

namespace {

constexpr int kMaxRedirects = 10;

httplib::Headers to_headers(const web::Params& params) {
  httplib::Headers out;
  for (const auto& [name, value] : params) out.emplace(name, value);
  return out;
}

// Recognises three spellings of a deletion: a zero Max-Age, a negative one, and an Expires on the
// first day of 1970. With another past date the cookie counts as live.
bool cookie_expires(std::string_view attributes) {
  std::string lower(attributes);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("max-age=0") != std::string::npos ||
         lower.find("max-age=-") != std::string::npos ||
         lower.find("expires=thu, 01 jan 1970") != std::string::npos;
}

HttpResponse convert(httplib::Result result) {
  HttpResponse out;
  // A failed transfer keeps status 0 and has no cookies, so finish leaves the jar alone and
  // follows nothing.
  if (!result) {
    out.error = httplib::to_string(result.error());
    return out;
  }
  out.status = result->status;
  out.body = std::move(result->body);  // pages of many megabytes are not copied
  for (const auto& [name, value] : result->headers) {
    out.headers.add(name, value);
    if (base::ascii_lower(name) == "set-cookie") {
      const auto semi = value.find(';');
      const std::string pair = value.substr(0, semi);
      // Splits at the first '=', so "sid=a=b; Path=/" gives the name sid and the value a=b. A pair
      // without '=' is skipped.
      const auto eq = pair.find('=');
      if (eq == std::string::npos) continue;
      // The search starts at the first ';', so a cookie whose value happens to contain "max-age=0"
      // is not taken for a deletion.
      const bool expired = semi != std::string::npos && cookie_expires(value.substr(semi));
      out.cookies[pair.substr(0, eq)] = expired ? "" : pair.substr(eq + 1);
    }
  }
  return out;
}

}  // namespace

nlohmann::json HttpResponse::json() const {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

struct HttpClient::Impl {
  httplib::Client client;
  Impl(const std::string& host, int port) : client(host, port) {
    // Paths go out exactly as the test wrote them.
    client.set_url_encode(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    client.set_write_timeout(30);
  }
};

// host_ is declared before impl_ and so initialised first; Impl reads the member, since the
// parameter has been moved from by then.
HttpClient::HttpClient(int port, std::string host)
    : host_(std::move(host)), port_(port), impl_(std::make_unique<Impl>(host_, port_)) {}

// Defined here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
HttpClient::~HttpClient() = default;

std::string HttpClient::cookie(std::string_view name) const {
  const auto it = jar_.find(std::string(name));
  return it == jar_.end() ? std::string() : it->second;
}

void HttpClient::set_cookie(std::string name, std::string value) {
  jar_[std::move(name)] = std::move(value);
}

HttpResponse HttpClient::send(std::string_view method, std::string_view path, std::string body,
                              std::string_view content_type, const web::Params& headers) {
  httplib::Request request;
  request.method = std::string(method);
  request.path = std::string(path);
  request.headers = to_headers(headers);
  // A Cookie header from the caller replaces the jar's for this request. Otherwise the pairs go
  // out in name order, as in "a=1; b=2".
  if (!jar_.empty() && !headers.contains("Cookie")) {
    std::string line;
    for (const auto& [name, value] : jar_) line += (line.empty() ? "" : "; ") + name + "=" + value;
    request.headers.emplace("Cookie", line);
  }
  if (!content_type.empty()) request.headers.emplace("Content-Type", std::string(content_type));
  request.body = std::move(body);
  return finish(convert(impl_->client.send(request)));
}

HttpResponse HttpClient::finish(HttpResponse response) {
  for (const auto& [name, value] : response.cookies) {
    if (value.empty()) {
      jar_.erase(name);
    } else {
      jar_[name] = value;
    }
  }
  // Status 0 fails the range check below too, so a failed hop ends the loop. After the tenth hop
  // its answer is returned even if it redirects again.
  for (int hop = 0; follow_redirects_ && hop < kMaxRedirects; ++hop) {
    if (response.status < 300 || response.status >= 400 || response.location().empty()) break;
    std::string target = response.location();
    const std::string origin = "http://" + host_ + ":" + std::to_string(port_);
    // An absolute Location on this client's own host and port is cut down to its path. When this
    // client uses port 80, a target on port 8080 leaves "80/..." and is stopped by the next check.
    if (target.starts_with(origin)) target = target.substr(origin.size());
    if (!target.starts_with('/')) break;  // another host: left to the test
    const bool follow = follow_redirects_;
    // send ends in finish, so the flag is off meanwhile: the inner call stores the hop's cookies
    // but does not start a loop of its own, which would escape the limit.
    follow_redirects_ = false;
    response = send("GET", target);
    follow_redirects_ = follow;
  }
  return response;
}

HttpResponse HttpClient::get(std::string_view path, const web::Params& headers) {
  return send("GET", path, "", "", headers);
}

HttpResponse HttpClient::post_form(std::string_view path, const web::Params& fields,
                                   const web::Params& headers) {
  return send("POST", path, web::build_query(fields), "application/x-www-form-urlencoded", headers);
}

HttpResponse HttpClient::post_multipart(std::string_view path, const web::Params& fields,
                                        const std::vector<FilePart>& files,
                                        const web::Params& headers) {
  static constexpr std::string_view kBoundary = "----corbalt-test-boundary-7MA4YWxkTrZu0gW";
  std::string body;
  const auto part_head = [&](std::string_view disposition) {
    body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; " +
            std::string(disposition);
  };
  for (const auto& [name, value] : fields) {
    part_head("name=\"" + name + "\"\r\n\r\n");
    body += value + "\r\n";
  }
  for (const auto& file : files) {
    part_head("name=\"" + file.field + "\"; filename=\"" + file.filename +
              "\"\r\nContent-Type: " + file.content_type + "\r\n\r\n");
    body += file.content + "\r\n";
  }
  body += "--" + std::string(kBoundary) + "--\r\n";
  return send("POST", path, std::move(body),
              "multipart/form-data; boundary=" + std::string(kBoundary), headers);
}

HttpResponse HttpClient::post_json(std::string_view path, const nlohmann::json& body,
                                   const web::Params& headers) {
  return send("POST", path, body.dump(), "application/json", headers);
}

}  // namespace test_support
