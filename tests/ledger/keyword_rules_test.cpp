#include <gtest/gtest.h>

#include "ledger/categories/keyword_rules.h"
#include "ledger_fixture.h"

namespace {

using ledger::CategoryMapping;

std::vector<CategoryMapping> rules_of(std::initializer_list<const char*> keywords) {
  std::vector<CategoryMapping> rules;
  std::int64_t id = 0;
  for (const char* keyword : keywords) {
    ++id;
    rules.push_back({id, keyword, 100 + id, std::nullopt});
  }
  return rules;
}

TEST(KeywordRulesTest, KeywordsList) {
  const CategoryMapping rule{1, " Costco, Sam's Club,, ", 1, std::nullopt};
  EXPECT_EQ(rule.keywords_list(), (std::vector<std::string>{"Costco", "Sam's Club"}));
}

TEST(KeywordRulesTest, PassesPickTheWinningRule) {
  struct Case {
    std::initializer_list<const char*> keywords;
    const char* description;
    std::optional<std::int64_t> winner;  // rule id
  };
  const Case cases[] = {
      // The card-purchase pass looks only at the merchant part.
      {{"CARD", "SHELL"}, "CARD PURCHASE 03/15 #1234 SHELL OIL 5740", 2},
      {{"MKTP", "AMAZON"}, "AMAZON MKTP US*2K4", 1},
      {{"GET"}, "ZZ GET", 1},
      {{"GET"}, "TARGET 00012345", 1},
      {{"GAS"}, "LAS VEGAS HOTEL", 1},
      {{"VZ"}, "PAYMENT TO VZW FOR PHONE", std::nullopt},
      {{"WAL-MART"}, "WALMART SUPERCENTER", 1},
      {{"cafe"}, "XCAFEX", 1},
      {{"Costco, Sam's Club"}, "SAM'S CLUB #6620", 1},
      {{"starbucks"}, "StarBucks coffee", 1},
      {{" , ,"}, "anything at all", std::nullopt},
      {{"ABC"}, "", std::nullopt},
      // Whole-word match ignores case; short keywords need a boundary there.
      {{"zz", "Tea"}, "Green tea house", 2},
      // Store-number pass: second piece only, keywords of three or more.
      {{"XYZ"}, "FOO #12 XYZ CORP #34 BAR", 1},
      // Full upper-casing: a sharp s matches a double S.
      {{"STRASSE"}, "Hauptstraße 5", 1},
      // An earlier pass wins over a lower id.
      {{"OIL", "SHELL"}, "POS PURCHASE #99 SHELL", 2},
  };
  for (const auto& c : cases) {
    const auto rule = ledger::match_rule(c.description, rules_of(c.keywords));
    EXPECT_EQ(rule ? std::optional<std::int64_t>(rule->id) : std::nullopt, c.winner)
        << c.description;
  }
}

class KeywordRulesDbTest : public ledger_test::LedgerTest {};

TEST_F(KeywordRulesDbTest, MatchesStoredRulesInIdOrderAndFindsDuplicates) {
  const auto shops = add_category("Shops");
  const auto fuel = add_category("Fuel");
  CategoryMapping first{0, "Target, COSTCO", shops, "credit_card"};
  first.insert(session());
  CategoryMapping second{0, "shell", fuel, std::nullopt};
  second.insert(session());

  EXPECT_EQ(ledger::find_matching_category(session(), "Shell Oil"), fuel);
  EXPECT_EQ(ledger::find_matching_mapping(session(), "COSTCO WHOLESALE")->payment_method,
            "credit_card");
  EXPECT_FALSE(ledger::find_matching_category(session(), ""));
  EXPECT_FALSE(ledger::find_matching_category(session(), "Nothing here"));

  EXPECT_EQ(ledger::find_duplicate_rule(session(), "costco")->id, first.id);
  EXPECT_EQ(ledger::find_duplicate_rule(session(), "shell")->id, second.id);
  EXPECT_FALSE(ledger::find_duplicate_rule(session(), "cost"));

  // Ids are never reused, so a new rule always comes last.
  CategoryMapping::remove(session(), second.id);
  CategoryMapping third{0, "gas", fuel, std::nullopt};
  third.insert(session());
  EXPECT_GT(third.id, second.id);
}

}  // namespace
