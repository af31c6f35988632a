// The encrypted backup over real HTTP on a generated ledger, beside its floor in the same run:
// SQLite's online backup of the database into memory, the scrypt derivation of the key and
// AES-256-GCM over the image, each timed alone. Also the memory the backup takes above the
// server's own at its peak. Medians of a few runs after one warm-up.
// Usage: bench_encrypted_backup [--rows=N] [--repeats=N]
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backup/encrypted_backup.h"
#include "base/log.h"
#include "core/settings/config.h"
#include "generated_app.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace fs = std::filesystem;

namespace {

struct Times {
  double wall_ms = 0;
  // The whole process's processor time: the server's thread included, and steadier than the
  // wall clock on a machine that is busy with other work.
  double cpu_ms = 0;
};

double cpu_now_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Times median(const std::function<void()>& work, int repeats) {
  work();
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_now_ms();
    work();
    cpu.push_back(cpu_now_ms() - cpu_start);
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void print(const char* name, const Times& times) {
  std::printf("%-40s %9.1f ms   CPU %9.1f ms\n", name, times.wall_ms, times.cpu_ms);
}

// The process's resident set in MiB: now ("VmRSS:") or its peak since the last reset ("VmHWM:").
double resident_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The database in memory by online backup, as its serialised image.
std::string backup_into_memory(const fs::path& live) {
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  sqlite3_open_v2(live.c_str(), &from, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_open(":memory:", &to);
  sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
  sqlite3_backup_step(copy, -1);
  sqlite3_backup_finish(copy);
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(to, "main", &size, 0);
  std::string image(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  sqlite3_free(data);
  sqlite3_close(to);
  sqlite3_close(from);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int repeats = bench::argument(argc, argv, "--repeats=", 3);
  base::log::set_stderr_enabled(false);

  test_support::TestApp app;
  auto client = bench::open_generated_ledger(app, rows, bench::Plans::none);
  const fs::path backups = app.config().get_string("BACKUP_PATH");
  const fs::path live = app.config().get_string("DATABASE_PATH");
  const std::string token = bench::form_token(client->get("/backup/list-backups").body);
  const std::string password = "correct horse battery";
  const web::Params form = {{"csrf_token", token},
                            {"encrypt", "1"},
                            {"password", password},
                            {"password_confirm", password},
                            {"hint", "bench"}};
  // Each run leaves its file; the next one starts from an empty folder.
  const auto encrypted_backup = [&] {
    const int status = client->post_form("/backup/backup-database", form).status;
    const auto after = client->get("/backup/list-backups").body;
    if (status != 302 || after.find("Encrypted backup created successfully") == std::string::npos) {
      std::fprintf(stderr, "the encrypted backup failed\n");
      std::exit(1);
    }
    fs::remove_all(backups);
  };

  const std::string image = backup_into_memory(live);
  std::printf("encrypted backup, %d transactions (database image %.1f MB), %d runs each\n", rows,
              static_cast<double>(image.size()) / 1e6, repeats);
  const Times backup = median([&] { backup_into_memory(live); }, repeats);
  const std::string salt(backup::SALT_LEN, 's');
  std::string key;
  const Times scrypt = median(
      [&] {
        key = backup::derive_key(password, salt, backup::SCRYPT_LOG2_N, backup::SCRYPT_R,
                                 backup::SCRYPT_P);
      },
      repeats);
  const std::string nonce(backup::NONCE_LEN, 'n');
  const Times gcm = median([&] { backup::aes_256_gcm_seal(key, nonce, "header", image); }, repeats);
  const Times floor = {backup.wall_ms + scrypt.wall_ms + gcm.wall_ms,
                       backup.cpu_ms + scrypt.cpu_ms + gcm.cpu_ms};
  print("floor: online backup into memory", backup);
  print("floor: scrypt (2^17, 8, 1)", scrypt);
  print("floor: AES-256-GCM over the image", gcm);
  print("floor: sum", floor);

  const Times route = median(encrypted_backup, repeats);
  print("POST backup-database (encrypted)", route);
  std::printf("%-40s %9.2fx          CPU %9.2fx\n", "  against the floor",
              route.wall_ms / floor.wall_ms, route.cpu_ms / floor.cpu_ms);
  const double idle = resident_mib("VmRSS:");
  reset_peak();
  encrypted_backup();
  std::printf("%-40s %9.1f MiB (%.1fx the image)\n", "memory at its peak above the server's",
              resident_mib("VmHWM:") - idle,
              (resident_mib("VmHWM:") - idle) * 1024 * 1024 / static_cast<double>(image.size()));
  return 0;
}
