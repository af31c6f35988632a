/*
 * Covers what happens between the command line and a running server: arguments, printed texts, the
 * port, environment defaults and opening the browser. The functions are independent steps that a
 * caller combines; those about the browser all end in open_url, either on the calling thread or on
 * a detached one. On macOS run_mac_app_loop also builds an application delegate through the
 * Objective-C runtime, gives the main thread to the native loop and moves the server to another
 * thread.
 */
#include "core/settings/startup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "base/text.h"

#if defined(__APPLE__)
#include <dlfcn.h>
#include <objc/message.h>
#include <objc/runtime.h>
#endif

// Handed to posix_spawnp so that the browser opener inherits this process's environment; POSIX
// leaves the declaration to the program.
extern char** environ;

namespace core {

namespace {

constexpr std::string_view kDescription = "Corbalt Ambrel Edition";
constexpr std::string_view kSimulateFlag = "--simulate-installed";
constexpr std::string_view kSimulateHelp =
    "Simulate installed app mode (uses AppData paths instead of local folders)";

std::string rule(char c) {
  return std::string(60, c);
}

// Gives the part after the last slash, so "/opt/bin/corbalt" becomes "corbalt"; a path without a
// slash is used whole, and a missing argv[0] falls back to a fixed name.
std::string program_name(int argc, const char* const argv[]) {
  if (argc < 1 || argv[0] == nullptr) return "corbalt";
  const std::string_view path(argv[0]);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string usage_text(std::string_view program) {
  return "usage: " + std::string(program) + " [-h] [" + std::string(kSimulateFlag) + "]\n";
}

std::string help_text(std::string_view program) {
  std::ostringstream out;
  out << usage_text(program) << '\n'
      << kDescription << "\n\n"
      << "options:\n"
      << "  -h, --help            show this help message and exit\n"
      << "  " << kSimulateFlag << "  " << kSimulateHelp << '\n';
  return out.str();
}

CommandLine parse_command_line(int argc, const char* const argv[]) {
  CommandLine result;
  const std::string program = program_name(argc, argv);
  std::vector<std::string> refused;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == kSimulateFlag) {
      result.simulate_installed = true;
    } else if (arg == "-h" || arg == "--help") {
      // Help wins over everything read so far: a fresh result drops the simulate flag and the
      // refused arguments, so "--bad -h" still ends with status 0.
      return CommandLine{.exit_status = 0, .message = help_text(program)};
    } else {
      refused.emplace_back(arg);
    }
  }
  // Refused arguments are collected first so that one message names them all: "--a --b" ends in
  // "unrecognized arguments: --a --b".
  if (!refused.empty()) {
    std::string message = usage_text(program) + program + ": error: unrecognized arguments:";
    for (const auto& arg : refused) message += " " + arg;
    result.exit_status = 2;
    result.message = message + "\n";
  }
  return result;
}

std::string simulate_notice() {
  std::ostringstream out;
  out << '\n'
      << rule('!') << '\n'
      << "  SIMULATE INSTALLED MODE ENABLED\n"
      << "  App will use AppData paths as if installed in Program Files\n"
      << rule('!') << "\n\n";
  return out.str();
}

std::string banner_text(std::string_view version, int port,
                        const std::optional<std::string>& lan_ip) {
  std::ostringstream out;
  out << rule('=') << '\n'
      << "   CORBALT v" << version << " - AMBREL EDITION\n"
      << rule('=') << '\n'
      << "\n[*] On this computer:\n"
      << "    http://localhost:" << port << '\n';
  if (lan_ip) {
    out << "\n[*] On phones/tablets (WiFi):\n"
        << "    http://" << *lan_ip << ':' << port << '\n';
  }
  out << "\n[*] Press Ctrl+C to stop the server\n"
      << rule('=') << '\n'
      << "\nThanks for using Corbalt!\n\n";
  return out.str();
}

int listen_port(const Environment& env, bool packaged) {
  // Uses get rather than get_non_empty, so a PORT that is set but empty is an error and does not
  // fall back to the default.
  const auto value = env.get("PORT");
  if (!value) return packaged ? 5007 : 5008;
  const std::string_view text = base::trim(*value);
  int port = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars does not accept a leading plus, so it is stepped over: "+8080" gives 8080, while
  // "+" alone leaves nothing to parse and is refused.
  if (!text.empty() && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, port);
  // The end check refuses trailing text such as "80a", where from_chars stops at the "a" and
  // reports success; a number too large for int arrives as an error code.
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw std::invalid_argument("PORT is not a whole number: '" + *value + "'");
  }
  return port;
}

bool debug_mode(const Environment& env) {
  // An unset variable is nullopt and never equals the text; the comparison is exact, so
  // "Development" does not count.
  return env.get(kRunModeVariable) == "development";
}

void apply_environment_defaults(Environment& env) {
  for (const auto& [name, value] :
       {std::pair{"CUDA_VISIBLE_DEVICES", ""}, std::pair{"OMP_NUM_THREADS", "1"},
        std::pair{"MKL_NUM_THREADS", "1"}}) {
    // A variable set to an empty value counts as set and is kept. Libraries such as OpenMP read
    // these once as they start, so this has to run before they do.
    if (!env.has(name)) env.set(name, value);
  }
}

std::string local_url(int port, bool splash) {
  return "http://localhost:" + std::to_string(port) + (splash ? "/splash" : "");
}

BrowserCommand default_browser_command() {
#if defined(__APPLE__)
  return {"open"};
#else
  return {"xdg-open"};
#endif
}

bool open_url(const std::string& url, const BrowserCommand& command) {
  if (command.empty()) return false;
  // argv will point into these strings, so the URL is added before any pointer is taken; growing
  // args later could move them.
  std::vector<std::string> args = command;
  args.push_back(url);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawnp is fork + exec without a shell: the URL stays one argument. The opener's own
  // complaints (every browser it tried and missed) stay out of the terminal; the caller says
  // plainly what to do instead.
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The result is an error number, not -1 with errno, and argv[0] is looked up on PATH.
  const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting also reaps the child, so no zombie stays behind; a signal that interrupts the wait
  // only repeats it.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool should_open_browser(const Environment& env) {
  return !env.get_non_empty("LAUNCHED_BY_LAUNCHER").has_value();
}

void start_browser_opener(std::string url, std::chrono::milliseconds delay,
                          BrowserCommand command) {
  // The thread is detached and outlives this call, so it owns its copies of the URL and the
  // command. With no caller left to tell, a failure is reported on the console.
  std::thread([url = std::move(url), delay, command = std::move(command)] {
    std::this_thread::sleep_for(delay);
    if (!open_url(url, command)) {
      base::log::console("No browser could be opened here. Open " + url + " in your browser.");
    }
  }).detach();
}

// Sleeps and waits for the opener on the calling thread, unlike start_browser_opener, and drops
// the result of open_url.
void open_browser(int port, bool splash, std::chrono::milliseconds delay,
                  const BrowserCommand& command) {
  std::this_thread::sleep_for(delay);
  const std::string url = local_url(port, splash);
  base::log::console("");
  base::log::console("Opening browser to " + url + "...");
  base::log::console("");
  open_url(url, command);
}

#if defined(__APPLE__)

namespace {

// The reopen callback has a signature fixed by AppKit and cannot be handed the port;
// run_mac_app_loop stores it here before the loop starts.
int g_reopen_port = 0;

BOOL should_handle_reopen(id, SEL, id, BOOL) {
  // The opener gets its own thread, because waiting for it here would stall the application loop
  // that makes this call.
  start_browser_opener(local_url(g_reopen_port, true), std::chrono::milliseconds(0));
  return YES;
}

void did_finish_launching(id, SEL, id) {}

template <typename R, typename... A>
R send(id receiver, const char* selector, A... args) {
  using Fn = R (*)(id, SEL, A...);
  // objc_msgSend has to be called through the exact type of the target method, since arguments and
  // result follow that method's calling convention.
  return reinterpret_cast<Fn>(objc_msgSend)(receiver, sel_registerName(selector), args...);
}

// The application delegate class, made once through the Objective-C runtime.
Class delegate_class() {
  // A class name can be registered only once per process, so the static initialiser guards against
  // a second attempt; methods are added before the pair is registered.
  static Class cls = [] {
    Class made = objc_allocateClassPair(objc_getClass("NSObject"), "CorbaltAppDelegate", 0);
    class_addMethod(made, sel_registerName("applicationShouldHandleReopen:hasVisibleWindows:"),
                    reinterpret_cast<IMP>(should_handle_reopen), "c@:@c");
    class_addMethod(made, sel_registerName("applicationDidFinishLaunching:"),
                    reinterpret_cast<IMP>(did_finish_launching), "v@:@");
    objc_registerClassPair(made);
    return made;
  }();
  return cls;
}

bool load_appkit() {
  // The framework is loaded at run time and its handle is never closed, so its classes stay
  // available; the class lookup confirms that the load was of use.
  return dlopen("/System/Library/Frameworks/AppKit.framework/AppKit", RTLD_LAZY) != nullptr &&
         objc_getClass("NSApplication") != nullptr;
}

}  // namespace

#endif

void run_mac_app_loop(int port, const Environment& env, const RunServer& run_server) {
#if defined(__APPLE__)
  if (load_appkit()) {
    g_reopen_port = port;
    id app = send<id>(reinterpret_cast<id>(objc_getClass("NSApplication")), "sharedApplication");
    id delegate = send<id>(send<id>(reinterpret_cast<id>(delegate_class()), "alloc"), "init");
    // NSApplication does not retain its delegate; nothing here releases the object, so it lives as
    // long as the process.
    send<void>(app, "setDelegate:", delegate);
    if (should_open_browser(env)) start_browser_opener(local_url(port, true));
    // The server must be started before "run", which takes over this thread. run_server is
    // captured by copy because the detached thread may outlast the caller's reference.
    std::thread([port, run_server] { run_server(port, false); }).detach();
    send<void>(app, "run");
    return;
  }
#else
  (void)env;
#endif
  base::log::warning("The native application loop is not available; serving without it");
  run_server(port, false);
}

}  // namespace core
