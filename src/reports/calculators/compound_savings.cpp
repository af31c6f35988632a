/*
 * Projects a savings plan month by month and reports its future value, interest, yearly tables,
 * milestones and a summary sentence. The inputs are checked first, then one monthly growth factor
 * feeds both the year-by-year projection and the alternative contribution scenarios. The yearly
 * rows are the source for the headline future value, both tables and the milestones, so these
 * agree with each other. Balances stay unrounded while they are carried from month to month, and
 * the headline figure is rounded to cents only at the end.
 */
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "reports/calculators/amortization.h"
#include "reports/calculators/financial_calculators.h"
#include "reports/calculators/inputs.h"
#include "reports/calculators/number_words.h"

namespace reports::calculators {
namespace {

// Kept in ascending order, which is also the order of the milestones in the result.
constexpr std::array<std::int64_t, 7> kMilestones = {10000,  25000,  50000,  100000,
                                                     250000, 500000, 1000000};
// Longer projections list their first 5 and last 2 years in the short table.
constexpr std::size_t kShortTableYears = 7;

// One projected year. The amounts are not rounded to cents here, and each year starts from the
// exact end balance of the year before.
struct SavingsYear {
  std::int64_t year = 0;
  Decimal28 start_balance;
  Decimal28 contributions;
  Decimal28 interest_earned;
  Decimal28 end_balance;
};

// One month: the contribution goes in and earns that month's interest; nothing is rounded.
Decimal28 save_one_month(const Decimal28& balance, const Decimal28& contribution,
                         const Decimal28& growth) {
  return (balance + contribution) * growth;
}

Decimal28 quick_compound_savings(const Decimal28& principal, const Decimal28& growth,
                                 const Decimal28& contribution, std::int64_t months) {
  Decimal28 balance = principal;
  for (std::int64_t month = 0; month < months; ++month) {
    balance = save_one_month(balance, contribution, growth);
  }
  return balance;
}

std::vector<SavingsYear> project_years(const SavingsInputs& in, const Decimal28& growth,
                                       std::int64_t years) {
  std::vector<SavingsYear> rows;
  const Decimal28 yearly_contributions = in.monthly_contribution * Decimal28(12);
  Decimal28 balance = in.principal;
  for (std::int64_t year = 1; year <= years; ++year) {
    const Decimal28 start = balance;
    for (int month = 0; month < 12; ++month) {
      balance = save_one_month(balance, in.monthly_contribution, growth);
    }
    // Interest is what remains of the end balance once the start balance and the twelve
    // contributions are taken out: 1000 at the start, 1200 paid in and 2300 at the end give 100.
    rows.push_back(
        {year, start, yearly_contributions, balance - start - yearly_contributions, balance});
  }
  return rows;
}

nlohmann::json year_row(const SavingsYear& row) {
  return {{"year", row.year},
          {"start_balance", show(row.start_balance)},
          {"contributions", show(row.contributions)},
          {"interest_earned", show(row.interest_earned)},
          {"end_balance", show(row.end_balance)}};
}

// Projects the same principal, growth and term under four contributions and drops repeats. With
// 100 a month, "+100" and "Double" both come to 200, so only "+100" is listed; with no
// contribution, "Double" repeats "Current" and is left out.
nlohmann::json build_savings_scenarios(const SavingsInputs& in, const Decimal28& growth,
                                       std::int64_t months, const std::string& symbol) {
  const std::pair<std::string, Decimal28> candidates[] = {
      {"Current", in.monthly_contribution},
      {"+" + symbol + "100/mo", in.monthly_contribution + Decimal28(100)},
      {"+" + symbol + "250/mo", in.monthly_contribution + Decimal28(250)},
      {"Double", in.monthly_contribution * Decimal28(2)},
  };
  nlohmann::json rows = nlohmann::json::array();
  std::set<std::string> shown_contributions;
  for (const auto& [label, contribution] : candidates) {
    // Repeats are judged by the shown text rather than the number, so two amounts that read the
    // same give one row.
    const std::string shown = show(contribution);
    // "Current" comes first, so it is never a repeat.
    if (!shown_contributions.insert(shown).second) continue;
    const Decimal28 future =
        round_cents(quick_compound_savings(in.principal, growth, contribution, months));
    // Money paid in is the principal plus every monthly contribution: 1000 and 12 months of 100
    // make 2200, and anything above that is interest.
    const Decimal28 interest = future - (in.principal + contribution * Decimal28(months));
    rows.push_back({{"label", label},
                    {"monthly", shown},
                    {"future_value", show(future)},
                    {"interest_earned", show(interest)}});
  }
  return rows;
}

nlohmann::json detect_milestones(const Decimal28& principal, const std::vector<SavingsYear>& rows) {
  nlohmann::json milestones = nlohmann::json::array();
  for (const std::int64_t threshold : kMilestones) {
    const Decimal28 amount(threshold);
    // A threshold the starting amount already meets is not an achievement of the plan and is
    // skipped.
    if (amount <= principal) continue;
    for (const auto& row : rows) {
      // Rounded to two places before the comparison, so a balance of 9999.996 reaches 10000 just
      // as the person sees it.
      if (row.end_balance.quantize(-2, Rounding::HalfEven) >= amount) {
        milestones.push_back({{"amount", std::to_string(threshold)}, {"year", row.year}});
        // Rows run in year order, so the first match is the earliest year. A threshold that no
        // year reaches gets no entry.
        break;
      }
    }
  }
  return milestones;
}

std::string savings_insight(const SavingsInputs& in, std::int64_t years, const Decimal28& future,
                            const Decimal28& total_interest, const core::MoneyFormat& money) {
  const std::string rate = in.annual_rate.to_string();
  const std::string span = std::to_string(years) + " years";
  if (in.monthly_contribution > Decimal28(0)) {
    return "By saving " + money_text(in.monthly_contribution, money) + "/month for " + span +
           " at " + rate + "% return, your " + money_text(in.principal, money) + " grows to " +
           money_text(future, money) + ". That's " + money_text(total_interest, money) +
           " earned from compound interest!";
  }
  return "Your " + money_text(in.principal, money) + " invested at " + rate + "% for " + span +
         " grows to " + money_text(future, money) +
         ". Adding monthly contributions could significantly boost this.";
}

}  // namespace

nlohmann::json FinancialCalculators::compound_savings(const SavingsInputs& in,
                                                      const core::MoneyFormat& money) {
  const Decimal28 zero(0);
  // The checks, the projection and the reported term all use this whole number rather than the raw
  // input.
  const std::int64_t years = whole_part(in.years);
  if (in.principal < zero) throw InputRefused("Initial amount cannot be negative", "principal");
  // At least one year is needed, because the future value is read from the last projected row and
  // an empty projection has none.
  if (years <= 0) throw InputRefused("Years must be greater than zero", "years");
  // The upper limit also bounds the work: twelve steps a year for the projection and again for
  // each scenario.
  if (years > kMaxSavingsYears) {
    throw InputRefused("Years cannot be more than " + std::to_string(kMaxSavingsYears), "years");
  }
  if (in.annual_rate < zero) throw InputRefused("Interest rate cannot be negative", "annual_rate");
  if (in.monthly_contribution < zero)
    throw InputRefused("Monthly contribution cannot be negative", "monthly_contribution");

  // An annual rate of 12 gives a monthly growth factor of 1.01; a rate of zero gives 1 and leaves
  // balances to grow by contributions alone.
  const Decimal28 growth = Decimal28(1) + monthly_rate(in.annual_rate);
  const std::int64_t months = years * 12;
  const std::vector<SavingsYear> rows = project_years(in, growth, years);
  // The interest below is taken from this rounded value, so contributions plus interest add up
  // exactly to the future value in the answer.
  const Decimal28 future = round_cents(rows.back().end_balance);
  const Decimal28 total_contributions = in.principal + in.monthly_contribution * Decimal28(months);
  const Decimal28 total_interest = future - total_contributions;
  // With nothing paid in there is nothing to divide by, so the multiple is reported as zero.
  const bool saves_anything = in.principal > zero || in.monthly_contribution > zero;
  const Decimal28 growth_multiple =
      saves_anything && total_contributions > zero ? future / total_contributions : zero;

  nlohmann::json full = nlohmann::json::array();
  for (const auto& row : rows) full.push_back(year_row(row));
  nlohmann::json short_table = nlohmann::json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Ten years list 1 to 5, 9 and 10. Eight years are the first case to be cut, and only year 6
    // is left out.
    if (rows.size() <= kShortTableYears || i < 5 || i + 2 >= rows.size()) {
      short_table.push_back(full[i]);
    }
  }

  return {
      {"success", true},
      {"principal", show(in.principal)},
      {"annual_rate", show(in.annual_rate)},
      {"years", years},
      {"monthly_contribution", show(in.monthly_contribution)},
      {"future_value", show(future)},
      {"total_contributions", show(total_contributions)},
      {"total_interest_earned", show(total_interest)},
      {"without_interest", show(total_contributions)},
      {"growth_multiple", show(round_cents(growth_multiple))},
      {"breakdown", nlohmann::json::array({{{"label", "Contributions"},
                                            {"amount", show(total_contributions)},
                                            {"color", "#4e73df"}},
                                           {{"label", "Interest Earned"},
                                            {"amount", show(total_interest)},
                                            {"color", "#1cc88a"}}})},
      {"interest_percentage",
       future > zero ? show(total_interest / future * Decimal28(100)) : std::string("0.00")},
      {"full_yearly_breakdown", full},
      {"contribution_scenarios", build_savings_scenarios(in, growth, months, money.symbol())},
      {"milestones", detect_milestones(in.principal, rows)},
      {"yearly_breakdown", std::move(short_table)},
      {"insight", savings_insight(in, years, future, total_interest, money)},
  };
}

}  // namespace reports::calculators
