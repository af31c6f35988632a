// The calculators page and the calculation endpoint over real HTTP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "support/test_app.h"

namespace {

using nlohmann::json;

// The framework builds a new fixture for each test, so both start from their own application and a
// login in one is not seen by the other.
class CalculatorsHttpTest : public ::testing::Test {
 protected:
  test_support::TestApp app_;
};

TEST_F(CalculatorsHttpTest, AnonymousVisitorsAreSentToTheLoginPage) {
  auto anonymous = app_.client();
  const auto page = anonymous->get("/calculators/");
  EXPECT_EQ(page.status, 302);
  EXPECT_NE(page.location().find("/auth/login"), std::string::npos);
  // The JSON endpoint redirects too, so a script calling it after a session has ended gets a 302
  // and not a JSON error.
  const auto answer = anonymous->post_json("/ai/calculate", {{"type", "loan_payoff"}});
  EXPECT_EQ(answer.status, 302);
  EXPECT_NE(answer.location().find("/auth/login"), std::string::npos);
}

TEST_F(CalculatorsHttpTest, PageAndEndpointForASignedInUser) {
  auto client = app_.client();
  // Has to come before the page request, which would otherwise be redirected as for an anonymous
  // visitor.
  client->get("/auth/login");  // the walk-in account of an empty install

  const auto page = client->get("/calculators/");
  ASSERT_EQ(page.status, 200);
  // The form ids, the endpoint address and the script paths are what the page and its script have
  // to agree on.
  for (const char* part :
       {"id=\"loan-form\"", "id=\"mortgage-form\"", "id=\"card-form\"", "id=\"savings-form\"",
        "id=\"debts-form\"", "data-calculate-url=\"/ai/calculate\"", "/js/calculators.js\"",
        "/vendor/chartjs/chart.umd.js\""}) {
    EXPECT_NE(page.body.find(part), std::string::npos) << part;
  }

  const auto loan = client->post_json("/ai/calculate", {{"type", "loan_payoff"},
                                                        {"principal", "200000"},
                                                        {"annual_rate", "6"},
                                                        {"term_months", "360"}});
  EXPECT_EQ(loan.status, 200);
  // The exact payment is 1199.10105, rounded to the cent and sent as text.
  EXPECT_EQ(loan.json()["standard_payment"], "1199.10");

  const auto refused = client->post_json("/ai/calculate", {{"type", "savings"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json(), json({{"error", "Unknown calculator type: savings"}}));
  // An unknown type is no fault of a single input, so the header is absent.
  EXPECT_FALSE(refused.headers.contains("X-Refused-Input"));
  // A refused input is named beside the message, which stays the body's only key.
  const auto negative = client->post_json(
      "/ai/calculate", {{"type", "loan_payoff"}, {"principal", "-5"}, {"term_months", "12"}});
  EXPECT_EQ(negative.status, 400);
  EXPECT_EQ(negative.json(), json({{"error", "Principal must be greater than zero"}}));
  EXPECT_EQ(negative.headers.get("X-Refused-Input"), "principal");

  // The failure below is expected, so its log output is kept off the console and switched back on
  // afterwards.
  base::log::set_stderr_enabled(false);
  const auto form = client->post_form("/ai/calculate", {{"type", "loan_payoff"}});
  base::log::set_stderr_enabled(true);
  // A body of the wrong kind ends as a 500, unlike the 400 for a refused value.
  EXPECT_EQ(form.status, 500);
  EXPECT_EQ(form.json(),
            json({{"error", "Calculation error: the request body must be sent as JSON"}}));
}

}  // namespace
