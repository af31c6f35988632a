/*
 * Checks the write rules for ledger transactions against a test database: adding, editing,
 * splitting into shares, bulk changes and adding several rows at once. The calls under test return
 * a list of refusals, and an empty list means the change was accepted. The tests therefore compare
 * the refused field names and then read the database again, to prove that a refused write left
 * nothing behind. The last test needs no database, as it checks how the category of a split row is
 * picked from its shares.
 */
#include <gtest/gtest.h>

#include "ledger/transaction_writes.h"
#include "ledger_fixture.h"

namespace {

using Fields = std::vector<std::string>;

class TransactionWritesTest : public ledger_test::LedgerTest {
 protected:
  // The base set-up has to run first, since the category and the session used here depend on it.
  void SetUp() override {
    ledger_test::LedgerTest::SetUp();
    groceries = add_category("Groceries");
    session().execute(
        "INSERT INTO income_source (name, amount, frequency, active) "
        "VALUES ('Salary', '100', 'monthly', 1)");
    // The query has no WHERE clause, so it relies on the row just inserted being the sole income
    // source.
    salary = session().scalar_int("SELECT id FROM income_source").value();
  }

  // Keeps the order and any duplicates of the refusals, so comparing the result also checks the
  // order in which fields are reported.
  static Fields fields_of(const ledger::RowRefusals& refusals) {
    Fields fields;
    for (const auto& refusal : refusals) fields.push_back(refusal.field);
    return fields;
  }

  // The table name is quoted because TRANSACTION is an SQL keyword.
  std::int64_t rows() {
    return session().scalar_int("SELECT COUNT(*) FROM \"transaction\"").value();
  }

  std::int64_t groceries = 0;
  std::int64_t salary = 0;
};

TEST_F(TransactionWritesTest, AddRefusesMissingLinksAndWritesNothing) {
  enum class Source { kNone, kKnown, kUnknown };
  struct Case {
    const char* name;
    bool known_category;
    Source source;
    Fields refused;
  };
  // When both links are unknown, both are reported in one call, category first, instead of
  // stopping at the first problem.
  const Case cases[] = {
      {"valid, no source", true, Source::kNone, {}},
      {"valid with source", true, Source::kKnown, {}},
      {"unknown category", false, Source::kNone, {"category_id"}},
      {"unknown source", true, Source::kUnknown, {"income_source_id"}},
      {"both unknown", false, Source::kUnknown, {"category_id", "income_source_id"}},
  };
  for (const auto& c : cases) {
    // Counted afresh for each case, because the accepted cases leave their rows in the table.
    const std::int64_t before = rows();
    core::Transaction t;
    t.amount = base::Decimal("12.50");
    t.transaction_type = "expense";
    // Adding 100 gives an id that no category has, as long as the test database holds few
    // categories.
    t.category_id = c.known_category ? groceries : groceries + 100;
    if (c.source == Source::kKnown) t.income_source_id = salary;
    if (c.source == Source::kUnknown) t.income_source_id = salary + 100;
    const auto refusals = ledger::add_transaction(session(), t);
    EXPECT_EQ(fields_of(refusals), c.refused) << c.name;
    EXPECT_EQ(rows() - before, c.refused.empty() ? 1 : 0) << c.name;
  }
}

TEST_F(TransactionWritesTest, EditReplacesSharesOnlyWhenAccepted) {
  core::Transaction t = add_row(groceries, "30.00");
  const std::int64_t fuel = add_category("Fuel");
  std::vector<core::TransactionSplit> shares(2);
  shares[0].category_id = groceries;
  shares[0].amount = base::Decimal("10.00");
  shares[1].category_id = fuel;
  shares[1].amount = base::Decimal("20.00");
  t.is_split = true;
  EXPECT_TRUE(ledger::edit_transaction(session(), t, shares).empty());
  const std::int64_t ids[] = {t.id};
  EXPECT_EQ(core::TransactionSplit::load_for(session(), ids).size(), 2u);
  // The row was made under groceries, but fuel holds 20.00 against 10.00, so the accepted edit
  // moves it to fuel.
  EXPECT_EQ(core::Transaction::find(session(), t.id)->category_id, fuel)
      << "a split row is filed under its largest share";

  // The refused edit carries a valid change, the description, beside the bad category. Finding the
  // description still unset afterwards proves that an edit is stored whole or not at all.
  core::Transaction refused = t;
  refused.category_id = fuel + 100;
  refused.description = "changed";
  EXPECT_EQ(fields_of(ledger::edit_transaction(session(), refused, {})), Fields{"category_id"});
  EXPECT_EQ(core::TransactionSplit::load_for(session(), ids).size(), 2u);
  EXPECT_FALSE(core::Transaction::find(session(), t.id)->description.has_value());
}

TEST_F(TransactionWritesTest, SharesAddUpToTheAmountInCategoriesThatExist) {
  const std::int64_t fuel = add_category("Fuel");
  struct Case {
    const char* name;
    bool split;
    std::vector<std::pair<std::int64_t, const char*>> shares;
    Fields refused;
  };
  // The row amount is 30.00. Shares of 10.00 and 19.99 make 29.99 and are refused, as is a single
  // share of the full 30.00, so a split needs at least two. Shares on a row not marked as split
  // are refused even when they add up.
  const Case cases[] = {
      {"two that add up", true, {{groceries, "10.00"}, {fuel, "20.00"}}, {}},
      {"a cent short", true, {{groceries, "10.00"}, {fuel, "19.99"}}, {"split_amounts"}},
      {"one share", true, {{groceries, "30.00"}}, {"split_amounts"}},
      {"a category gone",
       true,
       {{groceries, "10.00"}, {fuel + 100, "20.00"}},
       {"split_category_ids"}},
      {"shares on a row not split",
       false,
       {{groceries, "10.00"}, {fuel, "20.00"}},
       {"split_amounts"}},
      {"no shares, not split", false, {}, {}},
  };
  core::Transaction row = add_row(groceries, "30.00");
  for (const auto& c : cases) {
    row.is_split = c.split;
    std::vector<core::TransactionSplit> shares;
    for (const auto& [category, amount] : c.shares) {
      shares.emplace_back();
      shares.back().category_id = category;
      shares.back().amount = base::Decimal(amount);
    }
    EXPECT_EQ(fields_of(ledger::check_shares(session(), row, shares)), c.refused) << c.name;
  }
  // Without shares given, a split row's stored ones are held to its new amount.
  row.is_split = true;
  std::vector<core::TransactionSplit> shares(2);
  // These are filled by position, so a change to the member order of TransactionSplit must be
  // carried over here.
  shares[0] = {0, 0, groceries, base::Decimal("10.00"), {}, {}};
  shares[1] = {0, 0, fuel, base::Decimal("20.00"), {}, {}};
  ASSERT_TRUE(ledger::edit_transaction(session(), row, shares).empty());
  // The stored shares still make 30.00, so an amount of 35.00 without new shares is refused and
  // the stored amount stays.
  row.amount = base::Decimal("35.00");
  EXPECT_EQ(fields_of(ledger::edit_transaction(session(), row)), Fields{"split_amounts"});
  EXPECT_EQ(core::Transaction::find(session(), row.id)->amount, base::Decimal("30.00"));
}

TEST_F(TransactionWritesTest, BulkChangesAndNewRowsKeepTheRowRules) {
  core::Transaction row = add_row(groceries, "5.00");
  // The bulk calls take their row ids as text, a bracketed list such as "[5]".
  const std::string listed = "[" + std::to_string(row.id) + "]";
  EXPECT_EQ(fields_of(ledger::set_type_of(session(), listed, "transfer").refusals),
            Fields{"transaction_type"});
  EXPECT_EQ(fields_of(ledger::set_category_of_unsplit(session(), listed, groceries + 100).refusals),
            Fields{"category_id"});
  const ledger::IncomeSourceLink gone[] = {{row.id, salary + 100}};
  EXPECT_EQ(fields_of(ledger::link_income_sources(session(), gone).refusals),
            Fields{"income_source_id"});
  // The three refused bulk calls must leave the row as it was; the type is the value read back to
  // show it.
  EXPECT_EQ(core::Transaction::find(session(), row.id)->transaction_type, "expense");

  // One row that breaks a rule keeps the whole set out.
  std::vector<core::Transaction> added(3);
  for (auto& t : added) {
    t.amount = base::Decimal("1.00");
    t.category_id = groceries;
    t.transaction_type = "income";
  }
  // Differs from the accepted "income" in its capital letter alone, so types are matched by exact
  // case.
  added[1].transaction_type = "Income";
  // The pointers refer to elements of the vector, so it must not grow after this. They also let
  // the correction to the second row below reach the next call.
  std::vector<core::Transaction*> pointers;
  for (auto& t : added) pointers.push_back(&t);
  const std::int64_t before = rows();
  EXPECT_EQ(fields_of(ledger::add_transactions(session(), pointers)), Fields{"transaction_type"});
  EXPECT_EQ(rows(), before);
  added[1].transaction_type = "income";
  EXPECT_TRUE(ledger::add_transactions(session(), pointers).empty());
  EXPECT_EQ(rows(), before + 3);
}

TEST(CategoryOfLargestShare, TheStrictlyLargestFirstElseTheChosen) {
  const auto shares = [](std::initializer_list<std::pair<std::int64_t, const char*>> parts) {
    std::vector<core::TransactionSplit> made;
    for (const auto& [category, amount] : parts) {
      core::TransactionSplit share;
      share.category_id = category;
      share.amount = base::Decimal(amount);
      made.push_back(share);
    }
    return made;
  };
  EXPECT_EQ(ledger::category_of_largest_share(shares({{1, "60.00"}, {2, "40.00"}}), 9), 1);
  EXPECT_EQ(ledger::category_of_largest_share(shares({{4, "50.00"}, {5, "50.00"}}), 9), 4);
  EXPECT_EQ(ledger::category_of_largest_share(shares({{4, "-1.00"}, {5, "-2.00"}}), 9), 9);
}

}  // namespace
