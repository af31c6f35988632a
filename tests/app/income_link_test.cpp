/*
 * Checks how income transactions are linked to income sources by amount, through two entry points:
 * match_income_transactions, which works on rows handed to it, and match_unlinked_income, which
 * finds the stored rows itself. Most tests add sources and then call link(), which stores one
 * transaction, runs the matcher and returns the chosen source's id. The last two call the matchers
 * directly to check the number of changed rows as well.
 */
#include <gtest/gtest.h>

#include "core/core_fixture.h"
#include "planning/income/income_sources.h"
#include "statements/commit/income_link.h"

namespace {

class IncomeLinkTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    category_ = add_category("Income");
  }
  // The amount goes in as text and becomes a Decimal, so boundary amounts are exact. The id is
  // read after insert has set it.
  std::int64_t add_source(const char* amount, bool active = true) {
    planning::IncomeSource source;
    source.name = "Source";
    source.amount = base::Decimal(amount);
    source.active = active;
    source.insert(session());
    return source.id;
  }
  // Links one stored transaction; returns the chosen source (0 for none).
  std::int64_t link(const char* amount, const std::string& type = "income") {
    std::vector<core::Transaction> rows{add_transaction(category_, amount, type)};
    EXPECT_TRUE(statements::match_income_transactions(session(), rows).refusals.empty());
    // Reads the row back from the database, so the test fails if the matcher updates only the
    // object in memory or only the table.
    const auto stored = core::Transaction::find(session(), rows[0].id)->income_source_id;
    EXPECT_EQ(stored, rows[0].income_source_id);
    return stored.value_or(0);
  }
  std::int64_t category_ = 0;
};

// Five percent of 1000.00 is 50.00, so 950.00 to 1050.00 match, both ends included. The margin is
// taken from the source: 1050.01 is 50.01 away and fails, though five percent of the transaction
// itself would be 52.50.
TEST_F(IncomeLinkTest, FivePercentBoundaryIsExact) {
  const auto thousand = add_source("1000.00");
  EXPECT_EQ(link("1050.00"), thousand);
  EXPECT_EQ(link("950.00"), thousand);
  EXPECT_EQ(link("1050.01"), 0);
  EXPECT_EQ(link("949.99"), 0);
  EXPECT_EQ(link("1000.00", "expense"), 0);
}

// In doubles, 1.05 - 1.00 comes out slightly above 0.05 and 0.63 - 0.60 slightly above 0.03, so
// both edges would be missed.
TEST_F(IncomeLinkTest, BoundaryCasesThatFloatingPointGetsWrong) {
  const auto one = add_source("1.00");
  const auto sixty = add_source("0.60");
  EXPECT_EQ(link("1.05"), one);
  EXPECT_EQ(link("0.63"), sixty);
}

// 1030.00 is within range of both sources, 30.00 from the first and 10.00 from the second, so
// distance decides before id does.
TEST_F(IncomeLinkTest, ClosestWinsAndTheLowerIdOnATie) {
  add_source("1000.00");
  const auto higher = add_source("1040.00");
  EXPECT_EQ(link("1030.00"), higher);
  // Retires both earlier sources, leaving the tie between the two equal ones added next.
  session().execute("UPDATE income_source SET active = 0");
  const auto first = add_source("1000.00");
  add_source("1000.00");
  EXPECT_EQ(link("1000.00"), first);
}

TEST_F(IncomeLinkTest, SourcesThatNeverMatch) {
  add_source("0");
  add_source("1000.00", false);
  add_source("-1000.00");
  // Written in SQL because add_source would pass the amount through a Decimal.
  session().execute(
      "INSERT INTO income_source (name, amount, frequency, active) VALUES ('e', '', 'monthly', 1)");
  EXPECT_EQ(link("1000.00"), 0);
  // Equals the zero source exactly, yet must stay unlinked.
  EXPECT_EQ(link("0.00"), 0);
}

TEST_F(IncomeLinkTest, LinkedRowsKeepTheirSourceAndNothingToDoGivesZero) {
  std::vector<core::Transaction> none;
  EXPECT_EQ(statements::match_income_transactions(session(), none).changed, 0);
  std::vector<core::Transaction> rows{add_transaction(category_, "1000.00", "income")};
  EXPECT_EQ(statements::match_income_transactions(session(), rows).changed, 0);  // no active source

  const auto old_source = add_source("5.00");
  const auto source = add_source("1000.00");
  // Set on the object only. 5.00 is far from 1000.00, so if the matcher chose again, the row would
  // move to the other source.
  rows[0].income_source_id = old_source;
  rows.push_back(add_transaction(category_, "1000.00", "income"));
  EXPECT_EQ(statements::match_income_transactions(session(), rows).changed, 1);
  EXPECT_EQ(rows[0].income_source_id, old_source);
  EXPECT_EQ(rows[1].income_source_id, source);
  EXPECT_EQ(statements::match_income_transactions(session(), rows).changed, 0);
}

// The stored rows are read only near each source's amount; the boundary stays exact, a stored
// REAL rounds to its cents first, and a second run finds nothing.
TEST_F(IncomeLinkTest, StoredUnlinkedRowsLinkWithinFivePercent) {
  const auto thousand = add_source("1000.00");
  const auto small = add_source("10.00");
  // The margin scales with each source: 10.00 allows 0.50, so 10.50 links and 10.51 does not.
  // 500.00 lies between the sources, near neither.
  const struct {
    const char* amount;
    const char* type;
    std::int64_t source;
  } cases[] = {
      {"1050.00", "income", thousand}, {"950.00", "income", thousand}, {"1050.01", "income", 0},
      {"949.99", "income", 0},         {"1000.00", "expense", 0},      {"10.50", "income", small},
      {"10.51", "income", 0},          {"500.00", "income", 0},
  };
  std::vector<std::int64_t> ids;
  for (const auto& row : cases) ids.push_back(add_transaction(category_, row.amount, row.type).id);
  session().execute(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, "
      "transaction_type) VALUES (1049.9951, 'real', '2026-01-02', ?, 'income')",
      category_);
  const auto stored_real = session().last_insert_id();
  // Four rows: 1050.00, 950.00, 10.50 and the REAL 1049.9951, which rounds to 1050.00, the upper
  // edge.
  EXPECT_EQ(statements::match_unlinked_income(session()).changed, 4);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(core::Transaction::find(session(), ids[i])->income_source_id.value_or(0),
              cases[i].source)
        << cases[i].amount;
  }
  EXPECT_EQ(core::Transaction::find(session(), stored_real)->income_source_id, thousand);
  EXPECT_EQ(statements::match_unlinked_income(session()).changed, 0);
}

}  // namespace
