#pragma once

#include <string_view>

namespace assistant {

// A bill's cost per month as the assistant counts it: yearly / 12, quarterly / 3,
// weekly x 4.33, bi-weekly x 2.17, any other cycle (monthly) as it is.
double monthly_bill_cost(double amount, std::string_view billing_cycle);

}  // namespace assistant
