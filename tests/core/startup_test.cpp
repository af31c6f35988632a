/*
 * Checks the steps around starting the program: reading the command line, printing the notice and
 * banner, choosing the port and run mode, and opening the browser. Settings are read from an
 * environment object passed in, so no test depends on the variables of the real process. Browser
 * tests replace the opener with a small shell command that records what it was given.
 */
#include "core/settings/startup.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "core_test_temp_dir.h"

namespace core {
namespace {

using core_test::read_file;
using core_test::TempDir;

// Puts a program path in front, since argv[0] is the program and not an option. The vector is
// taken by value, so the insert does not touch the caller's list.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/corbalt");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

// An absent exit_status means the program should go on. It is not the same as 0: --help sets 0,
// which ends the program with success, and an unknown argument sets 2. The error lists just what
// was not recognized, so the valid flag before --port 9 is left out.
TEST(CommandLine, AcceptsOnlyTheOneFlag) {
  EXPECT_FALSE(parse({}).simulate_installed);
  EXPECT_FALSE(parse({}).exit_status);

  const auto simulate = parse({"--simulate-installed"});
  EXPECT_TRUE(simulate.simulate_installed);
  EXPECT_FALSE(simulate.exit_status);

  const auto refused = parse({"--simulate-installed", "--port", "9"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.message,
            "usage: corbalt [-h] [--simulate-installed]\n"
            "corbalt: error: unrecognized arguments: --port 9\n");

  const auto help = parse({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.message.find("Corbalt Ambrel Edition"), std::string::npos);
  EXPECT_NE(help.message.find("Simulate installed app mode (uses AppData paths instead of local "
                              "folders)"),
            std::string::npos);
}

TEST(StartupTexts, SimulateNotice) {
  const std::string bangs(60, '!');
  EXPECT_EQ(simulate_notice(),
            "\n" + bangs +
                "\n  SIMULATE INSTALLED MODE ENABLED\n"
                "  App will use AppData paths as if installed in Program Files\n" +
                bangs + "\n\n");
}

// Both cases share the same head and tail. Without an address the whole phone block goes,
// including its blank line.
TEST(StartupTexts, BannerShowsThePhoneAddressOnlyWhenFound) {
  const std::string rule(60, '=');
  const std::string head = rule + "\n   CORBALT v2.8 - AMBREL EDITION\n" + rule +
                           "\n\n[*] On this computer:\n    http://localhost:5008\n";
  const std::string tail =
      "\n[*] Press Ctrl+C to stop the server\n" + rule + "\n\nThanks for using Corbalt!\n\n";
  EXPECT_EQ(banner_text("2.8", 5008, std::nullopt), head + tail);
  EXPECT_EQ(banner_text("2.8", 5008, "192.168.1.20"),
            head + "\n[*] On phones/tablets (WiFi):\n    http://192.168.1.20:5008\n" + tail);
}

// The flag picks the default, 5007 or 5008, and PORT overrides either one. Spaces around the
// number are accepted, but the whole text must be an integer: 80x throws instead of being read as
// 80.
TEST(StartupValues, ListenPort) {
  EXPECT_EQ(listen_port(MapEnvironment(), true), 5007);
  EXPECT_EQ(listen_port(MapEnvironment(), false), 5008);
  EXPECT_EQ(listen_port(MapEnvironment({{"PORT", "6001"}}), true), 6001);
  EXPECT_EQ(listen_port(MapEnvironment({{"PORT", " 6002 "}}), false), 6002);
  for (const char* bad : {"", "abc", "50.5", "80x"}) {
    EXPECT_THROW(listen_port(MapEnvironment({{"PORT", bad}}), false), std::invalid_argument) << bad;
  }
}

// Defaults fill in just what is unset: OMP_NUM_THREADS keeps its 4 while MKL_NUM_THREADS becomes
// 1.
TEST(StartupValues, EnvironmentDefaultsKeepExistingValues) {
  MapEnvironment env({{"OMP_NUM_THREADS", "4"}});
  apply_environment_defaults(env);
  EXPECT_EQ(env.get("CUDA_VISIBLE_DEVICES"), "");
  EXPECT_EQ(env.get("OMP_NUM_THREADS"), "4");
  EXPECT_EQ(env.get("MKL_NUM_THREADS"), "1");
}

TEST(StartupValues, LauncherAndRunMode) {
  EXPECT_TRUE(should_open_browser(MapEnvironment()));
  // The variable has to hold a value to count; set but empty, it still lets the browser open.
  EXPECT_TRUE(should_open_browser(MapEnvironment({{"LAUNCHED_BY_LAUNCHER", ""}})));
  EXPECT_FALSE(should_open_browser(MapEnvironment({{"LAUNCHED_BY_LAUNCHER", "1"}})));
  EXPECT_TRUE(debug_mode(MapEnvironment({{std::string(kRunModeVariable), "development"}})));
  EXPECT_FALSE(debug_mode(MapEnvironment({{std::string(kRunModeVariable), "production"}})));
  EXPECT_EQ(local_url(5007, true), "http://localhost:5007/splash");
  EXPECT_EQ(local_url(5008, false), "http://localhost:5008");
}

// The URL reaches the opener as one argument and is never read by a shell.
TEST(BrowserOpener, PassesTheUrlAsOneArgument) {
  const TempDir dir;
  const auto out = dir.path() / "url";
  const auto pwned = dir.path() / "pwned";
  // With sh -c the first argument after the script becomes $0 and the next becomes $1. Here $0 is
  // the output file and $1 is the URL that open_url adds at the end, so the script writes the URL
  // to the file exactly as received.
  const BrowserCommand recorder = {"/bin/sh", "-c", "printf %s \"$1\" > \"$0\"", out.string()};
  // Were a shell to expand this URL, the touch inside $(...) would create the pwned file, whose
  // absence is checked below.
  const std::string url = "http://localhost:1/?a=1&b=$(touch " + pwned.string() + ");x";
  EXPECT_TRUE(open_url(url, recorder));
  EXPECT_EQ(read_file(out), url);
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

// Covers a program that does not exist, one that exits with a failure status, and an empty
// command. All three give false, so callers need no try block.
TEST(BrowserOpener, FailuresAreReportedNotThrown) {
  EXPECT_FALSE(open_url("http://localhost:1", {"/nonexistent/browser"}));
  EXPECT_FALSE(open_url("http://localhost:1", {"false"}));
  EXPECT_FALSE(open_url("http://localhost:1", {}));
}

TEST(BrowserOpener, OpenBrowserAnnouncesTheUrl) {
  const TempDir dir;
  const auto out = dir.path() / "url";
  const base::log::Capture log;
  // The zero delay skips the pause before opening. The file can be read straight after because the
  // call returns once the opener has finished.
  open_browser(5007, true, std::chrono::milliseconds(0),
               {"/bin/sh", "-c", "printf %s \"$1\" > \"$0\"", out.string()});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "", "Opening browser to http://localhost:5007/splash...", ""}));
  EXPECT_EQ(read_file(out), "http://localhost:5007/splash");
}

#if !defined(__APPLE__)
TEST(MacAppLoop, ServesOnThisThreadWithDebuggingOffElsewhere) {
  // Stays empty unless the callback runs, and it is read right after the call, so serving has to
  // happen before run_mac_app_loop returns.
  std::optional<std::pair<int, bool>> served;
  run_mac_app_loop(5007, MapEnvironment(), [&](int port, bool debug) { served = {port, debug}; });
  ASSERT_TRUE(served);
  EXPECT_EQ(served->first, 5007);
  EXPECT_FALSE(served->second);
}
#endif

}  // namespace
}  // namespace core
