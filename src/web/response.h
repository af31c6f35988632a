#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "web/params.h"

namespace web {

class BodyWriter;
// Writes a streamed answer's body (web/body_writer.h tells how).
using BodyStream = std::function<void(BodyWriter&)>;

struct Cookie {
  std::string name;
  std::string value;
  std::optional<long long> max_age;  // none: a browser-session cookie
  std::string path = "/";
  bool http_only = true;
  std::string same_site = "Lax";  // "" leaves the attribute out
  bool secure = false;

  // The Set-Cookie header value.
  std::string to_header() const;
};

// One answer. Handlers build it with the helpers below and may adjust the fields.
class Response {
 public:
  int status = 200;
  Params headers{true};
  std::string body;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<Cookie> cookies;
  // When set, the body is streamed from this file instead of `body`.
  std::filesystem::path file_path;
  // When set, the body is written by this after the handler returns and sent while it is
  // written, instead of `body`.
  BodyStream stream;

  void set_cookie(Cookie cookie);
  // Tells the browser to drop the cookie (empty value, Max-Age 0).
  void delete_cookie(std::string_view name, std::string_view path = "/");

  static Response redirect(std::string_view url, int status = 302);
  static Response json(const nlohmann::json& value, int status = 200);
  static Response html(std::string text, int status = 200);
  static Response text(std::string text, int status = 200);
  // A regular file, streamed; mime "" guesses from the extension. No such file: abort(404).
  static Response send_file(const std::filesystem::path& path, std::string_view mime = "");
  // The plain page of an HTTP status, with an optional sentence (HTML-escaped).
  static Response error_page(int status, std::string_view message = "");
};

// A header value that can go out as it is: no CR, LF or NUL, which would end the header early
// and let the rest of the value pose as headers of its own.
bool is_safe_header_value(std::string_view value);

// "Not Found" for 404 and so on; "Unknown" for codes it does not know.
std::string_view status_reason(int status);
// The media type of a file name by its extension; "application/octet-stream" otherwise.
std::string mime_type_for(const std::filesystem::path& path);

// Thrown by abort(): the dispatcher answers with the error handler of that status.
class HttpError : public std::runtime_error {
 public:
  explicit HttpError(int status);
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] void abort(int status);

// The file at relative inside root, or none when relative is absolute, climbs with "..",
// leaves root through a symbolic link or names no regular file.
std::optional<std::filesystem::path> safe_file_path(const std::filesystem::path& root,
                                                    std::string_view relative);
// send_file of safe_file_path(root, relative); abort(404) when there is none.
Response send_from_directory(const std::filesystem::path& root, std::string_view relative);

}  // namespace web
