/*
 * Drives the reconciliation form over HTTP and checks the adjustment it stores against hand-worked
 * balances. A test seeds rows with `add`, posts an account, a day and the actual balance through
 * `reconcile`, then reads the outcome in two ways: `adjustment` loads the stored row from the
 * database, and `flashes` fetches the form page for the message the post left. Both read state
 * left by earlier requests, so they have to come after the post they check. Refused inputs are
 * checked by counting the rows in the table.
 */
#include <gtest/gtest.h>

#include "ledger_http_fixture.h"

namespace {

using namespace std::chrono;

class ReconcileTest : public ledger_test::LedgerHttpTest {
 protected:
  test_support::HttpResponse reconcile(const std::string& account, const std::string& as_of,
                                       const std::string& actual) {
    return client_->post_form("/reconcile",
                              {{"account", account}, {"as_of", as_of}, {"actual_balance", actual}});
  }
  // The row is picked by its exact tag string and the highest id, so after a second post in the
  // same test this returns the newer adjustment. An empty result means none has been written.
  std::optional<core::Transaction> adjustment() {
    db::Session session(app_.database());
    auto rows = core::Transaction::load(
        session, "WHERE tags = '#adjustment,#reconciliation' ORDER BY id DESC LIMIT 1");
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }
  std::string flashes() { return client_->get("/reconcile").body; }
  // Midnight on 1 March, earlier than the March as-of days used below, so rows dated with it count
  // towards those balances.
  const core::DateTime march_ = sys_days{2025y / March / 1};
};

TEST_F(ReconcileTest, CardAccountWorksInStatementTerms) {
  add({.amount = "300.00", .date = march_, .label = "Visa", .kind = "credit"});
  add({.amount = "50.00", .type = "income", .date = march_, .label = "Visa", .kind = "credit"});
  add({.amount = "999.00", .type = "income", .date = march_, .label = "Checking"});
  const auto page = client_->get("/reconcile?account=l:Visa&as_of=2025-03-10");
  // On a card, expenses raise what is owed and income lowers it: 300.00 - 50.00 = 250.00. The
  // 999.00 on Checking must not leak in.
  EXPECT_NE(page.body.find("value=\"250.00\""), std::string::npos);

  auto response = reconcile("l:Visa", "2025-03-10", "300.00");
  EXPECT_EQ(response.location(), "/");
  auto written = adjustment();
  ASSERT_TRUE(written);
  // The statement says 300.00 and the ledger 250.00, so 50.00 more is owed, and on a card that is
  // an expense.
  EXPECT_EQ(written->transaction_type, "expense");
  EXPECT_EQ(written->amount, base::Decimal("50.00"));
  EXPECT_EQ(written->description, "Adjustment (increase): Balance reconciliation");
  EXPECT_EQ(written->account_name, "Visa");
  // The adjustment carries the card's label only, not the kind the seeded rows were given.
  EXPECT_FALSE(written->account_kind);
  // An adjustment is dated noon of the as-of day, so it falls inside that day and counts when the
  // same day is reconciled again.
  EXPECT_EQ(written->date, sys_days{2025y / March / 10} + 12h);
  EXPECT_EQ(written->notes,
            "Account: Visa. Reconciliation adjustment as of 2025-03-10. App "
            "balance: $250.00, Actual balance: $300.00");
  EXPECT_NE(flashes().find("Successfully reconciled Visa as of 2025-03-10 \u2014 increased what "
                           "you owe by $50.00"),
            std::string::npos);

  // Now owing 300.00; a statement of 250.00 is a payment the ledger missed.
  reconcile("l:Visa", "2025-03-10", "250.00");
  EXPECT_EQ(adjustment()->transaction_type, "income");
  EXPECT_EQ(adjustment()->description, "Adjustment (decrease): Balance reconciliation");
  EXPECT_NE(flashes().find("reduced what you owe by $50.00"), std::string::npos);
}

TEST_F(ReconcileTest, BalanceCountsTheWholeAsOfDayAndEveryOtherTypeSubtracts) {
  add({.amount = "1000.00", .type = "income", .date = march_});
  add({.amount = "20.00", .type = "transfer", .date = march_});
  add({.amount = "5.00", .date = sys_days{2025y / March / 10} + 23h + 59min});
  add({.amount = "7.00", .date = sys_days{2025y / March / 11}});
  reconcile("", "2025-03-10", "950.00");
  const auto written = adjustment();
  ASSERT_TRUE(written);
  // Worked balance: 1000.00 - 20.00 (transfer) - 5.00 (23:59 on the as-of day) = 975.00, and
  // 975.00 - 950.00 = 25.00. Counting the row of 11 March would give 18.00 instead.
  EXPECT_EQ(written->amount, base::Decimal("25.00"));
  EXPECT_EQ(written->transaction_type, "expense");
  // An empty account reconciles the whole ledger, so the adjustment belongs to no account.
  EXPECT_FALSE(written->account_name);
  EXPECT_NE(flashes().find("Successfully reconciled balance as of 2025-03-10 with an expense "
                           "adjustment of $25.00"),
            std::string::npos);
  {
    db::Session session(app_.database());
    const auto category = core::Category::find_by_name(session, "Adjustments");
    ASSERT_TRUE(category);
    EXPECT_EQ(category->icon, "fa-balance-scale");
    EXPECT_EQ(written->category_id, category->id);
  }
  // Balanced now: nothing more is written.
  reconcile("", "2025-03-10", "950");
  EXPECT_NE(flashes().find("No adjustment needed. The app balance as of 2025-03-10 already "
                           "matches your actual balance."),
            std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\" WHERE category_id = (SELECT id FROM "
                  "category WHERE name = 'Adjustments')"),
            1);
}

TEST_F(ReconcileTest, BadInputsWriteNothing) {
  add({.amount = "10.00", .type = "income", .date = march_});
  // `location` is where the post redirects. Only the future date sends the visitor back with the
  // account still chosen; the other cases return to the plain form.
  const struct {
    std::string account, as_of, location, message;
  } cases[] = {
      {"x:1", "2025-03-10", "/reconcile", "Unrecognized account \u2014 showing the whole ledger."},
      {"n:", "2025-03-10", "/reconcile", "there is no statement to reconcile it against"},
      {"", "31/03/2024", "/reconcile", "Unrecognized date \u2014 showing the balance as of today."},
      {"l:A", "2025-04-01", "/reconcile?account=l:A", "be dated in the future"},
  };
  for (const auto& c : cases) {
    const auto response = reconcile(c.account, c.as_of, "5");
    EXPECT_EQ(response.location(), c.location) << c.as_of;
    EXPECT_NE(flashes().find(c.message), std::string::npos) << c.message;
  }
  // The one row is the seeded income, so none of the four posts stored anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 1);
}

TEST_F(ReconcileTest, RefusedFigureKeepsTheChosenAccountAndDate) {
  add({.amount = "10.00", .type = "income", .date = march_, .label = "Savings"});
  add({.amount = "10.00", .type = "income", .date = march_});
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"NaN", "is not an amount"},
      {"Infinity", "is not an amount"},
      {"", "Enter an amount."},
      {"12,5", "is not an amount"},
      {"99999999999999999999.999", "Amounts must be between"},
  };
  // A refused figure is answered with status 400 and the form itself, not a redirect, so the
  // choices can be read from the response. The typed text goes into the expected markup unchanged,
  // which works because no case holds a character that HTML escapes.
  for (const auto& c : cases) {
    const auto page = reconcile("l:Savings", "2025-03-05", c.typed);
    EXPECT_EQ(page.status, 400) << c.typed;
    EXPECT_NE(page.body.find("Error reconciling balance: "), std::string::npos) << c.typed;
    EXPECT_NE(page.body.find(c.message), std::string::npos) << c.typed;
    EXPECT_NE(page.body.find("value=\"l:Savings\" selected"), std::string::npos) << c.typed;
    EXPECT_NE(page.body.find("name=\"as_of\" value=\"2025-03-05\""), std::string::npos);
    EXPECT_NE(page.body.find("name=\"actual_balance\" inputmode=\"decimal\" required value=\"" +
                             std::string(c.typed) + "\""),
              std::string::npos)
        << c.typed;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 2);

  // The corrected retry writes to the chosen account on the chosen day.
  reconcile("l:Savings", "2025-03-05", "1,010.00");
  const auto written = adjustment();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->account_name, "Savings");
  // Savings holds 10.00, so 1,010.00 needs 1000.00 more. Had the retry fallen back to the whole
  // ledger, which holds 20.00, the amount would be 990.00. The comma is accepted here as a
  // thousands separator, unlike the one in "12,5".
  EXPECT_EQ(written->amount, base::Decimal("1000.00"));
  EXPECT_EQ(written->date, sys_days{2025y / March / 5} + 12h);
}

TEST_F(ReconcileTest, TypedFigureIsRoundedHalfUpAndArchivedYearWarns) {
  add({.amount = "10.00", .type = "income", .date = sys_days{2024y / June / 1}, .archived = 2024});
  reconcile("", "2024-06-30", "10.005");
  const auto written = adjustment();
  ASSERT_TRUE(written);
  // 10.005 becomes 10.01, which is 0.01 above the ledger's 10.00; rounding half to even would give
  // 10.00 and no adjustment. The archived row has to count in the balance, or the difference would
  // be 10.01.
  EXPECT_EQ(written->amount, base::Decimal("0.01"));
  EXPECT_FALSE(written->archived_year);
  EXPECT_NE(flashes().find("2024 is an archived year."), std::string::npos);
}

TEST_F(ReconcileTest, AnonymousVisitorsAreSentToLogin) {
  auto anonymous = app_.client();
  // Logging out first makes the next request anonymous whatever state the client starts in.
  anonymous->get("/auth/logout");
  const auto response = anonymous->get("/reconcile");
  EXPECT_EQ(response.status, 302);
}

}  // namespace
