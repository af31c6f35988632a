/*
 * Works out a mortgage's monthly cost from the home price: principal and interest, property tax,
 * home insurance and, for a small down payment, mortgage insurance. After the checks, each part is
 * rounded to cents on its own, then summed and listed in the breakdown. The extra payment is
 * compared on the loan alone, so taxes and insurance do not enter into it. The insight sentence is
 * put together last from the mortgage insurance flag and that comparison.
 */
#include <nlohmann/json.hpp>

#include "reports/calculators/amortization.h"
#include "reports/calculators/financial_calculators.h"
#include "reports/calculators/inputs.h"
#include "reports/calculators/number_words.h"

namespace reports::calculators {
namespace {

// Mortgage insurance: half a percent of the loan a year, while the down payment is under 20%.
const Decimal28 kPmiYearlyRate = Decimal28::from_text("0.005");

// Joins up to two sentences. The result can be empty: with no mortgage insurance and an extra
// payment too small to save a whole month, neither sentence applies.
std::string mortgage_insight(bool has_pmi, const Decimal28& extra,
                             const ExtraPaymentComparison& comparison,
                             const core::MoneyFormat& money) {
  std::string insight;
  const auto add = [&insight](const std::string& sentence) {
    insight += (insight.empty() ? "" : " ") + sentence;
  };
  if (has_pmi) {
    add("Your down payment is less than 20%, so PMI is included. PMI typically drops off once "
        "you reach 20% equity.");
  }
  if (extra > Decimal28(0)) {
    // An extra payment that shortens nothing gets no sentence, since there is no saving in time to
    // report.
    if (comparison.months_saved > 0)
      add(extra_payment_sentence(extra, comparison, "mortgage", money));
  } else {
    add("Add extra payments to see how much you could save on interest and time.");
  }
  return insight;
}

nlohmann::json breakdown_row(const char* label, const Decimal28& amount, const char* color) {
  return {{"label", label}, {"amount", show(amount)}, {"color", color}};
}

}  // namespace

nlohmann::json FinancialCalculators::mortgage_calculator(const MortgageInputs& in,
                                                         const core::MoneyFormat& money) {
  const Decimal28 zero(0);
  // Whole years only: 30.5 counts as 30, and 0.5 becomes 0 and is refused below.
  const std::int64_t years = whole_part(in.term_years);
  if (in.home_price <= zero)
    throw InputRefused("Home price must be greater than zero", "home_price");
  if (in.annual_rate < zero) throw InputRefused("Interest rate cannot be negative", "annual_rate");
  if (years <= 0) throw InputRefused("Loan term must be greater than zero", "term_years");
  if (years > kMaxTermYears) {
    throw InputRefused("Loan term cannot be more than " + std::to_string(kMaxTermYears) + " years",
                       "term_years");
  }
  // The upper bound is open: 99.5 passes, while 100 is refused because it would leave nothing to
  // lend.
  if (in.down_payment_percent < zero || in.down_payment_percent >= Decimal28(100)) {
    throw InputRefused("Down payment must be between 0% and 99%", "down_payment_percent");
  }
  if (in.extra_payment < zero)
    throw InputRefused("Extra payment cannot be negative", "extra_payment");

  // Rounded first, with the loan taken as the remainder, so the two add up to the price. A price
  // of 300000 at 20 percent gives 60000 down and a loan of 240000.
  const Decimal28 down_payment =
      round_cents(in.home_price * in.down_payment_percent / Decimal28(100));
  const Decimal28 loan_amount = in.home_price - down_payment;
  const std::int64_t term_months = years * 12;
  const Decimal28 rate = monthly_rate(in.annual_rate);
  const Decimal28 monthly_pi = round_cents(level_payment(loan_amount, rate, term_months));
  // The rate is a yearly percentage of the home price, not of the loan: 300000 at 1.2 is 3600 a
  // year, or 300.00 a month.
  const Decimal28 monthly_tax =
      round_cents(in.home_price * in.property_tax_rate / Decimal28(100) / Decimal28(12));
  const Decimal28 monthly_insurance = round_cents(in.home_insurance / Decimal28(12));
  // Exactly 20 percent down already avoids the charge. At 10 percent down on 300000 the loan is
  // 270000, and 0.005 of it over 12 months is 112.50.
  const bool has_pmi = in.down_payment_percent < Decimal28(20);
  const Decimal28 monthly_pmi =
      has_pmi ? round_cents(loan_amount * kPmiYearlyRate / Decimal28(12)) : zero;
  // Summed from the parts already rounded, so the breakdown rows add up to the total to the cent.
  const Decimal28 total_monthly = monthly_pi + monthly_tax + monthly_insurance + monthly_pmi;
  const auto comparison =
      compare_extra_payment(loan_amount, rate, monthly_pi, in.extra_payment, term_months * 2);

  nlohmann::json breakdown = nlohmann::json::array({
      breakdown_row("Principal & Interest", monthly_pi, "#4e73df"),
      breakdown_row("Property Tax", monthly_tax, "#1cc88a"),
      breakdown_row("Home Insurance", monthly_insurance, "#f6c23e"),
  });
  // The row is added only when the charge applies, so the breakdown has three rows or four.
  if (has_pmi) breakdown.push_back(breakdown_row("PMI", monthly_pmi, "#e74a8b"));

  nlohmann::json result = {
      {"success", true},
      {"home_price", show(in.home_price)},
      {"down_payment", show(down_payment)},
      {"down_payment_percent", show(in.down_payment_percent)},
      {"loan_amount", show(loan_amount)},
      {"annual_rate", show(in.annual_rate)},
      {"term_years", years},
      {"term_months", term_months},
      {"monthly_pi", monthly_pi.to_string()},
      {"monthly_tax", monthly_tax.to_string()},
      {"monthly_insurance", monthly_insurance.to_string()},
      {"monthly_pmi", monthly_pmi.to_string()},
      {"has_pmi", has_pmi},
      {"total_monthly", show(total_monthly)},
      {"property_tax_rate", show(in.property_tax_rate)},
      {"home_insurance_annual", show(in.home_insurance)},
      {"extra_payment", show(in.extra_payment)},
      {"breakdown", std::move(breakdown)},
  };
  add_comparison_fields(result, loan_amount, comparison);
  result["insight"] = mortgage_insight(has_pmi, in.extra_payment, comparison, money);
  return result;
}

}  // namespace reports::calculators
