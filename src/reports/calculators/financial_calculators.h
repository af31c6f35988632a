#pragma once
// The stateless financial calculators behind POST "/ai/calculate". Each takes its converted
// inputs and gives a result object (with `success` true, amounts as two-place texts, counts as
// integers, an `insight` sentence), or refuses them with InputRefused naming the input at
// fault. Money inside sentences is written in the person's currency (`money`).

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/pages/filters.h"
#include "reports/calculators/decimal28.h"

namespace reports::calculators {

// Bounds that keep one request's work small; beyond them a calculation is refused.
inline constexpr std::int64_t kMaxTermMonths = 1200;
inline constexpr std::int64_t kMaxTermYears = 100;
inline constexpr std::int64_t kMaxSavingsYears = 100;
inline constexpr std::size_t kMaxDebts = 100;

struct LoanPayoffInputs {
  Decimal28 principal;
  Decimal28 annual_rate;
  Decimal28 term_months;
  Decimal28 extra_payment;
};

struct MortgageInputs {
  Decimal28 home_price;
  Decimal28 down_payment_percent{20};
  Decimal28 annual_rate;
  Decimal28 term_years{30};
  Decimal28 property_tax_rate = Decimal28::from_text("1.2");
  Decimal28 home_insurance{1500};  // a yearly premium
  Decimal28 extra_payment;
};

struct CreditCardInputs {
  Decimal28 balance;
  Decimal28 apr;
  Decimal28 monthly_payment;
};

// The header of a refusal that names the refused input.
inline constexpr const char* kRefusedInputHeader = "X-Refused-Input";

// What the endpoint answers: the status, the body, and the input a refusal names (empty when
// none), which the page marks.
struct CalculationAnswer {
  int status = 200;
  nlohmann::json body;
  std::string refused_input;
};

struct SavingsInputs {
  Decimal28 principal;
  Decimal28 annual_rate;
  Decimal28 years;
  Decimal28 monthly_contribution;
};

class FinancialCalculators {
 public:
  static nlohmann::json loan_payoff(const LoanPayoffInputs& inputs,
                                    const core::MoneyFormat& money = core::MoneyFormat());
  static nlohmann::json mortgage_calculator(const MortgageInputs& inputs,
                                            const core::MoneyFormat& money = core::MoneyFormat());
  static nlohmann::json credit_card_payoff(const CreditCardInputs& inputs,
                                           const core::MoneyFormat& money = core::MoneyFormat());
  static nlohmann::json compound_savings(const SavingsInputs& inputs,
                                         const core::MoneyFormat& money = core::MoneyFormat());
  // `debts`: a list of {name, balance, apr, min_payment}, converted debt by debt.
  static nlohmann::json debt_comparison(const nlohmann::json& debts, const Decimal28& extra_payment,
                                        const core::MoneyFormat& money = core::MoneyFormat());

  // The endpoint's answer to a request body (its raw text, sent with a JSON content type or
  // not): dispatch on `type`; the status is 200, 400 for refusals ({"error": message}), or 500
  // with "Calculation error: ..." for failures.
  static CalculationAnswer calculate(std::string_view body, bool sent_as_json,
                                     const core::MoneyFormat& money = core::MoneyFormat());
};

}  // namespace reports::calculators
