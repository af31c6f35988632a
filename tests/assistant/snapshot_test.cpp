/*
 * Checks the financial snapshot, the long plain text on which the assistant bases its answers, and
 * the sums behind it. SnapshotTest supplies a pinned clock, a cleared cache and helpers for rows
 * and shares; SnapshotLedgerTest adds a small ledger whose whole text is compared line by line.
 * Other tests run the same question down two roads, through sums kept by month and through the
 * single rows, and expect the same cents. Since a built text is cached, a test that changes rows
 * and wants to see them must clear the cache or advance the clock.
 */
#include "assistant/snapshot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/maintenance.h"
#include "assistant/answer_links.h"
#include "assistant/snapshot/context.h"
#include "assistant/snapshot/period_totals.h"
#include "base/clock.h"
#include "base/text.h"
#include "core/core_fixture.h"
#include "core/records/transaction_writer.h"
#include "core/records/user.h"
#include "ledger/categories/category_spending.h"

namespace {

using namespace assistant;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

base::Date date(int y, unsigned m, unsigned d) {
  return base::Date{year{y}, month{m}, day{d}};
}

// Base for the tests that start from an empty ledger. Today is May 20, 2026, at nine in the
// morning, and the expected texts take their months, day counts and projections from it.
class SnapshotTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    test::DatabaseTest::SetUp();
    clock_ = std::make_unique<base::FixedClock>(base::midnight(date(2026, 5, 20)) +
                                                std::chrono::hours(9));
    // The cache is not part of the test's database, so a text built by an earlier test could
    // otherwise be handed to this one.
    invalidate_snapshot_cache();
  }
  void TearDown() override {
    clock_.reset();
    test::DatabaseTest::TearDown();
  }

  // Inserts a row dated at midnight of the given day, converted to UTC for storage. The returned
  // copy carries the id set by the insert, which later updates, shares and receipt items need.
  core::Transaction add(std::int64_t category, const char* amount, const base::Date& day,
                        const std::string& type = "expense", const char* description = "SHOP") {
    core::Transaction t;
    t.amount = base::Decimal(amount);
    t.category_id = category;
    t.transaction_type = type;
    t.description = description;
    t.date = base::to_utc(base::midnight(day));
    core::insert_transaction(session(), t);
    return t;
  }

  // Marks the row split into the shares (category, amount).
  void split(core::Transaction row,
             std::initializer_list<std::pair<std::int64_t, const char*>> shares) {
    row.is_split = true;
    core::update_transaction(session(), row);
    for (const auto& [category, amount] : shares) {
      core::TransactionSplit share;
      share.transaction_id = row.id;
      share.category_id = category;
      share.amount = base::Decimal(amount);
      core::insert_split(session(), share);
    }
  }

  // A page name or a user adds lines of its own to the text; the defaults leave both out.
  std::string snapshot(const core::User* user = nullptr, std::string_view page = {}) {
    return generate_financial_snapshot(session(), {.user = user, .page_name = page});
  }

  std::unique_ptr<base::FixedClock> clock_;
};

// An empty ledger still prints its headings, with zeros or a None line, so the assistant can tell
// "nothing there" from "not told". The start and the end are compared in full; of the help between
// them, just the heading and its first word are checked.
TEST_F(SnapshotTest, EmptyDatabase) {
  const std::string expected = R"(=== FINANCIAL SNAPSHOT (as of May 20, 2026) ===

ACCOUNT SUMMARY:
  Current Balance: $0.00  (all-time income minus all-time expenses)

CURRENT MONTH (May 2026, through May 20):
  Total Expenses: $0.00 (0 transactions)
  Total Income: $0.00 (0 transactions)
  Net Cash Flow: +$0.00

PRIOR MONTH (April 2026): No transactions recorded

3-MONTH ROLLING AVERAGES (Feb–Apr 2026):
  Monthly Expenses: $0.00
  Monthly Income: $0.00
  Monthly Savings Rate: 0.0%

YEAR-TO-DATE (2026):
  Total Expenses: $0.00
  Total Income: $0.00
  Savings: $0.00 (0.0% savings rate)

BUDGETS: None configured

SUBSCRIPTIONS/RECURRING: None configured

INCOME SOURCES: None configured

FINANCIAL GOALS: None set

UPCOMING REMINDERS: None

RECENT TRANSACTIONS: None in last 180 days

ANNOTATED TRANSACTIONS: None in last 180 days
)";
  const std::string text = snapshot();
  EXPECT_TRUE(text.starts_with(expected)) << text;
  EXPECT_NE(text.find("\n\n=== APP HELP (Corbalt Features & How-To) ===\nFeatures: "),
            std::string::npos);
  EXPECT_TRUE(text.ends_with(
      "\n\nRUNWAY: Not set up yet.\n\nIMPORTANT — RUNWAY FORMULA: Living Money = Starting Balance "
      "+ Income − Expenses − Budgets − Reserves − Reconciliation.\nBills (Expenses) and Budgets "
      "are deducted separately in the runway.\nNever recommend a budget for a category that is "
      "already tracked as a bill or subscription: the runway would deduct it twice.\n\nMONEY "
      "FLOW: 0/0 budgets and 0/0 bills linked to income sources. View the full chart at Insights "
      "→ Accounting Dashboard → Money Flow."))
      << text;
}

}  // namespace

namespace {

// Adds the ledger that the tests below share. The ids printed in the expected text follow from the
// order of the inserts in SetUp, so a row put in between would shift the ones after it; tests add
// their own rows afterwards.
class SnapshotLedgerTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    groceries_ = add_category("Groceries");
    household_ = add_category("Household");
    utilities_ = add_category("Utilities");
    electric_ = add_category("Electric", utilities_);
    // The third argument marks the category as left out of income and spending totals. Its rows
    // still count in the balance.
    transfers_ = add_category("Transfers", std::nullopt, true);
    salary_ = add_category("Salary");

    shop_ = add(groceries_, "350.00", date(2026, 5, 3), "expense", "KROGER #12");
    session().execute(
        "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES "
        "(?, 'Milk', 3.5), (?, 'Bread', 2)",
        shop_.id, shop_.id);
    // This row carries what the text must treat with care: shares in two categories, a tag, a note
    // longer than the 200 characters shown, and private_info, which must not appear at all.
    core::Transaction split = add(groceries_, "90.00", date(2026, 5, 4), "expense", "TARGET");
    split.is_split = true;
    split.tags = "#weekly";
    split.notes = std::string(250, 'n');
    split.private_info = "PIN 4321";
    core::update_transaction(session(), split);
    for (auto [category, amount] : {std::pair{groceries_, "60"}, std::pair{household_, "30"}}) {
      core::TransactionSplit share;
      share.transaction_id = split.id;
      share.category_id = category;
      share.amount = base::Decimal(amount);
      core::insert_split(session(), share);
    }
    add(electric_, "40.00", date(2026, 5, 5), "expense", "CITY POWER");
    add(transfers_, "500.00", date(2026, 5, 7), "expense", "TO SAVINGS");
    core::Transaction pay = add(salary_, "2000.00", date(2026, 5, 10), "income", "PAYROLL");
    pay.account_name = "Checking";
    core::update_transaction(session(), pay);
    // The rows of April feed the prior month and the rolling averages. Those of 2025 lie more than
    // 180 days back, so they show up under the prior years and in the balance but not among the
    // recent transactions.
    add(groceries_, "200.00", date(2026, 4, 12));
    add(electric_, "30.00", date(2026, 4, 6), "expense", "CITY POWER");
    add(groceries_, "100.00", date(2025, 6, 1));
    add(salary_, "500.00", date(2025, 6, 2), "income", "BONUS");

    session().execute(
        "INSERT INTO budget (category_id, amount, start_date, budget_period) VALUES (?, 300, "
        "'2026-01-01 00:00:00.000000', 'monthly')",
        groceries_);
    // Gym is inactive: it is named in a line of its own but stays out of the count of two and of
    // the monthly total. Weekly Paper counts 4.33 times a month, so the total is 60 + 43.30 =
    // 103.30.
    session().execute(
        "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
        "category_id, active, private_info, account_name) VALUES ('Internet', 60, '2026-01-01', "
        "'monthly', '2026-06-01 00:00:00.000000', ?, 1, 'acct 99', 'Checking'), ('Paper', 10, "
        "'2026-01-01', 'weekly', '2026-05-25 00:00:00.000000', ?, 1, NULL, NULL), ('Gym', 30, "
        "'2026-01-01', 'monthly', '2026-06-02 00:00:00.000000', ?, 0, NULL, NULL)",
        utilities_, household_, household_);
    session().execute(
        "INSERT INTO income_source (name, amount, frequency, payment_day, payment_schedule_type, "
        "active) VALUES ('Job', 2000, 'monthly', 15, 'fixed_day', 1)");
    // The completed reminder and the completed goal below are there to be left out of their
    // sections.
    session().execute(
        "INSERT INTO reminder (title, due_date, amount, completed) VALUES ('Pay tax', "
        "'2026-06-10 00:00:00.000000', 100, 0), ('Done one', '2026-05-01 00:00:00.000000', 5, 1)");
    session().execute(
        "INSERT INTO financial_goal (name, target_amount, current_amount, start_date, "
        "target_date, status) VALUES ('Emergency', 2000, 500, '2026-01-01 00:00:00.000000', "
        "'2026-12-31 00:00:00.000000', 'in_progress'), ('Trip', 800, 100, '2026-02-01 "
        "00:00:00.000000', NULL, 'in_progress'), ('Old', 100, 100, '2025-01-01 00:00:00.000000', "
        "NULL, 'completed')");
    session().commit();
  }

  // Electric is a child of Utilities, so its spending is expected on its own line and again in the
  // parent's total.
  std::int64_t groceries_ = 0, household_ = 0, utilities_ = 0, electric_ = 0, transfers_ = 0,
               salary_ = 0;
  // The row with the two receipt items.
  core::Transaction shop_;
};

// Puts the first 200 characters of the ledger's note in place of each placeholder, which keeps the
// expected text readable. Searching from the start again is sound because the inserted text holds
// no placeholder, so the loop ends.
std::string with_note(std::string text) {
  const std::string placeholder = "{NOTE}";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), std::string(200, 'n'));
  }
  return text;
}

// The balance is 2,500 of income less 1,310 of expenses, 1,190, with the transfer of 500 included.
// Spending in May leaves that transfer out: 350 + 90 + 40 = 480. It counts 4 transactions because
// the two shares of the split row count separately. After 20 of 31 days the projection is 480 / 20
// × 31 = 744, which is 223.5% above April's 230. The rolling average divides by three even though
// February and March are empty: 230 / 3 = 76.67.
TEST_F(SnapshotLedgerTest, EverySectionOfASmallLedger) {
  const std::string expected = with_note(R"TEXT(=== FINANCIAL SNAPSHOT (as of May 20, 2026) ===

LEDGER SUMMARY (ALL ACCOUNTS COMBINED):
  Current Balance: $1,190.00  (all-time income minus all-time expenses)
  Categories excluded from income and spending totals (internal transfers; still counted in the balance): Transfers

CURRENT MONTH (May 2026, through May 20):
  Total Expenses: $480.00 (4 transactions)
  Total Income: $2,000.00 (1 transactions)
  Net Cash Flow: +$1,520.00
  Spending by Category:
    Groceries: $410.00 (2 txns) | Budget: $300.00 | OVER by $110.00
    Utilities (incl. subcategories): $40.00 (1 txns)
      └ Electric: $40.00 (1 txns)
    Household: $30.00 (1 txns)

PRIOR MONTH (April 2026, full month):
  Total Expenses: $230.00 (2 transactions)
  Total Income: $0.00 (0 transactions)
  Net Cash Flow: $-230.00
  Spending by Category:
    Groceries: $200.00 (1 txns)
    Utilities (incl. subcategories): $30.00 (1 txns)
      └ Electric: $30.00 (1 txns)

MONTH-OVER-MONTH CHANGES (projected full month vs prior):
  Overall spending: ▲ 223.5% increase (projected $744 vs $230)
  Electric: ▲ 107% (on pace for $62 vs $30)
  Groceries: ▲ 218% (on pace for $636 vs $200)
  Utilities: ▲ 107% (on pace for $62 vs $30)

3-MONTH ROLLING AVERAGES (Feb–Apr 2026):
  Monthly Expenses: $76.67
  Monthly Income: $0.00
  Monthly Savings Rate: 0.0%

YEAR-TO-DATE (2026):
  Total Expenses: $710.00
  Total Income: $2,000.00
  Savings: $1,290.00 (64.5% savings rate)
  YTD Spending by Category:
    Groceries: $610.00 (3 txns)
    Utilities (incl. subcategories): $70.00 (2 txns)
      └ Electric: $70.00 (2 txns)
    Household: $30.00 (1 txns)

LARGEST EXPENSES (YTD, top 5):
  [ID:1] 2026-05-03: KROGER #12 -$350.00 (Groceries)
  [ID:6] 2026-04-12: SHOP -$200.00 (Groceries)
  [ID:2] 2026-05-04: TARGET -$90.00 (Split: Groceries $60.00, Household $30.00)
  [ID:3] 2026-05-05: CITY POWER -$40.00 (Electric)
  [ID:7] 2026-04-06: CITY POWER -$30.00 (Electric)

PRIOR YEARS:
  2025: Income $500.00 | Expenses $100.00 | Net $400.00 (2 transactions)
    Groceries: $100.00

BUDGETS (Active, 1):
  Groceries: $300.00/monthly | Spent: $410.00 (136.7%) | Over by: $110.00 ⚠️ OVER

SUBSCRIPTIONS/RECURRING (2):
  Paper: $10.00/weekly | Next: May 25, 2026
  Internet: $60.00/monthly | Next: Jun 01, 2026 | Account: Checking
  Total Monthly Recurring: $103.30
  INACTIVE BILLS: Gym ($30.00/monthly)

INCOME SOURCES (1):
  Job: $2,000.00/monthly ($2,000.00/mo) | Next: Jun 15
  Total Monthly Income: $2,000.00

FINANCIAL GOALS (2):
  Emergency: $500.00 / $2,000.00 (25.0%) — Target: Dec 31, 2026 (225 days left) ⚠️ Behind
  Trip: $100.00 / $800.00 (12.5%)

UPCOMING REMINDERS (1):
  Pay tax: due Jun 10, 2026 ($100.00)

RECENT TRANSACTIONS (last 7, newest first):
  [ID:5] 2026-05-10: PAYROLL +$2,000.00 (Salary)
  [ID:4] 2026-05-07: TO SAVINGS -$500.00 (Transfers)
  [ID:3] 2026-05-05: CITY POWER -$40.00 (Electric)
  [ID:2] 2026-05-04: TARGET -$90.00 (Split: Groceries $60.00, Household $30.00) [Tags: #weekly] [Notes: {NOTE}…(truncated)]
  [ID:1] 2026-05-03: KROGER #12 -$350.00 (Groceries)
  [ID:6] 2026-04-12: SHOP -$200.00 (Groceries)
  [ID:7] 2026-04-06: CITY POWER -$30.00 (Electric)

ANNOTATED TRANSACTIONS (last 1 with tags or notes, newest first, reaching back 180 days):
  [ID:2] 2026-05-04: TARGET -$90.00 (Groceries) [Tags: #weekly] [Notes: {NOTE}…(truncated)]

TRANSACTIONS WITH RECEIPT DETAILS (1):
  2026-05-03: KROGER #12 -$350.00
    • Milk: $3.50
    • Bread: $2.00
)TEXT");
  const std::string text = snapshot();
  // The help is cut off so that the comparison ends with the ledger's own sections. The search
  // starts at one line break, so the other one before the heading stays in the text and matches
  // the last one expected.
  EXPECT_EQ(text.substr(0, text.find("\n=== APP HELP")), expected);
  EXPECT_TRUE(
      text.ends_with("\n\nMONEY FLOW: 0/1 budgets and 0/2 bills linked to income sources. "
                     "View the full chart at Insights → Accounting Dashboard → Money Flow."));
  // private_info of a transaction and of a subscription must not reach the text, whatever else of
  // the row is printed.
  EXPECT_EQ(text.find("PIN 4321"), std::string::npos);
  EXPECT_EQ(text.find("acct 99"), std::string::npos);
  // The ids are read back from the [ID:n] marks. Row 2 is printed in several lists but is one
  // member of the set; rows 8 and 9, from 2025, are not printed with an id.
  EXPECT_EQ(snapshot_transaction_ids(text), (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace

namespace {

// Builds a user in memory without storing one, as the snapshot needs no more than the fields it is
// handed.
core::User person(std::int64_t id, const char* currency, std::optional<std::string> first,
                  std::optional<std::string> last) {
  core::User user;
  user.id = id;
  user.currency_preference = currency;
  user.first_name = std::move(first);
  user.last_name = std::move(last);
  return user;
}

// The year groups from the kept sums equal those of a read of every row, and equal prior-year
// spending keeps the order of the categories' first rows; a row holding a fraction of a cent
// sends the read back to the rows.
TEST_F(SnapshotLedgerTest, KeptYearSumsMatchTheRowsToTheCent) {
  // Household and Groceries tie at 75.00 in 2024. Household is inserted first although its date is
  // a day later, so the expected order shows that the first row's id breaks the tie, not the date
  // or the name.
  add(household_, "75.00", date(2024, 3, 9));
  add(groceries_, "75.00", date(2024, 3, 8));
  add(household_, "12.34", date(2023, 7, 1), "transfer");
  // Rows of an archived year, one in the category left out of the totals, so the kept sums must
  // agree on these too.
  session().execute(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "archived_year) VALUES (19.99, 'OLD', '2023-02-03 10:00:00.000000', ?, 'expense', 2023), "
      "(40, 'OLD PAY', '2023-02-04 10:00:00.000000', ?, 'income', 2023)",
      transfers_, salary_);
  // Compares both reads group by group, order included. The loop stops at the shorter list, since
  // a failed size check does not end the test and the index would otherwise run past the end.
  const auto compare = [this] {
    const auto kept = assistant::snapshot::read_year_groups(session());
    const auto rows = assistant::snapshot::read_year_groups_from_rows(session());
    EXPECT_EQ(kept.size(), rows.size());
    for (std::size_t i = 0; i < std::min(kept.size(), rows.size()); ++i) {
      EXPECT_EQ(kept[i].category_id, rows[i].category_id);
      EXPECT_EQ(kept[i].type, rows[i].type);
      EXPECT_EQ(kept[i].year, rows[i].year);
      EXPECT_EQ(kept[i].count, rows[i].count);
      EXPECT_EQ(kept[i].cents, rows[i].cents);
      // The sums are compared as rounded cents, because adding in another order may change the
      // last bits of a floating-point sum.
      EXPECT_EQ(std::llround(kept[i].sum * 100), std::llround(rows[i].sum * 100));
      // A group from the kept sums carries no row id, so first_row_id has to find the one that the
      // rows' read noted along the way.
      EXPECT_EQ(assistant::snapshot::first_row_id(session(), kept[i]), rows[i].first_id);
    }
    return kept;
  };
  for (const auto& group : compare()) EXPECT_EQ(group.first_id, 0);  // read from the kept sums
  EXPECT_NE(snapshot().find("Household: $75.00 | Groceries: $75.00"), std::string::npos);
  // 1.005 is 100.5 cents, which whole cents cannot hold. This one row moves the entire read to the
  // rows, so each group now has a first_id other than 0.
  session().execute(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type) "
      "VALUES (1.005, 'ODD', '2025-01-02 10:00:00.000000', ?, 'expense')",
      groceries_);
  for (const auto& group : compare()) EXPECT_NE(group.first_id, 0);
}

// Read in the index's order, the kept sums still give one group per category, type and year,
// each month filed under its own year (the last day of one and the first of the next), in the
// order of the rows' read.
TEST_F(SnapshotLedgerTest, KeptYearGroupsFollowEveryKeyOfTheRows) {
  // Two categories get the same amounts on the same days, so a mix-up of category, type or year
  // changes a key. December 31 and January 1 must land in 2023 and 2024.
  for (const auto& [day, type] :
       {std::pair{date(2023, 12, 31), "expense"}, std::pair{date(2024, 1, 1), "expense"},
        std::pair{date(2024, 11, 5), "income"}, std::pair{date(2025, 2, 3), "transfer"}}) {
    add(groceries_, "10.25", day, type);
    add(household_, "3.10", day, type);
  }
  // Joins the compared fields into one string, so that a failure prints the whole group. The
  // category is read without a check because each row in this test has one.
  const auto key = [](const assistant::snapshot::YearGroup& group) {
    return std::to_string(*group.category_id) + " " + group.type + " " +
           std::to_string(group.year) + " " + std::to_string(group.count) + " " +
           std::to_string(group.cents);
  };
  std::vector<std::string> kept, rows;
  for (const auto& group : assistant::snapshot::read_year_groups(session())) {
    EXPECT_EQ(group.first_id, 0);  // read from the kept sums
    kept.push_back(key(group));
  }
  for (const auto& group : assistant::snapshot::read_year_groups_from_rows(session())) {
    rows.push_back(key(group));
  }
  // Comparing the vectors checks the order as well as the contents.
  EXPECT_EQ(kept, rows);
}

// Period totals and budget spending from the kept sums equal those of the rows, over cut and
// whole months, a row dated after today, an archived row, a flagged share, two shares in one
// category; a row marked split without shares, or one dated in the first microsecond of a month
// without its fraction, sends the reads back to the rows. The text is the same with and without
// the indexes the start-up maintenance adds.
TEST_F(SnapshotLedgerTest, KeptSpendingMatchesTheRowsToTheCent) {
  using assistant::snapshot::MonthGroups;
  using assistant::snapshot::PeriodTotals;
  add(groceries_, "25.00", date(2026, 5, 28));  // after today
  add(household_, "4.10", date(2026, 5, 20), "transfer");
  // The row is inserted first and then marked as archived, through the same update as a real
  // change, so the kept sums have to follow the update too.
  core::Transaction archived = add(household_, "61.00", date(2025, 12, 9));
  archived.archived_year = 2025;
  core::update_transaction(session(), archived);
  // The shares 20 + 15 + 10 make up the 45. Two fall in Groceries and must both be counted; the
  // one in Transfers belongs to a category that the totals leave out.
  core::Transaction split = add(groceries_, "45.00", date(2026, 3, 2), "expense", "MARKET");
  split.is_split = true;
  core::update_transaction(session(), split);
  for (auto [category, amount] :
       {std::pair{groceries_, "20"}, std::pair{groceries_, "15"}, std::pair{transfers_, "10"}}) {
    core::TransactionSplit share;
    share.transaction_id = split.id;
    share.category_id = category;
    share.amount = base::Decimal(amount);
    core::insert_split(session(), share);
  }
  add(salary_, "300.00", date(2026, 2, 27), "income");
  // The start-up maintenance's indexes, which some reads name, change no line.
  const std::string before_indexes = snapshot();
  // The maintenance gets the database and not this session, so the rows are committed first and
  // not left in an open transaction. The cache is then cleared, because the clock stands still and
  // the old text would simply come back.
  session().commit();
  app::run_startup_maintenance(*database_);
  invalidate_snapshot_cache();
  EXPECT_EQ(snapshot(), before_indexes);

  // Writes totals as a string of whole cents and counts, with a plus sign behind a category that
  // includes its children. Two results are then equal when amounts, counts, names and order are.
  const auto text = [](const PeriodTotals& totals) {
    std::string out = std::to_string(std::llround(totals.expenses * 100)) + "/" +
                      std::to_string(totals.expense_count) + " " +
                      std::to_string(std::llround(totals.income * 100)) + "/" +
                      std::to_string(totals.income_count);
    for (const auto& entry : totals.categories) {
      out += " " + entry.name + (entry.includes_children ? "+" : "") + "=" +
             std::to_string(std::llround(entry.total * 100)) + "/" + std::to_string(entry.count);
    }
    return out;
  };
  const base::Date today = date(2026, 5, 20);
  assistant::snapshot::Context context(session(), today, Money(), nullptr, {});
  // Asks the kept sums for the net spending of a category and its children. When they give a
  // figure it must equal expenses less income from the rows; the result tells whether they gave
  // one, so the caller can also check that they decline.
  const auto spending = [&](std::int64_t category, const base::Date& first,
                            const base::Date& last) {
    const auto ids = core::Category::find(session(), category)->get_all_category_ids(session());
    const auto kept = assistant::snapshot::KeptSpending::read(session(), first, last)
                          .net(session(), ids, first, last);
    const base::Decimal rows =
        ledger::get_category_spending(session(), ids, first, last, "expense") -
        ledger::get_category_spending(session(), ids, first, last, "income");
    if (kept) {
      EXPECT_EQ(*kept, rows) << category << " " << base::format_date(first);
    }
    return kept.has_value();
  };
  // kept_road says whether each split row has shares, without which the kept sums are not used for
  // the totals. whole_months_kept says whether they still answer for the periods that begin on May
  // 1 or December 1, where the edge rows are placed later.
  const auto compare = [&](bool kept_road, bool whole_months_kept) {
    const auto scan = assistant::snapshot::KeptScan::read(session(), "2025-12", "2026-06");
    EXPECT_TRUE(assistant::snapshot::kept_sums_exact(session()));
    EXPECT_EQ(scan.split_rows_have_shares(session()), kept_road);
    // December 1 starts the read at a whole month and December 10 in the middle of one, where the
    // kept sums alone cannot give the days.
    for (const base::Date& first : {date(2025, 12, 1), date(2025, 12, 10)}) {
      const MonthGroups kept =
          MonthGroups::read(session(), first, today, kept_road ? &scan : nullptr);
      const MonthGroups rows = MonthGroups::read(session(), first, today, nullptr);
      for (const auto& [from, to] : {std::pair{first, today}, std::pair{date(2026, 5, 1), today},
                                     std::pair{date(2026, 2, 1), date(2026, 4, 30)},
                                     std::pair{date(2025, 12, 1), date(2025, 12, 31)}}) {
        EXPECT_EQ(text(kept.totals(context.tree(), from, to)),
                  text(rows.totals(context.tree(), from, to)))
            << base::format_date(first) << " " << base::format_date(from);
      }
    }
    // Without the kept road there is no second figure to compare, so the checks of budget spending
    // end here.
    if (!kept_road) return;
    for (const std::int64_t category : {groceries_, utilities_, household_}) {
      EXPECT_EQ(spending(category, date(2026, 5, 1), date(2026, 5, 31)), whole_months_kept);
      EXPECT_EQ(spending(category, date(2025, 12, 1), date(2026, 3, 31)), whole_months_kept);
      // The year begins on January 1, where no edge row lies, so it is still answered when the two
      // periods above are not. The edge row of May 1 is inside this period, not at its border.
      EXPECT_TRUE(spending(category, date(2026, 1, 1), date(2026, 12, 31)));
      EXPECT_FALSE(spending(category, date(2026, 5, 4), date(2026, 5, 10)));  // not whole months
    }
  };
  compare(true, true);
  // These dates lack the fraction that other rows have. As text, '2026-05-01 00:00:00' sorts
  // before '2026-05-01 00:00:00.000000', so a row like this sits right at the border of its month.
  // Both rows are in Groceries, yet the other categories are expected to decline as well.
  session().execute(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type) "
      "VALUES (7, 'EDGE', '2026-05-01 00:00:00', ?, 'expense'), (8, 'EDGE', '2025-12-01 "
      "00:00:00', ?, 'expense')",
      groceries_, groceries_);
  compare(true, false);  // the kept road steps aside at those months' edges
  // Marked as split but given no shares, this row has an amount that no category share accounts
  // for. One such row turns the kept road off.
  core::Transaction marked = add(household_, "9.00", date(2026, 4, 3));
  marked.is_split = true;
  core::update_transaction(session(), marked);
  compare(false, false);
  EXPECT_NE(snapshot().find("    Groceries: $"), std::string::npos);
}

// One read of the kept spending over every budget's months gives each budget's categories and
// whole months the rows' figure: only its months and its categories, refunds netted, archived
// rows (of an open and of a closed year) counted, flagged rows and shares left out, and nothing
// for days the read does not hold.
TEST_F(SnapshotLedgerTest, OneKeptSpendingReadServesEveryBudgetsMonths) {
  // The refund is income in a spending category and lowers its figure: Groceries in May is 350 +
  // 60 - 12.50 = 397.50.
  add(groceries_, "12.50", date(2026, 5, 11), "income", "REFUND");
  add(transfers_, "80.00", date(2026, 4, 2));
  add(household_, "33.33", date(2026, 6, 3));
  core::Transaction closed = add(household_, "61.00", date(2025, 12, 9));
  closed.archived_year = 2025;
  core::update_transaction(session(), closed);
  core::Transaction open_year = add(utilities_, "14.00", date(2026, 2, 9));
  open_year.archived_year = 2026;
  core::update_transaction(session(), open_year);
  // The row stands in Household, but its amount counts where the shares are. From December to
  // March, Household is the archived 61 alone, and Utilities is 14 + 20 = 34 through its child
  // Electric.
  split(add(household_, "45.00", date(2026, 3, 2), "expense", "MARKET"),
        {{electric_, "20"}, {transfers_, "25"}});
  session().commit();
  // One read from December to June serves the periods below: single months, a quarter, a span
  // across the new year and the full range.
  auto kept =
      assistant::snapshot::KeptSpending::read(session(), date(2025, 12, 1), date(2026, 6, 30));
  const std::vector<std::pair<base::Date, base::Date>> periods = {
      {date(2026, 5, 1), date(2026, 5, 31)},  {date(2026, 4, 1), date(2026, 6, 30)},
      {date(2025, 12, 1), date(2026, 3, 31)}, {date(2026, 2, 1), date(2026, 2, 28)},
      {date(2026, 3, 1), date(2026, 3, 31)},  {date(2025, 12, 1), date(2026, 6, 30)}};
  // Categories with a child, without one and left out of the totals are all asked, so the set of
  // ids must be respected by each answer taken from the shared read.
  for (const std::int64_t category : {groceries_, utilities_, household_, transfers_}) {
    const auto ids = core::Category::find(session(), category)->get_all_category_ids(session());
    for (const auto& [first, last] : periods) {
      const base::Decimal rows =
          ledger::get_category_spending(session(), ids, first, last, "expense") -
          ledger::get_category_spending(session(), ids, first, last, "income");
      EXPECT_EQ(kept.net(session(), ids, first, last), std::optional(rows))
          << category << " " << base::format_date(first);
    }
    // No figure is given rather than a partial one: the first period starts inside a month, the
    // second runs past June and the third starts before December.
    EXPECT_FALSE(kept.net(session(), ids, date(2026, 5, 4), date(2026, 5, 31)));
    EXPECT_FALSE(kept.net(session(), ids, date(2026, 1, 1), date(2026, 12, 31)));
    EXPECT_FALSE(kept.net(session(), ids, date(2025, 11, 1), date(2025, 12, 31)));
  }
}

// The three texts are built without clearing the cache in between, so a text cached for one user
// must not serve a user with another symbol. Searching the euro text for a dollar sign covers the
// sections not checked one by one.
TEST_F(SnapshotLedgerTest, EachPersonGetsTheirOwnSymbolAndProfileHint) {
  // The first name is the text "None", not an absent value, and it is expected to count as no
  // name.
  const core::User euro = person(1, "EUR", "None", "Smith");
  const core::User named = person(2, "USD", "Ann", "Smith");
  const std::string euro_text = snapshot(&euro);
  EXPECT_NE(euro_text.find("  Current Balance: €1,190.00"), std::string::npos);
  EXPECT_NE(euro_text.find("(Split: Groceries €60.00, Household €30.00)"), std::string::npos);
  EXPECT_EQ(euro_text.find('$'), std::string::npos);
  EXPECT_NE(euro_text.find("\n\nPROFILE: name is not set. "), std::string::npos);

  const std::string named_text = snapshot(&named);
  EXPECT_NE(named_text.find("  Current Balance: $1,190.00"), std::string::npos);
  EXPECT_EQ(named_text.find("PROFILE:"), std::string::npos);
  // Without a user there is no name to ask for, so the hint is left out as well.
  EXPECT_EQ(snapshot().find("PROFILE:"), std::string::npos);
}

TEST_F(SnapshotLedgerTest, CachedForAMinuteAndClearedByTheReset) {
  const std::string first = snapshot(nullptr, "Budgets · Corbalt");
  // The new row must stay unseen for now: 59 seconds later the cached body is still served.
  add(groceries_, "1.00", date(2026, 5, 20));
  base::Clock::advance(std::chrono::seconds(59));
  const std::string other_page = snapshot(nullptr, "Reconcile · Corbalt");
  // Cuts the text before the line about the current page, which differs between the two calls. A
  // text without that line is kept whole, as the search then finds no end.
  const auto body = [](const std::string& text) { return text.substr(0, text.find("\n\nUSER'S")); };
  EXPECT_EQ(body(other_page), body(first));
  EXPECT_NE(first.find("\n\nUSER'S CURRENT PAGE: Budgets — "), std::string::npos);
  // The page line follows the second call although the body comes from the cache, so it has to be
  // added after the cached part.
  EXPECT_NE(other_page.find("\n\nUSER'S CURRENT PAGE: Reconcile — "), std::string::npos);

  invalidate_snapshot_cache();
  EXPECT_NE(body(snapshot()), body(first));
  add(groceries_, "1.00", date(2026, 5, 20));
  const std::string again = snapshot();
  // Exactly 60 seconds are already too old, so the row added above now shows without a reset.
  base::Clock::advance(std::chrono::seconds(60));
  EXPECT_NE(snapshot(), again);
}

// The 60 pieces have 9 characters each, 540 in all, but 10 bytes each in UTF-8. An excerpt of 500
// characters therefore ends later than one of 500 bytes, which would stop after piece 50.
TEST_F(SnapshotTest, HelpQuotesTheStartOfTheBudgetGuide) {
  const auto guide = path_.parent_path() / (path_.filename().string() + "-guide.md");
  std::string content;
  for (int i = 0; i < 60; ++i) content += "Guide é" + std::to_string(i % 10) + " ";
  { std::ofstream(guide) << content; }
  const std::string text = generate_financial_snapshot(session(), {.guide_file = guide});
  std::filesystem::remove(guide);
  std::u32string points = base::code_points(content);
  const std::string excerpt = base::from_code_points(points.substr(0, 500));
  EXPECT_NE(text.find("\n\nBudget Planning Guide (excerpt): " + excerpt + "...\n"),
            std::string::npos);
  // Clears the text that holds the excerpt. A guide that cannot be opened then just leaves the
  // excerpt out and the snapshot is still built.
  invalidate_snapshot_cache();
  EXPECT_EQ(generate_financial_snapshot(session(), {.guide_file = "/nonexistent/guide.md"})
                .find("Budget Planning Guide"),
            std::string::npos);
}

}  // namespace

namespace {

// In binary floating point 0.1 + 0.2 is slightly more than 0.3, so 0.30 of income less the two
// expenses gives about -0.00000000000000006. Printed to two places that would read -0.00, and the
// sign must go before the plus is chosen.
TEST_F(SnapshotTest, FiguresThatRoundToZeroReadAsZero) {
  const auto a = add_category("A");
  const auto b = add_category("B");
  add(a, "0.10", date(2026, 5, 2));
  add(b, "0.20", date(2026, 5, 2));
  add(add_category("Pay"), "0.30", date(2026, 5, 2), "income");
  session().execute(
      "INSERT INTO budget (category_id, amount, start_date, budget_period) VALUES (?, 0.2, "
      "'2026-05-01 00:00:00.000000', 'monthly')",
      b);
  const std::string text = snapshot();
  EXPECT_NE(text.find("  Net Cash Flow: +$0.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    B: $0.20 (1 txns) | Budget: $0.20 | Remaining: $0.00\n"),
            std::string::npos);
  EXPECT_EQ(text.find("-0.00"), std::string::npos);
}

}  // namespace

namespace {

// May 20 to 27, both ends included, are 8 days. The ledger's balance gives 1,190 / 8 = 148.75 a
// day, and the period's 800 without items gives 100.
TEST_F(SnapshotLedgerTest, RunwaySummaryStandsBeforeTheFormula) {
  session().execute(
      "INSERT INTO runway_period (name, start_date, end_date, starting_balance) VALUES "
      "('May 14 - May 27, 2026', '2026-05-14', '2026-05-27', 800)");
  const std::string text = snapshot();
  EXPECT_NE(text.find("\n\nRUNWAY (current period: May 14 - May 27, 2026):\n  Living Money: "
                      "$800.00\n  Actual Per-Day (real balance $1,190.00 ÷ 8 days): "
                      "$148.75/day\n  Planned Per-Day (formula): $100.00/day\n  Days Remaining: 8 "
                      "of 14\n\nIMPORTANT — RUNWAY FORMULA: "),
            std::string::npos)
      << text.substr(text.find("PROFILE") == std::string::npos ? text.size() - 900 : 0);
}

}  // namespace

namespace {

// February 9 is 100 days before the pinned today: inside the window of 180 days, but outside the
// shorter one used once the ledger has an annotated row. The row of next week stays in both, as
// the list has no upper limit at today.
TEST_F(SnapshotTest, ListWindowsFollowTheLedgersAnnotations) {
  const auto food = add_category("Food");
  add(food, "5.00", date(2026, 2, 9), "expense", "NINETY EIGHT DAYS AGO");
  add(food, "6.00", date(2026, 5, 27), "expense", "NEXT WEEK");
  // Without any annotation the recent list reaches back 180 days.
  std::string text = snapshot();
  EXPECT_NE(
      text.find("RECENT TRANSACTIONS (last 2, newest first):\n  [ID:2] 2026-05-27: NEXT WEEK"),
      std::string::npos);

  // The annotated row is itself years too old to be listed. Its mere presence shortens the recent
  // list to one row, while the annotated section still reads None.
  core::Transaction old = add(food, "7.00", date(2023, 5, 1), "expense", "OLD");
  old.notes = "kept";
  core::update_transaction(session(), old);
  invalidate_snapshot_cache();
  text = snapshot();
  EXPECT_NE(text.find("RECENT TRANSACTIONS (last 1, newest first):\n  [ID:2]"), std::string::npos);
  EXPECT_NE(text.find("ANNOTATED TRANSACTIONS: None in last 180 days"), std::string::npos);
}

TEST_F(SnapshotTest, ReceiptDetailsShowFifteenItemsAndCountEveryTransaction) {
  const auto food = add_category("Food");
  for (int i = 0; i < 11; ++i) {
    const core::Transaction t = add(food, "10.00", date(2026, 5, 1), "expense", "SHOP");
    // The last transaction gets 20 items, numbered from 0, so the 15 shown end with Item 14. The
    // line expected right after it belongs to the next transaction, which shows that the list goes
    // on after the cut.
    const int items = i == 10 ? 20 : 1;
    for (int j = 0; j < items; ++j) {
      session().execute(
          "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (?, ?, 1)",
          t.id, "Item " + std::to_string(j));
    }
  }
  // A bi-weekly bill counts 2.17 times a month, so 100 becomes 217.00. The exact 26 / 12 would
  // give 216.67.
  session().execute(
      "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
      "category_id, active) VALUES ('Sitter', 100, '2026-01-01', 'bi-weekly', '2026-05-22', ?, 1)",
      food);
  const std::string text = snapshot();
  EXPECT_NE(text.find("TRANSACTIONS WITH RECEIPT DETAILS (11):\n  2026-05-01: SHOP -$10.00\n    • "
                      "Item 0: $1.00\n"),
            std::string::npos);
  EXPECT_NE(text.find("    • Item 14: $1.00\n  2026-05-01"), std::string::npos);
  EXPECT_EQ(text.find("Item 15"), std::string::npos);
  EXPECT_NE(text.find("  Total Monthly Recurring: $217.00"), std::string::npos);
}

}  // namespace
