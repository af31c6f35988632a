// The amount form both chain parsers read: digits with commas between groups, optionally
// a point and more digits; a sign in front is not part of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.h"

namespace receipts {

inline constexpr std::string_view kChainAmountPattern = R"(\d+(?:,\d+)*(?:\.\d+)?)";

// The matched text read as a decimal, commas dropped.
inline std::optional<base::Decimal> chain_amount(std::string_view matched) {
  std::string digits;
  for (const char c : matched) {
    if (c != ',') digits.push_back(c);
  }
  return base::Decimal::parse(digits);
}

}  // namespace receipts
