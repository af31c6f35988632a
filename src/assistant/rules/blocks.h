#pragma once
// The page rule blocks: page knowledge the prompt loader adds when the person asks from a
// given page. Each text begins and ends with a line break, opens with its capitalised
// marker line and cites the base rules by number. They carry none of the person's data.

#include <string_view>

namespace assistant::rules {

extern const std::string_view IMPORT_RULES;
extern const std::string_view MAPPING_RULES;
extern const std::string_view ONBOARDING_RULES;
extern const std::string_view RUNWAY_RULES;
// The dashboard block is the two texts joined directly.
extern const std::string_view DASHBOARD_RULES;
extern const std::string_view DASHBOARD_WIDGETS;
extern const std::string_view BUDGET_RULES;
extern const std::string_view SUBSCRIPTION_RULES;
extern const std::string_view GOALS_RULES;
extern const std::string_view INCOME_RULES;
extern const std::string_view RECONCILE_RULES;
extern const std::string_view MONEY_FLOW_RULES;

}  // namespace assistant::rules
