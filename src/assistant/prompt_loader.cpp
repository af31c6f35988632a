/*
 * Tests the page title against each trigger list in a fixed order and collects one text for each
 * list that fires, so a single title can bring in several blocks. The import, mapping and runway
 * lists need the title to contain a trigger; the other lists also accept a title that is itself
 * part of a trigger. Onboarding is a fallback, considered after the lists and only when none of
 * them fired. The runway block is the one that is given the database session.
 */
#include "assistant/prompt_loader.h"

#include <span>
#include <vector>

#include "assistant/rules/blocks.h"
#include "assistant/runway_context.h"
#include "base/text.h"

namespace assistant {
namespace {

// Keep these three lists in lower case: contained_trigger lowers the title but compares each
// trigger as written.
constexpr std::array<std::string_view, 3> IMPORT_PAGES = {"import", "bank import",
                                                          "upload transactions"};
constexpr std::array<std::string_view, 4> MAPPING_PAGES = {"edit transaction", "edit_transaction",
                                                           "category mapping", "category mappings"};
constexpr std::array<std::string_view, 1> RUNWAY_PAGES = {"runway"};

// The title, lower-cased, holds one of the triggers.
bool contained_trigger(std::string_view title, std::span<const std::string_view> triggers) {
  const std::string lowered = base::to_lower(title);
  for (std::string_view trigger : triggers) {
    if (base::contains(lowered, trigger)) return true;
  }
  return false;
}

// Either way round, on the stripped title: "budget" fires the budgets block, and so does
// "Budgets - Corbalt".
bool either_way(std::string_view title, std::span<const std::string_view> triggers) {
  const std::string lowered = base::to_lower(base::trim(title));
  for (std::string_view trigger : triggers) {
    // Lowered here because these lists mix cases, such as "Dashboard" beside "budgets".
    const std::string lowered_trigger = base::to_lower(trigger);
    if (base::contains(lowered, lowered_trigger) || base::contains(lowered_trigger, lowered))
      return true;
  }
  return false;
}

std::string dashboard_block() {
  std::string block(rules::DASHBOARD_RULES);
  block += rules::DASHBOARD_WIDGETS;
  return block;
}

struct TextBlock {
  std::span<const std::string_view> triggers;
  std::string_view text;
};

}  // namespace

std::string_view get_onboarding_prompt(double setup_fraction) {
  // Strictly below: 0.99 still gets the onboarding rules, 1.0 does not, and an unknown setup
  // passed as 0.0 counts as unfinished.
  return setup_fraction < ONBOARDING_THRESHOLD ? rules::ONBOARDING_RULES : std::string_view{};
}

std::string get_conditional_prompts(double setup_fraction, std::string_view current_page,
                                    const RunwaySource& runway) {
  std::vector<std::string> kept;
  // An empty text is part of any trigger, so without this check a blank title would fire every
  // block matched by either_way.
  if (!base::trim(current_page).empty()) {
    if (contained_trigger(current_page, IMPORT_PAGES)) kept.emplace_back(rules::IMPORT_RULES);
    if (contained_trigger(current_page, MAPPING_PAGES)) kept.emplace_back(rules::MAPPING_RULES);
    if (contained_trigger(current_page, RUNWAY_PAGES)) {
      kept.push_back(build_runway_context(runway.session, runway.currency_symbol));
    }
    if (either_way(current_page, DASHBOARD_PAGES)) kept.push_back(dashboard_block());
    const std::array<TextBlock, 6> either_way_blocks = {{
        {BUDGET_PAGES, rules::BUDGET_RULES},
        {SUBSCRIPTION_PAGES, rules::SUBSCRIPTION_RULES},
        {GOALS_PAGES, rules::GOALS_RULES},
        {INCOME_PAGES, rules::INCOME_RULES},
        {RECONCILE_PAGES, rules::RECONCILE_RULES},
        {MONEY_FLOW_PAGES, rules::MONEY_FLOW_RULES},
    }};
    // The title "Edit" fires four of these, budgets, subscriptions, goals and income, because each
    // has a trigger containing "edit".
    for (const TextBlock& block : either_way_blocks) {
      if (either_way(current_page, block.triggers)) kept.emplace_back(block.text);
    }
  }
  // This counts blocks, not characters: a runway block with empty text would still keep onboarding
  // out.
  if (kept.empty()) {
    const std::string_view onboarding = get_onboarding_prompt(setup_fraction);
    if (!onboarding.empty()) kept.emplace_back(onboarding);
  }
  return base::join_dropping_leading_empty(kept, "\n\n");
}

}  // namespace assistant
