#pragma once

#include <array>
#include <string_view>

namespace assistant::snapshot {

extern const std::string_view HELP_HEADING;
extern const std::string_view HELP_FEATURES;
// "How-To Quick Reference:" lines, in their order.
extern const std::array<std::string_view, 10> HELP_RECIPES;
// Follows "PROFILE: name is not set.".
extern const std::string_view PROFILE_HINT;
extern const std::string_view RUNWAY_FORMULA;
extern const std::array<std::string_view, 2> RUNWAY_FORMULA_NOTES;

}  // namespace assistant::snapshot
