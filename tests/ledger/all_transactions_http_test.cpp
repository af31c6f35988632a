/*
 * Checks the full transaction list, its bulk bar, the monthly summary and the receipt view by
 * requesting pages and searching the returned HTML. Tests write rows through the fixture's
 * helpers, or by SQL where a change must bypass the forms, then compare row ids, totals and
 * balances with figures worked out from those rows. A `shows` check speaks of the page that the
 * preceding `listed` call fetched, so the two must stay in that order. Date presets such as last
 * month resolve against a day in mid-March 2025.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings/config.h"
#include "ledger/lists/row_filter.h"
#include "ledger_http_fixture.h"

namespace {

using namespace std::chrono;

class AllTransactionsTest : public ledger_test::LedgerHttpTest {
 protected:
  // Takes the query without its question mark and returns the row ids in page order, which the
  // sorting and paging checks compare as whole vectors.
  std::vector<std::int64_t> listed(const std::string& query) {
    return row_ids("/transactions/view-all?" + query);
  }
};

TEST_F(AllTransactionsTest, FiltersTotalsAndPaging) {
  const auto snacks = add_category("Snacks", groceries_);
  // The last argument keeps this category out of the totals: its $20.00 row is listed below but
  // missing from the expenses.
  const auto moved = add_category("Moves", {}, true);
  const auto income = add({.amount = "100.00",
                           .type = "income",
                           .date = sys_days{2025y / March / 10},
                           .category = household_});
  const auto snack =
      add({.amount = "7.00", .date = sys_days{2025y / March / 3}, .category = snacks});
  // Dated in the last minute of February so that the date filters have to include the whole of
  // their end day.
  const auto split = add({.amount = "50.00",
                          .date = sys_days{2025y / February / 28} + 23h + 59min,
                          .category = household_,
                          .split = true});
  add_split(split, groceries_, "50.00");
  add({.amount = "20.00", .date = sys_days{2025y / March / 1}, .category = moved});
  add({.amount = "9.00", .date = sys_days{2024y / June / 1}, .archived = 2024});

  // Five rows were written, but the archived one stays out unless it is asked for.
  EXPECT_EQ(listed("").size(), 4u);
  EXPECT_TRUE(shows("data-total=\"income\">$100.00"));
  // 7.00 + 50.00; the 20.00 in the excluded category is not added.
  EXPECT_TRUE(shows("data-total=\"expenses\">$57.00"));
  EXPECT_EQ(listed("type=income"), (std::vector<std::int64_t>{income}));
  // The totals cover the filtered rows, so a list of income has no expenses.
  EXPECT_TRUE(shows("data-total=\"expenses\">$0.00"));
  EXPECT_TRUE(shows("Net · 1 transaction<"));
  // A parent category finds its subcategories' rows, never a split row by its shares.
  EXPECT_EQ(listed("category_id=" + std::to_string(groceries_)),
            (std::vector<std::int64_t>{snack}));
  // An unknown category matches nothing; it is not dropped as if no filter had been given.
  EXPECT_EQ(listed("category_id=9999").size(), 0u);
  EXPECT_TRUE(shows("No transactions match this filter"));
  // Last month is February here, and the resolved start date is written back into the filter's
  // date field.
  EXPECT_EQ(listed("date_range=last_month"), (std::vector<std::int64_t>{split}));
  EXPECT_TRUE(shows("value=\"2025-02-01\""));
  // The income of March 10 is the one row in range.
  EXPECT_EQ(listed("date_range=last7").size(), 1u);  // March 8 to 15
  EXPECT_EQ(listed("date_range=custom&start_date=2025-02-28&end_date=2025-02-28"),
            (std::vector<std::int64_t>{split}));
  // Start and end dates count only with the custom range; under "all" they are ignored and the
  // four open rows return.
  EXPECT_EQ(listed("date_range=all&start_date=2025-02-28&end_date=2025-02-28").size(), 4u);
  // The 50.00 and 20.00 rows fit. The archived 9.00 would fit by amount but is still left out.
  EXPECT_EQ(listed("min_amount=8&max_amount=60").size(), 2u);
  // Two unreadable values in one request: both must be reported on the same page, not just the
  // first.
  listed("min_amount=lots&date_range=custom&end_date=28/02/2025");
  EXPECT_TRUE(shows("Invalid minimum amount value"));
  EXPECT_TRUE(shows("Invalid end date format"));
  EXPECT_EQ(listed("show_archived=TRUE").size(), 5u);
  // In ascending order the dates run February 28, March 1, March 3, March 10, so the second page
  // of two holds the last pair.
  EXPECT_EQ(listed("per_page=2&page=2&sort=date_asc"), (std::vector<std::int64_t>{snack, income}));
  // A page size of zero must not produce an empty list; the size used instead has room for the
  // four rows.
  EXPECT_EQ(listed("per_page=0").size(), 4u);
  EXPECT_FALSE(shows("Page 1 of"));  // one page needs no pager
}

// The bulk bar's picker sets a category on rows already chosen, so the category a list is
// filtered by, which its filter picker shows chosen, must never come preselected there.
TEST_F(AllTransactionsTest, TheBulkBarPreselectsNoCategory) {
  // The exact markup of a selected option, searched for in the part of the page that comes before
  // the bulk bar.
  const std::string chosen = "<option value=\"" + std::to_string(groceries_) + "\" selected>";
  for (const std::string url :
       {"/transactions/view-all?category_id=", "/transactions/search?category_id="}) {
    const std::string body = client_->get(url + std::to_string(groceries_)).body;
    const auto bar = body.find("id=\"bulk-category\"");
    // Has to stop the test here: with no match, `bar` would be npos and the `substr` below would
    // throw.
    ASSERT_NE(bar, std::string::npos) << url;
    // Runs from the bulk picker's id to the end of that select, so options of other pickers on the
    // page can't satisfy or spoil the checks.
    const std::string picker = body.substr(bar, body.find("</select>", bar) - bar);
    EXPECT_NE(body.substr(0, bar).find(chosen), std::string::npos) << url;
    // Proves that the option is offered, so that the next check can't pass merely because the
    // category is missing from the picker.
    EXPECT_NE(picker.find("<option value=\"" + std::to_string(groceries_) + "\">"),
              std::string::npos)
        << url;
    EXPECT_EQ(picker.find("\" selected"), std::string::npos) << url;
  }
}

TEST_F(AllTransactionsTest, BalanceAndAccountColumnsTakeTurns) {
  const auto first = add({.amount = "100.00",
                          .type = "income",
                          .date = sys_days{2025y / March / 1},
                          .label = "Visa",
                          .kind = "credit"});
  const auto second =
      add({.amount = "30.00", .date = sys_days{2025y / March / 2}, .label = "Visa"});
  add({.amount = "5.00", .date = sys_days{2025y / March / 3}});
  // With accounts mixed in one list there is no balance to run, so the account column is shown
  // instead.
  listed("");
  EXPECT_FALSE(shows("data-balance"));
  EXPECT_TRUE(shows("<th class=\"d-none d-lg-table-cell\">Account</th>"));
  // One page of a credit account: balances in statement terms, the earlier page summed in.
  EXPECT_EQ(listed("account=l:Visa&per_page=1"), (std::vector<std::int64_t>{second}));
  // 100.00 in and 30.00 out make 70.00, shown with the sign turned because the account is a credit
  // one. The 100.00 row is on the other page, so its amount has to come from outside the rows
  // displayed.
  EXPECT_TRUE(shows("data-balance>-$70.00"));
  EXPECT_TRUE(shows("Showing account: Visa"));
  listed("account=l:Visa&per_page=1&page=2");
  EXPECT_TRUE(shows("data-balance>-$100.00"));
  (void)first;
  // "n:" selects the rows without an account. They get neither column: no balance is run for them,
  // and the account column is dropped as well.
  listed("account=n:");
  EXPECT_FALSE(shows("data-balance"));
  EXPECT_FALSE(shows("<th class=\"d-none d-lg-table-cell\">Account</th>"));
  EXPECT_TRUE(shows("Showing: No account"));
}

TEST_F(AllTransactionsTest, PagesFromEitherEndMatchTheWholeList) {
  // Two rows on one day: the order falls back on id, which a page read from the far end
  // must turn round exactly.
  std::vector<std::int64_t> ids;
  // Day 9 appears twice to force the tie, and the days are out of order so that insertion order
  // can't pass for date order.
  for (int day : {5, 1, 9, 9, 3, 7, 2}) {
    ids.push_back(add({.date = sys_days{2025y / March / day}}));
  }
  for (const char* sort : {"date_desc", "date_asc"}) {
    const auto whole = listed(std::string("per_page=50&sort=") + sort);
    ASSERT_EQ(whole.size(), 7u);
    // Seven rows at two a page fill four pages, the last with a single row. Page 5 lies past the
    // end and must be empty.
    for (int page = 1; page <= 5; ++page) {
      const auto shown =
          listed("per_page=2&sort=" + std::string(sort) + "&page=" + std::to_string(page));
      // Clamping keeps the iterators inside the list: for page 5, `from` is min(7, 8) = 7 and `to`
      // is min(7, 9) = 7, an empty range. The template argument is spelled out because the
      // operands have different integer types.
      const auto from = std::min<std::size_t>(whole.size(), (page - 1) * 2);
      const auto to = std::min<std::size_t>(whole.size(), from + 2);
      EXPECT_EQ(shown, std::vector<std::int64_t>(whole.begin() + from, whole.begin() + to))
          << sort << " page " << page;
    }
  }
}

TEST_F(AllTransactionsTest, KeptTotalsAndBalancesFollowEveryWrite) {
  const auto archived = add({.amount = "50.00",
                             .type = "income",
                             .date = sys_days{2024y / June / 1},
                             .label = "Cash",
                             .archived = 2024});
  const auto older = add({.amount = "20.00", .date = sys_days{2025y / March / 1}, .label = "Cash"});
  add({.amount = "5.00", .date = sys_days{2025y / March / 2}, .label = "Cash"});
  // The open expenses, the balance of the newest Cash row (its opening holds the archived
  // sum and every earlier row) and March's row count in the year's summary.
  const auto expect_pages = [&](const char* expenses, const char* balance, int march,
                                const char* when) {
    // Each page is requested right before its own check, since `shows` looks at the page fetched
    // last.
    listed("");
    EXPECT_TRUE(shows(std::string("data-total=\"expenses\">") + expenses)) << when;
    listed("account=l:Cash&per_page=1");
    EXPECT_TRUE(shows(std::string("data-balance>") + balance)) << when;
    const auto body = client_->get("/transactions/monthly-summary?year=2025").body;
    // Cuts a stretch of the page starting at March's marker so that the count is looked for near
    // that month. A missing marker makes `substr` throw, which fails the test.
    const auto month = body.substr(body.find("data-month=\"3\""), 1100);
    EXPECT_NE(month.find(">" + std::to_string(march) + "<"), std::string::npos) << when;
  };
  // Writes straight to the database in a session of its own, past the forms' handlers, so kept
  // figures must notice changes that no handler announced.
  const auto commit = [&](const std::string& sql) {
    db::Session session(app_.database());
    session.execute(sql);
    session.commit();
  };
  // Open expenses are 20 + 5 = 25. The balance is 50 - 20 - 5 = 25, with the archived income
  // counted in.
  expect_pages("$25.00", "$25.00", 2, "at first");

  {
    // A unit that wrote sees its own rows, and nothing it read outlives its rollback.
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET amount = 1000 WHERE id = ?", older);
    ledger::RowFilter open;
    open.archived_scope(false);
    // 1000 + 5, read through the session that holds the uncommitted update.
    EXPECT_EQ(ledger::filtered_totals(session, open).expenses, base::Decimal("1005"));
    session.rollback();
  }
  expect_pages("$25.00", "$25.00", 2, "after a rollback");

  // Expenses become 30 + 5 = 35 and the balance 50 - 30 - 5 = 15.
  commit("UPDATE \"transaction\" SET amount = 30 WHERE id = " + std::to_string(older));
  expect_pages("$35.00", "$15.00", 2, "after an edit");
  // An archived amount moves the balance, 60 - 30 - 5 = 25, but not the open expenses.
  commit("UPDATE \"transaction\" SET amount = 60 WHERE id = " + std::to_string(archived));
  expect_pages("$35.00", "$25.00", 2, "after an archived row's edit");
  // Archiving takes the 30 out of the open expenses and the row out of March's count. The balance
  // stays at 25, because archived rows still belong to it.
  commit("UPDATE \"transaction\" SET archived_year = 2025 WHERE id = " + std::to_string(older));
  expect_pages("$5.00", "$25.00", 1, "after archiving");

  const auto added =
      client_->post_form("/transactions/add", {{"amount", "12.34"},
                                               {"description", "Coffee"},
                                               {"date", "2025-03-03"},
                                               {"category_id", std::to_string(groceries_)},
                                               {"transaction_type", "expense"},
                                               {"account_choice", "l:Cash"}});
  EXPECT_EQ(added.status, 302);
  // 5 + 12.34 = 17.34 in expenses and 60 - 30 - 5 - 12.34 = 12.66 as the balance. The row is dated
  // March 3, which makes it the newest Cash row, the one whose balance is checked.
  expect_pages("$17.34", "$12.66", 2, "after an add");
  const auto newest = count("SELECT MAX(id) FROM \"transaction\"");
  EXPECT_EQ(client_->post_form("/transactions/delete/" + std::to_string(newest), {}).status, 302);
  expect_pages("$5.00", "$25.00", 1, "after a delete");
}

TEST_F(AllTransactionsTest, MonthlySummaryCountsSplitsByShares) {
  const auto moved = add_category("Moves", {}, true);
  // Stands in the last minute of January, so it also checks that the month's end is included.
  const auto split = add(
      {.amount = "100.00", .date = sys_days{2025y / January / 31} + 23h + 59min, .split = true});
  add_split(split, groceries_, "70.00");
  add_split(split, moved, "30.00");
  add({.amount = "40.00", .date = sys_days{2025y / February / 2}, .category = household_});
  add({.amount = "40.00", .date = sys_days{2025y / February / 3}, .category = groceries_});
  add({.amount = "15.00", .date = sys_days{2025y / February / 4}, .category = moved});
  add({.amount = "500.00", .type = "income", .date = sys_days{2025y / February / 5}});
  add({.amount = "1.00", .date = sys_days{2023y / May / 1}, .archived = 2023});

  // No row carries this account, yet the figures below are complete: the summary doesn't filter by
  // it and merely keeps it in its links, where the colon is encoded.
  const auto page = client_->get("/transactions/monthly-summary?year=2025&account=l:Nope");
  ASSERT_EQ(page.status, 200);
  const auto& body = page.body;
  // A month's top spending: one line per category with its amount.
  const auto spent = [](const char* name, const char* amount) {
    return std::string("<span>") + name + "</span><span class=\"text-nowrap\">" + amount;
  };
  const auto january = body.substr(body.find("data-month=\"1\""), 900);
  EXPECT_NE(january.find("$100.00"), std::string::npos);  // judged by its own category
  EXPECT_NE(january.find(spent("Food Shop", "$70.00")), std::string::npos);
  // The 30.00 share belongs to the excluded category, so it is missing from top spending although
  // the month's total includes it.
  EXPECT_EQ(january.find("Moves"), std::string::npos);
  const auto february = body.substr(body.find("data-month=\"2\""), 1100);
  // 40 + 40. The 15.00 is in the excluded category and the 500.00 is income, but both rows are in
  // the count of 4.
  EXPECT_NE(february.find("$80.00"), std::string::npos);
  EXPECT_NE(february.find(">4<"), std::string::npos);  // every row counts
  // Equal amounts keep the order in which they were first met.
  EXPECT_LT(february.find(spent("Home Goods", "$40.00")),
            february.find(spent("Food Shop", "$40.00")));
  // The months without a row are named once, not listed as rows of zeros.
  EXPECT_EQ(body.find("data-month=\"3\""), std::string::npos);
  EXPECT_NE(body.find("No transactions in March, April, May, June, July, August, September, "
                      "October, November, December."),
            std::string::npos);
  const auto top = body.substr(body.find("id=\"top-categories\""), 300);
  // Over the year Food Shop has 70 + 40 = 110 against 40 for Home Goods.
  EXPECT_LT(top.find("Food Shop"), top.find("Home Goods"));
  EXPECT_NE(body.find("account=l%3ANope"), std::string::npos);
  // The archived row is the only one from 2023, so archived years must be offered in the year
  // picker too.
  EXPECT_NE(body.find("<option value=\"2023\""), std::string::npos);
  // Hand-edited years are reported and the current year shown.
  for (const char* year : {"abc", "0", "10000", "99999999999999"}) {
    const auto page = client_->get(std::string("/transactions/monthly-summary?year=") + year);
    EXPECT_EQ(page.status, 200) << year;
    EXPECT_NE(page.body.find("is not a year; showing 2025."), std::string::npos) << year;
  }
}

TEST_F(AllTransactionsTest, ReceiptViewFindsOnlyFilesInTheUploadFolder) {
  const std::filesystem::path uploads = app_.config().get_string("UPLOAD_FOLDER");
  std::filesystem::create_directories(uploads / "receipts");
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // a page asks for it.
  std::ofstream(uploads / "receipts" / "r1.png") << "png";
  const auto with_file = add({});
  const auto outside = add({});
  const auto without = add({});
  {
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET receipt_image = ? WHERE id = ?",
                    "uploads/receipts/r1.png", with_file);
    // Climbs out of the upload folder with "..", which must be answered like a file that doesn't
    // exist.
    session.execute("UPDATE \"transaction\" SET receipt_image = ? WHERE id = ?",
                    "uploads/../../secret.key", outside);
    session.commit();
  }
  const auto page = client_->get("/transactions/receipt/" + std::to_string(with_file));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("src=\"/static/uploads/receipts/r1.png\""), std::string::npos);
  EXPECT_EQ(client_->get("/transactions/receipt/" + std::to_string(outside)).location(),
            "/transactions/");
  // The redirect carries no text of its own; the message appears on the next page the same client
  // loads.
  EXPECT_NE(client_->get("/transactions/").body.find("Receipt image file not found"),
            std::string::npos);
  client_->get("/transactions/receipt/" + std::to_string(without));
  EXPECT_NE(client_->get("/transactions/").body.find("No receipt image available"),
            std::string::npos);
  // An unknown id and one that isn't a number both give 404, unlike the rows above, which exist
  // but have no usable receipt.
  EXPECT_EQ(client_->get("/transactions/receipt/999").status, 404);
  EXPECT_EQ(client_->get("/transactions/receipt/abc").status, 404);
}

}  // namespace
