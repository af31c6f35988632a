#include <gtest/gtest.h>

#include "ledger/transaction_writes.h"
#include "ledger_fixture.h"

namespace {

using Fields = std::vector<std::string>;

class TransactionWritesTest : public ledger_test::LedgerTest {
 protected:
  void SetUp() override {
    ledger_test::LedgerTest::SetUp();
    groceries = add_category("Groceries");
    session().execute(
        "INSERT INTO income_source (name, amount, frequency, active) "
        "VALUES ('Salary', '100', 'monthly', 1)");
    salary = session().scalar_int("SELECT id FROM income_source").value();
  }

  static Fields fields_of(const ledger::RowRefusals& refusals) {
    Fields fields;
    for (const auto& refusal : refusals) fields.push_back(refusal.field);
    return fields;
  }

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
  const Case cases[] = {
      {"valid, no source", true, Source::kNone, {}},
      {"valid with source", true, Source::kKnown, {}},
      {"unknown category", false, Source::kNone, {"category_id"}},
      {"unknown source", true, Source::kUnknown, {"income_source_id"}},
      {"both unknown", false, Source::kUnknown, {"category_id", "income_source_id"}},
  };
  for (const auto& c : cases) {
    const std::int64_t before = rows();
    core::Transaction t;
    t.amount = base::Decimal("12.50");
    t.transaction_type = "expense";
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

  core::Transaction refused = t;
  refused.category_id = fuel + 100;
  refused.description = "changed";
  EXPECT_EQ(fields_of(ledger::edit_transaction(session(), refused, {})), Fields{"category_id"});
  EXPECT_EQ(core::TransactionSplit::load_for(session(), ids).size(), 2u);
  EXPECT_FALSE(core::Transaction::find(session(), t.id)->description.has_value());
}

}  // namespace
