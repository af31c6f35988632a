// The accounting reports, the export writers and the money flow on a small real ledger.
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "formats/csv.h"
#include "formats/xlsx.h"
#include "reports/accounting/accounting_reports.h"
#include "reports/accounting/money_flow.h"
#include "reports/accounting/transaction_export.h"
#include "reports/accounting_ledger.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace {

using base::Decimal;
using reports::accounting::NamedAmount;

// A name with its amount as text, so a test compares the digits and the number of decimal places:
// "60.0" would not match "60.00".
struct Group {
  std::string name;
  std::string amount;
};

// Keeps the order of the report, which makes a comparison of two results also a check of how the
// report sorts them.
std::vector<Group> groups(const std::vector<NamedAmount>& named) {
  std::vector<Group> out;
  for (const auto& g : named) out.push_back({g.name, g.amount.to_string()});
  return out;
}

// gtest compares the vectors element by element through this, so both the name and the written
// amount must match exactly.
bool operator==(const Group& a, const Group& b) {
  return a.name == b.name && a.amount == b.amount;
}
// Lets gtest print a failing group as Food=60.00 instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Group& g) {
  return out << g.name << "=" << g.amount;
}

// Both days belong to the window: its second bound is the start of the day after the last one, so
// a row at 23:30 on the last day still counts. The dates are dereferenced unchecked, so pass only
// days that exist in the calendar.
core::Window days(int y1, unsigned m1, unsigned d1, int y2, unsigned m2, unsigned d2) {
  return core::inclusive_date_window(*base::make_date(y1, m1, d1), *base::make_date(y2, m2, d2));
}

// Each test gets its own application, database and freshly filled ledger, so rows one test adds or
// deletes never reach another. The expected figures throughout depend on what fill_ledger stores;
// a change there moves the numbers in most tests.
class AccountingReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests read through sessions of their own, so the filled ledger is committed before this
    // session ends.
    db::Session session(app_.database());
    ids_ = accounting_test::fill_ledger(session);
    session.commit();
  }

  base::FixedClock clock_{accounting_test::fixture_now()};
  test_support::TestApp app_;
  // Ids of the categories and the income source of the ledger, for tests that add rows of their
  // own. Produce is reported under its parent Food in the grouped figures, and rows filed under
  // transfer stay out of the counted ones.
  accounting_test::Ids ids_;
};

// Runs the income statement over several scopes and checks it against the row listing for the same
// scope, so the totals, the groups and the row counts cannot drift apart unnoticed.
TEST_F(AccountingReportsTest, IncomeStatementByScope) {
  // Turns the raw account filter into the condition a scope takes: "l:Visa" keeps the rows of that
  // account, "n:" the rows that have none.
  const auto label = [](const char* raw) { return ledger::account_filter(raw).condition; };
  struct Case {
    const char* name;
    reports::accounting::RowScope scope;
    const char* income;
    const char* expenses;
    std::vector<Group> by_category;
    std::vector<Group> by_source;
  };
  // The second member of each scope says whether archived rows count: with it set, the same window
  // gains the archived 50, taking expenses from 1400 to 1450 and adding a Food group. The groups
  // may add up to less than the total: in March 60 + 500 is 560 against 600, because 40 of the
  // split lies in an excluded category. Ending on the 30th drops the rent of 500 and leaves 100.
  const std::vector<Case> cases = {
      // The split counts 100 toward the total but only its 60 share in Food; the excluded
      // transfer stays out; rent at 23:30 on the last day is in.
      {"march",
       {days(2028, 3, 1, 2028, 3, 31), false, {}},
       "4000.00",
       "600.00",
       {{"Food", "60.00"}, {"Rent", "500.00"}},
       {{"Salary", "3000.00"}, {"Other Income", "1000.00"}}},
      {"march to the 30th",
       {days(2028, 3, 1, 2028, 3, 30), false, {}},
       "4000.00",
       "100.00",
       {{"Food", "60.00"}},
       {{"Salary", "3000.00"}, {"Other Income", "1000.00"}}},
      {"visa",
       {days(2028, 3, 1, 2028, 3, 31), false, label("l:Visa")},
       "0.00",
       "100.00",
       {{"Food", "60.00"}},
       {}},
      {"no account",
       {days(2028, 3, 1, 2028, 3, 31), false, label("n:")},
       "1000.00",
       "0.00",
       {},
       {{"Other Income", "1000.00"}}},
      {"archived left out",
       {days(2027, 1, 1, 2028, 2, 29), false, {}},
       "2000.00",
       "1400.00",
       {{"Rent", "1400.00"}},
       {{"Salary", "2000.00"}}},
      {"archived shown",
       {days(2027, 1, 1, 2028, 2, 29), true, {}},
       "2000.00",
       "1450.00",
       {{"Food", "50.00"}, {"Rent", "1400.00"}},
       {{"Salary", "2000.00"}}},
  };
  using reports::accounting::RowType;
  db::Session session(app_.database());
  // Steps through the statement's rows and copies the fields of each into one text before moving
  // to the next. A row without an account ends in a blank, since the separator is written
  // regardless.
  const auto listed = [&session](const reports::accounting::RowScope& scope, RowType type) {
    reports::accounting::StatementRows rows(session, scope, type);
    std::vector<std::string> texts;
    while (rows.next()) {
      texts.push_back(std::string(rows.date()) + " " + std::string(rows.category()) + " " +
                      rows.amount().to_string() + " " + std::string(rows.account()));
    }
    return texts;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto statement = reports::accounting::income_statement(session, c.scope);
    EXPECT_EQ(statement.totals.income.to_string(), c.income);
    EXPECT_EQ(statement.totals.expenses.to_string(), c.expenses);
    // Ties the net figure to the statement's own totals, so March must give 4000 - 600 = 3400.
    EXPECT_EQ(statement.net_income, statement.totals.income - statement.totals.expenses);
    EXPECT_EQ(groups(statement.expenses_by_category), c.by_category);
    EXPECT_EQ(groups(statement.income_by_source), c.by_source);
    // The counts shown above the tables are of the rows the tables list.
    EXPECT_EQ(statement.income_rows, listed(c.scope, RowType::income).size());
    EXPECT_EQ(statement.expense_rows, listed(c.scope, RowType::expense).size());
  }
  // The listed rows: counted income and expenses by date, the excluded transfer left out.
  const reports::accounting::RowScope march{days(2028, 3, 1, 2028, 3, 31), false, {}};
  // The second row has no account, hence the blank at the end of its text.
  EXPECT_EQ(
      listed(march, RowType::income),
      (std::vector<std::string>{"2028-03-01 Pay 3000.00 Checking", "2028-03-05 Pay 1000.00 "}));
  // A listed row shows its own category and full amount: the split appears once as Produce 100.00,
  // while the grouped figures above put 60.00 of it under Food.
  EXPECT_EQ(listed(march, RowType::expense),
            (std::vector<std::string>{"2028-03-10 Produce 100.00 Visa",
                                      "2028-03-31 Rent 500.00 Checking"}));
}

// Checks that the daily balance starts from everything before the month and that one month's
// closing balance is the next one's opening.
TEST_F(AccountingReportsTest, CashFlowRunsFromTheOpeningBalance) {
  db::Session session(app_.database());
  // There is one entry for each day, also for days without rows, so the index is the day less one.
  // February 2028 has 29 because it is a leap year.
  const auto february = reports::accounting::cash_flow(session, 2028, 2);
  ASSERT_EQ(february.size(), 29u);
  EXPECT_EQ(base::format_date(february.back().date), "2028-02-29");
  // Opening: the archived 50 of 2027; then +2000 on the 1st and -1400 on the 10th.
  EXPECT_EQ(february[0].income, Decimal("2000"));
  // -50 + 2000 = 1950: the archived expense still counts toward the opening balance.
  EXPECT_EQ(february[0].balance, Decimal("1950"));
  EXPECT_EQ(february[9].expenses, Decimal("1400"));
  EXPECT_EQ(february[9].net, Decimal("-1400"));
  // 1950 - 1400 = 550, carried unchanged through the days after the 10th.
  EXPECT_EQ(february.back().balance, Decimal("550"));

  const auto march = reports::accounting::cash_flow(session, 2028, 3);
  ASSERT_EQ(march.size(), 31u);
  // Index 11 is the 12th of March.
  EXPECT_EQ(march[11].expenses, Decimal("0"));  // the excluded transfer
  EXPECT_EQ(march.back().expenses, Decimal("500"));
  // March takes over February's closing 550, so it ends at 550 + 4000 - 600 = 3950.
  EXPECT_EQ(march.back().balance, Decimal("550") + Decimal("4000") - Decimal("600"));
}

// The balance sheet covers the whole ledger, while the tax report covers one calendar year; the
// same rows are checked through both.
TEST_F(AccountingReportsTest, BalanceSheetAndTaxReport) {
  db::Session session(app_.database());
  // Two active bills and an inactive one. The sheet must add 40 + 600 = 640, leaving out the
  // inactive 30 and not converting the yearly bill to a monthly share.
  session.execute(
      "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
      "category_id, active) VALUES ('Phone', 40, '2028-01-01', 'monthly', '2028-04-01', ?, 1), "
      "('Insurance', 600, '2028-01-01', 'yearly', '2029-01-01', ?, 1), "
      "('Old gym', 30, '2028-01-01', 'monthly', '2028-04-01', ?, 0)",
      ids_.rent, ids_.rent, ids_.rent);
  // Income is put on a monthly footing, unlike the bills: the yearly 1200 counts as 100 beside the
  // ledger's salary of 3000, giving 3100. The inactive source adds nothing.
  session.execute(
      "INSERT INTO income_source (name, amount, frequency, payment_schedule_type, active) "
      "VALUES ('Bonus', 1200, 'yearly', 'fixed_day', 1), ('Paused', 500, 'monthly', "
      "'fixed_day', 0)");

  const auto sheet = reports::accounting::balance_sheet(session);
  // Income by month is 2000 in February, 4000 in March and 4000 in April. Expenses are the
  // archived 50, then 1400, 600, 2000 and 80 from February to May, together 4130, which leaves a
  // net worth of 5870.
  EXPECT_EQ(sheet.totals.income, Decimal("10000"));
  EXPECT_EQ(sheet.totals.expenses, Decimal("4130"));
  EXPECT_EQ(sheet.net_worth, Decimal("5870"));
  EXPECT_EQ(sheet.active_subscriptions.size(), 2u);
  EXPECT_EQ(sheet.total_subscription_liability, Decimal("640"));  // each bill as stored
  EXPECT_EQ(sheet.income_sources.size(), 2u);
  EXPECT_EQ(sheet.total_monthly_income, Decimal("3100"));

  // The year's expenses are 4130 less the 50 that belongs to 2027. Rent is 1400 + 500 + 2000 =
  // 3900 and Food 60 + 80 = 140; the missing 40 up to 4080 is the split's excluded share. Here the
  // larger group comes first.
  const auto year = reports::accounting::tax_report(session, 2028);
  EXPECT_EQ(year.totals.income, Decimal("10000"));
  EXPECT_EQ(year.totals.expenses, Decimal("4080"));
  EXPECT_EQ(groups(year.expenses_by_category),
            (std::vector<Group>{{"Rent", "3900.00"}, {"Food", "140.00"}}));
  EXPECT_EQ(groups(year.income_by_source),
            (std::vector<Group>{{"Salary", "8000.00"}, {"Other Income", "2000.00"}}));
  // Archived rows count in the year of their date, so 2027 reports its 50.
  const auto archived = reports::accounting::tax_report(session, 2027);
  EXPECT_EQ(archived.totals.expenses, Decimal("50"));
}

// The reports' kept road gives the rows' figures to the cent, in the same order, on a mixed
// ledger: archived rows of their own year and of another, a flagged category holding a split
// row with counted shares, fractions of a cent, a negative expense and a transfer. A row at a
// month's first second written without its fraction, or one not filed under its month, sends the
// reads of the windows it touches back to the rows.
TEST_F(AccountingReportsTest, KeptSumsGiveTheFiguresOfTheRows) {
  using accounting_test::add_row;
  using reports::accounting::RowScope;
  db::Session session(app_.database());
  // A fraction of a cent must survive until the final rounding: Food becomes 140 + 12.345 =
  // 152.345 and is shown as 152.35 below.
  add_row(session, {"expense", "12.345", "2028-03-20 10:00:00.000000", ids_.produce});
  add_row(session, {"income", "0.004", "2028-05-06 10:00:00.000000", ids_.produce, ids_.salary});
  add_row(session, {"expense", "-15", "2028-02-11 10:00:00.000000", ids_.rent});
  // The last value is the year the row was archived under. Here it is the year of its own date; in
  // the next row, dated the last second of 2027, it is a different one.
  add_row(session, {"expense", "99.99", "2028-01-05 10:00:00.000000", ids_.rent, {}, "Visa", 2028});
  add_row(session, {"expense", "5", "2027-12-31 23:59:59.000000", ids_.produce, {}, {}, 2028});
  add_row(session, {"transfer", "70", "2028-03-15 10:00:00.000000", ids_.rent});
  // The row itself is filed under the flagged category, but its two shares of 20 and 10 go to
  // counted ones. Neither share may show up in the sums: the tax figures below contain no trace of
  // them.
  const auto flagged_split = add_row(
      session, {"expense", "30", "2028-04-10 10:00:00.000000", ids_.transfer, {}, {}, {}, true});
  session.execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 20), "
      "(?, ?, 10)",
      flagged_split, ids_.produce, flagged_split, ids_.rent);

  const auto year = [](int y) { return core::year_window(y); };
  const auto month = [](int y, int m) { return core::month_window(y, m); };
  // Whether the kept road answered; where it did, its figures are the rows'.
  const auto kept_matches = [&](const RowScope& scope) {
    using reports::accounting::Listing;
    // The result is empty when the kept sums cannot answer for the scope. The figures are compared
    // only when it has a value, so the returned flag lets the caller tell a match from a refusal.
    const auto kept =
        reports::accounting::kept_scope_sums(session, scope, Listing::unsourced_income);
    const auto rows = reports::accounting::scope_sums(session, scope, Listing::unsourced_income);
    if (!kept) return false;
    const auto listed = [](const reports::accounting::ScopeSums& sums) {
      std::vector<std::string> texts;
      for (const auto& row : sums.unsourced_income) {
        texts.push_back(row.description + " " + row.amount.to_string());
      }
      return texts;
    };
    EXPECT_EQ(listed(*kept), listed(rows));
    EXPECT_EQ(kept->totals.income, rows.totals.income);
    EXPECT_EQ(kept->totals.expenses, rows.totals.expenses);
    EXPECT_EQ(kept->income_rows, rows.income_rows);
    EXPECT_EQ(kept->expense_rows, rows.expense_rows);
    EXPECT_EQ(groups(kept->expenses_by_category), groups(rows.expenses_by_category));
    EXPECT_EQ(groups(kept->income_by_source), groups(rows.income_by_source));
    return true;
  };
  // Compares the running totals up to several ends: none at all, the first of a month, the middle
  // of March and the start of the next year. counted_totals has to give a figure for each of them,
  // so it must agree with the rows even where the kept sums alone would not do.
  const auto totals_match = [&] {
    for (const auto& end : std::vector<std::optional<core::DateTime>>{
             std::nullopt, month(2028, 2).first, month(2028, 4).first, month(2028, 5).first,
             days(2028, 3, 1, 2028, 3, 10).second, year(2029).first}) {
      const auto kept = reports::accounting::counted_totals(session, end);
      const auto rows = reports::accounting::counted_totals_from_rows(session, end);
      EXPECT_EQ(kept.income, rows.income);
      EXPECT_EQ(kept.expenses, rows.expenses);
    }
  };
  totals_match();
  // Scopes made of whole months, with no account condition, are the ones the kept sums must
  // answer. The last one runs from February through April.
  for (const RowScope& scope : {RowScope{year(2028), true, {}}, RowScope{year(2027), true, {}},
                                RowScope{year(2028), false, {}}, RowScope{month(2028, 3), true, {}},
                                RowScope{{month(2028, 2).first, month(2028, 5).first}, true, {}}}) {
    EXPECT_TRUE(kept_matches(scope)) << base::format_datetime(scope.window.first);
  }
  // A window starting in the middle of a month gets no kept answer, and neither does one limited
  // to an account.
  EXPECT_FALSE(kept_matches({days(2028, 3, 5, 2028, 3, 31), true, {}}));
  EXPECT_FALSE(kept_matches({year(2028), true, {ledger::AccountCondition::Kind::Label, "Visa"}}));
  const auto tax = reports::accounting::tax_report(session, 2028);
  // Rent is 3900 - 15 + 99.99 = 3984.99. The transfer of 70 filed under Rent does not count, nor
  // does the row dated 2027 that was archived under 2028.
  EXPECT_EQ(groups(tax.expenses_by_category),
            (std::vector<Group>{{"Rent", "3984.99"}, {"Food", "152.35"}}));

  // As text, "2028-04-01 00:00:00" sorts before the same moment written with ".000000", so the row
  // can fall on the wrong side of a boundary at the start of April. A window starting there loses
  // its kept answer; the whole year has no boundary there and keeps it.
  add_row(session, {"expense", "3", "2028-04-01 00:00:00", ids_.rent});
  totals_match();
  EXPECT_FALSE(kept_matches({month(2028, 4), true, {}}));
  EXPECT_TRUE(kept_matches({year(2028), true, {}}));
  // This date names a month but no day. It lies inside 2028, so now the whole year is refused too,
  // while the totals must still agree with the rows.
  add_row(session, {"income", "4", "2028-06", ids_.produce, ids_.salary});
  totals_match();
  EXPECT_FALSE(kept_matches({year(2028), true, {}}));
}

// Builds the export the way a streaming caller does: the header first, then one append for each
// successful next(). The count is returned separately because a quoted note may hold line feeds,
// so counting lines would not give the number of rows.
std::pair<std::string, std::size_t> export_csv(db::Session& session, const core::Window& window) {
  std::string csv = reports::accounting::export_csv_header();
  reports::accounting::ExportRows rows(session, window);
  std::size_t count = 0;
  for (; rows.next(); ++count) rows.append_csv_line(csv);
  return {csv, count};
}

// Checks the raw text of the export first and then reads it back with the CSV reader, so that
// writer and reader agree on quoting, line breaks and empty fields.
TEST_F(AccountingReportsTest, ExportRowsAndCsvReadBack) {
  db::Session session(app_.database());
  const auto [csv, count] = export_csv(session, days(2028, 3, 1, 2028, 3, 31));
  ASSERT_EQ(count, 5u);  // the excluded transfer too
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "\"id\",\"amount\",\"description\",\"date\",\"category\",\"transaction_type\","
            "\"payment_method\",\"tags\",\"notes\",\"income_source\",\"account_name\"");
  // Empty tags and notes leave two empty fields between the payment method and the source.
  EXPECT_NE(csv.find(",Pay,2028-03-01,Pay,income,debit_card,,,Salary,Checking"), std::string::npos)
      << csv;
  // The tags are quoted for their comma and the notes for their line feed; the two empty fields at
  // the end are the source and the account.
  EXPECT_NE(csv.find(",\"#gift, #family\",\"from\ngrandma\",,"), std::string::npos) << csv;
  EXPECT_EQ(csv.back(), 'g');  // "Checking": no line feed after the last line

  formats::CsvOptions options;
  const auto table = formats::read_csv_bytes(csv, options);
  // Still five rows, so the line feed inside the quoted note was not taken for the end of a row.
  ASSERT_EQ(table.row_count(), 5u);
  EXPECT_EQ(table.at(1, "tags").text, "#gift, #family");
  EXPECT_EQ(table.at(1, "notes").text, "from\ngrandma");
  EXPECT_TRUE(table.at(1, "account_name").is_missing());
  EXPECT_EQ(table.at(2, "description").text, "'=HYPERLINK(\"x\")");  // never a formula
  EXPECT_EQ(table.at(2, "amount").text, "100.00");
}

// Amounts and dates as older writers or other tools may have stored them: each is written
// as the money rule and the date rule give it, whatever its stored type and form.
TEST_F(AccountingReportsTest, ExportWritesEveryStoredFormOfAmountAndDate) {
  db::Session session(app_.database());
  // The amount and date are pasted into the statement as SQL rather than bound, so SQLite stores
  // each in the type the literal has. Halves of a cent round away from zero (0.005 to 0.01, -0.005
  // to -0.01), -0.004 loses its minus sign and text that is no number gives 0.00. A readable date
  // is cut to its day; an impossible one, such as 2031-02-30 or hour 25, is written out whole as
  // stored.
  const struct {
    const char* amount;  // SQL literals
    const char* date;
    const char* written;  // the line from the amount to the category
  } cases[] = {
      {"12", "'2031-01-02 10:00:00.000000'", "12.00,x,2031-01-02"},
      {"-2.5", "'2031-01-03'", "-2.50,x,2031-01-03"},
      {"0.005", "'2031-01-04T08:30'", "0.01,x,2031-01-04"},
      {"-0.005", "'2031-01-05 09:00:00.5'", "-0.01,x,2031-01-05"},
      {"-0.004", "'2031-01-06 25:00:00'", "0.00,x,2031-01-06 25:00:00"},
      {"3 * 1.01", "'2031-02-30'", "3.03,x,2031-02-30"},
      {"'7.125'", "'2031-02-30 10:00:00'", "7.13,x,2031-02-30 10:00:00"},
      {"'abc'", "'2031-01-07 10:00'", "0.00,x,2031-01-07"},
      {"1e20", "'2031-01-08,noon'", "100000000000000000000.00,x,\"2031-01-08,noon\""},
      {"123456.78", "'2031-01-09 10:00:00.0000001'", "123456.78,x,2031-01-09 10:00:00.0000001"},
  };
  for (const auto& c : cases) {
    session.execute(std::string("INSERT INTO \"transaction\" (amount, description, date, "
                                "category_id, transaction_type) VALUES (") +
                        c.amount + ", 'x', " + c.date + ", ?, 'expense')",
                    ids_.rent);
    const auto [csv, count] = export_csv(session, days(2031, 1, 1, 2031, 12, 31));
    ASSERT_EQ(count, 1u) << c.amount;
    const std::string line = csv.substr(csv.find('\n') + 1);
    const std::size_t amount = line.find(',') + 1;
    // Cuts from behind the id to the category, so the expected text does not depend on which id
    // the row received.
    EXPECT_EQ(line.substr(amount, line.find(",Rent,") - amount), c.written) << c.amount;
    // Clears the row so that the next case is again the single row of the window, as the count
    // above demands.
    session.execute("DELETE FROM \"transaction\" WHERE date >= '2031-01-01'");
  }
}

// Every byte value, at either side of an eight-byte boundary and in the short tail, after
// plain or non-ASCII text: JSON strings are as the JSON library writes them, and a CSV field is
// quoted exactly when it holds a quote, comma or line break.
TEST_F(AccountingReportsTest, ExportWritesEveryByteValue) {
  db::Session session(app_.database());
  std::vector<std::string> texts;
  // Makes 256 x 3 x 2 = 1536 texts. The first character stays 'a', so none of them looks like a
  // formula and gains an apostrophe. Position 1 lies in the first eight bytes, 8 opens the second
  // group and 17 falls in the tail after sixteen. Behind the two-byte character, position 1
  // overwrites its first byte, which mostly leaves invalid UTF-8.
  for (int byte = 0; byte < 256; ++byte) {
    for (const std::size_t at : {1u, 8u, 17u}) {
      for (const char* before : {"", "\xC3\xA9"}) {
        std::string text = std::string("a") + before + "bcdefghijklmnopqr";
        text[at] = static_cast<char>(byte);
        texts.push_back(text);
      }
    }
  }
  for (const auto& text : texts) {
    std::string written;
    // The function appends, so the target starts empty for each text.
    reports::accounting::append_json_string(text, written);
    // The replace handler makes the library write U+FFFD for invalid UTF-8 where it would
    // otherwise throw; append_json_string must do the same.
    EXPECT_EQ(written,
              nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << testing::PrintToString(text);
    accounting_test::add_row(
        session,
        {"expense", "1", "2031-01-02 10:00:00.000000", ids_.rent, {}, {}, {}, false, text});
  }
  const auto [csv, count] = export_csv(session, days(2031, 1, 1, 2031, 12, 31));
  ASSERT_EQ(count, texts.size());
  std::size_t at = 0;
  for (const auto& text : texts) {
    std::string field = text;
    // Builds the expected field separately from the writer: quotes are doubled and the whole is
    // wrapped only if one of the four characters occurs.
    if (text.find_first_of("\",\r\n") != std::string::npos) {
      field.clear();
      for (const char c : text) field += c == '"' ? std::string("\"\"") : std::string(1, c);
      field = '"' + field + '"';
    }
    // The amount before and the date after pin down the whole field, so unneeded quotes would fail
    // as well. Searching onward from the last hit also requires the rows in the order they were
    // added.
    at = csv.find(",1.00," + field + ",2031-01-02,", at);
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(text);
  }
}

// One file of a zip archive, or an empty text.
std::string zip_entry(const std::filesystem::path& path, const char* name) {
  int error = 0;
  // Opened read-only; an archive that cannot be opened gives the same empty text as a missing
  // entry, so a caller's search in it simply fails.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return {};
  std::string text;
  if (zip_file_t* file = zip_fopen(archive, name, 0)) {
    char buffer[4096];
    // zip_fread returns 0 at the end and -1 on an error; both end the loop.
    for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
  }
  // Releases the archive without writing anything back.
  zip_discard(archive);
  return text;
}

// A narrow window is read through the date index, a wide one by the table's own order: both
// give the window's rows in id order.
TEST_F(AccountingReportsTest, ExportReadsTheWindowInIdOrder) {
  db::Session session(app_.database());
  // A single day, three months, a whole century and a day without rows; the last must give an
  // empty list.
  for (const auto& window : {days(2028, 3, 31, 2028, 3, 31), days(2028, 2, 1, 2028, 4, 30),
                             days(2000, 1, 1, 2100, 12, 31), days(2030, 1, 1, 2030, 1, 1)}) {
    std::vector<std::int64_t> expected;
    // The expected ids come from a plain query with the same half-open window and an explicit
    // order, independent of how the export chooses to read.
    db::Statement ids =
        session.query("SELECT id FROM \"transaction\" WHERE date >= ? AND date < ? ORDER BY id",
                      window.first, window.second);
    while (ids.step()) expected.push_back(ids.get_int(0));
    std::vector<std::int64_t> read;
    for (const auto& row : reports::accounting::export_rows(session, window)) {
      read.push_back(row.id);
    }
    EXPECT_EQ(read, expected) << base::format_datetime(window.first);
  }
}

// Text a spreadsheet program would run as a formula, or whose leading blank it would drop to
// find one, gets an apostrophe; the id, amount and date never need one.
TEST_F(AccountingReportsTest, ExportDefusesFormulaLikeText) {
  db::Session session(app_.database());
  // A tab or carriage return in front gets the apostrophe, a plain space does not. The carriage
  // return is also a line break, so that field is quoted, with the apostrophe inside the quotes.
  // An equals sign further in, as in "a=1", changes nothing.
  const struct {
    const char* description;
    const char* written;
  } cases[] = {
      {"=1+1", "'=1+1"},   {"+1", "'+1"},         {"-1", "'-1"},  {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx=1", "'\tx=1"}, {"\r=1", "\"'\r=1\""}, {"a=1", "a=1"}, {" =1", " =1"}};
  for (const auto& c : cases) {
    // The amount is negative on purpose: -5.00 begins with a minus sign and must still come out
    // without an apostrophe.
    accounting_test::add_row(session, {"expense",
                                       "-5",
                                       "2030-01-02 10:00:00.000000",
                                       ids_.rent,
                                       {},
                                       {},
                                       {},
                                       false,
                                       c.description});
    const auto [csv, count] = export_csv(session, days(2030, 1, 1, 2030, 12, 31));
    ASSERT_EQ(count, 1u);
    const std::string line = csv.substr(csv.find('\n') + 1);
    // The id is taken from the line itself; everything between it and the date has to match
    // exactly.
    EXPECT_EQ(line.substr(0, line.find(",2030-01-02")),
              line.substr(0, line.find(',')) + ",-5.00," + c.written)
        << c.description;
    session.execute("DELETE FROM \"transaction\" WHERE date >= '2030-01-01'");
  }
}

// Writes the March rows to a workbook and reads it back to check the type of each cell as well as
// its value.
TEST_F(AccountingReportsTest, SpreadsheetOpensWithTheReader) {
  db::Session session(app_.database());
  const auto rows = reports::accounting::export_rows(session, days(2028, 3, 1, 2028, 3, 31));
  test_support::TempDir folder;
  const auto path = folder.path() / "export.xlsx";
  reports::accounting::write_export_xlsx(rows, path);

  const auto table = formats::read_xlsx(path);
  ASSERT_EQ(table.row_count(), rows.size());
  ASSERT_EQ(table.column_count(), 11u);
  EXPECT_EQ(table.columns[0], "id");
  EXPECT_EQ(table.at(0, "amount").kind, formats::CellKind::Number);
  EXPECT_DOUBLE_EQ(table.at(0, "amount").number, 3000);
  EXPECT_EQ(table.at(2, "description").kind, formats::CellKind::Text);
  // No apostrophe here, unlike in the CSV: the cell is stored as text, so its content is not
  // evaluated as a formula.
  EXPECT_EQ(table.at(2, "description").text, "=HYPERLINK(\"x\")");
  EXPECT_EQ(table.at(1, "notes").text, "from\ngrandma");
  // Dates are date cells and money shows two places (45.60, not 45.6).
  EXPECT_EQ(table.at(0, "date").kind, formats::CellKind::DateTime);
  EXPECT_EQ(table.at(0, "date").date_time, base::midnight(*base::parse_date("2028-03-01")));
  EXPECT_TRUE(table.at(1, "income_source").is_missing());
  // The reader returns values without their display format, so the formats are looked up in the
  // workbook's style sheet directly.
  EXPECT_NE(zip_entry(path, "xl/styles.xml").find("formatCode=\"#,##0.00\""), std::string::npos);
  EXPECT_NE(zip_entry(path, "xl/styles.xml").find("formatCode=\"yyyy-mm-dd\""), std::string::npos);
}

struct FlowRow {
  std::string from, to;
  double flow;
};
// The flow is compared with no tolerance, so a figure that was not rounded to cents fails.
bool operator==(const FlowRow& a, const FlowRow& b) {
  return a.from == b.from && a.to == b.to && a.flow == b.flow;
}
std::ostream& operator<<(std::ostream& out, const FlowRow& f) {
  return out << f.from << "->" << f.to << ":" << f.flow;
}
// Keeps the order of the chart data, which is part of what the tests expect.
std::vector<FlowRow> flow_rows(const std::vector<reports::accounting::Flow>& flows) {
  std::vector<FlowRow> out;
  for (const auto& f : flows) out.push_back({f.from, f.to, f.flow});
  return out;
}

// Each category's spending is divided among the sources by their share of the month's income, and
// what is left over flows to Savings in the same shares.
TEST_F(AccountingReportsTest, ActualMoneyFlowByMonth) {
  struct Case {
    unsigned month;
    std::vector<FlowRow> flows;
    double income, spent, savings;
  };
  const std::vector<Case> cases = {
      // Shares of 3/4 and 1/4; the split's excluded 40 is not spending; the archived row is out.
      {3,
       {{"Salary", "Food", 45},
        {"Other Income", "Food", 15},
        {"Salary", "Rent", 375},
        {"Other Income", "Rent", 125},
        {"Salary", "Savings", 2580},
        {"Other Income", "Savings", 860}},
       4000,
       560,
       3440},
      {4,
       {{"Salary", "Rent", 1500},
        {"Other Income", "Rent", 500},
        {"Salary", "Savings", 1500},
        {"Other Income", "Savings", 500}},
       4000,
       2000,
       2000},
      {5, {{"No Income Recorded", "Food", 80}}, 0, 80, 0},
  };
  db::Session session(app_.database());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.month);
    const auto actual = reports::accounting::actual_flow(session, 2028, c.month);
    EXPECT_EQ(flow_rows(actual.chart_data), c.flows);
    EXPECT_EQ(actual.total_income, c.income);
    EXPECT_EQ(actual.total_allocated, c.spent);
    EXPECT_EQ(actual.actual_savings, c.savings);
  }
  const auto march = reports::accounting::actual_flow(session, 2028, 3);
  ASSERT_EQ(march.other_income_detail.size(), 1u);
  EXPECT_EQ(march.other_income_detail[0].description, "Gift");
  // The month is given as its first day. The archived row counts here although the flow itself
  // leaves such rows out.
  EXPECT_EQ(reports::accounting::first_ledger_month(session), base::make_date(2027, 6, 1));
}

// The income rows under no source are listed largest first, equal amounts by date: those of a
// source no longer there too, not those of a source, of a flagged category or archived.
TEST_F(AccountingReportsTest, ActualFlowListsIncomeWithoutASourceLargestFirst) {
  using accounting_test::add_row;
  db::Session session(app_.database());
  // Source 999 below does not exist; with foreign keys enforced its row could not be stored.
  session.execute("PRAGMA foreign_keys = OFF");
  // A category of 0 means none was given and falls back to Rent.
  const auto income = [&](const char* amount, const char* day, std::optional<std::int64_t> source,
                          const char* description, std::int64_t category = 0,
                          std::optional<std::int64_t> archived = {}) {
    add_row(session, {"income",
                      amount,
                      day,
                      category ? category : ids_.rent,
                      source,
                      {},
                      archived,
                      false,
                      description});
  };
  income("50", "2028-06-03 09:00:00.000000", {}, "Tips");
  income("200", "2028-06-05 09:00:00.000000", {}, "Cash bonus");
  income("50", "2028-06-02 09:00:00.000000", {}, "Tips again");
  income("300", "2028-06-04 09:00:00.000000", ids_.salary, "Pay");
  income("75", "2028-06-06 09:00:00.000000", 999, "Old source");
  income("400", "2028-06-07 09:00:00.000000", {}, "Moved in", ids_.transfer);
  income("120", "2028-06-08 09:00:00.000000", {}, "Closed year", 0, 2028);
  add_row(session, {"expense", "10", "2028-06-09 09:00:00.000000", ids_.rent});

  const auto june = reports::accounting::actual_flow(session, 2028, 6);
  std::vector<std::pair<std::string, double>> listed;
  for (const auto& row : june.other_income_detail) listed.emplace_back(row.description, row.amount);
  // The two amounts of 50 come out as the 2nd before the 3rd of June, the reverse of the order
  // they were added in.
  EXPECT_EQ(listed,
            (std::vector<std::pair<std::string, double>>{
                {"Cash bonus", 200}, {"Old source", 75}, {"Tips again", 50}, {"Tips", 50}}));
  // 50 + 200 + 50 + 300 + 75 = 675: the salary counts here though it is not in the list, while the
  // flagged 400 and the archived 120 are in neither.
  EXPECT_EQ(june.total_income, 675);
}

TEST_F(AccountingReportsTest, ActualFlowLeavesOutPairsOfOneCent) {
  db::Session session(app_.database());
  // June: 0.01 spent from one source leaves only the savings flow.
  accounting_test::add_row(session,
                           {"income", "10", "2028-06-01 09:00:00", ids_.rent, ids_.salary});
  accounting_test::add_row(session, {"expense", "0.01", "2028-06-02 09:00:00", ids_.rent});
  const auto june = reports::accounting::actual_flow(session, 2028, 6);
  // The cent is dropped from the chart but still counts as spent: savings are 10 - 0.01, not 10.
  EXPECT_EQ(flow_rows(june.chart_data), (std::vector<FlowRow>{{"Salary", "Savings", 9.99}}));
}

// The planned flow follows the links from income sources to budgets and subscriptions; whatever
// has no link flows from "Unlinked".
TEST_F(AccountingReportsTest, PlannedMoneyFlow) {
  db::Session session(app_.database());
  session.execute(
      "INSERT INTO income_source (name, amount, frequency, payment_schedule_type, active) "
      "VALUES ('Bonus', 100, 'monthly', 'fixed_day', 1), ('Salary', 200, 'monthly', "
      "'fixed_day', 1)");
  // One statement inserted both rows, so their ids follow each other and the last one belongs to
  // the second Salary.
  const std::int64_t bonus = session.last_insert_id() - 1;
  const std::int64_t second_salary = session.last_insert_id();
  // The amount is bound as text, so the cast makes SQLite store it as a number.
  const auto budget = [&](std::int64_t category, const char* amount, const char* period) {
    session.execute(
        "INSERT INTO budget (category_id, amount, start_date, budget_period) VALUES (?, CAST(? AS "
        "REAL), '2028-01-01 00:00:00.000000', ?)",
        category, amount, period);
    return session.last_insert_id();
  };
  // Despite its name this is the id of the budget for Produce; the budgets for Food itself come
  // further down and stay unlinked.
  const std::int64_t food = budget(ids_.produce, "300", "monthly");
  budget(ids_.rent, "300", "monthly");
  budget(ids_.food, "1200", "yearly");
  budget(ids_.food, "0", "monthly");  // skipped
  session.execute("INSERT INTO income_budget_link VALUES (?, ?), (?, ?)", ids_.salary, food, bonus,
                  food);
  session.execute(
      "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
      "category_id, active) VALUES ('Lease fee', 100, '2028-01-01', 'monthly', '2028-04-01', ?, "
      "1), ('Phone', 50, '2028-01-01', 'monthly', '2028-04-01', ?, 1), ('Old', 70, "
      "'2028-01-01', 'monthly', '2028-04-01', ?, 0)",
      ids_.rent, ids_.produce, ids_.rent);
  // Phone is the second of the three rows just inserted, hence the last id less one.
  const std::int64_t phone = session.last_insert_id() - 1;
  session.execute("INSERT INTO income_subscription_link VALUES (?, ?)", second_salary, phone);

  const auto planned = reports::accounting::planned_flow(session);
  // The linked budget of 300 is halved between its two sources, 150 each, and the Phone bill of 50
  // brings Salary to 200. Rent is its budget of 300 plus the lease fee of 100. The yearly budget
  // enters with its full 1200, and the inactive subscription is left out.
  EXPECT_EQ(flow_rows(planned.chart_data), (std::vector<FlowRow>{{"Salary", "Produce", 200},
                                                                 {"Bonus", "Produce", 150},
                                                                 {"Unlinked", "Rent", 400},
                                                                 {"Unlinked", "Food", 1200}}));
  // 3000 + 100 + 200 of income; 200 + 150 is allocated and 400 + 1200 unlinked.
  EXPECT_EQ(planned.total_income, 3300);
  EXPECT_EQ(planned.total_allocated, 350);
  EXPECT_EQ(planned.total_unlinked, 1600);
  ASSERT_EQ(planned.source_health.size(), 3u);
  // Both sources named Salary share the 200 that flows from that name.
  EXPECT_EQ(planned.source_health[0].allocated, 200);
  EXPECT_EQ(planned.source_health[2].allocated, 200);
  // The second Salary earns 200 and has 200 allocated. Nothing remaining is not yet over; Bonus,
  // with 100 against 150, is.
  EXPECT_EQ(planned.source_health[2].remaining, 0);
  EXPECT_FALSE(planned.source_health[2].over);
  EXPECT_EQ(planned.source_health[1].remaining, -50);
  EXPECT_TRUE(planned.source_health[1].over);
  EXPECT_TRUE(planned.planned_has_inputs);
}

// Rounding looks at the value the double really holds, not at the decimal it was written as.
TEST(MoneyFlowRounding, CentsFromTheExactBinaryValue) {
  EXPECT_EQ(reports::accounting::round_cents(2.675), 2.67);  // 2.67499999...
  EXPECT_EQ(reports::accounting::round_cents(0.125), 0.12);  // a true tie goes to even
  EXPECT_EQ(reports::accounting::round_cents(1.0 / 3), 0.33);
  // No tie: the double nearest to 0.005 is slightly larger than it, so the result moves away from
  // zero.
  EXPECT_EQ(reports::accounting::round_cents(-0.005), -0.01);
}

}  // namespace
