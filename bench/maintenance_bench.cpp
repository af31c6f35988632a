// Start-up over a 100,000-transaction database: table creation, the six maintenance steps
// and the category seed, as the application runs them before its first request.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/maintenance.h"
#include "base/log.h"
#include "db/database.h"
#include "generate_database.h"

namespace {

constexpr int kTransactions = 100000;

const std::filesystem::path& pristine() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() / "corbalt_bench_pristine.db";
    bench::generate_database(file, kTransactions);
    return file;
  }();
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
    std::filesystem::copy_file(pristine(), work, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    start(work);
  }
  std::filesystem::remove(work);
}

// Every later start: the steps find nothing to change.
void BM_LaterStart(benchmark::State& state) {
  const auto work = std::filesystem::temp_directory_path() / "corbalt_bench_later.db";
  std::filesystem::copy_file(pristine(), work, std::filesystem::copy_options::overwrite_existing);
  start(work);
  for (auto _ : state) start(work);
  std::filesystem::remove(work);
}

BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaterStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  base::log::set_level(base::log::Level::Warning);
  benchmark::Initialize(&argc, argv);
  pristine();
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(pristine());
  benchmark::Shutdown();
  return 0;
}
