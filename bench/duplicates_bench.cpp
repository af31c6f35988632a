// The duplicate finder at its defaults over generated ledgers of about sixty rows a day:
// 100,000 rows over five years and 1,000,000 over forty-five, and the latter again with
// descriptions of one shape ("MERCHANT 0123 STORE #45", about 198,000 distinct), each as the
// median of a few runs with the number of pairs found and a checksum of them in their order
// (ids and ratios), which a faster finder must give back unchanged. --rows=N --years=N [--stores=1]
// measures one ledger of that shape alone (--rows=1000000 --years=5 is the denser ledger of
// earlier figures); --runs=N sets the runs.
// With CORBALT_BENCH_DATA set to a folder, each generated ledger is kept there for later runs.
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/maintenance.h"
#include "base/log.h"
#include "db/database.h"
#include "db/session.h"
#include "ledger/review/duplicates.h"
#include "ledger_database.h"
#include "request_timing.h"

namespace {

namespace fs = std::filesystem;

using bench::Descriptions;

fs::path ledger_file(int rows, int years, Descriptions descriptions) {
  const char* kept = std::getenv("CORBALT_BENCH_DATA");
  const fs::path folder = kept ? fs::path(kept) : fs::temp_directory_path();
  return folder / ("duplicates_bench_" + std::to_string(rows) + "_" + std::to_string(years) +
                   (descriptions == Descriptions::stores ? "_stores" : "") + ".db");
}

fs::path prepared_ledger(int rows, int years, Descriptions descriptions) {
  const fs::path file = ledger_file(rows, years, descriptions);
  if (std::getenv("CORBALT_BENCH_DATA") && fs::exists(file)) return file;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
  db::Database database(file);
  app::create_all_tables(database);
  db::Session session(database);
  bench::fill_ledger(session, rows, years, descriptions);
  session.commit();
  return file;
}

// The checksum so far with one more pair: its ids and the bits of its ratio, in order.
std::uint64_t mixed(std::uint64_t checksum, const ledger::DuplicatePair& pair) {
  for (const std::uint64_t part :
       {static_cast<std::uint64_t>(pair.first), static_cast<std::uint64_t>(pair.second),
        std::bit_cast<std::uint64_t>(pair.similarity)}) {
    checksum = (checksum ^ part) * 0x100000001B3ull + (checksum >> 29);
  }
  return checksum;
}

void measure_finder(int rows, int years, Descriptions descriptions, int runs) {
  db::Database database(prepared_ledger(rows, years, descriptions));
  // The program's own indexes, as its next start would lay them down over the file.
  app::run_startup_maintenance(database);
  std::vector<double> seconds;
  std::size_t pairs = 0;
  std::uint64_t checksum = 0;
  for (int run = 0; run < runs; ++run) {
    db::Session session(database);
    pairs = 0;
    checksum = 0;
    const auto started = std::chrono::steady_clock::now();
    ledger::find_duplicates(session, {}, [&](const ledger::DuplicatePair& pair) {
      ++pairs;
      checksum = mixed(checksum, pair);
    });
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  std::int64_t distinct = 0;
  {
    db::Session session(database);
    distinct =
        session.scalar_int("SELECT COUNT(DISTINCT description) FROM \"transaction\"").value_or(0);
  }
  std::printf(
      "find_duplicates, %d rows over %d years, %lld distinct descriptions: median %.2f s of %d "
      "runs, %zu pairs (checksum %016llx)\n",
      rows, years, static_cast<long long>(distinct), bench::median(seconds), runs, pairs,
      static_cast<unsigned long long>(checksum));
}

}  // namespace

int main(int argc, char** argv) {
  base::log::set_stderr_enabled(false);
  const int runs = bench::argument(argc, argv, "--runs=", 3);
  const int rows = bench::argument(argc, argv, "--rows=", 0);
  if (rows > 0) {
    measure_finder(rows, bench::argument(argc, argv, "--years=", 5),
                   bench::argument(argc, argv, "--stores=", 0) ? Descriptions::stores
                                                               : Descriptions::merchants,
                   runs);
    return 0;
  }
  measure_finder(100000, 5, Descriptions::merchants, runs);
  measure_finder(1000000, 45, Descriptions::merchants, runs);
  measure_finder(1000000, 45, Descriptions::stores, runs);
  return 0;
}
