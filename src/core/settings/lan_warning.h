#pragma once

#include <string_view>

namespace core {

// The one wording of the risk of home-network access without an app lock.
inline constexpr std::string_view LAN_NO_APP_LOCK_WARNING =
    "With Home network access on, anyone on your home WiFi who opens Corbalt has full access to "
    "your data unless you also set an App Lock password.";

}  // namespace core
