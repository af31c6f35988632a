/*
 * Builds the configuration at start-up and then serves it from a table guarded by a shared mutex.
 * load_config() first merges the settings files into the environment and fixes the load-time
 * values, then fills the table from both and adds the secret key last. That order matters: a flag
 * read before the files are merged would miss what they set, and the data folder must exist before
 * a database is copied into it. The load-time values stay constant beside the table, so changing
 * the LAN setting later does not change the address that bind_host() gives.
 */
#include "core/settings/config.h"

#include <unistd.h>

#include <charconv>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "base/settings_file.h"
#include "base/text.h"
#include "core/settings/startup.h"
#include "core/signin/secret_key.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// The live database and the packaged seed share this file name; a database carried over from the
// former folder is renamed to it.
constexpr std::string_view kDatabaseFile = "tolvix_demo.db";
constexpr std::string_view kFormerDatabaseFile = "prevel_demo.db";

// The settings that are true only for the word "true" in any letter case.
bool exact_true_flag(const Environment& env, std::string_view name, bool default_value) {
  // Stricter than env_flag(): "1", "yes" and "on" give false here. The default applies only when
  // the name is not set, so any other word gives false even where the default is true.
  const auto value = env.get(name);
  if (!value) return default_value;
  return base::is_true_text(*value);
}

// A whole number as the settings allow it: blanks around, an optional sign, digits.
long long whole_number(const Environment& env, std::string_view name, long long default_value) {
  const auto value = env.get(name);
  if (!value) return default_value;
  const std::string_view text = base::trim(*value);
  const char* begin = text.data();
  const char* const end = begin + text.size();
  // from_chars takes a minus but no plus, so the plus is stepped over: " +587 " is trimmed, then
  // read as 587.
  if (begin != end && *begin == '+') ++begin;
  long long number = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, number);
  // A value of blanks only is not the same as an unset one: it trims to nothing and throws instead
  // of giving the default. "587x" throws as well, since parsing stops before the end.
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw std::invalid_argument(std::string(name) + " is not a whole number: '" + *value + "'");
  }
  return number;
}

// With override_existing false, a key already in env keeps its value; with true, the file wins.
void load_settings_file(const fs::path& file, Environment& env, bool override_existing) {
  for (const auto& [key, value] : base::read_settings_file(file)) {
    if (override_existing || !env.has(key)) env.set(key, value);
  }
}

// Copies a database file keeping its modification time. The copy goes to a temporary name first
// so that an interrupted copy never leaves a partial database behind under the real name.
void copy_database(const fs::path& from, const fs::path& to) {
  // The temporary file sits beside the target, so the rename stays within one file system and
  // needs no second copy.
  const fs::path partial = to.string() + ".partial";
  // Overwriting lets a partial file left by an interrupted run be replaced instead of blocking
  // each later start.
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing);
  fs::last_write_time(partial, fs::last_write_time(from));
  fs::rename(partial, to);
}

bool path_exists(const fs::path& path) {
  // The error_code form does not throw, so a lookup that fails does not by itself stop start-up.
  std::error_code ec;
  return fs::exists(path, ec);
}

void carry_over_databases(const PlatformFacts& facts, const fs::path& data_dir,
                          std::ostream& console) {
  const fs::path database = data_dir / kDatabaseFile;
  const fs::path former = former_data_dir(facts) / kFormerDatabaseFile;
  // An existing live database is never replaced. The former one is copied, not moved, so the old
  // folder keeps its file.
  if (!path_exists(database) && path_exists(former)) {
    copy_database(former, database);
    console << "[Migration] Copied database from Dravenel to Corbalt\n" << std::flush;
  }
  // Testing the path again makes the former database win over the seed: once it has been copied
  // above, the function ends here. An installed build that is not packaged gets no seed.
  if (!facts.packaged || path_exists(database)) return;
  const fs::path seed = facts.seed_dir / kDatabaseFile;
  if (!path_exists(seed)) return;
  copy_database(seed, database);
  console << "[First Run] Copied seed database to " << database.string() << '\n' << std::flush;
}

LoadTimeValues load_time_values(const PlatformFacts& facts, Environment& env,
                                std::ostream& console) {
  LoadTimeValues values;
  values.basedir = facts.program_dir;
  // Runs first and without overriding, so variables given to the process beat the program folder's
  // .env.
  load_settings_file(values.basedir / ".env", env, false);

  values.is_compiled = facts.packaged;
  values.is_mac = facts.os == Os::mac;
  values.is_windows = facts.os == Os::windows;
  values.is_installed = is_installed_location(facts.os, facts.program_dir);

  if (values.is_compiled || values.is_installed) {
    values.user_data_dir = installed_data_dir(facts);
    fs::create_directories(values.user_data_dir);
    values.user_settings_file = values.user_data_dir / "settings.env";
    // Overrides both earlier sources. If a key is 0 in the process environment and 1 in
    // settings.env, the result is 1.
    load_settings_file(values.user_settings_file, env, true);
    carry_over_databases(facts, values.user_data_dir, console);
  } else {
    // Run from a plain program folder, the program keeps its data there, and the .env loaded above
    // doubles as the user's settings file, so there is no second load.
    values.user_data_dir = values.basedir;
    values.user_settings_file = values.basedir / ".env";
  }

  // These must be read after both files are merged, or a choice saved in settings.env would be
  // ignored.
  values.allow_lan_access = env_flag(env, "ALLOW_LAN_ACCESS");
  values.mobile_capture_paired = env_flag(env, "MOBILE_CAPTURE_PAIRED");
  values.default_capture_account = env.get("DEFAULT_CAPTURE_ACCOUNT").value_or("");
  return values;
}

// The session folder in the temporary directory. The user id keeps two accounts of one machine
// from sharing (and fighting over) one folder.
fs::path session_file_dir() {
  // User id 501, for example, gets the folder tolvix_sessions-501. init_app() creates it.
  return fs::temp_directory_path() / ("tolvix_sessions-" + std::to_string(::getuid()));
}

void set_optional(Config& config, const Environment& env, std::string_view key) {
  // An empty value leaves the key absent, so has() tells whether the setting was really given.
  if (auto value = env.get_non_empty(key)) config.set(key, *value);
}

void set_text(Config& config, const Environment& env, std::string_view key,
              std::string_view default_value) {
  // An empty value counts as not set and gives the default.
  config.set(key, env.get_non_empty(key).value_or(std::string(default_value)));
}

void fill_fixed_settings(Config& config, const LoadTimeValues& values) {
  const fs::path data = values.user_data_dir;
  const bool installed_layout = values.is_compiled || values.is_installed;
  // Made absolute so that a later change of working directory cannot point the program at another
  // file.
  const fs::path database = fs::absolute(data / kDatabaseFile);
  config.set("VERSION", std::string(APP_VERSION));
  config.set("APP_VERSION", std::string(APP_VERSION));
  config.set("SESSION_TYPE", "filesystem");
  config.set("SESSION_FILE_DIR", session_file_dir().string());
  config.set("SESSION_PERMANENT", false);
  config.set("SESSION_USE_SIGNER", false);
  config.set("SESSION_COOKIE_NAME", "tolvix_web_demo_session");
  config.set("ALLOW_LAN_ACCESS", values.allow_lan_access);
  config.set("DEFAULT_CAPTURE_ACCOUNT", values.default_capture_account);
  config.set("MOBILE_CAPTURE_PAIRED", values.mobile_capture_paired);
  config.set("DATABASE_PATH", database.string());
  config.set("DATABASE_URI", "sqlite:///" + database.string());
  config.set("IMPORTS_PATH", (data / "imports").string());
  config.set("COLUMN_MAPPINGS_PATH", (data / "column_mappings.json").string());
  // Packaged and installed builds keep uploads with the user's data; otherwise they go under the
  // program's static folder.
  config.set("UPLOAD_FOLDER",
             (installed_layout ? data / "uploads" : values.basedir / "app" / "static" / "uploads")
                 .string());
  config.set("ALLOWED_EXTENSIONS", std::vector<std::string>{"gif", "jpg", "jpeg", "png", "pdf"});
  config.set("ALLOWED_STATEMENT_EXTENSIONS", std::vector<std::string>{"csv", "ofx", "xlsx"});
  // 16 * 1024 * 1024. The int overload of set() stores it as long long, the type get_int()
  // expects.
  config.set("MAX_CONTENT_LENGTH", 16777216);
  config.set("REQUIRE_LOGIN", true);
  config.set("RESTORE_PENDING", false);
}

void fill_environment_settings(Config& config, const Environment& env,
                               const LoadTimeValues& values) {
  const bool installed_layout = values.is_compiled || values.is_installed;
  config.set("DEMO_MODE", exact_true_flag(env, "DEMO_MODE", false));
  config.set("DEBUG", debug_mode(env));
  // The explicit SettingValue is needed: a bare long long would convert equally well to the bool
  // and int overloads of set(), and the call would be ambiguous.
  config.set("AUTO_LOGIN_USER_ID", SettingValue(whole_number(env, "AUTO_LOGIN_USER_ID", 1)));
  // Left unset, the proxy is on for packaged and installed builds and off otherwise.
  config.set("USE_AI_PROXY", exact_true_flag(env, "USE_AI_PROXY", installed_layout));
  config.set("DISABLE_AI_FEATURES", exact_true_flag(env, "DISABLE_AI_FEATURES", false));
  set_text(config, env, "BACKUP_PATH", (values.user_data_dir / "backups").string());
  // Unlike the optional keys below, this one is stored even when empty, so has() is true for it
  // and readers must test the text.
  config.set("SECONDARY_BACKUP_PATH", env.get("SECONDARY_BACKUP_PATH").value_or(""));
  for (const auto key :
       {"OPENAI_API_KEY", "ANTHROPIC_API_KEY", "GEMINI_API_KEY", "MAIL_USERNAME", "MAIL_PASSWORD",
        "MAIL_DEFAULT_SENDER", "CLOUD_PROXY_URL", "CLOUD_PROXY_KEY", "LEARNED_PROFILES_PATH"}) {
    set_optional(config, env, key);
  }
  set_text(config, env, "DEFAULT_AI_MODEL", "gemini-3.1-pro-preview");
  set_text(config, env, "MAIL_SERVER", "smtp.gmail.com");
  config.set("MAIL_PORT", SettingValue(whole_number(env, "MAIL_PORT", 587)));
  config.set("MAIL_USE_TLS", exact_true_flag(env, "MAIL_USE_TLS", true));
}

// Addresses of outside services; each can be pointed elsewhere (tests use a local fake peer).
void fill_service_addresses(Config& config, const Environment& env) {
  // Through set_text() an address can be replaced but not blanked: an empty value brings back the
  // default.
  set_text(config, env, "AI_PROXY_URL", "https://proxy.corbalt.invalid/ask");
  set_text(config, env, "BEACON_URL", "https://proxy.corbalt.invalid/beacon");
  set_text(config, env, "UPDATE_CHECK_URL", "https://proxy.corbalt.invalid/version");
  set_text(config, env, "GEMINI_API_BASE", "https://generativelanguage.googleapis.com");
  set_text(config, env, "ANTHROPIC_API_BASE", "https://api.anthropic.com");
  set_text(config, env, "OPENAI_API_BASE", "https://api.openai.com");
}

}  // namespace

bool env_flag(const Environment& env, std::string_view name, bool default_value) {
  const auto value = env.get(name);
  if (!value) return default_value;
  // The default covers only an unset name; a set value outside the accepted words gives false even
  // when default_value is true.
  return base::parse_env_flag(*value);
}

std::string bind_host(bool allow_lan_access) {
  return allow_lan_access ? "0.0.0.0" : "127.0.0.1";
}

bool lan_is_actually_active(const std::optional<std::string>& actual_bind_host,
                            bool load_time_allow_lan) {
  // Before the server has recorded the host it bound, the load-time flag is the best answer there
  // is.
  if (!actual_bind_host) return load_time_allow_lan;
  const std::string& host = *actual_bind_host;
  return host != "::1" && host != "localhost" && host != "127.0.0.1";
}

bool is_installed_location(Os os, const fs::path& program_dir) {
  const std::string path = program_dir.string();
  switch (os) {
    case Os::windows:
      // A match on part of the path, so "Program Files (x86)" counts too.
      return base::contains(path, "Program Files");
    case Os::mac:
      return path.ends_with(".app/Contents/MacOS") || base::contains(path, "/Applications/");
    case Os::other:
      return false;
  }
  return false;
}

namespace {

// The plain name is used on macOS and Windows, the hidden one elsewhere, directly under the home
// folder. Windows falls back to the home folder when no local application data folder is known.
fs::path per_user_folder(const PlatformFacts& facts, std::string_view name,
                         std::string_view hidden_name) {
  switch (facts.os) {
    case Os::mac:
      return facts.home / "Library" / "Application Support" / name;
    case Os::windows:
      return facts.local_app_data.value_or(facts.home) / name;
    case Os::other:
      break;
  }
  return facts.home / hidden_name;
}

}  // namespace

fs::path installed_data_dir(const PlatformFacts& facts) {
  // These names decide where existing data is looked for; changing one makes installed copies
  // start in a new, empty folder.
  return per_user_folder(facts, "Corbalt", ".corbalt");
}

fs::path former_data_dir(const PlatformFacts& facts) {
  return per_user_folder(facts, "Dravenel", ".dravenel");
}

// --- Config --------------------------------------------------------------------------------

template <typename T>
std::optional<T> Config::find(std::string_view key) const {
  // The value is returned as a copy, so it stays valid after the lock is released, whatever
  // another thread sets next. A missing key gives none, while a wrong type throws, which exposes a
  // misspelt getter instead of hiding it behind a default.
  const std::shared_lock lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  const T* value = std::get_if<T>(&it->second);
  if (value == nullptr) throw std::logic_error("setting " + std::string(key) + " has another type");
  return *value;
}

bool Config::has(std::string_view key) const {
  const std::shared_lock lock(mutex_);
  return values_.contains(key);
}

std::string Config::get_string(std::string_view key) const {
  // A missing key and a stored empty text look the same here; find_string() tells them apart.
  return find<std::string>(key).value_or("");
}

std::optional<std::string> Config::find_string(std::string_view key) const {
  return find<std::string>(key);
}

bool Config::get_bool(std::string_view key) const {
  return find<bool>(key).value_or(false);
}

long long Config::get_int(std::string_view key) const {
  return find<long long>(key).value_or(0);
}

std::vector<std::string> Config::get_list(std::string_view key) const {
  return find<std::vector<std::string>>(key).value_or(std::vector<std::string>{});
}

void Config::set(std::string_view key, SettingValue value) {
  const std::unique_lock lock(mutex_);
  // Replaces the type along with the value: storing a text under a key that others read with
  // get_bool() makes those reads throw.
  values_.insert_or_assign(std::string(key), std::move(value));
}

void Config::erase(std::string_view key) {
  const std::unique_lock lock(mutex_);
  // Found first and erased by iterator, because std::map has no erase by string_view key before
  // C++23.
  if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

std::string Config::bind_host() const {
  // The core:: prefix is required; without it the name would resolve to this member function,
  // which takes no argument.
  return core::bind_host(load_time_.allow_lan_access);
}

bool Config::lan_is_actually_active() const {
  return core::lan_is_actually_active(find_string("ACTUAL_BIND_HOST"), load_time_.allow_lan_access);
}

// Call after load_config(), which sets both paths. The session folder needs only its last level
// made, as it lies directly in the temporary directory; the upload folder may lack its parents
// too.
void Config::init_app() const {
  const fs::path sessions = get_string("SESSION_FILE_DIR");
  if (fs::create_directory(sessions)) {
    fs::permissions(sessions, fs::perms::owner_all, fs::perm_options::replace);
  }
  fs::create_directories(get_string("UPLOAD_FOLDER"));
}

std::unique_ptr<Config> load_config(const PlatformFacts& facts, Environment& env,
                                    std::ostream& console) {
  // Held by pointer because Config, with its mutex and deleted copy, can be neither copied nor
  // moved. The caller's env keeps the merged file values afterwards.
  auto config = std::make_unique<Config>(load_time_values(facts, env, console));
  const LoadTimeValues& values = config->load_time();
  fill_fixed_settings(*config, values);
  fill_environment_settings(*config, env, values);
  fill_service_addresses(*config, env);
  // Comes after the merge so that the key and its folder are worked out from the final environment
  // and data folder.
  config->set("SECRET_KEY",
              load_or_create_secret_key(env, secret_key_dir(env, values.user_data_dir)));
  return config;
}

}  // namespace core
