// core/settings: the configuration, the environment and data folder, start-up, the LAN address.
#pragma once

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/settings/platform.h"

namespace core {

inline constexpr std::string_view APP_VERSION = "2.8";

// True exactly when `name` is set and its value, trimmed and lower-cased, is "1", "true", "yes"
// or "on"; `default_value` when it is not set.
bool env_flag(const Environment& env, std::string_view name, bool default_value = false);

// "0.0.0.0" when home-network access is allowed, else "127.0.0.1".
std::string bind_host(bool allow_lan_access);

// Whether the running server is reachable from the home network: given the host really bound,
// true unless it is "::1", "localhost" or "127.0.0.1"; without one, the load-time LAN flag.
bool lan_is_actually_active(const std::optional<std::string>& actual_bind_host,
                            bool load_time_allow_lan);

// Installed locations: on Windows a path containing "Program Files"; on macOS a path ending
// ".app/Contents/MacOS" or containing "/Applications/"; never elsewhere.
bool is_installed_location(Os os, const std::filesystem::path& program_dir);

// The data folder of a packaged or installed build, and the former product's one.
std::filesystem::path installed_data_dir(const PlatformFacts& facts);
std::filesystem::path former_data_dir(const PlatformFacts& facts);

// Values fixed when the settings are loaded; they never change in the process.
struct LoadTimeValues {
  std::filesystem::path basedir;
  bool is_compiled = false;
  bool is_mac = false;
  bool is_windows = false;
  bool is_installed = false;
  std::filesystem::path user_data_dir;
  // settings.env in the data folder (packaged or installed), else .env in the program folder.
  std::filesystem::path user_settings_file;
  bool allow_lan_access = false;
  std::string default_capture_account;
  bool mobile_capture_paired = false;
};

using SettingValue = std::variant<bool, long long, std::string, std::vector<std::string>>;

// The running configuration: every setting by its upper-case name, plus run-time values such as
// ACTUAL_BIND_HOST, RESTORE_PENDING and RESTORE_SUMMARY. Safe to read and change from any thread.
// DEBUG is the run mode's debugging flag, set again by the server start to what it really runs.
//
// Paths are stored as text: DATABASE_PATH (the live tolvix_demo.db), DATABASE_URI ("sqlite:///"
// and that path), BACKUP_PATH, SECONDARY_BACKUP_PATH, IMPORTS_PATH, COLUMN_MAPPINGS_PATH,
// UPLOAD_FOLDER, SESSION_FILE_DIR. Lists: ALLOWED_EXTENSIONS, ALLOWED_STATEMENT_EXTENSIONS.
// Settings that are "not set" (API keys, mail account, CLOUD_PROXY_*) are absent.
class Config {
 public:
  explicit Config(LoadTimeValues load_time) : load_time_(std::move(load_time)) {}
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  const LoadTimeValues& load_time() const { return load_time_; }

  bool has(std::string_view key) const;
  // Typed reads. A missing key gives the empty text, false or 0; a key holding another type
  // throws std::logic_error.
  std::string get_string(std::string_view key) const;
  std::optional<std::string> find_string(std::string_view key) const;
  bool get_bool(std::string_view key) const;
  long long get_int(std::string_view key) const;
  std::vector<std::string> get_list(std::string_view key) const;

  void set(std::string_view key, SettingValue value);
  void set(std::string_view key, const char* value) { set(key, SettingValue(std::string(value))); }
  void set(std::string_view key, bool value) { set(key, SettingValue(value)); }
  void set(std::string_view key, int value) {
    set(key, SettingValue(static_cast<long long>(value)));
  }
  void erase(std::string_view key);

  // bind_host() of the load-time LAN flag: a later change of the setting does not move it.
  std::string bind_host() const;
  // lan_is_actually_active() for ACTUAL_BIND_HOST when the server was bound, else load-time.
  bool lan_is_actually_active() const;

  // Creates SESSION_FILE_DIR (owner-only) and UPLOAD_FOLDER (with parents); both may exist.
  void init_app() const;

 private:
  template <typename T>
  std::optional<T> find(std::string_view key) const;

  const LoadTimeValues load_time_;
  mutable std::shared_mutex mutex_;
  std::map<std::string, SettingValue, std::less<>> values_;
};

// Loads the settings once, at start-up, in this order: `.env` of the program folder into `env`
// without overriding; packaged/installed detection; for those builds the data folder (created),
// its `settings.env` into `env` with overriding, the one-time copy of the former install's
// database and, packaged only, the seed database (messages to `console`); then the Config table
// from `env`, including SECRET_KEY. Throws when AUTO_LOGIN_USER_ID or MAIL_PORT is not a whole
// number, or when a database copy fails.
std::unique_ptr<Config> load_config(const PlatformFacts& facts, Environment& env,
                                    std::ostream& console = std::cout);

}  // namespace core
