#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace base::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url{};  // http:// or https:// only
  Headers headers{};
  std::string body{};
  std::chrono::milliseconds timeout{10000};  // whole request, connecting included
  bool follow_redirects = false;
  std::size_t max_response_bytes = 64 * 1024 * 1024;
};

enum class ErrorKind { None, Timeout, Connection, Tls, TooLarge, Other };

struct HttpResult {
  bool ok = false;  // a response arrived (any status); false when the transport failed
  long status = 0;
  std::string body{};
  Headers headers{};  // response headers, names in lower case
  ErrorKind error_kind = ErrorKind::None;
  std::string error_text{};  // transport failure, for logs: never holds request data

  bool success() const { return ok && status >= 200 && status < 300; }
  // First response header of that name (lower case), or "".
  std::string header(std::string_view name) const;
};

// Sends the request and waits for the answer. Never throws; certificate checks stay on;
// nothing of the request or the answer is logged. Safe to call from many threads.
HttpResult send(const HttpRequest& request) noexcept;

}  // namespace base::http
