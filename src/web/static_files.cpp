/*
 * Answers requests for files under one folder and builds the addresses that lead to them.
 * Addresses of files in the asset folders carry a hash of the asset listing, so another set of
 * assets yields new addresses and the old ones can be cached for long. Both serving methods go
 * through State::answer, which resolves the path and sends compressible assets gzipped from a
 * memory cache when the client accepts that.
 */
#include "web/static_files.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/crypto.h"
#include "base/files.h"
#include "web/compression.h"
#include "web/request.h"
#include "web/response.h"

namespace web {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kAssetFolders{"css", "img", "js", "vendor"};
constexpr std::string_view kPlainPrefix = "/static/";
constexpr std::string_view kVersionedPrefix = "/static/v/";
constexpr std::size_t kVersionLength = 12;
// The largest asset kept compressed in memory; a larger one goes out as it is.
constexpr std::uintmax_t kLargestKept = 16 * 1024 * 1024;
constexpr const char* kKeptForAYear = "public, max-age=31536000, immutable";

// The whole first segment must be one of the folders: "css/site.css" matches, while "css" and
// "cssx/a.css" do not.
bool is_asset(std::string_view relative) {
  const auto slash = relative.find('/');
  return slash != std::string_view::npos &&
         std::find(kAssetFolders.begin(), kAssetFolders.end(), relative.substr(0, slash)) !=
             kAssetFolders.end();
}

// One line per asset file, in name order: its name, size and time.
std::string asset_listing(const fs::path& folder) {
  std::vector<std::string> lines;
  std::error_code error;
  for (const std::string_view top : kAssetFolders) {
    const fs::path root = folder / top;
    if (!fs::is_directory(root, error)) continue;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      lines.push_back(fs::relative(it->path(), folder, error).generic_string() + " " +
                      std::to_string(it->file_size(error)) + " " +
                      std::to_string(it->last_write_time(error).time_since_epoch().count()));
    }
  }
  // Directory order is unspecified; sorting makes the same files hash to the same version.
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const auto& line : lines) listing += line + "\n";
  return listing;
}

}  // namespace

struct StaticFiles::State {
  struct Kept {
    std::uintmax_t size = 0;
    fs::file_time_type time;
    std::shared_ptr<const std::string> compressed;
  };

  fs::path folder;
  std::once_flag version_once;
  std::string version;
  std::mutex kept_mutex;
  std::unordered_map<std::string, Kept> kept;

  // The file gzip-compressed, made once for each size and time it has; null when too large.
  std::shared_ptr<const std::string> compressed(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    const auto time = fs::last_write_time(file, error);
    // A failed file_size returns the largest uintmax_t, so the size test catches it even when the
    // second call has cleared error.
    if (error || size > kLargestKept) return nullptr;
    {
      const std::lock_guard lock(kept_mutex);
      const auto it = kept.find(file.string());
      if (it != kept.end() && it->second.size == size && it->second.time == time)
        return it->second.compressed;
    }
    // Read and compressed without the lock, so other requests are not held up; two threads may do
    // the same work, and the later entry stays. Size and time were taken before reading, so a file
    // changed in between no longer matches its entry and is compressed again.
    const auto text = base::read_file(file);
    if (!text) return nullptr;
    auto made = std::make_shared<const std::string>(gzip(*text, kKeptLevel));
    const std::lock_guard lock(kept_mutex);
    kept.insert_or_assign(file.string(), Kept{size, time, made});
    return made;
  }

  Response answer(const Request& request, std::string_view relative) {
    const auto file = safe_file_path(folder, relative);
    if (!file) abort(404);
    Response response = Response::send_file(*file);
    if (!is_asset(relative) || !is_compressible(response.content_type)) return response;
    // Set before the client's encodings are checked, so the plain answer carries it too and a
    // shared cache keeps the two forms apart.
    response.headers.set("Vary", "Accept-Encoding");
    if (!accepts_gzip(request.header("Accept-Encoding"))) return response;
    const auto gzipped = compressed(*file);
    if (!gzipped) return response;
    response.file_path.clear();
    response.body = *gzipped;
    response.headers.set("Content-Encoding", "gzip");
    return response;
  }
};

StaticFiles::StaticFiles(fs::path folder) : state_(std::make_unique<State>()) {
  state_->folder = std::move(folder);
}

StaticFiles::~StaticFiles() = default;

const std::string& StaticFiles::version() const {
  // Listed and hashed once, on first use; concurrent callers wait for the result, and later file
  // changes leave it as it is.
  std::call_once(state_->version_once, [this] {
    state_->version = base::sha256_hex(asset_listing(state_->folder)).substr(0, kVersionLength);
  });
  return state_->version;
}

// Both "css/a.css" and "/static/css/a.css" become versioned. An already versioned
// "/static/v/abc/css/a.css" is cut to "v/abc/css/a.css", whose first segment is no asset folder,
// so it comes back unchanged.
std::string StaticFiles::url(std::string_view path) const {
  if (path.starts_with(kPlainPrefix)) {
    path.remove_prefix(kPlainPrefix.size());
  } else if (path.starts_with("/")) {
    return std::string(path);  // not a static file
  }
  if (!is_asset(path)) return std::string(kPlainPrefix) + std::string(path);
  return std::string(kVersionedPrefix) + version() + "/" + std::string(path);
}

Response StaticFiles::serve(const Request& request, std::string_view relative) const {
  return state_->answer(request, relative);
}

Response StaticFiles::serve_versioned(const Request& request, std::string_view version,
                                      std::string_view relative) const {
  if (!is_asset(relative)) abort(404);
  Response response = state_->answer(request, relative);
  // An address with another version still gets the current file, so that answer must be
  // revalidated rather than kept for a year.
  response.headers.set("Cache-Control", version == this->version() ? kKeptForAYear : "no-cache");
  return response;
}

}  // namespace web
