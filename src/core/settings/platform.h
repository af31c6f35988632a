#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Where the settings come from. The program uses the process environment; tests use a map so
// that loading settings never leaks into the test process.
class Environment {
 public:
  virtual ~Environment() = default;
  // The value of `name`, or nullopt when it is not set (an empty value is "set").
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  virtual void set(std::string_view name, std::string_view value) = 0;

  bool has(std::string_view name) const { return get(name).has_value(); }
  // The value when set and not empty.
  std::optional<std::string> get_non_empty(std::string_view name) const;
};

// The real process environment. Reads and writes go through one lock, because pages change
// settings while request threads read them.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  void set(std::string_view name, std::string_view value) override;
};

// An environment held in memory.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  MapEnvironment(std::initializer_list<std::pair<const std::string, std::string>> values)
      : values_(values) {}
  std::optional<std::string> get(std::string_view name) const override;
  void set(std::string_view name, std::string_view value) override;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

enum class Os { other, mac, windows };

// Facts about the machine and the build that decide the data folder. Kept as plain data so
// that the macOS and Windows rules can be exercised on any machine.
struct PlatformFacts {
  Os os = Os::other;
  // The program folder: the source root in a source run, the executable's folder when packaged.
  std::filesystem::path program_dir;
  std::filesystem::path home;
  // LOCALAPPDATA (Windows); nullopt when unset.
  std::optional<std::filesystem::path> local_app_data;
  // Running as the packaged application rather than from a source folder.
  bool packaged = false;
  // The folder that holds the seed database of a packaged build.
  std::filesystem::path seed_dir;
};

// The facts of this machine and process.
// - packaged: built with CORBALT_PACKAGED defined, or the environment flag CORBALT_PACKAGED;
// - program_dir: the executable's folder when packaged or when a "templates" folder lies beside
//   the executable (a copied program folder), else the source root of the build;
// - seed_dir: CORBALT_SEED_DIR when set, else "seed" in the bundle's resource folder
//   (Contents/Resources on macOS) when it exists, else "seed" in the program folder.
PlatformFacts detect_platform(const Environment& env);

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path executable_dir();

}  // namespace core
