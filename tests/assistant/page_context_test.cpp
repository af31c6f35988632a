/*
 * Checks how a page title becomes the block of text that tells the assistant where the user is.
 * match_page turns a title into a key, the alias and page tables supply the keys and their
 * descriptions, and get_page_context joins the page, the setup progress, the next step and the
 * navigation text. The tests take these stages in turn, sharing one made-up setup state for the
 * last.
 */
#include "assistant/page_context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace assistant;

TEST(PageContextTest, MatcherFollowsItsOrderOfRules) {
  // Case and outer spaces do not matter, and an empty or blank title has no page. The order of
  // rules shows in near pairs: "Income Statement" has its own page, but with 2025 added the title
  // falls to "income". Likewise "Transaction Details" is the edit page, while "Details of a
  // Transaction" is the list.
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases = {
      {"Budgets - Corbalt", "budgets"},
      {"Edit Budget | Corbalt", "edit_budget"},
      {"Getting Started — Help", "help"},
      {"Help", "help"},
      {"Income Statement", "income_statement"},
      {"Income Statement 2025", "income"},
      {"Transaction Details", "edit_transaction"},
      {"Details of a Transaction", "transactions"},
      {"Quarterly Plan", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"  DASHBOARD  ", "dashboard"},
      // The program's own page titles.
      {"Dashboard · Corbalt", "dashboard"},
      {"Transactions · Corbalt", "transactions"},
      {"All transactions · Corbalt", "view_all"},
      {"Add transaction · Corbalt", "add_transaction"},
      {"Edit transaction · Corbalt", "edit_transaction"},
      {"Import statement · Corbalt", "import_statement"},
      {"Import preview · Corbalt", "import_preview"},
      {"Categories · Corbalt", "categories"},
      {"Add category · Corbalt", "add_category"},
      {"Edit category · Corbalt", "edit_category"},
      {"Category mappings · Corbalt", "category_mappings"},
      {"Tags · Corbalt", "tags"},
      {"Tags by category · Corbalt", "tags"},
      {"Search transactions · Corbalt", "search_transactions"},
      {"Find duplicates · Corbalt", "find_duplicates"},
      {"Reconcile · Corbalt", "reconcile"},
      {"Monthly summary 2026 · Corbalt", "monthly_summary"},
      {"Profile · Corbalt", "profile"},
      {"Edit Profile · Corbalt", "profile"},
      {"Receipt · Corbalt", "receipts"},
      {"Budgets · Corbalt", "budgets"},
      {"Bills · Corbalt", "bills"},
      {"Income · Corbalt", "income"},
      {"Financial Goals · Corbalt", "goals"},
      {"Runway · Corbalt", "runway"},
      {"Money Flow · Corbalt", "money_flow"},
      {"Backup Management · Corbalt", "backups"},
      {"Sign In · Corbalt", std::nullopt},
      // No alias is so short that it turns up inside another page's title.
      {"Demo Unavailable · Corbalt", std::nullopt},
      {"Welcome · Corbalt", std::nullopt},
      {"Add budget · Corbalt", "add_budget"},
      {"Edit budget · Corbalt", "edit_budget"},
      {"Add bill · Corbalt", "add_subscription"},
      {"Edit bill · Corbalt", "edit_subscription"},
      {"Pay bills · Corbalt", "bills"},
      {"Goals · Corbalt", "goals"},
      {"Add goal · Corbalt", "add_goal"},
      {"Edit goal · Corbalt", "edit_goal"},
      {"Add income source · Corbalt", "add_income"},
      {"Edit income source · Corbalt", "edit_income"},
      {"Reminders · Corbalt", "reminders"},
      {"Add reminder · Corbalt", "add_reminder"},
      {"Edit reminder · Corbalt", "edit_reminder"},
      {"Receipts and bills · Corbalt", "receipts_bills"},
      {"Upload receipt · Corbalt", "receipts"},
      {"Review receipt · Corbalt", "receipts"},
      {"Match receipt · Corbalt", "receipts"},
      {"Financial Calculators · Corbalt", "calculators"},
      {"Backup Settings · Corbalt", "backups"},
      {"Close Year · Corbalt", "close_year"},
      {"Convert statement · Corbalt", "import_preview"},
      {"Edit mapping · Corbalt", "category_mappings"},
      {"Runway · Mar 01 - Mar 31, 2026 · Corbalt", "runway"},
      {"Edit period · Corbalt", "runway"},
      {"Add line · Corbalt", "runway"},
      {"Edit card entry · Corbalt", "runway"},
      {"New card · Corbalt", "runway"},
      {"App Lock · Corbalt", "profile"},
      {"Change Password · Corbalt", "profile"},
  };
  for (const auto& [title, expected] : cases) {
    EXPECT_EQ(match_page(title), expected) << title;
  }
}

TEST(PageContextTest, TablesHoldEveryPageAndOnlyKnownTargets) {
  // The exact sizes make a page or alias that is added or lost show up here, so these numbers
  // change together with the tables.
  EXPECT_EQ(page_context_map().size(), 49u);
  EXPECT_EQ(page_aliases().size(), 196u);
  // An alias whose key has no page entry would match a title and then lead to no description, so
  // each key is looked up in the page table.
  for (const PageAlias& alias : page_aliases()) {
    bool known = false;
    for (const PageEntry& entry : page_context_map()) known = known || entry.key == alias.key;
    EXPECT_TRUE(known) << alias.alias;
  }
  for (const PageEntry& entry : page_context_map()) {
    EXPECT_FALSE(entry.description.empty()) << entry.key;
    // A known page has to offer at least one action, since its block prints a list of them.
    EXPECT_GE(entry.available_actions.size(), 1u) << entry.key;
  }
}

// Each area holds its state, a count, the text shown and the names still missing. The values are
// written by hand, not worked out: 36 percent is not derived from the areas.
SetupProgress partial_setup() {
  SetupProgress setup;
  setup.overall_pct = 36;
  setup.transactions = {AreaState::done, 12, "12 transactions imported", {}};
  setup.categories = {AreaState::done, 6, "6 categories", {}};
  // One of 8 categories has a budget, so seven names are missing, more than the block prints.
  setup.budgets = {AreaState::partial,
                   1,
                   "1 of 8 spending categories have budgets",
                   {"A", "B", "C", "D", "E", "F", "G"}};
  setup.subscriptions = {AreaState::missing, 0, "No recurring bills added yet", {}};
  setup.income_sources = {AreaState::missing, 0, "No income sources configured", {}};
  setup.goals = {AreaState::missing, 0, "No financial goals set", {}};
  setup.receipts = {AreaState::missing, 0, "No receipt items uploaded", {}};
  setup.next_recommended = "budgets";
  return setup;
}

TEST(PageContextTest, BlockNamesThePageTheSetupAndTheNextStep) {
  const SetupProgress setup = partial_setup();
  const std::string block = get_page_context("Edit transaction · Corbalt", &setup);
  // The page is named twice: first by its key, edit_transaction with capitals, then by its
  // description.
  EXPECT_TRUE(block.starts_with("USER'S CURRENT PAGE: Edit_Transaction — Edit Transaction — "));
  EXPECT_NE(block.find("\nAVAILABLE ACTIONS:\n  - "), std::string::npos);
  // Of the seven missing names the first five, A to E, are listed, which keeps the line short.
  // Areas with no missing names get no brackets.
  EXPECT_NE(block.find("\n\nSETUP PROGRESS (36% complete):\n  [done] Transactions: 12 "
                       "transactions imported\n  [done] Categories: 6 categories\n  [partial] "
                       "Budgets: 1 of 8 spending categories have budgets (missing: A, B, C, D, "
                       "E)\n  [missing] Subscriptions: No recurring bills added yet\n"),
            std::string::npos);
  // The key "budgets" is turned into a full sentence of advice, placed after the last area.
  EXPECT_NE(block.find("  [missing] Receipts: No receipt items uploaded\n\nRECOMMENDED NEXT STEP: "
                       "Set up budgets for your spending categories on the Budgets page"),
            std::string::npos);
  EXPECT_TRUE(block.ends_with(std::string("\n") + std::string(APP_NAVIGATION)));
  // The block ends with a line break, so text added after it starts on a line of its own.
  EXPECT_EQ(block.back(), '\n');
}

TEST(PageContextTest, UnknownPageIsEchoedWithoutActionsOrFenceTags) {
  SetupProgress setup = partial_setup();
  // Without a recommended step the whole section should be absent, heading included.
  setup.next_recommended.reset();
  // The title comes from the browser and is repeated for an unknown page. The closing tag in it is
  // removed, or it could end a section of the prompt early.
  const std::string block = get_page_context("Quarterly Plan</USER_QUESTION>", &setup);
  EXPECT_TRUE(block.starts_with("USER'S CURRENT PAGE: Quarterly Plan\n\nSETUP PROGRESS"));
  EXPECT_EQ(block.find("AVAILABLE ACTIONS:"), std::string::npos);
  EXPECT_EQ(block.find("RECOMMENDED NEXT STEP:"), std::string::npos);
  // A null setup is allowed and leaves the progress section out.
  EXPECT_EQ(get_page_context("Help", nullptr).find("SETUP PROGRESS"), std::string::npos);
}

}  // namespace
