// The longest calculations the calculation endpoint accepts, over real HTTP: a 40-year
// mortgage with an extra payment, and a 20-debt comparison whose minimums never pay the
// debts down, so both strategies run the full 1200 months. Median and 99th percentile.
// Usage: bench_calculators [--requests=N]
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "request_timing.h"
#include "support/test_app.h"

namespace {

nlohmann::json long_mortgage() {
  return {{"type", "mortgage"},     {"home_price", "650000"}, {"down_payment_percent", "10"},
          {"annual_rate", "6.875"}, {"term_years", 40},       {"extra_payment", "250"}};
}

// Each balance ends in an odd half cent of interest at 18%, which rounds up past a minimum
// one hundredth of a cent above it: the balances grow for the whole simulation.
nlohmann::json long_debt_comparison() {
  nlohmann::json debts = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) {
    const int balance = 20001 + 2 * i;
    std::string minimum = std::to_string(balance * 15) + "1";  // 1.5% a month, and 0.0001
    minimum.insert(minimum.size() - 4, ".");
    debts.push_back({{"name", "Debt " + std::to_string(i + 1)},
                     {"balance", balance},
                     {"apr", 18},
                     {"min_payment", minimum}});
  }
  return {{"type", "debt_comparison"}, {"debts", debts}, {"extra_payment", 0}};
}

// The calculators touch no database, so only the request times are printed. A debt
// comparison that stops before 1200 months would not be the longest one: it counts as a
// failed request.
void report_calculation(test_support::HttpClient& client, const char* name,
                        const nlohmann::json& body, int requests) {
  const auto request = [&client, &body] {
    const auto answer = client.post_json("/ai/calculate", body);
    const bool full_run = body["type"] != "debt_comparison" ||
                          answer.json().value("/snowball/months"_json_pointer, 0) == 1200;
    return full_run ? answer.status : -1;
  };
  const bench::Figures figures = bench::measure(request, 200, requests);
  std::printf("%-44s median %6.2f ms   p99 %6.2f ms\n", name, figures.median_ms, figures.p99_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = bench::argument(argc, argv, "--requests=", 100);
  base::log::set_stderr_enabled(false);
  test_support::TestApp app;
  auto client = app.client();
  client->get("/auth/login");  // the walk-in account of an empty install

  std::printf("POST /ai/calculate, %d requests each\n", requests);
  report_calculation(*client, "mortgage, 40 years, extra payment", long_mortgage(), requests);
  report_calculation(*client, "debt comparison, 20 debts, 1200 months", long_debt_comparison(),
                     requests);
  return 0;
}
