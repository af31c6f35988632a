#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/platform.h"

namespace core {

// --- command line -------------------------------------------------------------------------

struct CommandLine {
  bool simulate_installed = false;
  // Set when the program must end at once: 0 after --help, 2 after a refused argument.
  std::optional<int> exit_status;
  // What to print before ending: the help (standard output) or usage and error (standard error).
  std::string message;
};

// Accepts `--simulate-installed` and `-h`/`--help`; anything else is refused with the usage.
CommandLine parse_command_line(int argc, const char* const argv[]);
std::string usage_text(std::string_view program);
std::string help_text(std::string_view program);

// --- texts printed at start ---------------------------------------------------------------

// The notice printed when --simulate-installed is given (ends with an empty line).
std::string simulate_notice();

// The start-up banner; the home-network lines appear only when `lan_ip` is given.
std::string banner_text(std::string_view version, int port,
                        const std::optional<std::string>& lan_ip);

// --- start-up values ----------------------------------------------------------------------

// PORT when set (a whole number, else std::invalid_argument), else 5007 packaged / 5008 source.
int listen_port(const Environment& env, bool packaged);

// The run-mode variable; its value "development" switches the server's debugging on.
inline constexpr std::string_view kRunModeVariable = "CORBALT_ENV";
bool debug_mode(const Environment& env);

// Keeps numeric libraries on one thread and off any graphics processor, where not set already.
void apply_environment_defaults(Environment& env);

// --- browser ------------------------------------------------------------------------------

// "http://localhost:<port>", with "/splash" appended when `splash`.
std::string local_url(int port, bool splash);

// An argument vector; the URL is appended as its last argument. Never run through a shell.
using BrowserCommand = std::vector<std::string>;
BrowserCommand default_browser_command();

// Runs `command` with `url` and waits for it; false when it could not run or failed.
bool open_url(const std::string& url, const BrowserCommand& command = default_browser_command());

// False when LAUNCHED_BY_LAUNCHER is set (to anything non-empty): the launcher opens the window.
bool should_open_browser(const Environment& env);

inline constexpr std::chrono::milliseconds kBrowserDelay{1500};

// Starts a detached thread that waits `delay` and opens `url`; failures are ignored.
void start_browser_opener(std::string url, std::chrono::milliseconds delay = kBrowserDelay,
                          BrowserCommand command = default_browser_command());

// Waits `delay`, prints an empty line, "Opening browser to {url}..." and an empty line, and
// opens the local address (with "/splash" when `splash`).
void open_browser(int port, bool splash, std::chrono::milliseconds delay = kBrowserDelay,
                  const BrowserCommand& command = default_browser_command());

// --- macOS application loop ---------------------------------------------------------------

using RunServer = std::function<void(int port, bool debug)>;

// Serving for packaged macOS builds: the native application loop on the main thread (reopening
// from the Dock opens "/splash") and `run_server` on a detached thread, debugging off. Where the
// native loop is unavailable (always off macOS) it logs a warning and calls run_server(port,
// false) on this thread; no browser is opened on that path.
void run_mac_app_loop(int port, const Environment& env, const RunServer& run_server);

}  // namespace core
