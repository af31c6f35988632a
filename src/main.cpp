// The program: reads its one flag, builds the application, proves the database can be read,
// prints the banner, opens the browser and serves until stopped.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "app/create_app.h"
#include "base/log.h"
#include "core/records/ledger_sums.h"
#include "core/settings/config.h"
#include "core/settings/network_address.h"
#include "core/settings/platform.h"
#include "core/settings/startup.h"
#include "db/database.h"
#include "db/session.h"
#include "web/application.h"

namespace {

struct Counts {
  std::int64_t users = 0;
  std::int64_t transactions = 0;
};

Counts count_rows(db::Database& database) {
  db::Session session(database);
  Counts counts;
  counts.users = session.scalar_int(R"(SELECT COUNT(*) FROM "user")").value_or(0);
  counts.transactions = core::ledger_row_count(session);
  session.rollback();
  return counts;
}

// The single place where the server is bound and started; returns once it was stopped and
// the database closed.
void run_server(app::CorbaltApp& corbalt, int port, bool debug) {
  const std::string host = corbalt.config().bind_host();
  corbalt.config().set("ACTUAL_BIND_HOST", host);
  corbalt.config().set("DEBUG", debug);
  if (debug) base::log::set_level(base::log::Level::Debug);
  switch (corbalt.web().serve(host, port)) {
    case web::Application::ServeEnd::not_bound:
      throw std::runtime_error("could not listen on " + host + ":" + std::to_string(port));
    case web::Application::ServeEnd::requests_left_running:
      // Their threads cannot be waited for: the process leaves without them.
      corbalt.shut_down(true);
      base::log::info("Stopped");
      std::fflush(nullptr);
      std::_Exit(0);
    case web::Application::ServeEnd::stopped:
      break;
  }
  corbalt.shut_down();
  base::log::info("Stopped");
}

int run(int argc, const char* const argv[]) {
  const auto command_line = core::parse_command_line(argc, argv);
  if (command_line.exit_status) {
    (*command_line.exit_status == 0 ? std::cout : std::cerr) << command_line.message;
    return *command_line.exit_status;
  }
  core::ProcessEnvironment env;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (command_line.simulate_installed) {
    env.set("SIMULATE_INSTALLED", "1");
    std::cout << core::simulate_notice() << std::flush;
  }
  core::apply_environment_defaults(env);

  const auto facts = core::detect_platform(env);
  std::unique_ptr<app::CorbaltApp> corbalt;
  Counts counts;
  try {
    corbalt = app::create_app(core::load_config(facts, env));
    counts = count_rows(corbalt->database());
    base::log::info(fmt::format("Database loaded: {} users, {} transactions", counts.users,
                                counts.transactions));
  } catch (const std::exception& e) {
    base::log::error(fmt::format("Database error: {}", e.what()));
    // A damaged file is served read-only, so that its pages say so and a backup can be
    // restored from inside the program.
    if (!corbalt || !corbalt->database().health().damaged()) return 1;
  }

  const bool packaged = facts.packaged;
  const int port = core::listen_port(env, packaged);
  const bool debug = core::debug_mode(env);
  std::cout << core::banner_text(corbalt->config().get_string("APP_VERSION"), port,
                                 core::local_ipv4())
            << std::flush;
  base::log::info(fmt::format("Starting development server on port {}", port));
  base::log::info(
      fmt::format("Demo mode: {}", corbalt->config().get_bool("DEMO_MODE") ? "True" : "False"));

  if (facts.os == core::Os::mac && packaged) {
    // The application loop never returns by itself: serving's end is the process's end.
    core::run_mac_app_loop(port, env, [&corbalt](int p, bool d) {
      run_server(*corbalt, p, d);
      std::fflush(nullptr);
      std::_Exit(0);
    });
    return 0;
  }
  if (core::should_open_browser(env)) core::start_browser_opener(core::local_url(port, packaged));
  run_server(*corbalt, port, debug);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Each worker thread would otherwise get an allocator arena of its own, and memory freed
  // after a large page stays held by that arena.
  mallopt(M_ARENA_MAX, 2);
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
