#pragma once

#include <string_view>

namespace receipts {

// Shown wherever account names are entered.
inline constexpr std::string_view ACCOUNT_NICKNAME_HINT =
    "Tip: give accounts a nickname, not a full account number. If you use phone capture, account "
    "names appear on your phone.";

}  // namespace receipts
