// PDF pages as PNG images, rendered by Poppler's `pdftoppm` program, and the lookup
// of the folder that holds it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace formats::pdf {

// Everything the Poppler folder lookup looks at, so that it is a pure function.
struct PopplerSearch {
  enum class Platform { Linux, MacOS, Windows };
  Platform platform = Platform::Linux;
  std::filesystem::path executable;  // the running program
  // The web application's own package folder, while the application is active.
  std::optional<std::filesystem::path> app_package_folder;
  std::filesystem::path program_root;  // the folder that holds the application package
  // The executable's folder when it is a runtime subfolder of the program folder.
  std::optional<std::filesystem::path> runtime_folder;
  std::optional<std::string> poppler_path_env;  // POPPLER_PATH
  std::function<bool(const std::filesystem::path&)> file_exists;
  std::function<bool(const std::filesystem::path&)> folder_exists;
};

// The search of this process: its executable (whose folder is the program root), the
// POPPLER_PATH variable and the real file system.
PopplerSearch current_poppler_search();

// First hit: the macOS bundle's Contents/Resources/poppler holding pdftoppm; then
// poppler/bin under the package folder's parent, the program root and the runtime
// folder's parent, holding pdftoppm (pdftoppm.exe on Windows); then the POPPLER_PATH
// folder when it exists. nullopt: use the system search path.
std::optional<std::filesystem::path> find_poppler_path(const PopplerSearch& search);

// `name` in the absolute folders of a PATH-style list (relative entries, and so the
// current folder, are never searched).
std::optional<std::filesystem::path> find_on_search_path(const std::string& name,
                                                         const std::string& search_path);

struct RenderOptions {
  int dpi = 150;
  int max_pages = 10;  // pages 1..max_pages, fewer when the file is shorter
  std::chrono::milliseconds time_limit{std::chrono::seconds(120)};
  // The folder of pdftoppm; unset: look it up on `search_path`.
  std::optional<std::filesystem::path> poppler_folder;
  std::string search_path;  // PATH-style list
};

struct RenderedPages {
  std::vector<std::string> png_pages;  // PNG bytes, in page order
  std::optional<std::string> error;    // set when rendering failed
};

// Runs pdftoppm without a shell, on absolute paths, into a private temporary folder
// that is removed afterwards; the program is killed when it overruns the time limit.
RenderedPages render_pages_png(const std::filesystem::path& pdf, const RenderOptions& options);

}  // namespace formats::pdf
