// Start-up over databases of 100,000 and 1,000,000 transactions: the look at the file's first
// pages, table creation, the six maintenance steps and the category seed, as the application
// runs them before its first request, and each step of a later start on its own; and the check
// of every page that runs in the background after the first answer. With CORBALT_BENCH_DATA set to
// a folder, the generated files are kept there and reused by the next run. The later start is also
// timed with the file's pages dropped from the page cache before each start, as after a reboot.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "app/maintenance.h"
#include "base/log.h"
#include "core/records/ledger_sums_upkeep.h"
#include "db/database.h"
#include "db/file_check.h"
#include "generate_database.h"
#include "ledger/transaction_writes.h"

namespace {

std::map<int, std::filesystem::path> pristine_files;

std::filesystem::path data_folder() {
  const char* kept = std::getenv("CORBALT_BENCH_DATA");
  return kept ? std::filesystem::path(kept) : std::filesystem::temp_directory_path();
}

const std::filesystem::path& pristine(int transactions) {
  auto& path = pristine_files[transactions];
  if (path.empty()) {
    path = data_folder() / ("corbalt_bench_pristine_" + std::to_string(transactions) + ".db");
    if (!std::getenv("CORBALT_BENCH_DATA") || !std::filesystem::exists(path)) {
      bench::generate_database(path, transactions);
    }
  }
  return path;
}

// A database file with its log and shared-memory files: a log left beside a new copy would be
// replayed into it.
void remove_database(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

void copy_pristine(int transactions, const std::filesystem::path& work) {
  remove_database(work);
  std::filesystem::copy_file(pristine(transactions), work);
}

void start(const std::filesystem::path& file) {
  db::Database database(file);
  database.check_file_at_start();
  app::create_all_tables(database);
  app::run_startup_maintenance(database);
  app::seed_default_categories(database);
}

// The first start after the file arrived (a restored backup): every repair has work.
void BM_FirstStart(benchmark::State& state) {
  const auto work = std::filesystem::temp_directory_path() / "corbalt_bench_work.db";
  for (auto _ : state) {
    state.PauseTiming();
    copy_pristine(static_cast<int>(state.range(0)), work);
    state.ResumeTiming();
    start(work);
  }
  remove_database(work);
}

// A copy of the pristine file that has been started once, so every step finds nothing to do.
std::filesystem::path started_copy(int transactions) {
  const auto work = std::filesystem::temp_directory_path() / "corbalt_bench_later.db";
  copy_pristine(transactions, work);
  start(work);
  return work;
}

// Every later start: the steps find nothing to change.
void BM_LaterStart(benchmark::State& state) {
  const auto work = started_copy(static_cast<int>(state.range(0)));
  for (auto _ : state) start(work);
  remove_database(work);
}

// Writes the file back and lets the kernel drop its pages, as a reboot would.
void drop_cached_pages(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const int descriptor = ::open((file.string() + suffix).c_str(), O_RDWR);
    if (descriptor < 0) continue;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
  }
}

// A later start after a reboot: none of the file's pages are in the page cache.
void BM_LaterStartCold(benchmark::State& state) {
  const auto work = started_copy(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    drop_cached_pages(work);
    state.ResumeTiming();
    start(work);
  }
  remove_database(work);
}

// One look at a started file, warm and after a reboot (the second argument 1): the first
// pages before a start, or the check of every page that follows the first answer.
template <class Look>
void time_looks(benchmark::State& state, Look&& look) {
  const auto work = started_copy(static_cast<int>(state.range(0)));
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      drop_cached_pages(work);
      state.ResumeTiming();
    }
    if (!look(work)) state.SkipWithError("damage found in a sound file");
  }
  state.SetLabel(cold ? "cold page cache" : "warm");
  remove_database(work);
}

void BM_FirstPagesAtOpen(benchmark::State& state) {
  time_looks(state, [](const std::filesystem::path& file) {
    return !db::damage_seen_at_open(file).has_value();
  });
}

void BM_EveryPageCheck(benchmark::State& state) {
  const std::atomic<bool> never_stopped = false;
  time_looks(state, [&never_stopped](const std::filesystem::path& file) {
    return db::check_every_page(file, never_stopped).outcome == db::PageCheck::Outcome::sound;
  });
}

using Step = std::function<void(db::Session&)>;
const std::array<std::pair<const char*, Step>, 7> kSteps = {{
    {"migrate_schema", app::migrate_schema},
    {"create_ledger_sums", core::create_ledger_sums},
    {"clean_orphan_children", [](db::Session& session) { app::clean_orphan_children(session); }},
    {"migrate_budget_income_links",
     [](db::Session& session) { app::migrate_budget_income_links(session); }},
    {"migrate_credit_card_entries",
     [](db::Session& session) { app::migrate_credit_card_entries(session); }},
    {"backfill_income_source_links",
     [](db::Session& session) { app::backfill_income_source_links(session); }},
    {"repair_none_tags", [](db::Session& session) { ledger::repair_none_tags(session); }},
}};

// One step of a later start on its own (the argument after the row count picks it).
void BM_LaterStep(benchmark::State& state) {
  const auto work = started_copy(static_cast<int>(state.range(0)));
  const auto& [name, step] = kSteps[static_cast<std::size_t>(state.range(1))];
  state.SetLabel(name);
  {
    db::Database database(work);
    for (auto _ : state) {
      db::Session session(database);
      step(session);
      session.commit();
    }
  }
  remove_database(work);
}

void later_steps(benchmark::internal::Benchmark* benchmark) {
  for (const int rows : {100000, 1000000}) {
    for (int step = 0; step < static_cast<int>(kSteps.size()); ++step)
      benchmark->Args({rows, step});
  }
}

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LaterStart)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LaterStartCold)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK(BM_FirstPagesAtOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ArgsProduct({{100000, 1000000}, {0, 1}});
BENCHMARK(BM_EveryPageCheck)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgsProduct({{100000, 1000000}, {0, 1}});
BENCHMARK(BM_LaterStep)->Unit(benchmark::kMillisecond)->Iterations(5)->Apply(later_steps);

}  // namespace

int main(int argc, char** argv) {
  base::log::set_level(base::log::Level::Warning);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!std::getenv("CORBALT_BENCH_DATA")) {
    for (const auto& [count, path] : pristine_files) std::filesystem::remove(path);
  }
  benchmark::Shutdown();
  return 0;
}
