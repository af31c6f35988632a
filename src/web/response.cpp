/*
 * Builds answers and the pieces they are made of: cookies, redirects, JSON, pages and files. Each
 * static builder fills a fresh Response and returns it, and nothing is sent here, so handlers can
 * still change the fields. For files, send_from_directory first has safe_file_path turn a
 * request's text into a real path under a root, then passes it to send_file. A missing file leaves
 * by the exception abort() throws, not by a return value.
 */
#include "web/response.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/text.h"
#include "web/text_util.h"

namespace web {

namespace fs = std::filesystem;

std::string Cookie::to_header() const {
  std::string out = name + "=" + value;
  if (max_age) {
    out += "; Max-Age=" + std::to_string(*max_age);
    // Both attributes are written because a client that ignores Max-Age still understands a date
    // in the past.
    if (*max_age <= 0) out += "; Expires=Thu, 01 Jan 1970 00:00:00 GMT";
  }
  if (!path.empty()) out += "; Path=" + path;
  if (secure) out += "; Secure";
  if (http_only) out += "; HttpOnly";
  if (!same_site.empty()) out += "; SameSite=" + same_site;
  return out;
}

void Response::set_cookie(Cookie cookie) {
  // One Set-Cookie per name and path: the last one set wins.
  std::erase_if(cookies,
                [&](const Cookie& c) { return c.name == cookie.name && c.path == cookie.path; });
  // The move has to come after the erase, whose predicate still reads the name and path of cookie.
  cookies.push_back(std::move(cookie));
}

// A browser drops a cookie only if name and path match those it was stored with, so path must
// repeat the one used when setting it. Going through set_cookie also replaces a cookie of that
// name and path set earlier on this response.
void Response::delete_cookie(std::string_view name, std::string_view path) {
  Cookie cookie;
  cookie.name = std::string(name);
  cookie.max_age = 0;
  cookie.path = std::string(path);
  set_cookie(std::move(cookie));
}

Response Response::redirect(std::string_view url, int status) {
  Response response;
  response.status = status;
  response.headers.set("Location", std::string(url));
  // The escaped copy is for the markup alone; Location takes the url as given.
  const std::string escaped = html_escape(url);
  response.body = "<!doctype html>\n<title>Redirecting...</title>\n<p>Redirecting to <a href=\"" +
                  escaped + "\">" + escaped + "</a>.</p>\n";
  return response;
}

Response Response::json(const nlohmann::json& value, int status) {
  Response response;
  response.status = status;
  response.content_type = "application/json";
  // Indent -1 writes everything on one line. With the replace handler invalid UTF-8 becomes
  // U+FFFD, where the default handler would throw.
  response.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

Response Response::html(std::string text, int status) {
  Response response;
  response.status = status;
  response.body = std::move(text);
  return response;
}

Response Response::text(std::string text, int status) {
  Response response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.body = std::move(text);
  return response;
}

Response Response::send_file(const fs::path& path, std::string_view mime) {
  std::error_code error;
  // With the error_code overload an unreadable path yields false instead of a filesystem_error, so
  // it ends as a 404 too.
  if (!fs::is_regular_file(path, error)) abort(404);
  Response response;
  response.file_path = path;
  response.content_type = mime.empty() ? mime_type_for(path) : std::string(mime);
  return response;
}

Response Response::error_page(int status, std::string_view message) {
  // For 404 the title is "404 Not Found" and the heading "Not Found"; a code missing from the
  // table, such as 418, gives "418 Unknown".
  const std::string title = std::to_string(status) + " " + std::string(status_reason(status));
  std::string body = "<!doctype html>\n<html lang=en>\n<title>" + title + "</title>\n<h1>" +
                     std::string(status_reason(status)) + "</h1>\n";
  if (!message.empty()) body += "<p>" + html_escape(message) + "</p>\n";
  return html(std::move(body), status);
}

bool is_safe_header_value(std::string_view value) {
  // The length 3 is needed: built from the bare literal, the view would stop at the NUL and not
  // search for it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view status_reason(int status) {
  static constexpr std::array<std::pair<int, std::string_view>, 20> kReasons{{
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {413, "Request Entity Too Large"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  }};
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return reason;
  }
  return "Unknown";
}

std::string mime_type_for(const fs::path& path) {
  // Keep the size equal to the number of rows. A spare row would hold two empty strings, and a
  // file without an extension would match it and get an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".html", "text/html; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".pdf", "application/pdf"},
  }};
  // Only the last extension counts, in any case: "A.JPG" gives ".jpg", "a.tar.gz" gives ".gz".
  const std::string extension = base::ascii_lower(path.extension().string());
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return std::string(type);
  }
  return "application/octet-stream";
}

HttpError::HttpError(int status)
    : std::runtime_error("HTTP " + std::to_string(status)), status_(status) {}

void abort(int status) {
  throw HttpError(status);
}

std::optional<fs::path> safe_file_path(const fs::path& root, std::string_view relative) {
  const fs::path rel(relative);
  // Joining an absolute path to base would discard base, and a root name such as "C:" can do the
  // same without being absolute.
  if (relative.empty() || relative.find('\0') != std::string_view::npos || rel.is_absolute() ||
      rel.has_root_name())
    return std::nullopt;
  for (const auto& part : rel) {
    if (part == "..") return std::nullopt;
  }
  std::error_code error;
  // The root is resolved as well; if it were itself a link, the resolved target would not begin
  // with it.
  const fs::path base = fs::canonical(root, error);
  if (error) return std::nullopt;
  // canonical() resolves every symbolic link, so a link that points outside shows here.
  const fs::path target = fs::canonical(base / rel, error);
  if (error) return std::nullopt;
  // Whole components are compared, not characters, so "/srv/up" does not count as a parent of
  // "/srv/uploads/a".
  const auto [base_end, target_it] =
      std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  if (base_end != base.end() || target == base) return std::nullopt;
  if (!fs::is_regular_file(target, error)) return std::nullopt;
  return target;
}

Response send_from_directory(const fs::path& root, std::string_view relative) {
  const auto path = safe_file_path(root, relative);
  // Whatever the reason for the refusal, the client sees the same 404. abort() does not return, so
  // path holds a value below.
  if (!path) abort(404);
  return Response::send_file(*path);
}

}  // namespace web
