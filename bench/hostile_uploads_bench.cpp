// The header scan over real HTTP of uploads that claim or hold far more than any statement: a
// 5 KiB legacy workbook whose size record claims a whole legacy sheet, and a CSV header of
// three million columns. Each is refused; the figures are the answer's time (median and 99th
// percentile) and the process's peak memory after all of them, beside an ordinary statement's
// scan.
// Usage: bench_hostile_uploads [--runs=N]
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "request_timing.h"
#include "support/test_app.h"
#include "support/xls_documents.h"

namespace {

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string claimed_grid_xls() {
  test_xls::BiffWriter w;
  return w.compound_file(
      w.workbook({u"Date", u"Amount"}, w.label(0, 0, 0) + w.label(0, 1, 1), 65536, 256));
}

std::string wide_csv(int columns) {
  std::string text;
  text.reserve(static_cast<std::size_t>(columns) * 2 + 1);
  for (int i = 0; i < columns; ++i) text += "a,";
  return text + "\n";
}

std::string ordinary_csv() {
  std::string text = "Date,Description,Amount\n";
  for (int i = 0; i < 200; ++i) text += "01/15/2026,SHOP #" + std::to_string(i) + ",-4.50\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::argument(argc, argv, "runs", 7);
  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    int status;
  } uploads[] = {
      {"scan of an ordinary statement", "statement.csv", ordinary_csv(), 200},
      {"scan of a claimed 65536 x 256 XLS grid", "statement.xls", claimed_grid_xls(), 400},
      {"scan of a 3,000,000-column CSV header", "statement.csv", wide_csv(3'000'000), 400}};
  for (const auto& upload : uploads) {
    const auto figures = bench::measure(
        [&] {
          return client
              ->post_multipart("/transactions/scan-file-headers", {},
                               {{"file", upload.file, "application/octet-stream", upload.bytes}})
              .status;
        },
        upload.status, runs);
    bench::report(upload.name, figures);
  }
  std::printf("peak memory of the process after all scans: %.0f MiB\n", peak_megabytes());
  return 0;
}
