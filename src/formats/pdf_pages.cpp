/*
 * Finds Poppler's pdftoppm and runs it as a child process to turn the first pages of a PDF into
 * PNG bytes. A render picks the program, makes a private folder, waits for the child under a
 * deadline, then reads the numbered page files into memory before the folder is removed. The
 * folder lookup is separate: find_poppler_path works only on what PopplerSearch holds, and its
 * result reaches the renderer through RenderOptions::poppler_folder.
 */
#include "formats/pdf_pages.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace formats::pdf {
namespace fs = std::filesystem;

namespace {

bool real_file_exists(const fs::path& path) {
  // With the error_code overload, a path that cannot be examined counts as absent instead of
  // throwing. Links are followed, so a link to a regular file passes.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool real_folder_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_executable_file(const fs::path& path) {
  // The regular-file test matters because X_OK also succeeds on a folder that may be entered.
  return real_file_exists(path) && ::access(path.c_str(), X_OK) == 0;
}

// A private folder (mode 0700) that is removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    // mkdtemp replaces the X's in place, so it needs a writable string; path_ is taken from it
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "corbalt_pages_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    }
    path_ = pattern;
  }
  ~PrivateFolder() {
    // A failed removal lands in `ec` and is ignored, so it does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    // Its own process group, so an overrun kills the renderer and anything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which is what lets run_with_time_limit signal
    // the whole group as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child gets no input to wait for, and its messages are dropped, so the exit code is the
    // only sign of failure it passes back.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// `error` is set when there is no exit code to report. A run with `finished` true may still have
// failed, so callers check exit_code too.
struct RunOutcome {
  bool finished = false;
  int exit_code = -1;
  std::optional<std::string> error;
};

// `args` must not be empty: its first entry is the program's path, which posix_spawn uses as it
// stands, without a PATH search.
RunOutcome run_with_time_limit(const std::vector<std::string>& args,
                               std::chrono::milliseconds limit) {
  std::vector<char*> argv;
  // These pointers borrow from `args`, which outlives the spawn call; the null added after them
  // ends the list.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup;
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so the message is built from `rc` and not from
  // errno.
  const int rc = posix_spawn(&pid, args.front().c_str(), &setup.actions, &setup.attributes,
                             argv.data(), environ);
  if (rc != 0) return {false, -1, std::string("cannot start pdftoppm: ") + std::strerror(rc)};

  // The steady clock keeps the limit right when the system time is changed during a run.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    // WNOHANG yields 0 while the child still runs. Asking before looking at the deadline means a
    // child that has already ended counts as finished, even if the limit has just passed.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return {false, -1, "lost track of pdftoppm"};
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {false, -1, "pdftoppm did not finish in time"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal has no exit code to pass on.
  if (!WIFEXITED(status)) return {false, -1, "pdftoppm stopped abnormally"};
  return {true, WEXITSTATUS(status), std::nullopt};
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// pdftoppm names pages "page-1.png" or "page-01.png" (padded to the page count's width).
std::vector<fs::path> page_files(const fs::path& folder) {
  // Folder order is unspecified and sorting by name would put "page-10.png" before "page-2.png",
  // so pages are sorted by their number.
  std::vector<std::pair<long, fs::path>> numbered;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("page-", 0) != 0 || entry.path().extension() != ".png") continue;
    // Skips the five characters of "page-" and stops at the dot: "page-07.png" gives 7, as base 10
    // ignores the leading zero.
    numbered.emplace_back(std::strtol(name.c_str() + 5, nullptr, 10), entry.path());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<fs::path> files;
  for (auto& [number, path] : numbered) files.push_back(std::move(path));
  return files;
}

}  // namespace

PopplerSearch current_poppler_search() {
  PopplerSearch search;
  std::error_code ec;
  // If the link cannot be read, the path is empty, and so is program_root; find_poppler_path then
  // skips both.
  search.executable = fs::read_symlink("/proc/self/exe", ec);
  search.program_root = search.executable.parent_path();
  if (const char* env = std::getenv("POPPLER_PATH")) search.poppler_path_env = env;
  search.file_exists = real_file_exists;
  search.folder_exists = real_folder_exists;
  return search;
}

std::optional<fs::path> find_poppler_path(const PopplerSearch& search) {
  using Platform = PopplerSearch::Platform;
  if (search.platform == Platform::MacOS && !search.executable.empty()) {
    // Contents/MacOS/program leads to Contents/Resources/poppler.
    const fs::path bundled =
        search.executable.parent_path().parent_path() / "Resources" / "poppler";
    if (search.file_exists(bundled / "pdftoppm")) return bundled;
  }
  const char* program = search.platform == Platform::Windows ? "pdftoppm.exe" : "pdftoppm";
  std::vector<fs::path> roots;
  // The order of these pushes is the order of preference. A package folder /srv/app/web gives the
  // root /srv/app, and so the candidate /srv/app/poppler/bin.
  if (search.app_package_folder) roots.push_back(search.app_package_folder->parent_path());
  if (!search.program_root.empty()) roots.push_back(search.program_root);
  if (search.runtime_folder) roots.push_back(search.runtime_folder->parent_path());
  for (const fs::path& root : roots) {
    const fs::path folder = root / "poppler" / "bin";
    if (search.file_exists(folder / program)) return folder;
  }
  // Only the folder's existence is checked here, not that it holds the program. An empty variable
  // counts as unset.
  if (search.poppler_path_env && !search.poppler_path_env->empty() &&
      search.folder_exists(*search.poppler_path_env)) {
    return fs::path(*search.poppler_path_env);
  }
  return std::nullopt;
}

std::optional<fs::path> find_on_search_path(const std::string& name,
                                            const std::string& search_path) {
  std::size_t start = 0;
  // `<=` lets an empty last entry take its turn. In "/usr/bin::bin" the entries are "/usr/bin", ""
  // and "bin", and only the first is absolute and gets searched.
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    const fs::path folder = search_path.substr(start, end - start);
    if (folder.is_absolute() && is_executable_file(folder / name)) return folder / name;
    start = end + 1;
  }
  return std::nullopt;
}

RenderedPages render_pages_png(const fs::path& pdf, const RenderOptions& options) {
  std::optional<fs::path> program;
  // A given folder is final: without an executable pdftoppm in it the result is "not found", and
  // search_path is not consulted.
  if (options.poppler_folder) {
    const fs::path candidate = fs::absolute(*options.poppler_folder) / "pdftoppm";
    if (is_executable_file(candidate)) program = candidate;
  } else {
    program = find_on_search_path("pdftoppm", options.search_path);
  }
  if (!program) return {{}, "pdftoppm not found"};
  try {
    const PrivateFolder folder;
    // Absolute paths only, so no file name can be taken for an option.
    const std::vector<std::string> args = {program->string(),
                                           "-r",
                                           std::to_string(options.dpi),
                                           "-f",
                                           "1",
                                           "-l",
                                           std::to_string(std::max(1, options.max_pages)),
                                           "-png",
                                           fs::absolute(pdf).string(),
                                           (folder.path() / "page").string()};
    const RunOutcome outcome = run_with_time_limit(args, options.time_limit);
    if (outcome.error) return {{}, outcome.error};
    if (outcome.exit_code != 0) {
      return {{}, "pdftoppm failed with exit code " + std::to_string(outcome.exit_code)};
    }
    RenderedPages rendered;
    // The bytes must be read here, because `folder` deletes the files when the try block is left.
    for (const fs::path& file : page_files(folder.path())) {
      rendered.png_pages.push_back(read_file(file));
    }
    return rendered;
  } catch (const std::exception& e) {
    return {{}, e.what()};
  }
}

}  // namespace formats::pdf
