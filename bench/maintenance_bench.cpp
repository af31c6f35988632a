// Start-up over databases of 100,000 and 1,000,000 transactions: table creation, the six
// maintenance steps and the category seed, as the application runs them before its first
// request.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/maintenance.h"
#include "base/log.h"
#include "db/database.h"
#include "generate_database.h"

namespace {

std::map<int, std::filesystem::path> pristine_files;

const std::filesystem::path& pristine(int transactions) {
  auto& path = pristine_files[transactions];
  if (path.empty()) {
    path = std::filesystem::temp_directory_path() /
           ("corbalt_bench_pristine_" + std::to_string(transactions) + ".db");
    bench::generate_database(path, transactions);
  }
  return path;
}

void start(const std::filesystem::path& file) {
  db::Database database(file);
  app::create_all_tables(database);
  app::run_startup_maintenance(database);
  app::seed_default_categories(database);
}

// The first start after the file arrived (a restored backup): every repair has work.
void BM_FirstStart(benchmark::State& state) {
  const auto work = std::filesystem::temp_directory_path() / "corbalt_bench_work.db";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(pristine(static_cast<int>(state.range(0))), work,
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    start(work);
  }
  std::filesystem::remove(work);
}

// Every later start: the steps find nothing to change.
void BM_LaterStart(benchmark::State& state) {
  const auto work = std::filesystem::temp_directory_path() / "corbalt_bench_later.db";
  std::filesystem::copy_file(pristine(static_cast<int>(state.range(0))), work,
                             std::filesystem::copy_options::overwrite_existing);
  start(work);
  for (auto _ : state) start(work);
  std::filesystem::remove(work);
}

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LaterStart)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100000)->Arg(1000000);

}  // namespace

int main(int argc, char** argv) {
  base::log::set_level(base::log::Level::Warning);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [count, path] : pristine_files) std::filesystem::remove(path);
  benchmark::Shutdown();
  return 0;
}
