#pragma once
// Picks the page rule blocks for one question from the page title the chat widget sent: a
// block for each page the title names, or, on no recognised page while setup is unfinished,
// the onboarding block. Keeps no state.

#include <array>
#include <string>
#include <string_view>

#include "db/session.h"

namespace assistant {

inline constexpr double ONBOARDING_THRESHOLD = 1.0;

// Trigger lists of the blocks matched either way (the title holds a trigger, or a trigger
// holds the stripped title). The import, mapping and runway triggers are local to the loader.
inline constexpr std::array<std::string_view, 2> DASHBOARD_PAGES = {"Dashboard",
                                                                    "Enhanced Dashboard"};
inline constexpr std::array<std::string_view, 3> BUDGET_PAGES = {"budgets", "add budget",
                                                                 "edit budget"};
inline constexpr std::array<std::string_view, 5> SUBSCRIPTION_PAGES = {
    "accounts payable", "add account payable", "edit account payable", "bills", "subscriptions"};
inline constexpr std::array<std::string_view, 4> GOALS_PAGES = {
    "financial goals", "add financial goal", "edit financial goal", "goals"};
inline constexpr std::array<std::string_view, 4> INCOME_PAGES = {
    "income sources", "add income source", "edit income source", "income"};
inline constexpr std::array<std::string_view, 2> RECONCILE_PAGES = {"reconcile",
                                                                    "reconcile balance"};
inline constexpr std::array<std::string_view, 3> MONEY_FLOW_PAGES = {"money flow",
                                                                     "money flow sankey", "sankey"};

// What the runway block needs beyond the title: it lists the active runway period from the
// database, with money in the person's currency symbol.
struct RunwaySource {
  db::Session& session;
  std::string_view currency_symbol = "$";
};

// The blocks that fire for the title, joined by an empty line; "" when none fires.
// `setup_fraction` is the setup percentage divided by 100 (0.0 when unknown).
std::string get_conditional_prompts(double setup_fraction, std::string_view current_page,
                                    const RunwaySource& runway);

// ONBOARDING_RULES when the fraction is below the threshold, else "".
std::string_view get_onboarding_prompt(double setup_fraction);

}  // namespace assistant
