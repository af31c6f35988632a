/*
 * Turns a yearly percentage into a monthly rate, finds the level payment for it, and pays a
 * balance down month by month to count months and interest. The comparison runs that same paydown
 * twice, with and without an extra amount, and takes its savings from the two results. The JSON
 * fields and the sentence are built from a finished comparison and run nothing themselves.
 */
#include "reports/calculators/amortization.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "reports/calculators/number_words.h"

namespace reports::calculators {

Decimal28 monthly_rate(const Decimal28& annual_percent) {
  return annual_percent / Decimal28(100) / Decimal28(12);
}

Decimal28 level_payment(const Decimal28& principal, const Decimal28& rate, std::int64_t months) {
  if (rate > Decimal28(0)) {
    // The month count must not be negative, because the cast would turn it into a huge exponent.
    // 1200 at a rate of 0.01 over 12 months gives a growth of about 1.1268 and a payment of about
    // 106.62.
    const Decimal28 growth = (Decimal28(1) + rate).power(static_cast<std::uint32_t>(months));
    const Decimal28 denominator = growth - Decimal28(1);
    if (!denominator.is_zero()) return principal * (rate * growth) / denominator;
  }
  return principal / Decimal28(months);
}

PayoffRun amortize(const Decimal28& principal, const Decimal28& rate, const Decimal28& payment,
                   std::int64_t cap_months) {
  const Decimal28 zero(0);
  PayoffRun run;
  Decimal28 balance = principal;
  while (balance > zero && run.months < cap_months) {
    ++run.months;
    const Decimal28 interest = round_cents(balance * rate);
    run.interest += interest;
    // In the last month only the balance still open is taken. 100 at 0.01 with a payment of 60
    // leaves 41 after month one, and month two clears it with 1.41 interest in total. A payment
    // below the interest makes the difference negative, so the balance grows until the cap ends
    // the loop.
    balance -= std::min(payment - interest, balance);
    // A leftover smaller than TWO_PLACES is dropped, so it cannot cost a further month.
    if (balance < TWO_PLACES) balance = zero;
  }
  return run;
}

ExtraPaymentComparison compare_extra_payment(const Decimal28& principal, const Decimal28& rate,
                                             const Decimal28& payment, const Decimal28& extra,
                                             std::int64_t cap_months) {
  ExtraPaymentComparison out;
  out.standard = amortize(principal, rate, payment, cap_months);
  // Without a positive extra the standard run is reused, so all the savings come out as zero.
  out.accelerated =
      extra > Decimal28(0) ? amortize(principal, rate, payment + extra, cap_months) : out.standard;
  out.interest_saved = out.standard.interest - out.accelerated.interest;
  out.months_saved = out.standard.months - out.accelerated.months;
  // 27 saved months become 2 years and 3 months.
  out.years_saved = out.months_saved / 12;
  out.remaining_months_saved = out.months_saved % 12;
  return out;
}

void add_comparison_fields(nlohmann::json& result, const Decimal28& principal,
                           const ExtraPaymentComparison& comparison) {
  result["standard_months"] = comparison.standard.months;
  result["standard_total_interest"] = show(comparison.standard.interest);
  result["standard_total_paid"] = show(principal + comparison.standard.interest);
  result["accelerated_months"] = comparison.accelerated.months;
  result["accelerated_total_interest"] = show(comparison.accelerated.interest);
  result["accelerated_total_paid"] = show(principal + comparison.accelerated.interest);
  result["interest_saved"] = show(comparison.interest_saved);
  result["months_saved"] = comparison.months_saved;
  result["years_saved"] = comparison.years_saved;
  result["remaining_months_saved"] = comparison.remaining_months_saved;
}

std::string extra_payment_sentence(const Decimal28& extra, const ExtraPaymentComparison& comparison,
                                   std::string_view what, const core::MoneyFormat& money) {
  return "By paying " + money_text(extra, money) + " extra each month, you'll save " +
         money_text(comparison.interest_saved, money) + " in interest and pay off your " +
         std::string(what) + " " + duration_text(comparison.months_saved) + " early!";
}

}  // namespace reports::calculators
