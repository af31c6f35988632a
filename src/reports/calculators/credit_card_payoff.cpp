/*
 * Works out how long a card balance takes to clear at a fixed monthly payment and what it costs in
 * interest. One paydown loop serves both the main answer, where a callback collects the schedule,
 * and the comparison rows, where the callback does nothing. Payments that cannot cover the first
 * month's interest are refused before the loop runs, and a payoff that hits the month limit is
 * refused after it. Only a cleared run reaches the result, the 12-month suggestion and the summary
 * sentence.
 */
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "reports/calculators/amortization.h"
#include "reports/calculators/financial_calculators.h"
#include "reports/calculators/inputs.h"
#include "reports/calculators/number_words.h"

namespace reports::calculators {
namespace {

// A card is paid month by month for at most 50 years.
constexpr std::int64_t kMaxCardMonths = 600;

// The figures of one month as handed to the callback. The payment is the sum of principal and
// interest, and the balance is what is still owed afterwards.
struct CardMonth {
  std::int64_t month = 0;
  Decimal28 payment;
  Decimal28 principal;
  Decimal28 interest;
  Decimal28 balance;
};

// The cleared flag separates a run that reached zero from one that stopped at the month limit,
// which the month count alone cannot do.
struct CardRun {
  std::int64_t months = 0;
  Decimal28 interest;
  bool cleared = false;
};

// Pays the card down; `on_month` sees every month's figures.
template <typename OnMonth>
CardRun pay_down_card(const Decimal28& balance, const Decimal28& rate, const Decimal28& payment,
                      OnMonth on_month) {
  const Decimal28 zero(0);
  CardRun run;
  Decimal28 remaining = balance;
  while (remaining > zero && run.months < kMaxCardMonths) {
    ++run.months;
    const Decimal28 interest = round_cents(remaining * rate);
    run.interest += interest;
    // The closing payment is only what is still owed. 100 at 0.02 with a payment of 60 leaves 42
    // after month one; month two adds 0.84 interest and pays 42.84, which clears the card.
    const Decimal28 actual = std::min(payment, remaining + interest);
    const Decimal28 principal = actual - interest;
    remaining -= principal;
    // Must come before the callback, which recognises the closing month by a balance of exactly
    // zero.
    if (remaining < TWO_PLACES) remaining = zero;
    on_month(CardMonth{run.months, actual, principal, interest, remaining});
  }
  // Tests the balance and not the month count, so a card cleared in the very last permitted month
  // still counts as cleared.
  run.cleared = !(remaining > zero);
  return run;
}

// Runs the paydown for its totals alone; empty when the month limit is reached with money still
// owed.
std::optional<CardRun> quick_cc_payoff(const Decimal28& balance, const Decimal28& rate,
                                       const Decimal28& payment) {
  const CardRun run = pay_down_card(balance, rate, payment, [](const CardMonth&) {});
  if (!run.cleared) return std::nullopt;
  return run;
}

nlohmann::json build_cc_comparisons(const Decimal28& balance, const Decimal28& rate,
                                    const Decimal28& payment, const Decimal28& first_interest,
                                    const Decimal28& twelve_month_payment) {
  const std::pair<const char*, Decimal28> candidates[] = {
      {"Current", payment},
      {"1.5x Payment", round_cents(payment * Decimal28::from_text("1.5"))},
      {"2x Payment", round_cents(payment * Decimal28(2))},
      {"12-Month Payoff", twelve_month_payment},
  };
  nlohmann::json rows = nlohmann::json::array();
  std::set<std::string> shown_payments;
  for (const auto& [label, candidate] : candidates) {
    // A payment no larger than the first month's interest never brings the balance down, so it
    // gets no row.
    if (candidate <= first_interest) continue;
    const std::string shown = show(candidate);
    const bool current = std::string_view(label) == "Current";
    // The earlier label wins when two payments read the same. For 1200 without interest and a
    // payment of 50, both "2x Payment" and "12-Month Payoff" come to 100, and only "2x Payment" is
    // listed.
    if (!current && shown_payments.contains(shown)) continue;
    const auto run = quick_cc_payoff(balance, rate, candidate);
    if (!run) continue;
    shown_payments.insert(shown);
    rows.push_back({{"label", label},
                    {"payment", shown},
                    {"months", run->months},
                    {"total_interest", show(run->interest)},
                    {"total_paid", show(balance + run->interest)}});
  }
  return rows;
}

// The payment that clears the card in 12 months, rounded up to the cent.
Decimal28 twelve_month_payment(const Decimal28& balance, const Decimal28& rate) {
  // Rounding up keeps the payoff within the year. 1000 without interest needs 83.333 a month: at
  // 83.33 twelve payments leave 0.04 open, while at 83.34 they cover it.
  return round_up_cents(level_payment(balance, rate, 12));
}

std::string card_insight(const CreditCardInputs& in, const CardRun& run,
                         const Decimal28& payment_12, const core::MoneyFormat& money) {
  std::string insight = "At " + money_text(in.monthly_payment, money) +
                        "/month, you'll pay off your " + money_text(in.balance, money) +
                        " balance in " + duration_text(run.months) + ", paying " +
                        money_text(run.interest, money) + " in interest.";
  // A card that clears within a year needs no suggestion for getting there.
  if (run.months > 12) {
    insight += " To pay it off in 1 year, increase your payment to " +
               money_text(payment_12, money) + "/month.";
  }
  return insight;
}

}  // namespace

nlohmann::json FinancialCalculators::credit_card_payoff(const CreditCardInputs& in,
                                                        const core::MoneyFormat& money) {
  const Decimal28 zero(0);
  if (in.balance <= zero) throw InputRefused("Balance must be greater than zero", "balance");
  if (in.apr < zero) throw InputRefused("APR cannot be negative", "apr");
  if (in.monthly_payment <= zero)
    throw InputRefused("Monthly payment must be greater than zero", "monthly_payment");

  const Decimal28 rate = monthly_rate(in.apr);
  // Rounded exactly as the paydown rounds it, so the check below compares the payment with the
  // interest month one will really charge.
  const Decimal28 first_interest = round_cents(in.balance * rate);
  // An equal payment is refused too, since it would cover the interest and leave the balance where
  // it was.
  if (in.monthly_payment <= first_interest) {
    throw InputRefused("Monthly payment (" + money_text(in.monthly_payment, money) +
                           ") must be greater than the monthly interest (" +
                           money_text(first_interest, money) + ") to pay off the balance.",
                       "monthly_payment");
  }

  nlohmann::json schedule = nlohmann::json::array();
  const CardRun run =
      pay_down_card(in.balance, rate, in.monthly_payment, [&schedule](const CardMonth& month) {
        // Keeps the first three months and the closing one, so a 24-month payoff lists months 1,
        // 2, 3 and 24.
        if (month.month > 3 && !month.balance.is_zero()) return;
        schedule.push_back({{"month", month.month},
                            {"payment", show(month.payment)},
                            {"principal", show(month.principal)},
                            {"interest", show(month.interest)},
                            {"balance", show(month.balance)}});
      });
  // Beating the first month's interest is not enough to get here in time: 10000 without interest
  // at 10 a month would need 1000 months and stops at the limit.
  if (!run.cleared) {
    throw InputRefused(
        "Payoff would take more than 50 years. Please increase your monthly payment.",
        "monthly_payment");
  }

  const Decimal28 payment_12 = twelve_month_payment(in.balance, rate);
  // The interest ratio divides by the balance, which the first check has shown to be above zero. A
  // payoff of 14 months is split into 1 year and 2 remaining months.
  return {
      {"success", true},
      {"balance", show(in.balance)},
      {"apr", show(in.apr)},
      {"monthly_payment", show(in.monthly_payment)},
      {"months_to_payoff", run.months},
      {"years_to_payoff", run.months / 12},
      {"remaining_months", run.months % 12},
      {"total_interest", show(run.interest)},
      {"total_paid", show(in.balance + run.interest)},
      {"suggested_payment_12mo", show(payment_12)},
      {"payment_schedule", std::move(schedule)},
      {"breakdown",
       nlohmann::json::array(
           {{{"label", "Principal"}, {"amount", show(in.balance)}, {"color", "#4e73df"}},
            {{"label", "Interest"}, {"amount", show(run.interest)}, {"color", "#e74a8b"}}})},
      {"interest_ratio", show(run.interest / in.balance * Decimal28(100))},
      {"payment_comparisons",
       build_cc_comparisons(in.balance, rate, in.monthly_payment, first_interest, payment_12)},
      {"insight", card_insight(in, run, payment_12, money)},
  };
}

}  // namespace reports::calculators
