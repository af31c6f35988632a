#include <gtest/gtest.h>

#include "base/text.h"
#include "ledger/account_lens.h"
#include "ledger_fixture.h"

namespace {

using ledger::AccountCondition;

TEST(AccountFilterTest, DecodesEncodedValues) {
  struct Case {
    std::string raw;
    bool recognized;
    AccountCondition::Kind kind;
    std::string label;
  };
  const Case cases[] = {
      {"", true, AccountCondition::Kind::None, ""},
      {"n:", true, AccountCondition::Kind::Unlabeled, ""},
      {"l:Island", true, AccountCondition::Kind::Label, "Island"},
      {"l:Island ", true, AccountCondition::Kind::Label, "Island "},
      {"l:", true, AccountCondition::Kind::Label, ""},
      {"L:Island", false, AccountCondition::Kind::None, ""},
      {"new:", false, AccountCondition::Kind::None, ""},
      {"bank", false, AccountCondition::Kind::None, ""},
      {"credit", false, AccountCondition::Kind::None, ""},
  };
  for (const auto& c : cases) {
    const auto decoded = ledger::account_filter(c.raw);
    EXPECT_EQ(decoded.recognized, c.recognized) << c.raw;
    EXPECT_EQ(decoded.condition.kind, c.kind) << c.raw;
    EXPECT_EQ(decoded.condition.label, c.label) << c.raw;
  }
  EXPECT_EQ(ledger::account_filter("n:").condition.sql("account_name"), "account_name IS NULL");
}

TEST(AccountFilterTest, PickerValuesAndKinds) {
  EXPECT_EQ(ledger::account_label("l:Visa"), "Visa");
  EXPECT_EQ(ledger::account_label("l:"), "");
  for (const char* raw : {"", "n:", "new:", "Visa"}) EXPECT_FALSE(ledger::account_label(raw));
  EXPECT_EQ(ledger::account_kind_value("credit"), "credit");
  EXPECT_EQ(ledger::account_kind_value("bank"), "bank");
  EXPECT_FALSE(ledger::account_kind_value("Credit"));
  EXPECT_FALSE(ledger::account_kind_value(""));

  const base::Decimal owed("-500.00");
  EXPECT_EQ(ledger::as_statement(owed, "credit"), base::Decimal("500.00"));
  EXPECT_EQ(ledger::as_statement(owed, "bank"), owed);
  EXPECT_EQ(ledger::as_statement(owed, std::nullopt), owed);
  EXPECT_EQ(ledger::as_statement(ledger::as_statement(owed, "credit"), "credit"), owed);
}

TEST(AccountFilterTest, ResolvesTypedNames) {
  struct Case {
    std::optional<std::string> typed;
    std::vector<std::string> existing;
    std::optional<std::string> label;
    bool matched;
  };
  const Case cases[] = {
      {"  first \t interstate  ", {"First Interstate"}, "First Interstate", true},
      {"   ", {"Visa"}, std::nullopt, false},
      {std::nullopt, {"Visa"}, std::nullopt, false},
      {"Visa", {}, "Visa", false},
      {"ISLAND", {"island", "Island"}, "island", true},
      {"Island", {"Island "}, "Island", false},
      {"STRASSE", {"Straße"}, "Straße", true},
      {"Main\u00a0\u00a0Bank", {}, "Main Bank", false},
  };
  for (const auto& c : cases) {
    const auto resolved = ledger::resolve_new_account(c.typed, c.existing);
    EXPECT_EQ(resolved.label, c.label) << c.typed.value_or("<none>");
    EXPECT_EQ(resolved.matched, c.matched) << c.typed.value_or("<none>");
  }
}

class AccountLensTest : public ledger_test::LedgerTest {};

TEST_F(AccountLensTest, EmptyLedger) {
  const auto roster = ledger::account_roster(session(), true);
  EXPECT_TRUE(roster.labeled.empty());
  EXPECT_EQ(roster.unlabeled_count, 0);
  EXPECT_FALSE(ledger::ledger_has_labels(session()));
}

TEST_F(AccountLensTest, KindOfLatestDeclaringRow) {
  const auto food = add_category("Food");
  add_row(food, "1", "Visa", "bank");
  add_row(food, "1", "Visa", "credit", 2020);
  add_row(food, "1", "Visa");
  add_row(food, "1", "Other", "bank");
  EXPECT_EQ(ledger::account_kind_for(session(), "Visa"), "credit");
  EXPECT_FALSE(ledger::account_kind_for(session(), ""));
  EXPECT_FALSE(ledger::account_kind_for(session(), std::nullopt));
  EXPECT_FALSE(ledger::account_kind_for(session(), "visa"));
}

TEST_F(AccountLensTest, BalanceScopeDependsOnLabelsAnywhere) {
  const auto food = add_category("Food");
  add_row(food, "1");
  for (const char* raw : {"", "n:"})
    EXPECT_TRUE(ledger::balance_scope(session(), raw).show_balance);
  EXPECT_FALSE(ledger::balance_scope(session(), "new:").show_balance);

  add_row(food, "1", "Old", std::nullopt, 2019);
  for (const char* raw : {"", "n:", "junk"}) {
    EXPECT_FALSE(ledger::balance_scope(session(), raw).show_balance) << raw;
  }
  const auto scoped = ledger::balance_scope(session(), "l:Old");
  EXPECT_TRUE(scoped.show_balance);
  EXPECT_EQ(scoped.label, "Old");
  EXPECT_EQ(ledger::balance_scope(session(), "l:").label, "");
}

TEST_F(AccountLensTest, RosterCountsAndSortsCaseInsensitively) {
  const auto food = add_category("Food");
  add_row(food, "1", "zeta");
  add_row(food, "1", "Alpha");
  add_row(food, "1", "alpha");
  add_row(food, "1", "Beta");
  add_row(food, "1", "Archived", std::nullopt, 2020);
  add_row(food, "1");
  add_row(food, "1", std::nullopt, std::nullopt, 2020);
  add_row(food, "1", "");  // the empty text is a label of its own, not "no account"

  const auto current = ledger::account_roster(session(), false);
  std::vector<std::string> labels;
  for (const auto& [label, count] : current.labeled) labels.push_back(label);
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0], "");
  EXPECT_EQ(labels[1], "Alpha");
  EXPECT_EQ(labels[2], "alpha");
  EXPECT_EQ(labels[3], "Beta");
  EXPECT_EQ(labels[4], "zeta");
  EXPECT_EQ(current.unlabeled_count, 1);

  const auto all = ledger::account_roster(session(), true);
  EXPECT_EQ(all.labeled[1], (std::pair<std::string, std::int64_t>{"Alpha", 1}));
  EXPECT_EQ(all.labeled.size(), 6u);
  EXPECT_EQ(all.unlabeled_count, 2);
}

}  // namespace
