// Local PDF statement extraction over generated 10- and 50-page statements: a ruled
// table (read by the first method) and plain text lines (every method runs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/log.h"
#include "statements/readers/pdf/extraction.h"
#include "support/pdf_documents.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRowsPerPage = 30;

// Both parts always have two digits, 10 to 99 and 10 to 89, so no padding is needed: 95 gives
// "15.25".
std::string amount(int i) {
  return std::to_string(10 + i % 90) + "." + std::to_string(10 + i % 80);
}

// Draws a closed grid of three columns on each page, with a heading row above the 30 entries. The
// four x values are the column borders, and each text starts 3 to the right of its border.
fs::path ruled_statement(int pages) {
  const fs::path file =
      fs::temp_directory_path() / ("corbalt_bench_ruled_" + std::to_string(pages) + ".pdf");
  test_pdf::PdfBuilder pdf;
  const double xs[] = {50, 130, 400, 520};
  for (int p = 0; p < pages; ++p) {
    pdf.new_page().text(50, 50, "Account statement page " + std::to_string(p + 1));
    const double top = 80, height = 20;
    // Runs to 31 inclusive: 32 lines enclose the heading and the 30 rows.
    for (int r = 0; r <= kRowsPerPage + 1; ++r)
      pdf.line(xs[0], top + r * height, xs[3], top + r * height);
    for (const double x : xs) pdf.line(x, top, x, top + (kRowsPerPage + 1) * height);
    pdf.text(53, top + 5, "Date").text(133, top + 5, "Description").text(403, top + 5, "Amount");
    for (int r = 1; r <= kRowsPerPage; ++r) {
      // Numbering goes on across pages: the first holds 1 to 30, the second 31 to 60.
      const int i = p * kRowsPerPage + r;
      const double y = top + r * height + 5;
      pdf.text(53, y, "03/" + std::to_string(1 + i % 28) + "/2024");
      pdf.text(133, y, "CARD PURCHASE MERCHANT " + std::to_string(i));
      pdf.text(403, y, amount(i));
    }
  }
  pdf.save(file);
  return file;
}

fs::path text_statement(int pages) {
  const fs::path file =
      fs::temp_directory_path() / ("corbalt_bench_text_" + std::to_string(pages) + ".pdf");
  test_pdf::PdfBuilder pdf;
  for (int p = 0; p < pages; ++p) {
    pdf.new_page().text(50, 40, "Statement period 12/01/24 through 01/31/25");
    for (int r = 0; r < kRowsPerPage; ++r) {
      const int i = p * kRowsPerPage + r;
      // The rows carry no year; only the period line at the top of the page gives one. Odd rows
      // fall in December and even ones in January, so the dates cross the turn of the year: 29
      // gives "12/2".
      const std::string date = (i % 2 ? "12/" : "1/") + std::to_string(1 + i % 28);
      // A second number follows the amount, from 1,100.00 to 1,999.00, so each line ends in two
      // figures.
      pdf.text(50, 70 + r * 22,
               date + " CARD PURCHASE MERCHANT " + std::to_string(i) + " " + amount(i) + " 1," +
                   std::to_string(100 + i % 900) + ".00");
    }
  }
  pdf.save(file);
  return file;
}

// The statement is already written when this is called, so only extraction is timed. The row count
// reported is that of the last iteration, and the file is deleted afterwards.
void run(benchmark::State& state, const fs::path& file) {
  base::log::set_level(base::log::Level::Warning);
  int rows = 0;
  for (auto _ : state) {
    const statements::PdfExtraction result = statements::extract_tables_from_pdf(file);
    rows = result.row_count;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = rows;
  fs::remove(file);
}

void BM_RuledStatement(benchmark::State& state) {
  run(state, ruled_statement(static_cast<int>(state.range(0))));
}
void BM_TextLineStatement(benchmark::State& state) {
  run(state, text_statement(static_cast<int>(state.range(0))));
}

// The argument is the number of pages, so the statements hold 300 and 1500 entries.
BENCHMARK(BM_RuledStatement)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLineStatement)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
