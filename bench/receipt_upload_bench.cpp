// The upload road of a one-page text PDF receipt over real HTTP on a generated ledger: read
// locally, counted, matched against the ledger, answered with the redirect to the match page;
// median and 99th percentile beside the time SQLite spent in the same requests.
// Usage: bench_receipt_upload [--rows=N] [--requests=N]
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/clock.h"
#include "base/log.h"
#include "db/session.h"
#include "ledger_database.h"
#include "request_timing.h"
#include "support/receipt_documents.h"
#include "support/test_app.h"

int main(int argc, char** argv) {
  const int rows = bench::argument(argc, argv, "--rows=", 100000);
  const int requests = bench::argument(argc, argv, "--requests=", 100);
  bench::profile_sql();
  base::log::set_stderr_enabled(false);
  base::log::set_level(base::log::Level::Warning);

  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");
  {
    db::Session session(app.database());
    bench::fill_ledger(session, rows);
    session.commit();
  }
  const auto file = std::filesystem::temp_directory_path() / "corbalt_bench_upload.pdf";
  test_receipts::write_text_receipt_pdf(file, test_receipts::till_receipt_lines());
  std::ifstream in(file, std::ios::binary);
  const std::string pdf{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(file);

  const std::string page = client->get("/receipts/upload").body;
  const std::string marker = "name=\"csrf_token\" value=\"";
  const auto from = page.find(marker) + marker.size();
  const std::string token = page.substr(from, page.find('"', from) - from);

  base::Clock::set_fixed(base::Clock::now_utc());
  const auto figures = bench::measure(
      [&] {
        // Past the throttle and under the monthly cap, so every upload is read.
        base::Clock::advance(std::chrono::seconds(13));
        {
          db::Session session(app.database());
          session.execute("UPDATE user_usage SET receipt_count = 0");
          session.commit();
        }
        return client
            ->post_multipart("/receipts/upload", {{"csrf_token", token}},
                             {{"receipt_image", "till.pdf", "application/pdf", pdf}})
            .status;
      },
      302, requests);
  bench::report("text PDF receipt upload", figures);
  return 0;
}
