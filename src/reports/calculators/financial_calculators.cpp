/*
 * Turns the body of one calculator request into a status and a JSON answer. The body is parsed,
 * checked for shape, matched to a calculator by its `type` text, and the inputs that calculator
 * needs are converted on the way into it. Refusals and failures travel up as exceptions, and
 * calculate() is the one place that turns them into a 400 or a 500. Nothing is kept between calls.
 */
#include "reports/calculators/financial_calculators.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "reports/calculators/inputs.h"

namespace reports::calculators {
namespace {

// nlohmann's id for a number too large for a double, such as 1e309.
constexpr int kNumberOverflow = 406;

nlohmann::json read_body(std::string_view body, bool sent_as_json) {
  // An invalid_argument from here is not a refusal: calculate() has no handler of its own for it,
  // so it ends as a 500 with the error logged.
  if (!sent_as_json) throw std::invalid_argument("the request body must be sent as JSON");
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::out_of_range& error) {
    // A body holding 1e309 is well-formed JSON that a double cannot hold, so it is answered as a
    // 400; other failures to read the body end as a 500.
    if (error.id == kNumberOverflow) throw InputRefused("Numbers must be finite");
    throw std::invalid_argument("the request body is not valid JSON");
  } catch (const nlohmann::json::parse_error&) {
    throw std::invalid_argument("the request body is not valid JSON");
  }
}

nlohmann::json dispatch(const std::string& type, const nlohmann::json& data,
                        const core::MoneyFormat& money) {
  using Calculators = FinancialCalculators;
  // The fallback for absent inputs. A loan body without `principal` is thus converted to 0 and
  // refused by the calculator's own check, so no separate test for missing keys is needed here.
  const Decimal28 zero(0);
  if (type == "loan_payoff") {
    return Calculators::loan_payoff(
        {input(data, "principal", zero), input(data, "annual_rate", zero),
         input(data, "term_months", zero), input(data, "extra_payment", zero)},
        money);
  }
  if (type == "credit_card_payoff") {
    return Calculators::credit_card_payoff({input(data, "balance", zero), input(data, "apr", zero),
                                            input(data, "monthly_payment", zero)},
                                           money);
  }
  if (type == "compound_savings") {
    return Calculators::compound_savings(
        {input(data, "principal", zero), input(data, "annual_rate", zero),
         input(data, "years", zero), input(data, "monthly_contribution", zero)},
        money);
  }
  if (type == "mortgage") {
    // Absent keys take the struct's starting values here, such as 20 percent down over 30 years,
    // so a short body still describes a usual mortgage.
    const MortgageInputs defaults;
    return Calculators::mortgage_calculator(
        {
            input(data, "home_price", defaults.home_price),
            input(data, "down_payment_percent", defaults.down_payment_percent),
            input(data, "annual_rate", defaults.annual_rate),
            input(data, "term_years", defaults.term_years),
            input(data, "property_tax_rate", defaults.property_tax_rate),
            input(data, "home_insurance", defaults.home_insurance),
            input(data, "extra_payment", defaults.extra_payment),
        },
        money);
  }
  if (type == "debt_comparison") {
    const auto debts = data.find("debts");
    return Calculators::debt_comparison(debts == data.end() ? nlohmann::json::array() : *debts,
                                        input(data, "extra_payment", zero), money);
  }
  // Null marks an unknown type for answer_body(); a calculator's result is an object, so the two
  // cannot be confused.
  return nullptr;
}

CalculationAnswer refusal(std::string message, std::string input = {}) {
  return {400, {{"error", std::move(message)}}, std::move(input)};
}

CalculationAnswer answer_body(const nlohmann::json& data, const core::MoneyFormat& money) {
  // Tested before the object check, so null, {} and [] are refused with a 400, while a list with
  // something in it, such as [1], throws below and becomes a 500.
  if (is_blank_value(data)) return refusal("No data provided");
  if (!data.is_object()) throw std::invalid_argument("the request body must be a JSON object");
  const auto type = data.find("type");
  if (type == data.end() || is_blank_value(*type)) return refusal("Calculator type not specified");
  // A type that is not text, such as 5, skips the dispatch and is refused as "Unknown calculator
  // type: 5".
  nlohmann::json result =
      type->is_string() ? dispatch(type->get<std::string>(), data, money) : nullptr;
  if (result.is_null()) return refusal("Unknown calculator type: " + value_text(*type));
  return {200, std::move(result), {}};
}

}  // namespace

CalculationAnswer FinancialCalculators::calculate(std::string_view body, bool sent_as_json,
                                                  const core::MoneyFormat& money) {
  try {
    return answer_body(read_body(body, sent_as_json), money);
  } catch (const InputRefused& refused) {
    // Handlers are tried in order, so the two refusals must stay ahead of the std::exception
    // handler; below it they would be answered as 500s.
    return refusal(refused.what(), refused.field());
  } catch (const DecimalRangeError& refused) {
    return refusal(refused.what());
  } catch (const std::exception& error) {
    base::log::error(std::string("Calculator error: ") + error.what());
    return {500, {{"error", std::string("Calculation error: ") + error.what()}}, {}};
  }
}

}  // namespace reports::calculators
