#pragma once
// Level payments and month-by-month amortisation, shared by the loan and mortgage calculators
// (and the card calculator's 12-month payment).

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/pages/filters.h"
#include "reports/calculators/decimal28.h"

namespace reports::calculators {

// The monthly rate of an annual percentage: annual / 100 / 12.
Decimal28 monthly_rate(const Decimal28& annual_percent);

// P x (r x f) / (f - 1) with f = (1 + r)^n, or P / n without interest; not rounded.
// A rate too small to move (1 + r) at 28 digits counts as no interest rather than a
// division by zero.
Decimal28 level_payment(const Decimal28& principal, const Decimal28& rate, std::int64_t months);

struct PayoffRun {
  std::int64_t months = 0;
  Decimal28 interest;
};

// Pays the balance down month by month (interest rounded to the cent each month) until it is
// paid or `cap_months` have run, even when the payment never amortises the balance.
PayoffRun amortize(const Decimal28& principal, const Decimal28& rate, const Decimal28& payment,
                   std::int64_t cap_months);

// The standard run with the level payment against the accelerated run with payment + extra.
struct ExtraPaymentComparison {
  PayoffRun standard;
  PayoffRun accelerated;
  Decimal28 interest_saved;
  std::int64_t months_saved = 0;
  std::int64_t years_saved = 0;
  std::int64_t remaining_months_saved = 0;
};

ExtraPaymentComparison compare_extra_payment(const Decimal28& principal, const Decimal28& rate,
                                             const Decimal28& payment, const Decimal28& extra,
                                             std::int64_t cap_months);

// The comparison's result keys; totals paid are the principal plus each run's interest.
void add_comparison_fields(nlohmann::json& result, const Decimal28& principal,
                           const ExtraPaymentComparison& comparison);

// "By paying $50.00 extra each month, you'll save $1,234.56 in interest and pay off your
// {what} 2 years and 3 months early!"
std::string extra_payment_sentence(const Decimal28& extra, const ExtraPaymentComparison& comparison,
                                   std::string_view what, const core::MoneyFormat& money);

}  // namespace reports::calculators
