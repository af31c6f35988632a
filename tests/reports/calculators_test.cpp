// The calculators through their endpoint's dispatch, so every input goes through the same
// conversion as a request body. Figures were worked out by hand where the case is small
// enough (zero rates, a few months), else they pin the rounding of the schedules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "reports/calculators/financial_calculators.h"

namespace reports::calculators {
namespace {

using nlohmann::json;

using Answer = CalculationAnswer;

// Takes the raw text so that tests can send broken JSON or numbers a json value could not carry;
// as_json stands for whether the request was declared as JSON.
Answer calculate_text(const std::string& body, bool as_json = true) {
  return FinancialCalculators::calculate(body, as_json);
}

Answer calculate(const json& body) {
  return calculate_text(body.dump());
}

// The checks here do not stop the test, so after a failure the caller still gets the body and its
// own checks run on it. The request and answer are printed to show which case went wrong.
json ok(const json& body) {
  const Answer answer = calculate(body);
  EXPECT_EQ(answer.status, 200) << body.dump() << " -> " << answer.body.dump();
  EXPECT_EQ(answer.body.value("success", false), true);
  return answer.body;
}

TEST(LoanPayoffTest, PaymentsScheduleAndSavings) {
  struct Case {
    json inputs;
    const char* payment;
    int standard_months;
    const char* standard_interest;
    int accelerated_months;
    // Null means the sentence is not checked for that case.
    const char* insight;
  };
  // The last row shows two rules at once. A term of "12.9" is cut to 12, so the payment is 1000 /
  // 12 = 83.33; twelve of those make 999.96, and the open 0.04 takes a 13th month. With 250 extra,
  // three payments of 333.33 make 999.99 and the last cent takes a 4th, which saves 9 months. In
  // the row with 1 extra, nine payments of 1001 leave 991, so the tenth month is still needed and
  // nothing is saved.
  const Case cases[] = {
      {{{"principal", 10000}, {"annual_rate", 0}, {"term_months", 10}},
       "1000.00",
       10,
       "0.00",
       10,
       "Add extra payments to see how much you could save on interest."},
      // The level payment is rounded, so a few cents are still open after month 360.
      {{{"principal", 200000}, {"annual_rate", 6}, {"term_months", 360}, {"extra_payment", 100}},
       "1199.10",
       361,
       "231677.05",
       295,
       "By paying $100.00 extra each month, you'll save $49,138.86 in interest and pay off your "
       "loan 5 years and 6 months early!"},
      // A payment that rounds to 0.00 never amortises: the run stops at twice the term.
      {{{"principal", 1}, {"annual_rate", 0}, {"term_months", 1000}},
       "0.00",
       2000,
       "0.00",
       2000,
       nullptr},
      {{{"principal", 10000}, {"annual_rate", 0}, {"term_months", 10}, {"extra_payment", 1}},
       "1000.00",
       10,
       "0.00",
       10,
       "By paying $1.00 extra each month, you'll save $0.00 in interest and pay off your loan 0 "
       "months early!"},
      {{{"principal", 12000}, {"annual_rate", 0}, {"term_months", 24}, {"extra_payment", "500"}},
       "500.00",
       24,
       "0.00",
       12,
       "By paying $500.00 extra each month, you'll save $0.00 in interest and pay off your loan 1 "
       "year early!"},
      {{{"principal", 1000}, {"annual_rate", 0}, {"term_months", "12.9"}, {"extra_payment", 250}},
       "83.33",
       13,
       "0.00",
       4,
       "By paying $250.00 extra each month, you'll save $0.00 in interest and pay off your loan 9 "
       "months early!"},
  };
  for (const auto& c : cases) {
    json body = c.inputs;
    body["type"] = "loan_payoff";
    const json result = ok(body);
    EXPECT_EQ(result["standard_payment"], c.payment) << body.dump();
    // Counts the months the schedule really ran, which can differ from the term asked for: 361 for
    // a term of 360.
    EXPECT_EQ(result["standard_months"], c.standard_months) << body.dump();
    EXPECT_EQ(result["standard_total_interest"], c.standard_interest) << body.dump();
    EXPECT_EQ(result["accelerated_months"], c.accelerated_months) << body.dump();
    if (c.insight) {
      EXPECT_EQ(result["insight"], c.insight) << body.dump();
    }
  }
  const json loan = ok({{"type", "loan_payoff"},
                        {"principal", 200000},
                        {"annual_rate", 6},
                        {"term_months", 360},
                        {"extra_payment", 100}});
  EXPECT_EQ(loan["total_payment"], "1299.10");
  // 360 payments of 1199.10 make 431676.00, so the 361st month pays only the remaining 1.05. Less
  // the principal of 200000 this gives the interest of 231677.05.
  EXPECT_EQ(loan["standard_total_paid"], "431677.05");
  // 361 - 295 = 66, counted from the months the schedule ran and not from the term of 360. The two
  // fields below split it into 5 x 12 + 6.
  EXPECT_EQ(loan["months_saved"], 66);
  EXPECT_EQ(loan["years_saved"], 5);
  EXPECT_EQ(loan["remaining_months_saved"], 6);
  // The term is echoed as it was asked for, even though the standard schedule took one month more.
  EXPECT_EQ(loan["term_months"], 360);
  EXPECT_EQ(loan["annual_rate"], "6.00");
}

TEST(CalculatorRefusalTest, EachRefusalInItsOrder) {
  // Several rows break two rules at once, and the message shows which check comes first. A loan
  // checks its term before its rate, while a mortgage checks its rate before its term. Fractions
  // of a term are cut off before the check, so "0.9" months counts as 0. For the card, 10000 /
  // 16.66 is just over 600 months and so just past the limit. An unnamed debt is called by its
  // place in the list, whereas a name sent as empty stays empty, which leaves the message starting
  // with a colon.
  const std::pair<json, const char*> cases[] = {
      {{{"type", "loan_payoff"}, {"principal", 0}, {"term_months", 0}},
       "Principal must be greater than zero"},
      {{{"type", "loan_payoff"}, {"principal", 100}, {"annual_rate", -1}},
       "Term must be greater than zero"},
      {{{"type", "loan_payoff"}, {"principal", 100}, {"term_months", "0.9"}},
       "Term must be greater than zero"},
      {{{"type", "loan_payoff"},
        {"principal", 100},
        {"term_months", 12},
        {"annual_rate", -1},
        {"extra_payment", -1}},
       "Interest rate cannot be negative"},
      {{{"type", "loan_payoff"}, {"principal", 100}, {"term_months", 12}, {"extra_payment", -1}},
       "Extra payment cannot be negative"},
      {{{"type", "loan_payoff"}, {"principal", 100}, {"term_months", 1201}},
       "Term cannot be more than 1200 months"},
      {{{"type", "loan_payoff"}, {"principal", 100}, {"term_months", "1e15"}},
       "Term cannot be more than 1200 months"},
      {{{"type", "mortgage"}, {"home_price", 0}}, "Home price must be greater than zero"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"annual_rate", -0.5}, {"term_years", 0}},
       "Interest rate cannot be negative"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"term_years", 0}},
       "Loan term must be greater than zero"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"term_years", 101}},
       "Loan term cannot be more than 100 years"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"down_payment_percent", 100}},
       "Down payment must be between 0% and 99%"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"down_payment_percent", -1}},
       "Down payment must be between 0% and 99%"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"extra_payment", -5}},
       "Extra payment cannot be negative"},
      {{{"type", "credit_card_payoff"}, {"balance", 0}}, "Balance must be greater than zero"},
      {{{"type", "credit_card_payoff"}, {"balance", 100}, {"apr", -1}}, "APR cannot be negative"},
      {{{"type", "credit_card_payoff"}, {"balance", 100}},
       "Monthly payment must be greater than zero"},
      // The first month's interest (20.00) is not below the payment.
      {{{"type", "credit_card_payoff"},
        {"balance", 1000},
        {"apr", 24},
        {"monthly_payment", "20.00"}},
       "Monthly payment ($20.00) must be greater than the monthly interest ($20.00) to pay off "
       "the balance."},
      {{{"type", "credit_card_payoff"}, {"balance", 10000}, {"apr", 0}, {"monthly_payment", 16.66}},
       "Payoff would take more than 50 years. Please increase your monthly payment."},
      {{{"type", "compound_savings"}, {"principal", -1}, {"years", 0}},
       "Initial amount cannot be negative"},
      {{{"type", "compound_savings"}, {"years", 0}}, "Years must be greater than zero"},
      {{{"type", "compound_savings"}, {"years", 101}}, "Years cannot be more than 100"},
      {{{"type", "compound_savings"}, {"years", 1}, {"annual_rate", -2}},
       "Interest rate cannot be negative"},
      {{{"type", "compound_savings"}, {"years", 1}, {"monthly_contribution", -2}},
       "Monthly contribution cannot be negative"},
      {{{"type", "debt_comparison"}}, "Please provide at least one debt"},
      {{{"type", "debt_comparison"}, {"debts", json::array()}, {"extra_payment", -1}},
       "Please provide at least one debt"},
      {{{"type", "debt_comparison"},
        {"debts", {{{"balance", 5}, {"min_payment", 1}}}},
        {"extra_payment", -1}},
       "Extra payment cannot be negative"},
      {{{"type", "debt_comparison"},
        {"debts",
         {{{"name", "Visa"}, {"balance", 100}, {"min_payment", 10}},
          {{"balance", 0}, {"min_payment", 10}}}}},
       "Debt 2: Balance must be greater than zero"},
      {{{"type", "debt_comparison"}, {"debts", {{{"name", ""}, {"balance", 100}}}}},
       ": Minimum payment must be greater than zero"},
      {{{"type", "debt_comparison"},
        {"debts", {{{"name", "Car"}, {"balance", 100}, {"apr", -3}, {"min_payment", 10}}}}},
       "Car: APR cannot be negative"},
      // 1200 at 12% owes exactly 12 a month: a minimum of 12 never pays it down.
      {{{"type", "debt_comparison"},
        {"debts", {{{"name", "Visa"}, {"balance", 1200}, {"apr", 12}, {"min_payment", 12}}}}},
       "Visa: Minimum payment ($12.00) must exceed monthly interest ($12.00)"},
  };
  for (const auto& [body, message] : cases) {
    const Answer answer = calculate(body);
    EXPECT_EQ(answer.status, 400) << body.dump();
    // The whole body is compared, so a refusal that carried another key beside the message would
    // fail here.
    EXPECT_EQ(answer.body, json({{"error", message}})) << body.dump();
  }
  json many = {{"type", "debt_comparison"}, {"debts", json::array()}};
  // Each debt is valid by itself, so only the length of the list can cause the refusal. 101 is the
  // first count over the limit.
  for (int i = 0; i < 101; ++i) many["debts"].push_back({{"balance", 10}, {"min_payment", 1}});
  EXPECT_EQ(calculate(many).body["error"], "Please provide at most 100 debts");
  // 99.99% down is still a mortgage.
  EXPECT_EQ(calculate({{"type", "mortgage"}, {"home_price", 1000}, {"down_payment_percent", 99.99}})
                .status,
            200);
}

TEST(CalculatorRefusalTest, ARefusalNamesTheInputTheFormMarks) {
  // The second debt in the list with "min_payment@2" lacks its minimum payment and also has a
  // negative APR: the minimum is checked first and is the one named. Places count from 1, as in
  // the name "Debt 2" that an unnamed debt gets.
  const std::pair<json, const char*> cases[] = {
      {{{"type", "loan_payoff"}, {"principal", 100}, {"term_months", 1201}}, "term_months"},
      {{{"type", "mortgage"}, {"home_price", 1000}, {"down_payment_percent", 100}},
       "down_payment_percent"},
      // Refused on what the balance owes, not on the payment's own sign.
      {{{"type", "credit_card_payoff"}, {"balance", 1000}, {"apr", 24}, {"monthly_payment", 20}},
       "monthly_payment"},
      {{{"type", "compound_savings"}, {"years", 1}, {"annual_rate", -2}}, "annual_rate"},
      // Refused in the reading, before any check of the values.
      {{{"type", "compound_savings"}, {"principal", "abc"}}, "principal"},
      // A debt's inputs are named with its place in the list.
      {{{"type", "debt_comparison"},
        {"debts", {{{"balance", 100}, {"min_payment", 10}}, {{"balance", 100}, {"apr", -1}}}}},
       "min_payment@2"},
      {{{"type", "debt_comparison"}, {"debts", {{{"balance", "lots"}}}}}, "balance@1"},
      // What no one input caused names none.
      {{{"type", "debt_comparison"}, {"debts", json::array()}}, ""},
      {{{"type", "loan_payoff"}, {"principal", "1e30"}, {"annual_rate", 5}, {"term_months", 12}},
       ""},
  };
  for (const auto& [body, input] : cases) {
    const Answer answer = calculate(body);
    EXPECT_EQ(answer.status, 400) << body.dump();
    // An empty name is a result of its own: the form then has no field to mark and only the
    // message to show.
    EXPECT_EQ(answer.refused_input, input) << body.dump();
  }
}

TEST(MortgageTest, PaymentPartsAndMortgageInsurance) {
  // Only the price and the rate are sent, so the other figures rest on the defaults: 20 percent
  // down, 30 years, a property tax of 1.20 percent and 1500 a year for home insurance.
  const json twenty = ok({{"type", "mortgage"}, {"home_price", 300000}, {"annual_rate", 6}});
  EXPECT_EQ(twenty["down_payment"], "60000.00");
  EXPECT_EQ(twenty["loan_amount"], "240000.00");
  EXPECT_EQ(twenty["monthly_pi"], "1438.92");
  // 1.20 percent of the full price, not of the loan: 3600 a year over twelve months.
  EXPECT_EQ(twenty["monthly_tax"], "300.00");
  EXPECT_EQ(twenty["monthly_insurance"], "125.00");
  // Without mortgage insurance the amount is a plain "0", not "0.00" like the other amounts, so
  // code that compares texts has to allow for it.
  EXPECT_EQ(twenty["monthly_pmi"], "0");
  EXPECT_EQ(twenty["has_pmi"], false);
  // 1438.92 + 300.00 + 125.00, added up from the parts after each was rounded to cents.
  EXPECT_EQ(twenty["total_monthly"], "1863.92");
  EXPECT_EQ(twenty["term_years"], 30);
  EXPECT_EQ(twenty["term_months"], 360);
  EXPECT_EQ(twenty["property_tax_rate"], "1.20");
  EXPECT_EQ(twenty["home_insurance_annual"], "1500.00");
  // The insurance row is left out entirely when there is none, instead of being listed with a zero
  // amount.
  EXPECT_EQ(twenty["breakdown"].size(), 3u);
  EXPECT_EQ(twenty["insight"],
            "Add extra payments to see how much you could save on interest and time.");

  // Just under the 20 percent line. The loan grows by only 30.00, yet insurance now applies:
  // 100.01 is what half a percent of 240030 a year comes to per month (100.0125).
  const json under = ok({{"type", "mortgage"},
                         {"home_price", 300000},
                         {"annual_rate", 6},
                         {"down_payment_percent", 19.99}});
  EXPECT_EQ(under["loan_amount"], "240030.00");
  EXPECT_EQ(under["monthly_pmi"], "100.01");
  EXPECT_EQ(under["total_monthly"], "1964.11");
  ASSERT_EQ(under["breakdown"].size(), 4u);
  // The extra row is added at the end, so the first three keep their places.
  EXPECT_EQ(under["breakdown"][3],
            json({{"label", "PMI"}, {"amount", "100.01"}, {"color", "#e74a8b"}}));
  // Only the opening is compared, because other sentences may follow it.
  EXPECT_TRUE(under["insight"].get<std::string>().starts_with(
      "Your down payment is less than 20%, so PMI is included."));

  // A key sent as null is 0, not its default: no down payment at all.
  const json none = ok({{"type", "mortgage"},
                        {"home_price", 300000},
                        {"annual_rate", 6},
                        {"down_payment_percent", nullptr}});
  EXPECT_EQ(none["down_payment_percent"], "0.00");
  // With nothing down the loan is the full price, so mortgage insurance applies as for 19.99
  // percent.
  EXPECT_EQ(none["has_pmi"], true);

  // An extra payment that saves no month leaves its sentence out; here nothing is left.
  const json no_month = ok({{"type", "mortgage"},
                            {"home_price", 120000},
                            {"annual_rate", 0},
                            {"term_years", 10},
                            {"extra_payment", 1}});
  // The default 20 percent down leaves 96000, and 96000 / 120 months = 800.00. With 801 a month
  // the loan still runs into its 120th month (96000 / 801 = 119.85), so no month is saved.
  EXPECT_EQ(no_month["monthly_pi"], "800.00");
  EXPECT_EQ(no_month["months_saved"], 0);
  EXPECT_EQ(no_month["insight"], "");

  // Doubling the payment to 1600 clears the 96000 in exactly 60 months. Whole years are named
  // without a "0 months" part, and the saving is given even though it is zero at this rate.
  const json faster = ok({{"type", "mortgage"},
                          {"home_price", 120000},
                          {"annual_rate", 0},
                          {"term_years", 10},
                          {"extra_payment", 800}});
  EXPECT_EQ(faster["accelerated_months"], 60);
  EXPECT_EQ(faster["insight"],
            "By paying $800.00 extra each month, you'll save $0.00 in interest and pay off your "
            "mortgage 5 years early!");
}

TEST(CreditCardPayoffTest, ScheduleKeepsTheFirstThreeMonthsAndTheLast) {
  // 1% a month: 1.00, 0.61 and 0.22 of interest.
  const json short_card =
      ok({{"type", "credit_card_payoff"}, {"balance", 100}, {"apr", 12}, {"monthly_payment", 40}});
  // Interest is rounded to cents each month and the rest of the payment lowers the balance: 1
  // percent of 61.00 is 0.61, so 39.39 goes off the balance. The last payment is only what is
  // owed, 21.61 + 0.22 = 21.83. Three months fill the table without the last one being listed
  // twice.
  EXPECT_EQ(short_card["payment_schedule"], json::parse(R"([
              {"month":1,"payment":"40.00","principal":"39.00","interest":"1.00","balance":"61.00"},
              {"month":2,"payment":"40.00","principal":"39.39","interest":"0.61","balance":"21.61"},
              {"month":3,"payment":"21.83","principal":"21.61","interest":"0.22","balance":"0.00"}
            ])"));
  EXPECT_EQ(short_card["total_interest"], "1.83");
  // The exact figure is about 8.885, a little below the half cent. It is rounded up, since a
  // payment rounded down could leave cents open after the twelfth month.
  EXPECT_EQ(short_card["suggested_payment_12mo"], "8.89");
  EXPECT_EQ(short_card["insight"],
            "At $40.00/month, you'll pay off your $100.00 balance in 3 months, paying $1.83 in "
            "interest.");

  const json two_months =
      ok({{"type", "credit_card_payoff"}, {"balance", 50}, {"apr", 0}, {"monthly_payment", 40}});
  // A payoff shorter than three months lists just the months there are: 40.00 and then the
  // remaining 10.00.
  ASSERT_EQ(two_months["payment_schedule"].size(), 2u);
  EXPECT_EQ(two_months["payment_schedule"][1]["payment"], "10.00");

  // Cleared in the very last month allowed.
  const json slow = ok(
      {{"type", "credit_card_payoff"}, {"balance", 10000}, {"apr", 0}, {"monthly_payment", 16.67}});
  // 599 payments of 16.67 make 9985.33, which leaves 14.67 for month 600. One cent less a month is
  // refused as over 50 years in the refusal table, so the two cases hold the limit from both
  // sides.
  EXPECT_EQ(slow["months_to_payoff"], 600);
  EXPECT_EQ(slow["years_to_payoff"], 50);
  EXPECT_EQ(slow["remaining_months"], 0);
  EXPECT_EQ(slow["payment_schedule"].back(), json({{"month", 600},
                                                   {"payment", "14.67"},
                                                   {"principal", "14.67"},
                                                   {"interest", "0.00"},
                                                   {"balance", "0.00"}}));
  // 1.5 x 16.67 = 25.005 becomes 25.01. The one-year payment is rounded up from 833.333 to 833.34,
  // because twelve times 833.33 would leave 0.04 and need a 13th month. Each scenario runs its own
  // schedule, so the months are whole: 10000 / 25.01 = 399.8 gives 400.
  EXPECT_EQ(slow["payment_comparisons"], json::parse(R"([
    {"label":"Current","payment":"16.67","months":600,"total_interest":"0.00","total_paid":"10000.00"},
    {"label":"1.5x Payment","payment":"25.01","months":400,"total_interest":"0.00","total_paid":"10000.00"},
    {"label":"2x Payment","payment":"33.34","months":300,"total_interest":"0.00","total_paid":"10000.00"},
    {"label":"12-Month Payoff","payment":"833.34","months":12,"total_interest":"0.00","total_paid":"10000.00"}
  ])"));
}

TEST(CreditCardPayoffTest, RepeatedScenarioPaymentsAndTheOneYearHint) {
  const json card = ok(
      {{"type", "credit_card_payoff"}, {"balance", "$1,200"}, {"apr", 0}, {"monthly_payment", 50}});
  // The 12-month payment (100.00) repeats "2x Payment".
  std::vector<std::string> labels;
  // Rows are dropped by their payment amount, not by their label, and the earlier row is the one
  // that stays.
  for (const auto& row : card["payment_comparisons"]) labels.push_back(row["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Current", "1.5x Payment", "2x Payment"}));
  EXPECT_EQ(card["balance"], "1200.00");
  // The hint about one year appears because this payoff takes 24 months; the three-month payoff in
  // the test above has none.
  EXPECT_EQ(card["insight"],
            "At $50.00/month, you'll pay off your $1,200.00 balance in 2 years, paying $0.00 in "
            "interest. To pay it off in 1 year, increase your payment to $100.00/month.");
  // The interest row stays in the breakdown at zero, unlike the mortgage insurance row, which is
  // left out.
  EXPECT_EQ(card["breakdown"][1],
            json({{"label", "Interest"}, {"amount", "0.00"}, {"color", "#e74a8b"}}));
  EXPECT_EQ(card["interest_ratio"], "0.00");
}

TEST(CompoundSavingsTest, MonthlyCompoundingScenariosAndMilestones) {
  // 1000 x 1.01^12; the contribution earns interest in the month it is paid.
  const json grown =
      ok({{"type", "compound_savings"}, {"principal", 1000}, {"annual_rate", 12}, {"years", 1}});
  EXPECT_EQ(grown["future_value"], "1126.83");
  EXPECT_EQ(grown["growth_multiple"], "1.13");
  // The share of interest in the final value, 126.83 / 1126.83, and not the gain on the starting
  // amount, which would be 12.68.
  EXPECT_EQ(grown["interest_percentage"], "11.26");
  // Twelve contributions of 100 that each earn from their own month on grow to 1280.93, and with
  // the 1126.83 of the start this makes 2407.76. Taking off the 1000 and the 1200 paid in leaves
  // 207.76 of interest.
  EXPECT_EQ(grown["contribution_scenarios"][1], json({{"label", "+$100/mo"},
                                                      {"monthly", "100.00"},
                                                      {"future_value", "2407.76"},
                                                      {"interest_earned", "207.76"}}));
  EXPECT_EQ(grown["insight"],
            "Your $1,000.00 invested at 12% for 1 years grows to $1,126.83. Adding monthly "
            "contributions could significantly boost this.");

  const json flat = ok({{"type", "compound_savings"},
                        {"principal", 1000},
                        {"annual_rate", 0},
                        {"years", 1},
                        {"monthly_contribution", 100}});
  // At a zero rate this is the plain sum 1000 + 12 x 100, so the growth formula must not divide by
  // the rate.
  EXPECT_EQ(flat["future_value"], "2200.00");
  EXPECT_EQ(flat["total_interest_earned"], "0.00");
  EXPECT_EQ(flat["insight"],
            "By saving $100.00/month for 1 years at 0% return, your $1,000.00 grows to $2,200.00. "
            "That's $0.00 earned from compound interest!");
  // "Double" (200.00) repeats "+$100/mo".
  EXPECT_EQ(flat["contribution_scenarios"].size(), 3u);
  // The list closes up after the dropped row, so a scenario's index is not fixed and readers
  // should go by its label.
  EXPECT_EQ(flat["contribution_scenarios"][2]["label"], "+$250/mo");

  const json nothing = ok({{"type", "compound_savings"}, {"years", 2}});
  EXPECT_EQ(nothing["future_value"], "0.00");
  // Both figures are ratios whose divisor is zero here; they are reported as 0.00 and do not fail
  // the request.
  EXPECT_EQ(nothing["growth_multiple"], "0.00");
  EXPECT_EQ(nothing["interest_percentage"], "0.00");
  std::vector<std::string> labels;
  for (const auto& row : nothing["contribution_scenarios"]) labels.push_back(row["label"]);
  // Doubling a contribution of nothing repeats "Current", so this time it is dropped for another
  // reason than in the case above.
  EXPECT_EQ(labels, (std::vector<std::string>{"Current", "+$100/mo", "+$250/mo"}));

  const json from_zero = ok({{"type", "compound_savings"},
                             {"annual_rate", 0},
                             {"years", 3},
                             {"monthly_contribution", 1000}});
  // The balance is 12000, 24000 and 36000 at the three year ends. The threshold of 25000 is missed
  // by 1000 in year 2 and so is dated to year 3.
  EXPECT_EQ(from_zero["milestones"], json::parse(R"([{"amount":"10000","year":1},
                                                     {"amount":"25000","year":3}])"));
  // A start above the lower thresholds skips them.
  const json from_30000 = ok({{"type", "compound_savings"},
                              {"principal", 30000},
                              {"years", 2},
                              {"monthly_contribution", 1000}});
  // 30000 grows by 12000 a year, to 42000 and then 54000, which passes 50000 in the second year.
  // No rate is sent, which counts as zero.
  EXPECT_EQ(from_30000["milestones"], json::parse(R"([{"amount":"50000","year":2}])"));
}

TEST(CompoundSavingsTest, ShortTableKeepsFirstFiveAndLastTwoYears) {
  const json ten = ok({{"type", "compound_savings"},
                       {"principal", 500},
                       {"annual_rate", 5},
                       {"years", 10},
                       {"monthly_contribution", 50}});
  // The complete list is sent next to the short one, so nothing is lost to a reader that needs
  // each year.
  EXPECT_EQ(ten["full_yearly_breakdown"].size(), 10u);
  std::vector<int> years;
  for (const auto& row : ten["yearly_breakdown"]) years.push_back(row["year"]);
  EXPECT_EQ(years, (std::vector<int>{1, 2, 3, 4, 5, 9, 10}));
  // Seven years are exactly the first five and the last two, so this is the longest span shown
  // without a gap and it must not list a year twice.
  EXPECT_EQ(ok({{"type", "compound_savings"}, {"years", 7}})["yearly_breakdown"].size(), 7u);
}

// Builds a debt with all four inputs. Tests that need one left out, or sent as text, write the
// object by hand.
json debt(const char* name, int balance, double apr, double min_payment) {
  return {{"name", name}, {"balance", balance}, {"apr", apr}, {"min_payment", min_payment}};
}

TEST(DebtComparisonTest, WinnerWithinTheOneCentTieBand) {
  struct Case {
    json debts;
    int extra;
    const char* snowball_interest;
    const char* avalanche_interest;
    const char* winner;
    const char* savings;
  };
  // The first two rows differ by one cent, once in each direction, and count as a tie with savings
  // of 0.00. The last two differ by two cents and do have a winner. Together they hold the edge of
  // the band from both sides.
  const Case cases[] = {
      {{debt("A", 144, 22, 11), debt("B", 311, 23, 45)}, 1, "42.78", "42.77", "tie", "0.00"},
      {{debt("A", 54, 27, 50), debt("B", 320, 28, 42)}, 1, "23.46", "23.47", "tie", "0.00"},
      {{debt("A", 44, 22, 22), debt("B", 216, 23, 36)}, 5, "13.53", "13.51", "avalanche", "0.02"},
      {{debt("A", 368, 21, 59), debt("B", 167, 20, 47)}, 1, "29.57", "29.59", "snowball", "0.02"},
  };
  for (const auto& c : cases) {
    const json result =
        ok({{"type", "debt_comparison"}, {"debts", c.debts}, {"extra_payment", c.extra}});
    EXPECT_EQ(result["snowball"]["total_interest"], c.snowball_interest) << c.debts.dump();
    EXPECT_EQ(result["avalanche"]["total_interest"], c.avalanche_interest) << c.debts.dump();
    EXPECT_EQ(result["winner"], c.winner) << c.debts.dump();
    EXPECT_EQ(result["interest_savings"], c.savings) << c.debts.dump();
  }
  const json tie =
      ok({{"type", "debt_comparison"}, {"debts", cases[0].debts}, {"extra_payment", 1}});
  // A tie still gives advice, and it favours snowball, although in this case avalanche is one cent
  // cheaper.
  EXPECT_EQ(tie["insight"],
            "Both strategies result in the same cost. Snowball may provide better motivation by "
            "paying off smaller debts first.");
}

TEST(DebtComparisonTest, OrdersNamesAndInsight) {
  const json result = ok({{"type", "debt_comparison"},
                          {"debts",
                           {debt("Card", 5000, 22.99, 150),
                            {{"balance", 3000}, {"apr", 6.5}, {"min_payment", 100}},
                            debt("Store", 3000, 9, 40)}},
                          {"extra_payment", 0}});
  // Equal balances keep the given order under snowball.
  EXPECT_EQ(result["snowball"]["order"], json({"Debt 2", "Store", "Card"}));
  // Avalanche goes by rate from the highest down, 22.99, 9 and 6.5, so the two debts with equal
  // balances change places compared with snowball.
  EXPECT_EQ(result["avalanche"]["order"], json({"Card", "Store", "Debt 2"}));
  // The debts are echoed in the order given, not in a payoff order, and the name made up from the
  // place in the list is filled in.
  EXPECT_EQ(result["debts"][1], json({{"name", "Debt 2"},
                                      {"balance", "3000.00"},
                                      {"apr", "6.50"},
                                      {"min_payment", "100.00"}}));
  // The three minimums, 150 + 100 + 40, with an extra payment of zero.
  EXPECT_EQ(result["total_monthly_payment"], "290.00");
  EXPECT_EQ(result["winner"], "avalanche");
  // The first win is the same record as the first payoff, name and month together, so the two
  // cannot disagree.
  EXPECT_EQ(result["snowball"]["first_win"], result["snowball"]["payoff_sequence"][0]);
  const std::string insight = result["insight"];
  EXPECT_TRUE(insight.starts_with("The Avalanche method saves you $")) << insight;
  // This closing sentence belongs to an extra payment of zero; the test with 100 extra has an
  // insight without it.
  EXPECT_TRUE(insight.ends_with(" Adding extra payments would speed up both strategies."))
      << insight;
}

TEST(DebtComparisonTest, HistoryIsThinnedToSixtyEndingWithTheLastMonth) {
  // A single debt at no interest makes the run easy to follow: 10000 at 100 a month ends after 100
  // months. With the starting balance as month 0 that gives 101 history entries.
  const json result = ok({{"type", "debt_comparison"}, {"debts", {debt("Visa", 10000, 0, 100)}}});
  const json& snowball = result["snowball"];
  EXPECT_EQ(snowball["months"], 100);
  EXPECT_EQ(snowball["time_formatted"], "8 years, 4 months");
  const json& history = snowball["balance_history"];
  ASSERT_EQ(history.size(), 60u);
  EXPECT_EQ(history[0], json({{"month", 0}, {"balance", "10000.00"}}));
  // Entry i of the 101 is picked at the whole part of i x 101 / 60.
  EXPECT_EQ(history[2]["month"], 3);
  EXPECT_EQ(history[58]["month"], 97);
  // The rule alone would pick 59 x 101 / 60 = 99.3, month 99. The last entry is set to the final
  // month instead, so that a chart ends at the cleared balance.
  EXPECT_EQ(history[59], json({{"month", 100}, {"balance", "0.00"}}));
  EXPECT_EQ(snowball["payoff_sequence"], json::parse(R"([{"name":"Visa","month":100}])"));
  // With one debt both strategies pay in the same order and cost the same.
  EXPECT_EQ(result["winner"], "tie");
}

TEST(DebtComparisonTest, DebtStillOpenAfterOneHundredYearsIsReported) {
  // 20001 at 18% owes 300.015 a month: rounded to 300.02, it outgrows a 300.0151 minimum.
  const json result =
      ok({{"type", "debt_comparison"},
          {"debts",
           {{{"name", "Loan"}, {"balance", 20001}, {"apr", 18}, {"min_payment", "300.0151"}}}}});
  EXPECT_EQ(result["snowball"]["months"], 1200);
  EXPECT_EQ(result["snowball"]["time_formatted"], "100 years");
  EXPECT_EQ(result["snowball"]["payoff_sequence"], json::array());
  // Nothing was paid off, so there is no first entry to point to and the field is null; a reader
  // has to allow for that.
  EXPECT_EQ(result["snowball"]["first_win"], nullptr);
  EXPECT_EQ(result["snowball"]["balance_history"].size(), 60u);
}

TEST(DebtComparisonTest, OneMonthFasterIsSingular) {
  const json result = ok({{"type", "debt_comparison"},
                          {"debts",
                           {debt("Credit Card", 5000, 22.99, 150),
                            debt("Car Loan", 12000, 6.5, 300), debt("Store Card", 800, 9, 40)}},
                          {"extra_payment", "100"}});
  // The sentence says "1 month" without the plural. The extra payment is sent as text here and
  // counts like a number.
  EXPECT_EQ(result["insight"],
            "The Avalanche method saves you $118.22 in interest by targeting high-APR debt "
            "first. Avalanche pays off debt 1 month faster.");
  EXPECT_EQ(result["months_difference"], 1);
}

TEST(CalculateEndpointTest, EmptyBodiesTypesAndFailures) {
  // Each of these is valid JSON that holds nothing, and they share one message. An array with
  // content is different: it is among the failures further down.
  for (const char* empty : {"{}", "null", "[]", "0", "false", "\"\""}) {
    EXPECT_EQ(calculate_text(empty).body, json({{"error", "No data provided"}})) << empty;
  }
  // A type that is missing, empty or null is reported as not specified, which keeps it apart from
  // an unknown name.
  for (const char* body : {R"({"principal": 5})", R"({"type": ""})", R"({"type": null})"}) {
    const Answer answer = calculate_text(body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, json({{"error", "Calculator type not specified"}})) << body;
  }
  EXPECT_EQ(calculate({{"type", "retirement"}}).body,
            json({{"error", "Unknown calculator type: retirement"}}));

  // Has to exist before the failing requests, since the check at the end looks for the line one of
  // them writes.
  base::log::Capture log;
  base::log::set_stderr_enabled(false);
  // These bodies cannot be read as a request at all: one not declared as JSON, one cut off, one
  // that is an array and one whose debt is a number and not an object. They end as a 500 with the
  // prefix "Calculation error: ", while refused values get a 400.
  const std::pair<std::string, bool> failures[] = {
      {R"({"type": "loan_payoff", "principal": 100})", false},  // not sent as JSON
      {R"({"type": "loan_payoff")", true},
      {R"([1, 2])", true},
      {R"({"type": "debt_comparison", "debts": [5]})", true},
  };
  for (const auto& [body, as_json] : failures) {
    const Answer answer = calculate_text(body, as_json);
    EXPECT_EQ(answer.status, 500) << body;
    // What follows the prefix depends on what went wrong, so only the prefix is held fixed.
    EXPECT_TRUE(answer.body["error"].get<std::string>().starts_with("Calculation error: ")) << body;
  }
  base::log::set_stderr_enabled(true);
  // The failure is logged as an error too, with the same reason that the caller gets.
  EXPECT_TRUE(log.contains(base::log::Level::Error,
                           "Calculator error: the request body must be sent as JSON"));
}

TEST(CalculateEndpointTest, NonFiniteAndAbsurdNumbersAreRefused) {
  // Written as raw text because the JSON library dumps a non-finite double as null, which would
  // count as zero. 1e309 is too large for a double and is refused without naming an input, while
  // "NaN" as a text reaches the conversion and is named. The two rows about amounts use readable
  // inputs whose results outgrow the digits needed for exact cents.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"type": "loan_payoff", "principal": 1e309, "term_months": 12})",
       "Numbers must be finite"},
      {R"({"type": "loan_payoff", "principal": "NaN", "term_months": 12})",
       "principal must be a finite number"},
      {R"({"type": "compound_savings", "annual_rate": "-Infinity", "years": 1})",
       "annual_rate must be a finite number"},
      {R"({"type": "loan_payoff", "principal": "1e30", "annual_rate": 5, "term_months": 12})",
       "The amounts are too large to calculate to the cent"},
      {R"({"type": "compound_savings", "principal": 1e12, "annual_rate": 1000, "years": 100})",
       "The amounts are too large to calculate to the cent"},
      {R"({"type": "credit_card_payoff", "balance": "1e-9999999"})", "balance is out of range"},
  };
  for (const auto& [body, message] : cases) {
    const Answer answer = calculate_text(body);
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.body, json({{"error", message}})) << body;
  }
  // A rate too small to register at 28 digits is no interest, not a division by zero.
  const json tiny = ok({{"type", "loan_payoff"},
                        {"principal", 1200},
                        {"annual_rate", "1e-26"},
                        {"term_months", 12}});
  // The monthly rate is about 8.3E-30, so 1 plus the rate rounds to exactly 1 and the usual
  // formula would divide by zero. The payment falls back to 1200 / 12.
  EXPECT_EQ(tiny["standard_payment"], "100.00");
}

TEST(CalculateEndpointTest, InputsAsTextsKeepTheirWrittenForm) {
  // The principal carries spaces, a currency sign and a thousands comma, all of which are dropped,
  // and the empty rate is read as zero.
  const json result = ok({{"type", "loan_payoff"},
                          {"principal", " $1,200.50 "},
                          {"term_months", 12},
                          {"extra_payment", "100.50"},
                          {"annual_rate", ""}});
  EXPECT_EQ(result["principal"], "1200.50");
  EXPECT_EQ(result["annual_rate"], "0.00");
  EXPECT_TRUE(
      result["insight"].get<std::string>().starts_with("By paying $100.50 extra each month"));
  // Money inside a sentence reads as on every page, whatever form it came in.
  const json card =
      ok({{"type", "credit_card_payoff"}, {"balance", 100.0}, {"monthly_payment", 50}});
  // The balance is sent as the double 100.0 and the payment as the integer 50, yet both read with
  // two decimals in the sentence.
  EXPECT_TRUE(card["insight"].get<std::string>().starts_with(
      "At $50.00/month, you'll pay off your $100.00 balance"));
}

TEST(CalculateEndpointTest, TypedMoneyIsReadAsOnEveryForm) {
  // The sign is dropped whichever currency it names, with or without a space after it, and no
  // amount is converted. The echoed figure carries no sign at all.
  const std::pair<const char*, const char*> read[] = {
      {"€1,200", "1200.00"}, {"£ 950", "950.00"}, {"$4500", "4500.00"}};
  for (const auto& [typed, shown] : read) {
    EXPECT_EQ(ok({{"type", "loan_payoff"}, {"principal", typed}, {"term_months", 12}})["principal"],
              shown)
        << typed;
  }
  // What is no number at all is the calculator's own refusal, not a failure.
  const std::pair<json, const char*> refused[] = {
      {{{"type", "loan_payoff"}, {"principal", "abc"}}, "Principal must be a number"},
      {{{"type", "loan_payoff"}, {"principal", 5}, {"annual_rate", true}},
       "Annual rate must be a number"},
      {{{"type", "debt_comparison"}, {"debts", {{{"balance", "lots"}}}}},
       "Balance must be a number"},
  };
  for (const auto& [body, message] : refused) {
    const Answer answer = calculate(body);
    EXPECT_EQ(answer.status, 400) << body.dump();
    EXPECT_EQ(answer.body, json({{"error", message}})) << body.dump();
  }
}

TEST(CalculateEndpointTest, SentencesUseThePersonsCurrency) {
  // The currency is the optional third argument; the other tests leave it out and get dollar
  // signs. It decides only how money is written, while the sign typed into the principal is
  // stripped in the reading.
  const json answer =
      FinancialCalculators::calculate(
          R"({"type": "compound_savings", "principal": "€4500", "years": 1, "monthly_contribution": 10})",
          true, core::MoneyFormat("€"))
          .body;
  // 4500 + 12 x 10 = 4620 at a rate of zero, written with the sign and thousands commas in each
  // amount.
  EXPECT_EQ(answer["insight"],
            "By saving €10.00/month for 1 years at 0% return, your €4,500.00 grows to €4,620.00. "
            "That's €0.00 earned from compound interest!");
  // Labels carry the currency too, so code that looks up a scenario by its label depends on the
  // format passed in.
  EXPECT_EQ(answer["contribution_scenarios"][1]["label"], "+€100/mo");
}

}  // namespace
}  // namespace reports::calculators
