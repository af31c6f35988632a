/*
 * Compares two orders of paying off several debts, smallest balance first and highest APR first,
 * and names the one with less interest. Each debt is read and checked into a common form, the list
 * is sorted once per strategy, and the same simulation runs over both with the same monthly
 * budget. The order of the list is therefore all that tells the strategies apart. The two runs
 * then give the winner, the savings, the payoff order and a thinned history of the total owed.
 */
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/plural.h"
#include "core/pages/page_forms.h"
#include "reports/calculators/amortization.h"
#include "reports/calculators/financial_calculators.h"
#include "reports/calculators/inputs.h"
#include "reports/calculators/number_words.h"

namespace reports::calculators {
namespace {

// Debts still open after 100 years are reported as they stand.
constexpr std::int64_t kMaxSimulationMonths = 1200;
// Limits the size of the answer, since a run to the month limit would otherwise return 1201 points
// for each strategy.
constexpr std::size_t kHistoryPoints = 60;

// A checked debt. The simulation reads its strategy from the position in the vector, so nothing in
// here holds a rank.
struct Debt {
  nlohmann::json name;  // as given: usually a text, but any JSON value the caller sent
  Decimal28 balance;
  Decimal28 apr;
  Decimal28 min_payment;
  Decimal28 rate;  // monthly
};

// The outcome of one strategy. The payoff sequence lists debts in the order they were cleared,
// each with its month, and the balance history is already thinned for the answer.
struct PayoffSimulation {
  std::int64_t months = 0;
  Decimal28 interest;
  Decimal28 total_paid;
  nlohmann::json payoff_sequence = nlohmann::json::array();
  nlohmann::json balance_history = nlohmann::json::array();
};

// Reads and checks one debt, the `number`-th; refused when it cannot be paid down.
Debt read_debt(const nlohmann::json& entry, std::size_t number, const core::MoneyFormat& money) {
  if (!entry.is_object()) {
    // An entry of the wrong shape has no input to point at, so it raises a plain invalid_argument
    // and not an InputRefused.
    throw std::invalid_argument("Debt " + std::to_string(number) + " is not an object");
  }
  Debt debt;
  // An entry without a name is called after its position, such as "Debt 2". The JSON value itself
  // is kept for the answer, and the text made from it serves only the messages.
  debt.name =
      entry.contains("name") ? entry["name"] : nlohmann::json("Debt " + std::to_string(number));
  const std::string label = value_text(debt.name);
  // The debt's inputs are its row's: "balance@2" for the second debt's balance.
  const auto refused = [number](const std::string& message, const std::string& name) {
    return InputRefused(message, core::row_field(name, std::int64_t(number)));
  };
  try {
    debt.balance = input(entry, "balance", Decimal28(0));
    debt.apr = input(entry, "apr", Decimal28(0));
    debt.min_payment = input(entry, "min_payment", Decimal28(0));
  } catch (const InputRefused& error) {
    // The reader knows only plain input names, so its refusal is raised again with the row added;
    // otherwise the page could not tell which debt is meant.
    throw refused(error.what(), error.field());
  }
  const Decimal28 zero(0);
  if (debt.balance <= zero) throw refused(label + ": Balance must be greater than zero", "balance");
  if (debt.min_payment <= zero)
    throw refused(label + ": Minimum payment must be greater than zero", "min_payment");
  if (debt.apr < zero) throw refused(label + ": APR cannot be negative", "apr");
  debt.rate = monthly_rate(debt.apr);
  const Decimal28 monthly_interest = debt.balance * debt.rate;
  // The minimum must be strictly above the interest, or that debt would never shrink on its
  // minimum alone. 1000 at an APR of 24 costs 20 a month, so a minimum of 20 is refused and 20.01
  // is accepted.
  if (debt.min_payment <= monthly_interest) {
    throw refused(label + ": Minimum payment (" + money_text(debt.min_payment, money) +
                      ") must exceed monthly interest (" + money_text(monthly_interest, money) +
                      ")",
                  "min_payment");
  }
  return debt;
}

Decimal28 total_of(const std::vector<Decimal28>& balances) {
  Decimal28 total;
  for (const auto& balance : balances) total += balance;
  return total;
}

// The total owed at the start (month 0) and after each month.
using BalanceHistory = std::vector<Decimal28>;

// At most kHistoryPoints entries: evenly spaced picks, always ending with the last month.
nlohmann::json thin_history(const BalanceHistory& history) {
  const std::size_t length = history.size();
  const auto point = [&history](std::size_t month) {
    return nlohmann::json{{"month", month}, {"balance", show(history[month])}};
  };
  nlohmann::json thinned = nlohmann::json::array();
  if (length <= kHistoryPoints) {
    for (std::size_t month = 0; month < length; ++month) thinned.push_back(point(month));
    return thinned;
  }
  // Fills all but one of the points and leaves the last for the final month. A history of 121
  // entries gives months 0, 2, 4 and so on up to 116, followed by 120.
  for (std::size_t i = 0; i + 1 < kHistoryPoints; ++i)
    thinned.push_back(point(i * length / kHistoryPoints));
  thinned.push_back(point(length - 1));
  return thinned;
}

// Each month every open debt gets its interest and minimum, then the first open debt in
// strategy order gets what is left of the budget.
PayoffSimulation simulate_payoff(const std::vector<Debt>& debts, const Decimal28& budget) {
  const Decimal28 zero(0);
  std::vector<Decimal28> balances;
  for (const auto& debt : debts) balances.push_back(debt.balance);
  const Decimal28 starting_total = total_of(balances);

  PayoffSimulation out;
  // Index 0 is the state before any payment, so an entry's index is also its month number.
  BalanceHistory history = {starting_total};
  std::vector<nlohmann::json> recorded;
  const auto record = [&](std::size_t i) {
    // The sweep at the end of each month calls this again for debts cleared long ago. A name
    // already listed is left alone, so the entry keeps the month in which it was first cleared.
    if (std::find(recorded.begin(), recorded.end(), debts[i].name) != recorded.end()) return;
    recorded.push_back(debts[i].name);
    out.payoff_sequence.push_back({{"name", debts[i].name}, {"month", out.months}});
  };
  const auto any_open = [&] {
    return std::any_of(balances.begin(), balances.end(), [&](const auto& b) { return b > zero; });
  };

  // The month limit ends the run even if debts are still open.
  while (any_open() && out.months < kMaxSimulationMonths) {
    ++out.months;
    // The budget stays the same for the whole run, so the minimum of a cleared debt is freed for
    // the others. With minimums of 50 and 30 and 20 extra, the budget is 100; once the second debt
    // is gone, the first gets its 50 and the other 50 on top.
    Decimal28 available = budget;
    for (std::size_t i = 0; i < debts.size(); ++i) {
      if (!(balances[i] > zero)) continue;
      const Decimal28 interest = round_cents(balances[i] * debts[i].rate);
      out.interest += interest;
      balances[i] += interest;
      // The last minimum is capped at what is owed, and the unused part stays available for the
      // debt in front.
      const Decimal28 payment = std::min(debts[i].min_payment, balances[i]);
      balances[i] -= payment;
      available -= payment;
      // Clears tiny leftovers to exactly zero, which the sweep below relies on to recognise a paid
      // debt.
      if (balances[i] < TWO_PLACES) balances[i] = zero;
    }
    // Searched only after all minimums are paid, so a debt that its own minimum has just cleared
    // is passed over and the extra goes to the next one in order.
    const auto first_open =
        std::find_if(balances.begin(), balances.end(), [&](const auto& b) { return b > zero; });
    if (first_open != balances.end() && available > zero) {
      *first_open -= std::min(available, *first_open);
      if (*first_open < TWO_PLACES) {
        *first_open = zero;
        // Recorded ahead of the sweep, so when several debts clear in one month the one that
        // received the extra money is listed first.
        record(static_cast<std::size_t>(first_open - balances.begin()));
      }
    }
    // Catches the debts cleared by their minimum payment alone, which the step above does not
    // record.
    for (std::size_t i = 0; i < debts.size(); ++i) {
      if (balances[i].is_zero()) record(i);
    }
    history.push_back(total_of(balances));
  }
  out.total_paid = starting_total + out.interest;
  out.balance_history = thin_history(history);
  return out;
}

// Shapes one run for the answer. The order is the planned one, while the payoff sequence shows
// what happened; they can differ, because a small debt may clear on its minimum before its turn.
// The first win is null when no debt was cleared.
nlohmann::json strategy_result(const std::vector<Debt>& order, const PayoffSimulation& run) {
  nlohmann::json names = nlohmann::json::array();
  for (const auto& debt : order) names.push_back(debt.name);
  return {{"order", std::move(names)},
          {"months", run.months},
          {"time_formatted", duration_text(run.months, ", ")},
          {"total_interest", show(run.interest)},
          {"total_paid", show(run.total_paid)},
          {"payoff_sequence", run.payoff_sequence},
          {"balance_history", run.balance_history},
          {"first_win",
           run.payoff_sequence.empty() ? nlohmann::json(nullptr) : run.payoff_sequence.front()}};
}

std::string debt_insight(const std::string& winner, const Decimal28& savings,
                         std::int64_t snowball_months, std::int64_t avalanche_months,
                         const Decimal28& extra, const core::MoneyFormat& money) {
  // Returns at once, so a tie mentions neither a difference in months nor the hint about extra
  // payments.
  if (winner == "tie") {
    return "Both strategies result in the same cost. Snowball may provide better motivation by "
           "paying off smaller debts first.";
  }
  const std::string saved = money_text(savings, money);
  std::string insight = winner == "avalanche" ? "The Avalanche method saves you " + saved +
                                                    " in interest by targeting high-APR debt first."
                                              : "The Snowball method saves you " + saved +
                                                    " in interest in this case.";
  // Judged apart from the interest, so the sentence may name one method as cheaper and the other
  // as faster.
  if (snowball_months != avalanche_months) {
    const std::int64_t difference = std::abs(snowball_months - avalanche_months);
    insight += std::string(" ") + (snowball_months > avalanche_months ? "Avalanche" : "Snowball") +
               " pays off debt " + base::count_of(difference, "month") + " faster.";
  }
  if (extra.is_zero()) insight += " Adding extra payments would speed up both strategies.";
  return insight;
}

}  // namespace

nlohmann::json FinancialCalculators::debt_comparison(const nlohmann::json& debts_input,
                                                     const Decimal28& extra_payment,
                                                     const core::MoneyFormat& money) {
  // Comes before the type check, so a blank list gets a message for the person instead of an error
  // about its type.
  if (is_blank_value(debts_input)) throw InputRefused("Please provide at least one debt");
  if (extra_payment < Decimal28(0))
    throw InputRefused("Extra payment cannot be negative", "extra_payment");
  if (!debts_input.is_array()) throw std::invalid_argument("debts must be a list of debts");
  // Checked before any debt is read, because each one adds work to every month of both
  // simulations.
  if (debts_input.size() > kMaxDebts) {
    throw InputRefused("Please provide at most " + std::to_string(kMaxDebts) + " debts");
  }

  std::vector<Debt> debts;
  for (std::size_t i = 0; i < debts_input.size(); ++i) {
    debts.push_back(read_debt(debts_input[i], i + 1, money));
  }

  Decimal28 total_balance;
  Decimal28 total_minimum;
  nlohmann::json listed = nlohmann::json::array();
  for (const auto& debt : debts) {
    total_balance += debt.balance;
    total_minimum += debt.min_payment;
    listed.push_back({{"name", debt.name},
                      {"balance", show(debt.balance)},
                      {"apr", show(debt.apr)},
                      {"min_payment", show(debt.min_payment)}});
  }
  // Fixed once and given to both runs, which keeps the comparison fair.
  const Decimal28 budget = total_minimum + extra_payment;

  std::vector<Debt> snowball = debts;
  // The stable sort keeps debts with equal balances in the order they were entered, so the same
  // input gives the same plan.
  std::stable_sort(snowball.begin(), snowball.end(),
                   [](const Debt& a, const Debt& b) { return a.balance < b.balance; });
  // Starts again from the entered order and not from the snowball list, so debts with equal APRs
  // are not ranked by balance.
  std::vector<Debt> avalanche = debts;
  std::stable_sort(avalanche.begin(), avalanche.end(),
                   [](const Debt& a, const Debt& b) { return a.apr > b.apr; });
  const PayoffSimulation snowball_run = simulate_payoff(snowball, budget);
  const PayoffSimulation avalanche_run = simulate_payoff(avalanche, budget);

  // Positive when the snowball costs more. Interest of 512.40 against 480.15 gives 32.25, and the
  // avalanche wins with that as its savings.
  const Decimal28 difference = snowball_run.interest - avalanche_run.interest;
  std::string winner = "tie";
  Decimal28 savings;
  // A gap of no more than TWO_PLACES either way stays a tie, since rounding each month's interest
  // can cause one that small.
  if (difference > TWO_PLACES) {
    winner = "avalanche";
    savings = difference;
  } else if (difference < -TWO_PLACES) {
    winner = "snowball";
    savings = -difference;
  }

  // The difference in months carries no sign, so it does not tell which strategy finishes first;
  // the months of each strategy do.
  return {
      {"success", true},
      {"debts", std::move(listed)},
      {"total_balance", show(total_balance)},
      {"total_min_payment", show(total_minimum)},
      {"extra_payment", show(extra_payment)},
      {"total_monthly_payment", show(budget)},
      {"snowball", strategy_result(snowball, snowball_run)},
      {"avalanche", strategy_result(avalanche, avalanche_run)},
      {"winner", winner},
      {"interest_savings", show(savings)},
      {"months_difference", std::abs(snowball_run.months - avalanche_run.months)},
      {"insight", debt_insight(winner, savings, snowball_run.months, avalanche_run.months,
                               extra_payment, money)},
  };
}

}  // namespace reports::calculators
