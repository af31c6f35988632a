// Backups and restore over real HTTP on a generated ledger: a plain backup, an encrypted
// backup (its scrypt derivation is most of it), the Backup Management page over 20 database
// backups (each one inspected once, then by its file identity), and a restore of a plain backup,
// each as a median. Usage: bench_backup [--rows=N] [--repeats=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/log.h"
#include "core/config.h"
#include "db/session.h"
#include "ledger_database.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int argument(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with(name)) return std::atoi(arg.c_str() + name.size());
  }
  return fallback;
}

// Median of `count` runs of `step`, which answers its HTTP status; another status than
// `expected` ends the benchmark, since its figure would not be the step's.
double median_ms(const std::function<int()>& step, int expected, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    const int status = step();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (status != expected) {
      std::fprintf(stderr, "unexpected HTTP status %d\n", status);
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string form_token(const std::string& page) {
  const std::string marker = "name=\"csrf_token\" value=\"";
  const auto at = page.find(marker) + marker.size();
  return page.substr(at, page.find('"', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argument(argc, argv, "--rows=", 100000);
  const int repeats = argument(argc, argv, "--repeats=", 5);
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");
  {
    db::Session session(app.database());
    bench::fill_ledger(session, rows);
    session.commit();
  }
  app::run_startup_maintenance(app.database());
  const fs::path backups = app.config().get_string("BACKUP_PATH");
  const fs::path live = app.config().get_string("DATABASE_PATH");
  const std::string token = form_token(client->get("/backup/list-backups").body);
  const auto post = [&](const std::string& path, web::Params fields) {
    fields.set("csrf_token", token);
    return client->post_form(path, fields).status;
  };

  std::printf("backups, %d transactions (database file %.1f MB), median of %d\n", rows,
              static_cast<double>(fs::file_size(live)) / 1e6, repeats);
  std::printf("%-40s %8.1f ms\n", "POST backup-database (plain)",
              median_ms([&] { return post("/backup/backup-database", {}); }, 302, repeats));
  const web::Params encrypted = {{"encrypt", "1"},
                                 {"password", "correct horse battery"},
                                 {"password_confirm", "correct horse battery"},
                                 {"hint", "bench"}};
  std::printf("%-40s %8.1f ms\n", "POST backup-database (encrypted)",
              median_ms([&] { return post("/backup/backup-database", encrypted); }, 302, repeats));

  // Twenty database backups of the generated ledger in the folder.
  fs::path plain;
  for (const auto& entry : fs::directory_iterator(backups)) {
    if (entry.path().extension() == ".db") plain = entry.path();
  }
  for (int i = 1; i < 20; ++i) {
    fs::copy_file(plain, backups / ("copy_" + std::to_string(i) + ".db"),
                  fs::copy_options::overwrite_existing);
  }
  // The first view inspects the nineteen copies it has not seen; later views reuse that.
  std::printf("%-40s %8.1f ms\n", "GET list-backups (19 unseen copies)",
              median_ms([&] { return client->get("/backup/list-backups").status; }, 200, 1));
  std::printf("%-40s %8.1f ms\n", "GET list-backups (20 database backups)",
              median_ms([&] { return client->get("/backup/list-backups").status; }, 200, repeats));

  const std::string restore = "/backup/restore/" + plain.filename().string();
  std::printf("%-40s %8.1f ms\n", "POST restore (plain)",
              median_ms(
                  [&] {
                    const int status = post(restore, {});
                    // Back to serving, so the
                    // next run restores again.
                    app.config().set("RESTORE_PENDING", false);
                    return status;
                  },
                  200, repeats));
  return 0;
}
