/*
 * Works out a loan's level monthly payment and what an extra payment on top changes. The inputs
 * are checked first, then the rounded payment feeds the comparison, and the result object is built
 * from both. A failed check throws InputRefused before any schedule is computed.
 */
#include <nlohmann/json.hpp>

#include "reports/calculators/amortization.h"
#include "reports/calculators/financial_calculators.h"
#include "reports/calculators/inputs.h"
#include "reports/calculators/number_words.h"

namespace reports::calculators {

nlohmann::json FinancialCalculators::loan_payoff(const LoanPayoffInputs& in,
                                                 const core::MoneyFormat& money) {
  const Decimal28 zero(0);
  // Fractions of a month are dropped before the checks: 360.9 counts as 360, and 0.5 becomes 0 and
  // is refused.
  const std::int64_t term = whole_part(in.term_months);
  if (in.principal <= zero) throw InputRefused("Principal must be greater than zero", "principal");
  if (term <= 0) throw InputRefused("Term must be greater than zero", "term_months");
  // Must come before the schedule work, whose size grows with the term; it also keeps `term * 2`
  // at 2400 or less.
  if (term > kMaxTermMonths) {
    throw InputRefused("Term cannot be more than " + std::to_string(kMaxTermMonths) + " months",
                       "term_months");
  }
  if (in.annual_rate < zero) throw InputRefused("Interest rate cannot be negative", "annual_rate");
  if (in.extra_payment < zero)
    throw InputRefused("Extra payment cannot be negative", "extra_payment");

  const Decimal28 rate = monthly_rate(in.annual_rate);
  // Rounded before the comparison, so the schedules run on the very payment the person is shown as
  // `standard_payment`.
  const Decimal28 payment = round_cents(level_payment(in.principal, rate, term));
  const auto comparison =
      compare_extra_payment(in.principal, rate, payment, in.extra_payment, term * 2);

  nlohmann::json result = {
      {"success", true},
      {"principal", show(in.principal)},
      {"annual_rate", show(in.annual_rate)},
      {"term_months", term},
      {"standard_payment", show(payment)},
      {"extra_payment", show(in.extra_payment)},
      {"total_payment", show(payment + in.extra_payment)},
  };
  add_comparison_fields(result, in.principal, comparison);
  result["insight"] = in.extra_payment > zero
                          ? extra_payment_sentence(in.extra_payment, comparison, "loan", money)
                          : "Add extra payments to see how much you could save on interest.";
  return result;
}

}  // namespace reports::calculators
