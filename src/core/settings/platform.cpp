/*
 * Reads settings from an environment, real or in memory, and gathers the facts about machine and
 * build that decide where the program finds its files. detect_platform combines compile-time
 * macros, the executable's location and environment variables into one PlatformFacts value. The
 * program folder is settled before the seed folder, because the seed folder's default is derived
 * from it.
 */
#include "core/settings/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/settings/config.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace core {

namespace {

// One mutex for the whole process, since ProcessEnvironment objects hold no state and all act on
// the same variables. Being a function's static, it is created on first use, even during static
// initialisation.
std::mutex& environment_mutex() {
  static std::mutex mutex;
  return mutex;
}

Os current_os() {
#if defined(__APPLE__)
  return Os::mac;
#elif defined(_WIN32)
  return Os::windows;
#else
  return Os::other;
#endif
}

bool built_packaged() {
#if defined(CORBALT_PACKAGED)
  return true;
#else
  return false;
#endif
}

std::filesystem::path source_root() {
#if defined(CORBALT_SOURCE_ROOT)
  return std::filesystem::path(CORBALT_SOURCE_ROOT);
#else
  return {};
#endif
}

std::filesystem::path home_dir(const Environment& env, Os os) {
  if (os == Os::windows) {
    if (auto profile = env.get_non_empty("USERPROFILE")) return *profile;
  }
  if (auto home = env.get_non_empty("HOME")) return *home;
  return std::filesystem::current_path();
}

std::filesystem::path default_seed_dir(Os os, const std::filesystem::path& program_dir) {
  if (os == Os::mac) {
    // For a program folder ending in Contents/MacOS this gives Contents/Resources; the error_code
    // overload turns an unreadable folder into "no" instead of an exception.
    const auto resources = program_dir.parent_path() / "Resources";
    std::error_code ec;
    if (std::filesystem::is_directory(resources, ec)) return resources / "seed";
  }
  return program_dir / "seed";
}

}  // namespace

std::optional<std::string> Environment::get_non_empty(std::string_view name) const {
  // A single read serves both the test and the result, so a change made in between cannot turn the
  // answer into an empty value.
  auto value = get(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  // getenv needs a terminated string, which a string_view does not promise.
  const std::string key(name);
  const std::lock_guard lock(environment_mutex());
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied while the lock is still held, because a later setenv may overwrite or free the text
  // getenv points to.
  return std::string(value);
}

void ProcessEnvironment::set(std::string_view name, std::string_view value) {
  const std::string key(name);
  const std::string text(value);
  const std::lock_guard lock(environment_mutex());
  ::setenv(key.c_str(), text.c_str(), 1);
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MapEnvironment::set(std::string_view name, std::string_view value) {
  values_.insert_or_assign(std::string(name), std::string(value));
}

std::filesystem::path executable_dir() {
  std::error_code ec;
#if defined(__APPLE__)
  char buffer[4096];
  uint32_t size = sizeof(buffer);
  // A nonzero result means the path does not fit the buffer, and the caller then gets an empty
  // path.
  if (_NSGetExecutablePath(buffer, &size) != 0) return {};
  auto path = std::filesystem::weakly_canonical(buffer, ec);
#else
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
  if (ec) return {};
  return path.parent_path();
}

PlatformFacts detect_platform(const Environment& env) {
  PlatformFacts facts;
  facts.os = current_os();
  facts.packaged = built_packaged() || env_flag(env, "CORBALT_PACKAGED");
  const auto root = source_root();
  // A program folder laid out beside the executable (templates next to it) is used as it is;
  // otherwise a source build runs from its source root.
  const auto beside = executable_dir();
  const bool self_contained =
      !beside.empty() && std::filesystem::is_directory(beside / "templates");
  // A source build started from its build folder has no templates beside it and runs from root;
  // the same executable copied next to a templates folder runs from there.
  facts.program_dir = (facts.packaged || root.empty() || self_contained) ? beside : root;
  if (facts.program_dir.empty()) facts.program_dir = std::filesystem::current_path();
  facts.home = home_dir(env, facts.os);
  if (auto local = env.get_non_empty("LOCALAPPDATA")) facts.local_app_data = *local;
  if (auto seed = env.get_non_empty("CORBALT_SEED_DIR")) {
    facts.seed_dir = *seed;
  } else {
    facts.seed_dir = default_seed_dir(facts.os, facts.program_dir);
  }
  return facts;
}

}  // namespace core
