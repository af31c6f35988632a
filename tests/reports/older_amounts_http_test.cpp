// Amounts an older program stored with more places than cents, over real HTTP: the row, the
// pages that add rows up and the kept sums all count a row as its cents, rounded half-up from
// its decimal value (the shortest text that gives the stored double back).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/records/ledger_sums_upkeep.h"
#include "planning/planning_http_fixture.h"

namespace {

using planning_test::PlanningHttpTest;

class OlderAmountsTest : public PlanningHttpTest {
 protected:
  void SetUp() override {
    PlanningHttpTest::SetUp();
    food_ = add_category("Food");
    add_transaction(add_category("Salary"), "100.00", "2026-03-02", "Pay", "income");
    expense_ = add_transaction(food_, "1.00", "2026-03-03", "Market");
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO budget (category_id, amount, start_date, budget_period, notes, "
        "carry_forward, carried_amount) VALUES (?, 50, '2026-03-01 00:00:00.000000', 'monthly', "
        "'', 0, 0)",
        food_);
    session.commit();
  }

  // The expense's amount as the older program left it: the double nearest the text.
  void store_expense(const char* stored) {
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET amount = ? WHERE id = ?",
                    std::strtod(stored, nullptr), expense_);
    session.commit();
  }

  std::int64_t food_ = 0, expense_ = 0;
};

TEST_F(OlderAmountsTest, EveryPageCountsARowAsItsCents) {
  const struct {
    const char* stored;
    const char* cents;    // the expense as every page counts it
    const char* balance;  // the pay of 100.00 less the expense
  } cases[] = {
      {"1.005", "1.01", "98.99"},               // the binary value lies a hair below the half
      {"0.6649999999999999", "0.66", "99.34"},  // micro-units first would make it 0.665
      {"10.0049999", "10.00", "90.00"},
      {"2.675", "2.68", "97.32"},
      {"-0.125", "-0.13", "100.13"},
  };
  for (const auto& c : cases) {
    store_expense(c.stored);
    const std::string spent =
        c.cents[0] == '-' ? "-$" + std::string(c.cents + 1) : "$" + std::string(c.cents);
    const std::string balance = "$" + std::string(c.balance);
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"/transactions/?month=3&year=2026", spent},
        {"/reconcile?as_of=2026-03-10", "id=\"app-balance\">" + balance},
        {"/transactions/monthly-summary?year=2026", "text-danger\">" + spent},
        {"/accounting/income-statement", "data-total=\"expenses\">" + spent},
        {"/accounting/balance-sheet", balance},
        {"/financial-health", "Spent this month<br><strong class=\"text-body\">" + spent},
        {"/financial-health", "Balance<br><strong class=\"text-body\">" + balance},
        {"/budgets/", "data-total=\"spent\">" + spent},
        {"/enhanced", "data-figure=\"month_expenses\">" + spent},
    };
    for (const auto& [path, part] : shown) {
      EXPECT_TRUE(has(page(path), part)) << c.stored << " on " << path << ": " << part;
    }
    db::Session session(app_.database());
    EXPECT_EQ(core::ledger_sums_differences(session), std::vector<std::string>{}) << c.stored;
    EXPECT_EQ(session
                  .scalar_int("SELECT SUM(cents) FROM ledger_month_totals WHERE transaction_type = "
                              "'expense'")
                  .value_or(0),
              base::Decimal(c.cents).to_cents())
        << c.stored;
  }
}

}  // namespace
