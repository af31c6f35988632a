// Local receipt reading, no AI: a one-page text PDF receipt (text out of the PDF and the
// fixed rules) and an e-mail receipt (MIME, HTML and the chain's rules).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/log.h"
#include "receipts/reading/email_receipt.h"
#include "receipts/reading/pdf_receipt_parser.h"
#include "receipts/reading/pdf_receipt_reader.h"
#include "support/receipt_documents.h"

namespace {

namespace fs = std::filesystem;

void BM_TextPdfReceipt(benchmark::State& state) {
  base::log::set_level(base::log::Level::Warning);
  const fs::path file = fs::temp_directory_path() / "corbalt_bench_receipt.pdf";
  test_receipts::write_text_receipt_pdf(file, test_receipts::till_receipt_lines());
  std::size_t items = 0;
  for (auto _ : state) {
    const auto result = receipts::parse_receipt_text(receipts::pdf_plain_text(file));
    items = result.items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
  fs::remove(file);
}

void BM_EmailReceipt(benchmark::State& state) {
  base::log::set_level(base::log::Level::Warning);
  const fs::path file = fs::path(CORBALT_SOURCE_DIR) / "tests/fixtures/receipts/grocer_receipt.eml";
  std::size_t items = 0;
  for (auto _ : state) {
    const auto result = receipts::parse_albertsons_receipt_html(file);
    items = result ? result->items.size() : 0;
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items);
}

BENCHMARK(BM_TextPdfReceipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailReceipt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
