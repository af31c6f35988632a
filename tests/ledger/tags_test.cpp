#include <gtest/gtest.h>

#include "ledger/categories/tags.h"
#include "ledger_fixture.h"

namespace {

using Words = std::vector<std::string>;

TEST(ExtractKeywordsTest, WordsThenMerchantPhrases) {
  struct Case {
    const char* description;
    Words keywords;
  };
  const Case cases[] = {
      {"Purchase at Walmart Supercenter #1234", {"walmart", "supercenter", "walmart supercenter"}},
      {"Shell Oil 5740 charge", {"shell", "oil", "shell oil 5740"}},
      {"NETFLIX.COM payment", {"netflix"}},
      {"Great Clips #77 haircut", {"great", "clips", "haircut"}},
      {"Starbucks Store 123", {"starbucks"}},
      {"taxi taxi", {"taxi", "taxi"}},
      {"Café Crème", {"café", "crème"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ledger::extract_keywords(c.description), c.keywords) << c.description;
  }
}

class TagLearningTest : public ledger_test::LedgerTest {
 protected:
  core::Transaction described(const char* description) {
    core::Transaction t;
    t.description = description;
    return t;
  }
  std::int64_t learned(const char* keyword, const char* tag) {
    return session()
        .scalar_int("SELECT count FROM learned_tag_association WHERE keyword = ? AND tag = ?",
                    keyword, tag)
        .value_or(0);
  }
};

TEST_F(TagLearningTest, LearnsCountsInAUnitOfItsOwnOnceTheChangeIsCommitted) {
  const auto category = add_category("Coffee");
  add_transaction(category, "3.50", "expense", "#coffee");  // the change in progress
  ledger::learn_after_change(*database_, described("Starbucks Store 123"), {"coffee", "#coffee"});
  ledger::learn_after_change(*database_, described("taxi taxi"), {"#ride"});
  ledger::learn_after_change(*database_, described("Starbucks"), {""});
  ledger::learn_after_change(*database_, core::Transaction{}, {"#x"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM learned_tag_association"), 0);
  session().commit();
  EXPECT_EQ(learned("starbucks", "#coffee"), 2);
  EXPECT_EQ(learned("taxi", "#ride"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM learned_tag_association"), 2);

  // Learning that fails is logged; the change before it stays.
  session().execute(
      "CREATE TRIGGER refuse_learning BEFORE INSERT ON learned_tag_association "
      "BEGIN SELECT RAISE(ABORT, 'full'); END");
  session().commit();
  add_transaction(category, "4.00", "expense", "#coffee");
  ledger::learn_after_change(*database_, described("Cafe Nero"), {"#coffee"});
  session().commit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM learned_tag_association"), 2);
}

TEST_F(TagLearningTest, ScoresFromCountsCategoryAndType) {
  for (int i = 0; i < 2; ++i) {
    ledger::learn_from_transaction(session(), described("Starbucks"), "#coffee");
  }
  ledger::learn_from_transaction(session(), described("Starbucks"), "#treats");
  // 22 and 11 from the merchant keyword.
  EXPECT_EQ(ledger::get_suggested_tags_for_description(session(), "STARBUCKS 8812"),
            (Words{"#coffee", "#treats"}));

  const auto dining = add_category("Dining Out");
  EXPECT_EQ(ledger::get_suggested_tags_for_description(session(), "Diner", dining, "expense"),
            (Words{"#DiningOut", "#Expense"}));

  // Tagged rows of the category add 5 per tag; ties keep first-scored order.
  add_transaction(dining, "5", "expense", "#lunch,#work");
  add_transaction(dining, "5", "expense", "#lunch");
  EXPECT_EQ(ledger::get_suggested_tags_for_description(session(), "Starbucks", dining, "income"),
            (Words{"#DiningOut", "#Income", "#coffee", "#treats", "#lunch", "#work"}));
  EXPECT_TRUE(ledger::get_suggested_tags_for_description(session(), "", dining, "expense").empty());
}

TEST_F(TagLearningTest, MovingPairsAddsCountsOntoTheTarget) {
  ledger::learn_from_transaction(session(), described("espresso bar"), "#cafe");
  ledger::learn_from_transaction(session(), described("espresso"), "#coffee");
  ledger::move_learned_pairs(session(), "#cafe", "#coffee");
  ledger::move_learned_pairs(session(), "#coffee", "#coffee");
  EXPECT_EQ(learned("espresso", "#coffee"), 2);
  EXPECT_EQ(learned("bar", "#coffee"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM learned_tag_association WHERE tag = '#cafe'"), 0);
}

}  // namespace
