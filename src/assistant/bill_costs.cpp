/*
 * Scales a bill's amount to one month; cycle words match exactly, so "Yearly" counts as monthly
 * while 120 "yearly" gives 10.
 */
#include "assistant/bill_costs.h"

namespace assistant {

double monthly_bill_cost(double amount, std::string_view billing_cycle) {
  if (billing_cycle == "yearly") return amount / 12;
  if (billing_cycle == "quarterly") return amount / 3;
  if (billing_cycle == "weekly") return amount * 4.33;
  if (billing_cycle == "bi-weekly") return amount * 2.17;
  return amount;
}

}  // namespace assistant
