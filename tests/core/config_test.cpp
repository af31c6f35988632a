/*
 * Checks how settings are put together at start-up from platform facts, environment variables,
 * settings files and files left by earlier runs. Most tests fill in a Machine, which can pose as
 * any of the supported systems, call load(), and then look at the typed settings, the load-time
 * values, the console text or the files on disk. Everything a load depends on must therefore be in
 * place before load() is called. The remaining tests cover flag parsing, the Config store on its
 * own, the choice of bind address and platform detection.
 */
#include "core/settings/config.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/settings/startup.h"
#include "core_test_temp_dir.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using core_test::read_file;
using core_test::TempDir;
using core_test::write_file;

// A machine laid out in a temporary folder: program folder, home and seed folder.
struct Machine {
  TempDir root;
  PlatformFacts facts;
  // Loading writes to this as well as reading it: a value from settings.env replaces the one set
  // here.
  MapEnvironment env;
  // Collects what load_config prints, so that tests can compare the messages word for word.
  std::ostringstream console;

  // Creates only the program and home folders. The seed folder is just a path until a test writes
  // a file into it.
  explicit Machine(Os os = Os::other, bool packaged = false) {
    facts.os = os;
    facts.packaged = packaged;
    facts.program_dir = root.path() / "program";
    facts.home = root.path() / "home";
    facts.seed_dir = root.path() / "program" / "seed";
    fs::create_directories(facts.program_dir);
    fs::create_directories(facts.home);
  }
  // Each call is a new start on the same folders and environment, so calling it twice acts out a
  // restart.
  std::unique_ptr<Config> load() { return load_config(facts, env, console); }
};

TEST(EnvFlag, TrimsAndAcceptsTheFourWords) {
  const struct {
    std::optional<std::string> value;
    bool expected;
  } cases[] = {{" Yes ", true},    {"True", true}, {"on", true}, {"1", true},
               {"enabled", false}, {"0", false},   {"", false},  {std::nullopt, false}};
  for (const auto& c : cases) {
    MapEnvironment env;
    // Unset and empty are separate cases, so nullopt leaves the variable out altogether.
    if (c.value) env.set("ALLOW_LAN_ACCESS", *c.value);
    EXPECT_EQ(env_flag(env, "ALLOW_LAN_ACCESS"), c.expected) << c.value.value_or("<unset>");
  }
  // The third argument answers only for an unset variable: "nope" is set, so it gives false and
  // not the default.
  EXPECT_TRUE(env_flag(MapEnvironment(), "X", true));
  EXPECT_FALSE(env_flag(MapEnvironment({{"X", "nope"}}), "X", true));
}

// Stricter than env_flag: "1", "yes" and "on" count as false, though letter case still does not
// matter, so "tRuE" is true. MAIL_USE_TLS is true by default, so its "on" row shows that a word
// which is not accepted turns the setting off instead of leaving the default.
TEST(Config, ExactTrueSettingsTakeOnlyTheWordTrue) {
  const struct {
    const char* key;
    const char* value;
    bool expected;
  } cases[] = {
      {"DEMO_MODE", "TRUE", true},           {"DEMO_MODE", "1", false},
      {"DISABLE_AI_FEATURES", "yes", false}, {"DISABLE_AI_FEATURES", "True", true},
      {"MAIL_USE_TLS", "false", false},      {"MAIL_USE_TLS", "on", false},
      {"USE_AI_PROXY", "tRuE", true},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.env.set(c.key, c.value);
    EXPECT_EQ(machine.load()->get_bool(c.key), c.expected) << c.key << "=" << c.value;
  }
}

// The system is passed in, so paths of any system can be judged on any host. The last row contains
// both the Windows and the macOS folder names and is still not an installed location under
// Os::other.
TEST(Config, InstalledLocations) {
  const struct {
    Os os;
    const char* path;
    bool expected;
  } cases[] = {
      {Os::windows, "C:\\Program Files (x86)\\Corbalt", true},
      {Os::windows, "C:\\Program Files\\Corbalt", true},
      {Os::windows, "D:\\Apps\\Corbalt", false},
      {Os::mac, "/Users/a/Corbalt.app/Contents/MacOS", true},
      {Os::mac, "/Applications/Tools/corbalt", true},
      {Os::mac, "/Users/a/src/corbalt", false},
      {Os::other, "/opt/Program Files/Applications/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_installed_location(c.os, c.path), c.expected) << c.path;
  }
}

TEST(Config, DataFolderOfPackagedBuilds) {
  const struct {
    Os os;
    bool with_local_app_data;
    fs::path relative;  // to home, or to LOCALAPPDATA when given
  } cases[] = {
      {Os::mac, false, "Library/Application Support/Corbalt"},
      {Os::windows, true, "Corbalt"},
      {Os::windows, false, "Corbalt"},
      {Os::other, false, ".corbalt"},
  };
  for (const auto& c : cases) {
    Machine machine(c.os, true);
    const fs::path local = machine.root.path() / "local";
    // Left unset in the second Windows row, where the data folder then falls back to the home
    // folder.
    if (c.with_local_app_data) machine.facts.local_app_data = local;
    const auto config = machine.load();
    const fs::path expected = (c.with_local_app_data ? local : machine.facts.home) / c.relative;
    const auto& values = config->load_time();
    EXPECT_EQ(values.user_data_dir, expected);
    // Nothing in the test creates this folder, so its presence shows that loading did.
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(values.user_settings_file, expected / "settings.env");
    EXPECT_EQ(config->get_string("UPLOAD_FOLDER"), (expected / "uploads").string());
    EXPECT_EQ(config->get_string("DATABASE_PATH"), (expected / "tolvix_demo.db").string());
    // On by default in a packaged build, while a run from source has it off.
    EXPECT_TRUE(config->get_bool("USE_AI_PROXY"));
    EXPECT_TRUE(fs::exists(expected / "secret.key"));
  }
}

TEST(Config, SourceRunKeepsEverythingInTheProgramFolder) {
  Machine machine(Os::windows, false);
  // On a POSIX host backslashes are ordinary characters, so this is one oddly named folder below
  // the root. The location check works on the text, which has no Program Files in it.
  machine.facts.program_dir = machine.root.path() / "D:\\Apps\\Corbalt";
  fs::create_directories(machine.facts.program_dir);
  const auto config = machine.load();
  const fs::path program = machine.facts.program_dir;
  const auto& values = config->load_time();
  EXPECT_FALSE(values.is_installed);
  EXPECT_EQ(values.user_data_dir, program);
  EXPECT_EQ(values.user_settings_file, program / ".env");
  EXPECT_EQ(config->get_string("UPLOAD_FOLDER"), (program / "app/static/uploads").string());
  EXPECT_EQ(config->get_string("BACKUP_PATH"), (program / "backups").string());
  EXPECT_EQ(config->get_string("IMPORTS_PATH"), (program / "imports").string());
  EXPECT_EQ(config->get_string("COLUMN_MAPPINGS_PATH"),
            (program / "column_mappings.json").string());
  EXPECT_FALSE(config->get_bool("USE_AI_PROXY"));
  // The per-user data folder must not appear as a side effect of a source run.
  EXPECT_FALSE(fs::exists(machine.facts.home / ".corbalt"));
}

TEST(Config, InstalledWindowsBuildUsesLocalAppData) {
  Machine machine(Os::windows, false);
  // The Windows folder name stands in the middle of the path, after the temporary root, so the
  // check cannot insist on finding it at the start.
  machine.facts.program_dir = machine.root.path() / "C:\\Program Files (x86)\\Corbalt";
  machine.facts.local_app_data = machine.root.path() / "local";
  const auto config = machine.load();
  EXPECT_TRUE(config->load_time().is_installed);
  // Installed and packaged are separate facts: being installed is enough to move the data folder,
  // even with the packaged flag off.
  EXPECT_FALSE(config->load_time().is_compiled);
  EXPECT_EQ(config->load_time().user_data_dir, machine.root.path() / "local" / "Corbalt");
}

TEST(Config, DotEnvNeverOverridesButSettingsEnvDoes) {
  Machine machine(Os::other, true);
  write_file(
      machine.facts.program_dir / ".env",
      "# comment\n\nALLOW_LAN_ACCESS=False\nDEFAULT_AI_MODEL=from-dotenv\nMAIL_SERVER=dotenv\n");
  // Either kind of quote is stripped from a value, and the space inside it is kept.
  write_file(machine.facts.home / ".corbalt" / "settings.env",
             "ALLOW_LAN_ACCESS='True'\nDEFAULT_CAPTURE_ACCOUNT=\"Visa 1234\"\n");
  machine.env.set("ALLOW_LAN_ACCESS", "False");
  machine.env.set("MAIL_SERVER", "from-env");
  const auto config = machine.load();
  // From weakest to strongest the sources are .env, the environment and settings.env.
  // ALLOW_LAN_ACCESS is False in the first two and still ends up True, MAIL_SERVER keeps
  // "from-env" over "dotenv", and DEFAULT_AI_MODEL, given only in .env, replaces the built-in
  // default.
  EXPECT_TRUE(config->load_time().allow_lan_access);
  EXPECT_TRUE(config->get_bool("ALLOW_LAN_ACCESS"));
  EXPECT_EQ(config->bind_host(), "0.0.0.0");
  EXPECT_EQ(config->get_string("DEFAULT_CAPTURE_ACCOUNT"), "Visa 1234");
  EXPECT_EQ(config->get_string("DEFAULT_AI_MODEL"), "from-dotenv");
  EXPECT_EQ(config->get_string("MAIL_SERVER"), "from-env");
  // The winning value is also written back to the environment, so later readers of the variable
  // agree with the configuration.
  EXPECT_EQ(machine.env.get("ALLOW_LAN_ACCESS"), "True");
}

TEST(Config, SourceRunIgnoresSettingsEnv) {
  Machine machine;
  // Covers both places where such a file could be picked up; a source run has .env in the program
  // folder as its settings file.
  write_file(machine.facts.program_dir / "settings.env", "ALLOW_LAN_ACCESS=True\n");
  write_file(machine.facts.home / ".corbalt" / "settings.env", "ALLOW_LAN_ACCESS=True\n");
  const auto config = machine.load();
  EXPECT_FALSE(config->load_time().allow_lan_access);
  EXPECT_EQ(config->bind_host(), "127.0.0.1");
}

TEST(Config, FormerInstallIsCopiedOnceAndBeatsTheSeed) {
  Machine machine(Os::other, true);
  const fs::path former = machine.facts.home / ".dravenel" / "prevel_demo.db";
  write_file(former, "former");
  // Set back by 48 hours so that a copy which keeps the modification time can be told from one
  // stamped with the present.
  const auto old_time = fs::last_write_time(former) - std::chrono::hours(48);
  fs::last_write_time(former, old_time);
  // Both sources exist, so the content of the new database shows which one is preferred.
  write_file(machine.facts.seed_dir / "tolvix_demo.db", "seed");

  machine.load();
  const fs::path database = machine.facts.home / ".corbalt" / "tolvix_demo.db";
  EXPECT_EQ(read_file(database), "former");
  EXPECT_EQ(fs::last_write_time(database), old_time);
  EXPECT_EQ(machine.console.str(), "[Migration] Copied database from Dravenel to Corbalt\n");
  // No unfinished copy may stay behind under the temporary name.
  EXPECT_FALSE(fs::exists(database.string() + ".partial"));

  // On the second start the new database already exists, so neither the changed former file nor a
  // message may come through.
  write_file(former, "changed later");
  machine.console.str("");
  machine.load();
  EXPECT_EQ(read_file(database), "former");
  EXPECT_EQ(machine.console.str(), "");
}

TEST(Config, SeedIsCopiedOnAPackagedFirstStartOnly) {
  for (const bool packaged : {true, false}) {
    Machine machine(Os::mac, packaged);
    // The program lies inside an .app bundle in both rounds and so counts as installed each time;
    // only the packaged flag differs.
    machine.facts.program_dir = machine.root.path() / "Corbalt.app/Contents/MacOS";
    machine.facts.seed_dir = machine.root.path() / "Corbalt.app/Contents/Resources/seed";
    write_file(machine.facts.seed_dir / "tolvix_demo.db", "seed");
    machine.load();
    const fs::path database =
        machine.facts.home / "Library/Application Support/Corbalt/tolvix_demo.db";
    if (packaged) {
      EXPECT_EQ(read_file(database), "seed");
      EXPECT_EQ(machine.console.str(),
                "[First Run] Copied seed database to " + database.string() + "\n");
    } else {
      EXPECT_FALSE(fs::exists(database)) << "an installed but unpackaged build has no seed";
    }
  }
}

TEST(Config, WholeNumberSettings) {
  Machine machine;
  // Loaded with nothing set, to get the defaults before the environment replaces them.
  auto config = machine.load();
  EXPECT_EQ(config->get_int("AUTO_LOGIN_USER_ID"), 1);
  EXPECT_EQ(config->get_int("MAIL_PORT"), 587);
  // Spaces around the number are accepted.
  machine.env.set("AUTO_LOGIN_USER_ID", " 7 ");
  machine.env.set("MAIL_PORT", "2525");
  config = machine.load();
  EXPECT_EQ(config->get_int("AUTO_LOGIN_USER_ID"), 7);
  EXPECT_EQ(config->get_int("MAIL_PORT"), 2525);
  for (const char* key : {"AUTO_LOGIN_USER_ID", "MAIL_PORT"}) {
    Machine bad;
    bad.env.set(key, "seven");
    // Text that is not a number stops the load instead of quietly falling back to the default.
    EXPECT_THROW(bad.load(), std::invalid_argument) << key;
  }
}

TEST(Config, DefaultsOfTheTable) {
  Machine machine;
  const auto config = machine.load();
  EXPECT_EQ(config->get_string("VERSION"), "2.8");
  EXPECT_EQ(config->get_string("APP_VERSION"), "2.8");
  EXPECT_FALSE(config->get_bool("DEMO_MODE"));
  EXPECT_FALSE(config->get_bool("DEBUG"));
  // DEBUG follows the run mode, so it needs a second machine with that variable set before
  // loading.
  Machine development;
  development.env.set(std::string(kRunModeVariable), "development");
  EXPECT_TRUE(development.load()->get_bool("DEBUG"));
  EXPECT_EQ(config->get_string("SESSION_TYPE"), "filesystem");
  EXPECT_TRUE(
      fs::path(config->get_string("SESSION_FILE_DIR")).filename().string().starts_with("tolvix"));
  EXPECT_EQ(config->get_string("SESSION_COOKIE_NAME"), "tolvix_web_demo_session");
  // This is 16 * 1024 * 1024.
  EXPECT_EQ(config->get_int("MAX_CONTENT_LENGTH"), 16777216);
  EXPECT_EQ(config->get_list("ALLOWED_EXTENSIONS"),
            (std::vector<std::string>{"gif", "jpg", "jpeg", "png", "pdf"}));
  EXPECT_TRUE(config->get_bool("REQUIRE_LOGIN"));
  EXPECT_TRUE(config->get_bool("MAIL_USE_TLS"));
  EXPECT_EQ(config->get_string("DEFAULT_AI_MODEL"), "gemini-3.1-pro-preview");
  EXPECT_EQ(config->get_string("SECONDARY_BACKUP_PATH"), "");
  // A missing key also reads as "" through get_string, so real absence has to be asked for with
  // has().
  EXPECT_FALSE(config->has("OPENAI_API_KEY"));
  EXPECT_FALSE(config->has("CLOUD_PROXY_KEY"));
  EXPECT_EQ(config->get_string("AI_PROXY_URL"), "https://proxy.corbalt.invalid/ask");
  EXPECT_EQ(config->get_string("OPENAI_API_BASE"), "https://api.openai.com");
  EXPECT_FALSE(config->get_bool("RESTORE_PENDING"));
  // The first start creates the key file, and the setting holds exactly the text of that file.
  EXPECT_EQ(config->get_string("SECRET_KEY").size(), 64u);
  EXPECT_EQ(read_file(machine.facts.program_dir / "secret.key"), config->get_string("SECRET_KEY"));
}

TEST(Config, EnvironmentOverridesServiceAddressesAndKeyFolder) {
  Machine machine;
  const fs::path keys = machine.root.path() / "keys";
  fs::create_directories(keys);
  machine.env.set("BEACON_URL", "http://127.0.0.1:9/beacon");
  machine.env.set("GEMINI_API_KEY", "g-key");
  machine.env.set("BACKUP_PATH", "/elsewhere");
  // Moves the key file rather than adding a second copy, which is why the program folder must stay
  // without one.
  machine.env.set("TOLVIX_SECRET_KEY_DIR", keys.string());
  const auto config = machine.load();
  EXPECT_EQ(config->get_string("BEACON_URL"), "http://127.0.0.1:9/beacon");
  EXPECT_EQ(config->find_string("GEMINI_API_KEY"), "g-key");
  EXPECT_EQ(config->get_string("BACKUP_PATH"), "/elsewhere");
  EXPECT_EQ(read_file(keys / "secret.key"), config->get_string("SECRET_KEY"));
  EXPECT_FALSE(fs::exists(machine.facts.program_dir / "secret.key"));
}

TEST(Config, TypedStore) {
  Config config{LoadTimeValues{}};
  // In C++ a string literal converts to bool more readily than to std::string, so this also checks
  // that set() keeps it as text.
  config.set("RESTORE_SUMMARY", "done");
  config.set("MAIL_PORT", 25);
  EXPECT_EQ(config.get_string("RESTORE_SUMMARY"), "done");
  EXPECT_EQ(config.get_int("MAIL_PORT"), 25);
  // Reading a stored value as the wrong type is an error, whereas a missing key is not: it gives
  // "" or nullopt.
  EXPECT_THROW(config.get_bool("MAIL_PORT"), std::logic_error);
  EXPECT_EQ(config.get_string("MISSING"), "");
  EXPECT_EQ(config.find_string("MISSING"), std::nullopt);
  config.erase("RESTORE_SUMMARY");
  EXPECT_FALSE(config.has("RESTORE_SUMMARY"));
}

TEST(Lan, ActuallyActiveJudgesTheBoundHost) {
  EXPECT_FALSE(lan_is_actually_active("::1", true));
  EXPECT_FALSE(lan_is_actually_active("localhost", true));
  EXPECT_FALSE(lan_is_actually_active("127.0.0.1", true));
  EXPECT_TRUE(lan_is_actually_active("0.0.0.0", false));
  EXPECT_TRUE(lan_is_actually_active("192.168.1.20", false));
  EXPECT_TRUE(lan_is_actually_active(std::nullopt, true));
  EXPECT_FALSE(lan_is_actually_active(std::nullopt, false));
  EXPECT_EQ(bind_host(true), "0.0.0.0");
  EXPECT_EQ(bind_host(false), "127.0.0.1");
}

TEST(Lan, RunningConfigurationKeepsTheLoadTimeAnswer) {
  LoadTimeValues values;
  values.allow_lan_access = true;
  Config config{values};
  config.set("ALLOW_LAN_ACCESS", false);  // switched off by a page: takes effect at restart
  EXPECT_EQ(config.bind_host(), "0.0.0.0");
  EXPECT_TRUE(config.lan_is_actually_active());
  // Once the address really bound is recorded, it outweighs the load-time flag, which is still
  // true here.
  config.set("ACTUAL_BIND_HOST", "127.0.0.1");
  EXPECT_FALSE(config.lan_is_actually_active());
}

TEST(Config, InitAppCreatesSessionAndUploadFolders) {
  const TempDir dir;
  Config config{LoadTimeValues{}};
  config.set("SESSION_FILE_DIR", (dir.path() / "tolvix_sessions").string());
  // The levels app and static do not exist yet, so init_app has to create parent folders too.
  config.set("UPLOAD_FOLDER", (dir.path() / "app/static/uploads").string());
  config.init_app();
  config.init_app();  // both may exist already
  EXPECT_TRUE(fs::is_directory(dir.path() / "tolvix_sessions"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "app/static/uploads"));
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(Platform, DetectsThisMachineFromTheEnvironment) {
  const MapEnvironment env({{"HOME", "/h"}, {"LOCALAPPDATA", "/l"}});
  // Without CORBALT_PACKAGED the program folder is the source tree, and the seed folder lies below
  // it.
  const PlatformFacts source = detect_platform(env);
  EXPECT_EQ(source.os, Os::other);
  EXPECT_FALSE(source.packaged);
  EXPECT_EQ(source.program_dir, fs::path(CORBALT_SOURCE_DIR));
  EXPECT_EQ(source.home, "/h");
  EXPECT_EQ(source.local_app_data, fs::path("/l"));
  EXPECT_EQ(source.seed_dir, fs::path(CORBALT_SOURCE_DIR) / "seed");

  const MapEnvironment packaged_env({{"CORBALT_PACKAGED", "1"}, {"CORBALT_SEED_DIR", "/s"}});
  // A packaged run takes the folder of the running executable instead, and CORBALT_SEED_DIR names
  // the seed folder outright. LOCALAPPDATA is absent here and must come out as nullopt, not as an
  // empty path.
  const PlatformFacts packaged = detect_platform(packaged_env);
  EXPECT_TRUE(packaged.packaged);
  EXPECT_EQ(packaged.program_dir, executable_dir());
  EXPECT_EQ(packaged.seed_dir, "/s");
  EXPECT_EQ(packaged.local_app_data, std::nullopt);
}

}  // namespace
}  // namespace core
