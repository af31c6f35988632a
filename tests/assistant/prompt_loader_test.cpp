/*
 * Checks which rule blocks get_conditional_prompts picks for a page title and a setup fraction,
 * and how it joins their texts. The result is one plain string, so blocks_in() searches it for the
 * marker lines and turns the hits into short names in text order. The fixture's fired() chains the
 * two, which lets a table of titles be compared with lists of names. Separators and the blocks'
 * own frame are invisible to that search, so later tests compare whole strings and look at the
 * block constants directly.
 */
#include "assistant/prompt_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/rules/blocks.h"
#include "core/core_fixture.h"

namespace {

using namespace assistant;

// The marker line that opens each block, to tell which blocks a result holds.
const std::vector<std::pair<std::string, std::string_view>>& markers() {
  // Built on the first call and shared afterwards. The views point at string literals, so they
  // stay valid for the whole run. A marker must occur in its own block only, or a block that did
  // not fire would be reported.
  static const std::vector<std::pair<std::string, std::string_view>> list = {
      {"import", "IMPORT PAGE CONTEXT — ACTIVE:"},
      {"mapping", "EDIT TRANSACTION PAGE — MAPPING CONTEXT ACTIVE:"},
      {"runway", "RUNWAY MODE — ACTIVE"},
      {"dashboard", "DASHBOARD MODE — ACTIVE"},
      {"budgets", "BUDGET MODE — ACTIVE"},
      {"bills", "BILLS MODE — ACTIVE"},
      {"goals", "GOALS MODE — ACTIVE"},
      {"income", "INCOME MODE — ACTIVE"},
      {"reconcile", "RECONCILE MODE — ACTIVE"},
      {"money_flow", "MONEY FLOW MODE — ACTIVE"},
      {"onboarding", "ONBOARDING MODE — ACTIVE"},
  };
  return list;
}

// The blocks present, in the order they appear in the text.
std::vector<std::string> blocks_in(const std::string& text) {
  // The position comes first in the pair so that the sort below orders by place in the text; the
  // name would only break a tie.
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const auto& [name, marker] : markers()) {
    const auto at = text.find(marker);
    // Only the first hit counts, so a block that came twice would still be listed once.
    if (at != std::string::npos) found.emplace_back(at, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [at, name] : found) names.push_back(name);
  return names;
}

class PromptLoaderTest : public test::DatabaseTest {
 protected:
  // The fraction defaults to 1.0, a finished setup, which keeps the onboarding block out of the
  // title cases.
  std::vector<std::string> fired(std::string_view title, double fraction = 1.0) {
    return blocks_in(get_conditional_prompts(fraction, title, {session()}));
  }
};

using Blocks = std::vector<std::string>;

// Vectors compare element by element, so the order inside each expected list is tested too. The
// word "edit" does not decide by itself: "Edit" fires four blocks, "Edit Transaction" gives
// mapping alone and "Edit goal" gives none.
TEST_F(PromptLoaderTest, TitlesFireTheirBlocksInLoaderOrder) {
  const std::vector<std::pair<std::string_view, Blocks>> cases = {
      {"Runway - Cash Flow Planning", {"runway"}},
      {"Credit Cards - Runway", {"runway"}},
      {"Jan 15 - Jan 31 - Runway", {"runway"}},
      {"RUNWAY", {"runway"}},
      {"Import Preview", {"import"}},
      {"Edit Transaction", {"mapping"}},
      {"Category Mappings", {"mapping"}},
      {"Income Statement", {"income"}},
      {"Accounting Dashboard", {"dashboard"}},
      {"Edit", {"budgets", "bills", "goals", "income"}},
      {"budget", {"budgets"}},
      {"Money Flow", {"money_flow"}},
      {"Reconcile", {"reconcile"}},
      {"Calendar", {}},
      // The program's own page titles.
      {"Dashboard · Corbalt", {"dashboard"}},
      {"Transactions · Corbalt", {}},
      {"All transactions · Corbalt", {}},
      {"Add transaction · Corbalt", {}},
      {"Edit transaction · Corbalt", {"mapping"}},
      {"Import statement · Corbalt", {"import"}},
      {"Import preview · Corbalt", {"import"}},
      {"Category mappings · Corbalt", {"mapping"}},
      {"Categories · Corbalt", {}},
      {"Reconcile · Corbalt", {"reconcile"}},
      {"Search transactions · Corbalt", {}},
      {"Find duplicates · Corbalt", {}},
      {"Tags · Corbalt", {}},
      {"Profile · Corbalt", {}},
      {"Budgets · Corbalt", {"budgets"}},
      {"Bills · Corbalt", {"bills"}},
      {"Income · Corbalt", {"income"}},
      {"Financial Goals · Corbalt", {"goals"}},
      {"Money Flow · Corbalt", {"money_flow"}},
      {"Runway · Corbalt", {"runway"}},
      {"Add budget · Corbalt", {"budgets"}},
      {"Edit budget · Corbalt", {"budgets"}},
      {"Pay bills · Corbalt", {"bills"}},
      {"Goals · Corbalt", {"goals"}},
      {"Add income source · Corbalt", {"income"}},
      {"Edit income source · Corbalt", {"income"}},
      {"Reminders · Corbalt", {}},
      {"Add reminder · Corbalt", {}},
      // The receipt inbox's title holds "bills", so the bills block comes with it.
      {"Receipts and bills · Corbalt", {"bills"}},
      {"Upload receipt · Corbalt", {}},
      {"Review receipt · Corbalt", {}},
      {"Financial Calculators · Corbalt", {}},
      {"Backup Management · Corbalt", {}},
      {"Close Year · Corbalt", {}},
      {"Convert statement · Corbalt", {}},
      {"Welcome · Corbalt", {}},
      {"Sign In · Corbalt", {}},
      // The bill and goal forms are titled "Add bill" and "Add goal", which neither block's
      // triggers ("add account payable", "add financial goal") hold.
      {"Add bill · Corbalt", {}},
      {"Edit goal · Corbalt", {}},
  };
  for (const auto& [title, expected] : cases) {
    EXPECT_EQ(fired(title), expected) << title;
  }
}

// Any fraction below 1.0 counts as unfinished, 0.99 included, and a title of blanks acts like an
// empty one. A page block wins over onboarding even at 0.0, as "Budgets" shows.
TEST_F(PromptLoaderTest, OnboardingOnlyWhenNoPageBlockFiresAndSetupIsUnfinished) {
  EXPECT_EQ(fired("", 0.5), Blocks{"onboarding"});
  EXPECT_EQ(fired("   ", 0.5), Blocks{"onboarding"});
  EXPECT_EQ(fired("", 1.0), Blocks{});
  EXPECT_EQ(fired("Calendar", 0.99), Blocks{"onboarding"});
  EXPECT_EQ(fired("Calendar", 1.0), Blocks{});
  EXPECT_EQ(fired("Budgets", 0.0), Blocks{"budgets"});
  // fired() would report no blocks for stray line breaks as well, so the raw string is compared
  // here.
  EXPECT_EQ(get_conditional_prompts(1.0, "Calendar", {session()}), "");
}

TEST_F(PromptLoaderTest, BlocksAreJoinedByOneEmptyLineAndDashboardIsOneText) {
  const std::string edit = get_conditional_prompts(1.0, "Edit", {session()});
  // Each block brings its own line break at both ends, so the joint holds four in a row: one
  // closing, two from the separator, one opening.
  EXPECT_EQ(edit, std::string(rules::BUDGET_RULES) + "\n\n" +
                      std::string(rules::SUBSCRIPTION_RULES) + "\n\n" +
                      std::string(rules::GOALS_RULES) + "\n\n" + std::string(rules::INCOME_RULES));
  const std::string dashboard = get_conditional_prompts(1.0, "Dashboard", {session()});
  // The two dashboard texts are joined with nothing between them. The closing break of the first
  // and the opening break of the second make the single empty line searched for next.
  EXPECT_EQ(dashboard, std::string(rules::DASHBOARD_RULES) + std::string(rules::DASHBOARD_WIDGETS));
  EXPECT_NE(dashboard.find("question.\n\nDASHBOARD WIDGETS (below the summary cards):"),
            std::string::npos);
}

TEST(RuleBlocksTest, EveryBlockKeepsTheFrame) {
  const std::vector<std::string_view> texts = {
      rules::IMPORT_RULES, rules::MAPPING_RULES,      rules::ONBOARDING_RULES,
      rules::RUNWAY_RULES, rules::DASHBOARD_RULES,    rules::DASHBOARD_WIDGETS,
      rules::BUDGET_RULES, rules::SUBSCRIPTION_RULES, rules::GOALS_RULES,
      rules::INCOME_RULES, rules::RECONCILE_RULES,    rules::MONEY_FLOW_RULES};
  for (std::string_view text : texts) {
    // Stops the test before front() and back() are called on an empty view, which is undefined.
    // Two characters are asked for because a lone line break would pass both checks below.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.front(), '\n') << text.substr(0, 60);
    EXPECT_EQ(text.back(), '\n') << text.substr(0, 60);
  }
  // Blocks that cite the base rules by number.
  for (std::string_view text :
       {rules::BUDGET_RULES, rules::SUBSCRIPTION_RULES, rules::ONBOARDING_RULES}) {
    // The number is a position in the base rule list, so a rule inserted or removed earlier in
    // that list makes these citations point at the wrong rule.
    EXPECT_NE(text.find("rule 17"), std::string_view::npos) << text.substr(0, 60);
  }
  for (std::string_view text :
       {rules::DASHBOARD_RULES, rules::RECONCILE_RULES, rules::MONEY_FLOW_RULES}) {
    EXPECT_NE(text.find("rules 1 and 30"), std::string_view::npos) << text.substr(0, 60);
  }
  // The blocks never send a new user to make an account, nor a card user to a negative figure.
  EXPECT_EQ(rules::ONBOARDING_RULES.find("create an account"), std::string_view::npos);
  EXPECT_NE(rules::RECONCILE_RULES.find("never tell a card user to enter a negative number"),
            std::string_view::npos);
}

}  // namespace
