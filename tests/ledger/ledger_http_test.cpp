/*
 * Checks the transaction pages end to end: rows go straight into the database, then pages are
 * fetched over HTTP and searched for exact pieces of markup. Running balances, date sort names and
 * month lists are also checked by calling the ledger functions directly. The clock stands at 15
 * March 2025, which makes March the month the plain list page shows. Expected totals and counts
 * build on the rows a test has added so far, so an extra row early in a test shifts the figures
 * after it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/clock.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "ledger/lists/ledger.h"
#include "support/category_seeds.h"
#include "support/page_text.h"
#include "support/test_app.h"

namespace {

using namespace std::chrono;

class LedgerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::set_fixed_local(local_days{2025y / March / 15} + 12h);
    client_ = app_.client();
    client_->get("/auth/login");
    food_ = test_support::add_category(app_.database(), "Food");
    // The final true marks the category as excluded: its rows are listed and move the balance but
    // stay out of the expense total.
    moved_ = test_support::add_category(app_.database(), "Moves", {}, true);
  }
  void TearDown() override { base::Clock::reset(); }

  std::int64_t add(const char* amount, const std::string& type, core::DateTime when,
                   std::optional<std::string> label = {}, std::int64_t category = 0,
                   std::optional<std::int64_t> archived = {}) {
    db::Session session(app_.database());
    core::Transaction t;
    t.amount = base::Decimal(amount);
    t.transaction_type = type;
    // The amount is repeated in the description as passed, so a search for "Row 9.00" tells
    // whether that row is on the page.
    t.description = "Row " + std::string(amount);
    t.date = when;
    t.category_id = category == 0 ? food_ : category;
    t.account_name = std::move(label);
    t.archived_year = archived;
    core::insert_transaction(session, t);
    session.commit();
    return t.id;
  }
  std::map<std::int64_t, base::Decimal> balances(bool show_archived,
                                                 std::optional<std::string> label = {}) {
    db::Session session(app_.database());
    return ledger::compute_running_balances(session, show_archived, label);
  }

  // The address of the page's link whose text is `text`.
  static std::string link_to(const std::string& page, const std::string& text) {
    // The text has to be the link's whole content, right after a tag that ends in a quote.
    return test_support::link_address(page, "\">" + text + "</a>");
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t food_ = 0, moved_ = 0;
  const core::DateTime march_ = sys_days{2025y / March / 3};
};

TEST_F(LedgerPageTest, RunningBalanceWalk) {
  const auto old_income = add("500.00", "income", sys_days{2024y / June / 1}, {}, 0, 2024);
  add("120.00", "expense", sys_days{2024y / July / 1}, {}, 0, 2024);
  // This row and the next share a timestamp, so their order in the walk is the order of insertion.
  const auto income = add("100.00", "income", march_);
  const auto expense = add("30.00", "expense", march_);
  // A negative expense raises the balance: 449 + 5 = 454.
  const auto refund = add("-5.00", "expense", march_ + 1h);
  // Added last but dated an hour earlier, so it comes first in the walk. A transfer lowers the
  // balance as an expense does.
  const auto other = add("1.00", "transfer", march_ - 1h);

  // Hidden archived rows get no entry of their own, yet the walk starts from their net, 500 - 120
  // = 380, and the transfer takes it to 379.
  auto hidden = balances(false);
  EXPECT_EQ(hidden.size(), 4u);
  EXPECT_EQ(hidden[other], base::Decimal("379.00"));  // archived net pre-rolled
  EXPECT_EQ(hidden[income], base::Decimal("479.00"));
  EXPECT_EQ(hidden[expense], base::Decimal("449.00"));
  EXPECT_EQ(hidden[refund], base::Decimal("454.00"));
  // With archived rows walked from zero, the last balance must agree with the hidden case.
  auto shown = balances(true);
  EXPECT_EQ(shown[old_income], base::Decimal("500.00"));
  EXPECT_EQ(shown[refund], base::Decimal("454.00"));
}

TEST_F(LedgerPageTest, EachRecordedBalanceIsRoundedOnItsOwn) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(add("0.005", "income", march_));
  // The exact sums are 0.005, 0.010 and 0.015. Carrying the rounded balance forward instead would
  // give 0.01, 0.02 and 0.03.
  auto walked = balances(false);
  EXPECT_EQ(walked[ids[0]], base::Decimal("0.01"));
  EXPECT_EQ(walked[ids[1]], base::Decimal("0.01"));
  EXPECT_EQ(walked[ids[2]], base::Decimal("0.02"));
}

TEST_F(LedgerPageTest, MonthPageShowsTotalsAndBalances) {
  add("100.00", "income", march_);
  add("30.00", "expense", march_);
  add("40.00", "expense", march_, {}, moved_);
  // The last minute of March still counts as March, while midnight on 1 April two lines down does
  // not.
  add("7.00", "expense", sys_days{2025y / March / 31} + 23h + 59min);
  add("9.00", "expense", sys_days{2025y / April / 1});
  add("11.00", "expense", sys_days{2025y / February / 28} + 23h);

  const auto page = client_->get("/transactions/");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find(">$100.00<"), std::string::npos);
  // 30 + 7; the 40.00 in the excluded category is left out, so the net is 100 - 37 = 63.
  EXPECT_NE(page.body.find("data-total=\"expenses\">$37.00<"), std::string::npos);
  EXPECT_NE(page.body.find("data-total=\"net\">$63.00<"), std::string::npos);
  EXPECT_NE(page.body.find("4 transactions"), std::string::npos);
  // 100 - 30 - 40 - 7 - 11 = 12: unlike the totals, the balance includes the excluded category.
  EXPECT_NE(page.body.find("data-balance>$12.00<"), std::string::npos)
      << "balance after the last March row counts February too";
  EXPECT_EQ(page.body.find("Row 9.00"), std::string::npos);
  EXPECT_NE(page.body.find("February 2025"), std::string::npos);

  const auto all = client_->get("/transactions/?view_all=TRUE&sort=amount_asc");
  EXPECT_NE(all.body.find("Row 9.00"), std::string::npos);
  EXPECT_NE(all.body.find("6 transactions"), std::string::npos);

  // The recent-month and archived-year links open the all-transactions view on that period.
  const auto february = client_->get(link_to(page.body, "February 2025"));
  ASSERT_EQ(february.status, 200) << february.body.substr(0, 2000);
  // The "<" directly after the word rules out the plural, so exactly one row is counted.
  EXPECT_NE(february.body.find("1 transaction<"), std::string::npos);
  EXPECT_NE(february.body.find("Row 11.00"), std::string::npos);
  EXPECT_EQ(february.body.find("Row 100.00"), std::string::npos);
  add("5.00", "expense", sys_days{2022y / May / 1}, {}, 0, 2022);
  // The list page is fetched anew because the 2022 row was added after the first fetch.
  const auto archived = client_->get(link_to(client_->get("/transactions/").body, "2022"));
  ASSERT_EQ(archived.status, 200);
  EXPECT_NE(archived.body.find("1 transaction<"), std::string::npos);
  EXPECT_NE(archived.body.find("Row 5.00"), std::string::npos);
}

TEST_F(LedgerPageTest, MoneyShowsInThePersonsCurrencyWithThousandsSeparators) {
  add("1234.5", "income", march_);
  add("20000", "expense", march_);
  // JPY covers the fallback: it is expected to show the dollar sign.
  for (const auto& [code, symbol] :
       {std::pair{"EUR", "€"}, std::pair{"GBP", "£"}, std::pair{"JPY", "$"}}) {
    {
      db::Session session(app_.database());
      session.execute("UPDATE user SET currency_preference = ?", std::string(code));
      session.commit();
    }
    const std::string sign(symbol);
    const auto page = client_->get("/transactions/");
    EXPECT_NE(page.body.find("data-total=\"income\">" + sign + "1,234.50<"), std::string::npos)
        << code;
    // 1,234.50 - 20,000.00, with the minus sign in front of the currency symbol.
    EXPECT_NE(page.body.find("data-total=\"net\">-" + sign + "18,765.50<"), std::string::npos)
        << code;
    EXPECT_NE(page.body.find("data-amount>" + sign + "20,000.00<"), std::string::npos) << code;
    const auto form = client_->get("/transactions/add");
    EXPECT_NE(form.body.find("<span class=\"input-group-text\">" + sign + "</span>"),
              std::string::npos)
        << code;
    const auto search = client_->get("/transactions/amount-search?amount=20000");
    // This heading shows the amount without a thousands separator, unlike the list.
    EXPECT_NE(search.body.find("Showing results for exact amount: " + sign + "20000.00"),
              std::string::npos)
        << code;
  }
}

TEST_F(LedgerPageTest, AmountsAnEarlierVersionStoredOutOfRangeBreakNoPage) {
  add("10.00", "income", march_, "Visa");
  {
    db::Session session(app_.database());
    // Raw SQL puts the values in without going through base::Decimal or insert_transaction. Even
    // before any scaling to cents, 1e20 is beyond a signed 64-bit integer, which ends near 9.2e18.
    session.execute(
        "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
        "account_name) VALUES (1e20, 'Huge', '2025-03-04 00:00:00.000000', ?, 'expense', 'Visa'), "
        "(1e20, 'Huge', '2025-03-05 00:00:00.000000', ?, 'expense', 'Visa'), "
        "(-1e300, 'Tiny', '2025-03-06 00:00:00.000000', ?, 'income', 'Visa')",
        food_, food_, food_);
    session.commit();
  }
  // The rows carry the Visa label so that the account-filtered pages have to add them up too.
  for (const char* page :
       {"/transactions/", "/transactions/?account=l:Visa", "/transactions/view-all",
        "/transactions/view-all?account=l:Visa", "/transactions/monthly-summary?year=2025",
        "/reconcile", "/reconcile?account=l:Visa", "/transactions/search?q=Huge"}) {
    EXPECT_EQ(client_->get(page).status, 200) << page;
  }
}

TEST_F(LedgerPageTest, AccountFilterAndBalanceScope) {
  add("50.00", "income", march_, "Island");
  add("20.00", "expense", march_, "Visa");
  add("3.00", "expense", march_);

  const auto island = client_->get("/transactions/?account=l%3AIsland");
  EXPECT_NE(island.body.find("1 transaction<"), std::string::npos);
  // Only the filtered account's rows enter the balance, so the Visa and unlabelled expenses leave
  // it at 50.
  EXPECT_NE(island.body.find("data-balance>$50.00<"), std::string::npos);

  const auto all = client_->get("/transactions/");
  EXPECT_NE(all.body.find("3 transactions"), std::string::npos);
  // The same address does show balances in MonthPageShowsTotalsAndBalances, where no row has an
  // account label.
  EXPECT_EQ(all.body.find("data-balance"), std::string::npos);

  // The prefix is case-sensitive: a capital L brings a notice and the unfiltered list, not an
  // error.
  const auto odd = client_->get("/transactions/?account=L%3AIsland");
  EXPECT_NE(odd.body.find("Unrecognized account filter"), std::string::npos);
  EXPECT_NE(odd.body.find("3 transactions"), std::string::npos);
}

TEST_F(LedgerPageTest, EmptyLedgerAndPaging) {
  // Paging values that are not numbers must still give a normal page.
  const auto empty = client_->get("/transactions/?page=x&per_page=y");
  ASSERT_EQ(empty.status, 200) << empty.body.substr(0, 3000);
  EXPECT_NE(empty.body.find("0 transactions"), std::string::npos);
  EXPECT_NE(empty.body.find("No transactions here yet."), std::string::npos);
  add("1.00", "expense", march_);
  // One row fills only the first page, so page 9 shows the empty-list message with status 200.
  const auto past = client_->get("/transactions/?page=9");
  EXPECT_EQ(past.status, 200);
  EXPECT_NE(past.body.find("No transactions here yet."), std::string::npos);
}

TEST(LedgerSortTest, ResolvesAndFallsBack) {
  EXPECT_EQ(ledger::resolve_date_sort("date_asc"), "date_asc");
  // Matching is exact, so capitals, an empty value and a sort by amount all end up at newest
  // first.
  for (const char* raw : {"", "DATE_ASC", "amount_asc"}) {
    EXPECT_EQ(ledger::resolve_date_sort(raw), "date_desc") << raw;
  }
}

TEST(LedgerMonthsTest, FallbackStepsBackOneCalendarMonthAtATime) {
  struct Case {
    year_month_day today;
    std::vector<std::string> expected;
  };
  // The 31st is the delicate start: going back 30 days from 31 January lands on 1 January and
  // would list that month twice, and November has no 31st. The first two cases also cross a year
  // boundary.
  const Case cases[] = {
      {2025y / March / 15,
       {"March 2025", "February 2025", "January 2025", "December 2024", "November 2024",
        "October 2024"}},
      {2025y / January / 31,
       {"January 2025", "December 2024", "November 2024", "October 2024", "September 2024",
        "August 2024"}},
      {2024y / July / 1,
       {"July 2024", "June 2024", "May 2024", "April 2024", "March 2024", "February 2024"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    for (const auto& month : ledger::fallback_months(c.today)) shown.push_back(month.display);
    EXPECT_EQ(shown, c.expected) << c.expected.front();
  }
}

TEST_F(LedgerPageTest, RecentMonthsAreTheTwelveNewestOpenMonthsOldestFirst) {
  // Fourteen months reach back to February 2024; the limit of twelve drops that month and March
  // 2024.
  for (int i = 0; i < 14; ++i) {
    const auto month = year_month{2025y / March} - months(i);
    add("1.00", "expense", sys_days{month / 10});
    add("2.00", "expense", sys_days{month / last} + 23h);  // same month, listed once
  }
  add("3.00", "expense", sys_days{2022y / May / 1}, {}, 0, 2022);  // archived: not listed
  db::Session session(app_.database());
  const auto months = ledger::recent_months(session);
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months.front().display, "April 2024");
  EXPECT_EQ(months.back().display, "March 2025");
  EXPECT_EQ(months.back().month, 3u);
  EXPECT_EQ(months.back().month_name, "March");
  for (std::size_t i = 1; i < months.size(); ++i) {
    // Strictly rising month numbers prove both the order and the absence of duplicates, across
    // years too: December 2024 gives 24300 and January 2025 gives 24301.
    EXPECT_LT(months[i - 1].year * 12 + static_cast<int>(months[i - 1].month),
              months[i].year * 12 + static_cast<int>(months[i].month));
  }
}

}  // namespace
