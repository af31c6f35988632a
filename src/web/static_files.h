#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace web {

class Request;
class Response;

// The static folder. The program's own assets in it (css, js, img, vendor) have addresses that
// carry their version, "/static/v/<version>/js/app.js", so a browser may keep them for a year
// and asks again only once they changed; a page links them through url(). The version covers
// every asset at once, so the relative links inside a style sheet (its fonts) carry it too.
// Text assets go out gzip-compressed to clients that take it, compressed once and kept.
// Anything else in the folder (receipts, say) is served as it is, at its plain address.
class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path folder);
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // The address of path ("js/app.js" or "/static/js/app.js"): versioned for an asset, else
  // "/static/<path>"; another address ("/api/x") as it is.
  std::string url(std::string_view path) const;
  // The assets' version: a digest of their names, sizes and times, taken once.
  const std::string& version() const;

  // "/static/<relative>": the file as it is (404 when there is none).
  Response serve(const Request& request, std::string_view relative) const;
  // "/static/v/<version>/<relative>": an asset, kept for a year when version is the current
  // one; an older version gets today's file, not to be kept. 404 for what is not an asset.
  Response serve_versioned(const Request& request, std::string_view version,
                           std::string_view relative) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace web
