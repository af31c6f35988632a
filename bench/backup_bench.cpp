// Backups and restore over real HTTP on a generated ledger: a plain backup, an encrypted
// backup (its scrypt derivation is most of it), the Backup Management page over 20 database
// backups (each inspected once, then known by its file identity) and a restore of a plain
// backup, each as a median after a warm-up, beside the time SQLite spent in statements.
// Usage: bench_backup [--rows=N] [--repeats=N]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "generated_app.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int repeats = bench::argument(argc, argv, "--repeats=", 5);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::none);
  const fs::path backups = app.config().get_string("BACKUP_PATH");
  const fs::path live = app.config().get_string("DATABASE_PATH");
  const std::string token = bench::form_token(client->get("/backup/list-backups").body);
  const auto post = [&](const std::string& path, web::Params fields) {
    fields.set("csrf_token", token);
    return client->post_form(path, fields).status;
  };

  std::printf("backups, %d transactions (database file %.1f MB), %d runs each\n", rows,
              static_cast<double>(fs::file_size(live)) / 1e6, repeats);
  bench::report("POST backup-database (plain)",
                bench::measure([&] { return post("/backup/backup-database", {}); }, 302, repeats));
  const web::Params encrypted = {{"encrypt", "1"},
                                 {"password", "correct horse battery"},
                                 {"password_confirm", "correct horse battery"},
                                 {"hint", "bench"}};
  bench::report(
      "POST backup-database (encrypted)",
      bench::measure([&] { return post("/backup/backup-database", encrypted); }, 302, repeats));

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
  const auto start = std::chrono::steady_clock::now();
  client->get("/backup/list-backups");
  std::printf(
      "%-38s %7.2f ms (once)\n", "GET list-backups (19 unseen copies)",
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  bench::report(
      "GET list-backups (20 database backups)",
      bench::measure([&] { return client->get("/backup/list-backups").status; }, 200, repeats));

  const std::string restore = "/backup/restore/" + plain.filename().string();
  bench::report("POST restore (plain)", bench::measure(
                                            [&] {
                                              const int status = post(restore, {});
                                              // Serving again, so the next run restores too.
                                              app.config().set("RESTORE_PENDING", false);
                                              return status;
                                            },
                                            200, repeats));
  return 0;
}
