/*
 * Checks how PDF statements become rows, from single cell helpers up to whole files. The text
 * tests hand page strings and a StatementDates to extract_from_text; the file tests write small
 * PDFs into a temporary folder and let extract_tables_from_pdf choose between ruled tables,
 * columns by position and plain text lines. Statement rows have five cells: date, description,
 * debit, credit and balance, and the sides value tells what separated debit from credit. Where a
 * year can depend on today, a FixedClock has to exist before the extraction runs.
 */
#include "statements/readers/pdf/extraction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/clock.h"
#include "base/dates.h"
#include "pdf_test_files.h"

namespace statements {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

// Gives noon of the day. The date must exist, since the result of make_date is dereferenced
// without a check.
base::Clock::LocalTime local_day(int y, unsigned m, unsigned d) {
  return base::midnight(*base::make_date(y, m, d)) + std::chrono::hours(12);
}

// What a statement without a period line tells: only the year its dates start from.
StatementDates in_year(int year) {
  // Used in place of read_statement_dates when a test should not depend on what the page text says
  // about its year or its order of day and month.
  StatementDates statement;
  statement.year = year;
  return statement;
}

// Copied into a vector so that it can be compared directly with the headers of a result.
std::vector<std::string> statement_headers() {
  return {kPdfStatementHeaders.begin(), kPdfStatementHeaders.end()};
}

TEST(PdfRowTests, CleaningValidityAndRepeatedHeaders) {
  EXPECT_EQ(clean_cell(std::nullopt), "");
  // Each run of spaces, tabs and line breaks becomes one space and the ends are trimmed; a missing
  // cell reads as empty text.
  EXPECT_EQ(clean_cell(std::string("  Coffee\n shop \t 12 ")), "Coffee shop 12");

  // Two cells with text make a data row. With one, the row is refused, and a cell of blanks counts
  // as empty.
  EXPECT_TRUE(is_valid_data_row({"a", std::nullopt, "b"}));
  EXPECT_FALSE(is_valid_data_row({"a", std::nullopt, "  "}));

  const std::vector<std::string> headers = {"Date", "Description", "Amount", "Balance"};
  // Half of the headers have to match, in any letter case: two of four is enough, one of four is
  // not.
  EXPECT_TRUE(is_header_row({"date", "DESCRIPTION", "x", "y"}, headers));  // 2 of 4
  EXPECT_FALSE(is_header_row({"date", "x", "y", "z"}, headers));
  EXPECT_TRUE(is_header_row({"Date\n", "Description"}, headers));  // shorter row, cleaned
  // With no headers to compare against, nothing is a repeat, even though zero matches out of zero
  // might look like enough.
  EXPECT_FALSE(is_header_row({"Date"}, {}));
}

TEST(PdfRowTests, TransactionDataTest) {
  struct Case {
    std::vector<std::string> headers;
    bool expected;
  };
  // A table qualifies by its header names: at least three that are not empty, one of them a date
  // column, and one for an amount or a description. Extra words can spoil a match, as "Posting
  // Date" and "Date year" show.
  const std::vector<Case> cases = {
      {{"Date", "Description", "Amount"}, true},
      {{"Post Date", "Payee", "Reference"}, true},
      {{"Transaction Date", "Details", "Debit"}, true},
      {{"Posting Date", "Description", "Amount"}, false},  // only ends in a date word
      {{"Date", "Reference", "Total amount"}, false},      // no amount or description
      {{"Date", "Period total", "YTD total", "Summary"}, false},
      {{"Date", "", "Amount"}, false},  // fewer than 3 named headers
      {{"Date year", "Description", "Amount"}, false},
  };
  for (const Case& c : cases) {
    // No rows are filled in, so the headers alone decide the answer.
    PdfMethodResult result;
    result.success = true;
    result.headers = c.headers;
    EXPECT_EQ(has_transaction_data(result), c.expected) << ::testing::PrintToString(c.headers);
  }
  // A default result, neither successful nor with headers, holds no transaction data.
  EXPECT_FALSE(has_transaction_data({}));
}

TEST(PdfTableMethod, HeadersFromFirstBigTableAndRepeatsDropped) {
  // The size limit counts the header row: four rows are too few here, while the five of the next
  // table are enough.
  const PdfTable small = {{"x", "y"}, {"1", "2"}, {"3", "4"}, {"5", "6"}};  // 4 rows: ignored
  const PdfTable first = {{"Date", "Description", "Amount"},
                          {"01/02/2024", "Coffee", "4.50"},
                          {"01/03/2024", std::nullopt, ""},  // not a data row
                          {"01/04/2024", "Tea", "3.00"},
                          {"01/05/2024", "Cake", "2.00"}};
  // Its header row equals the one already taken and is dropped, so all four remaining rows are
  // data.
  const PdfTable second = {{"Date", "Description", "Amount"},  // repeated on page 2
                           {"01/06/2024", "Bus", "1.00"},
                           {"01/07/2024", "Book", "9.00"},
                           {"01/08/2024", "Pen", "1.50"},
                           {"01/09/2024", "Ink", "2.50"}};
  // The outer list holds pages and the inner one the tables of a page. The first table gives
  // Coffee, Tea and Cake and the second gives four rows, seven in all, which puts Bus at index 3.
  const PdfMethodResult result = extract_tables_method({{small, first}, {second}});
  ASSERT_TRUE(result.success);
  EXPECT_THAT(result.headers, ElementsAre("Date", "Description", "Amount"));
  ASSERT_EQ(result.row_count, 7);
  EXPECT_EQ(result.tables[0][1], "Coffee");
  EXPECT_EQ(result.tables[3][1], "Bus");

  // When every table is too small the method reports failure instead of an empty success.
  EXPECT_FALSE(extract_tables_method({{small}}).success);
}

TEST(PdfStatementYear, MostFrequentThenLater) {
  // 2031 is printed in none of the texts, so a result of 2031 can only be the fallback to the
  // clock.
  base::FixedClock clock(local_day(2031, 6, 1));
  struct Case {
    std::optional<std::string> text;
    int year;
  };
  // Two-digit years are read as 20yy, so 1/1/49 gives 2049. In the first text 2024 occurs twice
  // and 2023 once, and the count wins.
  const std::vector<Case> cases = {
      {"From 01/05/24 to 02/04/24, opened 03/03/2023", 2024},
      {"Opened 3/3/2023 closing 4/4/24", 2024},  // one each: the later
      {"Statement date January 14, 2025 page 1", 2025},
      {"Printed 12/25/1999 and 1/1/49", 2049},  // 1999 does not count
      {"Statement date 15-01-2020 credit limit 5,000.00", 2020},
      {"Sort code 12-34-56 account 20-20-2020x", 2031},  // dashes need a four-digit year
      {"Nothing here 12/25", 2031},
      {std::nullopt, 2031},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infer_statement_year(c.text), c.year) << c.text.value_or("(no pages)");
  }
}

// The order of day and month, the statement period and the statement's own last date.
TEST(PdfStatementDates, OrderPeriodAndYearFromTheStatementsOwnText) {
  // The clock's year differs from every printed one, which shows where the year was taken from the
  // text and where it was not.
  base::FixedClock clock(local_day(2031, 6, 1));
  struct Case {
    std::vector<std::string> pages;
    bool day_first;
    int year;
    std::string period;  // "start..end", or "" for none
    std::string last_printed;
  };
  // A first number above 12 proves day-first and a second one above 12 proves month-first. Where
  // both occur, as with 15/12/2019 and 12/20/2019, the order falls back to month-first, yet
  // 15/12/2019 itself is still read as 15 December. A dotted date such as 02.03.2020 reads
  // day-first without further proof.
  const std::vector<Case> cases = {
      {{"Statement period 16 December 2019 to 15 January 2020\n18/12 COFFEE 4.50\n"},
       true,
       2020,
       "2019-12-16..2020-01-15",
       "2020-01-15"},
      {{"Statement period 12/15/24 through 01/14/25\n12/20 GIFT 5.00\n"},
       false,
       2025,
       "2024-12-15..2025-01-14",
       "2025-01-14"},
      {{"Kontoauszug vom 02.03.2020\n"}, true, 2020, "", "2020-03-02"},
      // A day above 12 on a later page decides for the whole statement.
      {{"Statement date 03/02/2020\n", "04/01 TEA 1.00\n25/01 CAKE 2.00\n"},
       true,
       2020,
       "",
       "2020-02-03"},
      // "24/7" starts no row; a second number above 12 proves month-first.
      {{"24/7 service line\n05/01 COFFEE 4.50\n"}, false, 2031, "", ""},
      {{"Printed 15/12/2019\n", "12/20/2019 page two\n"}, false, 2019, "", "2019-12-15"},
      // Dashed dates with a day above 12 first read day-first too.
      {{"01-07-2023 24-07-2023 S$22,800\n05-07-2023 TAXI S$18.20\n"},
       true,
       2023,
       "2023-07-01..2023-07-24",
       "2023-07-24"},
      // Two dates more than 100 days apart are no period.
      {{"Opened 03/03/2023 closing 4/4/24\n"}, false, 2024, "", "2024-04-04"},
  };
  for (const Case& c : cases) {
    const StatementDates read = read_statement_dates(c.pages);
    SCOPED_TRACE(c.pages.front());
    EXPECT_EQ(read.day_first, c.day_first);
    EXPECT_EQ(read.year, c.year);
    // Only the start is tested before both are dereferenced, so the two ends of a period have to
    // be set together.
    EXPECT_EQ(read.period_start ? base::format_date(*read.period_start) + ".." +
                                      base::format_date(*read.period_end)
                                : "",
              c.period);
    EXPECT_EQ(read.last_printed ? base::format_date(*read.last_printed) : "", c.last_printed);
  }
}

// Totals and balances brought or carried forward are no transactions; a merchant named
// "Total ..." still is.
TEST(PdfTextMethod, SummaryLinesMakeNoRows) {
  base::FixedClock clock(local_day(2024, 6, 1));
  // Five of the six lines are totals or balances. "TOTAL WINE & MORE" starts with the same word
  // but is a purchase, and its figures agree with the line before it: 100.00 less 30.00 leaves
  // 70.00.
  const std::string page =
      "05/01/2024 Balance brought forward 100.00\n"
      "05/02/2024 TOTAL WINE & MORE 30.00 70.00\n"
      "05/03/2024 Total purchases 30.00\n"
      "05/04/2024 Total: 30.00\n"
      "05/05/2024 Closing balance 70.00\n"
      "05/06/2024 Balance carried forward 70.00\n";
  const PdfMethodResult result = extract_from_text({page}, in_year(2024));
  EXPECT_EQ(rows_as_text(result.tables),
            (Rows{{"05/02/2024", "TOTAL WINE & MORE", "$30.00", "", "$70.00"}}));
}

// The last known balance plus or minus the amount should give the printed balance, and the sign
// that fits decides the side. Where neither fits, or no balance is printed, the amount goes to
// debit.
TEST(PdfTextMethod, BalanceChainDecidesDebitOrCredit) {
  base::FixedClock clock(local_day(2024, 6, 1));
  // The opening balance makes no row but starts the chain: 1,000.00 + 500.00 = 1,500.00 is a
  // credit, then 1,500.00 - 20.00 = 1,480.00 is a debit. MYSTERY fits neither way, as 1,480.00
  // plus or minus 1.00 is not 9,999.00. The line with four figures, the one with a date after its
  // amount and the one without a date make no rows.
  const std::string page =
      "Account summary\n"
      "05/01/2024 Beginning balance 1,000.00\n"
      "05/02/2024 PAYROLL DEPOSIT 500.00 1,500.00\n"
      "05/03/2024 GROCERY STORE $20.00 $1,480.00\n"
      "05/04/2024 MYSTERY 1.00 9,999.00\n"
      "05/05/2024 NO BALANCE 7.25\n"
      "05/06/2024 Ending balance 9,991.75\n"
      "05/07/2024 A B 1.00 2.00 3.00 4.00\n"
      "05/08/2024 New balance 3.00 4.00\n"
      "05/09/2024 05/10/2024 Card 8.00\n"
      "05/10/2024 8.00 posted 05/11/2024\n"
      "05/11/2024   12.00\n"
      "May 12, 2024 Written date 3.10\n"
      "2024-05-13 Iso date 1.10\n"
      "no date 5.00\n";
  const PdfMethodResult result = extract_from_text({page}, in_year(2024));
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.headers, statement_headers());
  // A line with a date and an amount but no words gets the description "Transaction". Dates keep
  // the form they were printed in.
  const Rows expected = {
      {"05/02/2024", "PAYROLL DEPOSIT", "", "$500.00", "$1,500.00"},
      {"05/03/2024", "GROCERY STORE", "$20.00", "", "$1,480.00"},
      {"05/04/2024", "MYSTERY", "$1.00", "", "$9,999.00"},
      {"05/05/2024", "NO BALANCE", "$7.25", "", ""},
      {"05/09/2024", "Card", "$8.00", "", ""},  // transaction and posting date
      {"05/11/2024", "Transaction", "$12.00", "", ""},
      {"May 12, 2024", "Written date", "$3.10", "", ""},
      {"2024-05-13", "Iso date", "$1.10", "", ""},
  };
  EXPECT_EQ(rows_as_text(result.tables), expected);
  EXPECT_EQ(result.row_count, 8);
  // The chain settles only PAYROLL DEPOSIT and GROCERY STORE; that is too little to call the whole
  // statement decided by its balance.
  EXPECT_EQ(result.sides, PdfSides::Unsigned);  // two of eight rows by their balance
}

// Debit and credit columns read as text lines, 0.00 printed on the unused side: the amount
// is the figure beside the 0.00, and the balance says which side it stands on; without a
// balance, the amount's column does. A statement that never prints "0.00 amount" writes an
// amount and its balance, which may be 0.00.
TEST(PdfTextMethod, ZeroOnTheUnusedSideLeavesTheOtherAmount) {
  base::FixedClock clock(local_day(2024, 6, 1));
  // In the first case 1,000.00 - 42.10 = 957.90 and 957.90 + 2,500.00 = 3,457.90, so the balance
  // confirms each side. In the last, "42.10 0.00" is an amount followed by its balance, because
  // 42.10 - 42.10 = 0.00; the next line, 0.00 + 12.00 = 12.00, is a credit.
  const struct {
    const char* name;
    std::string page;
    Rows rows;
    PdfSides sides;
  } cases[] = {
      {"beside a balance",
       "05/01/2024 Opening balance 1,000.00\n"
       "05/02/2024 GROCER 42.10 0.00 957.90\n"
       "05/03/2024 SALARY ACME 0.00 2,500.00 3,457.90\n"
       "05/04/2024 RENT 800.00 0.00 2,657.90\n",
       {{"05/02/2024", "GROCER", "$42.10", "", "$957.90"},
        {"05/03/2024", "SALARY ACME", "", "$2,500.00", "$3,457.90"},
        {"05/04/2024", "RENT", "$800.00", "", "$2,657.90"}},
       PdfSides::Balance},
      {"without a balance",
       "05/02/2024 GROCER 42.10 0.00\n"
       "05/03/2024 SALARY ACME 0.00 2,500.00\n"
       "05/04/2024 RENT 800.00 0.00\n",
       {{"05/02/2024", "GROCER", "$42.10", "", ""},
        {"05/03/2024", "SALARY ACME", "", "$2,500.00", ""},
        {"05/04/2024", "RENT", "$800.00", "", ""}},
       PdfSides::Columns},
      {"an amount and a balance of 0.00",
       "05/01/2024 Opening balance 42.10\n"
       "05/02/2024 PAYMENT THANK YOU 42.10 0.00\n"
       "05/03/2024 BOOKS 12.00 12.00\n",
       {{"05/02/2024", "PAYMENT THANK YOU", "$42.10", "", "$0.00"},
        {"05/03/2024", "BOOKS", "", "$12.00", "$12.00"}},
       PdfSides::Balance},
  };
  for (const auto& c : cases) {
    // Each page stands alone, so the choice between amount, empty side and balance has to come
    // from its own lines.
    const PdfMethodResult result = extract_from_text({c.page}, in_year(2024));
    EXPECT_EQ(rows_as_text(result.tables), c.rows) << c.name;
    EXPECT_EQ(result.sides, c.sides) << c.name;
  }
}

// Where no running balance tells, the statement's own minus does (before the figure or after
// it): on a card statement it marks payments and credits, elsewhere debits (an unsigned amount
// is then a credit); figures in the decimal comma read as well.
// A card's transaction and posting dates give the earlier, and a heading line of dates
// and figures alone is no row.
TEST(PdfTextMethod, SignsPostingDatesAndHeadingLines) {
  // In June 2024 a yearless 12/30 would still lie ahead, so the FUEL row is expected in 2023.
  base::FixedClock clock(local_day(2024, 6, 1));
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Rows rows;
    PdfSides sides;
  };
  // The balance case runs 100.00 + 50.00 = 150.00, 150.00 - 20.00 = 130.00 and 130.00 - 200.00 =
  // -70.00, so a negative balance keeps its minus while the amounts lose theirs. The Unicode minus
  // before 2.40 counts like a hyphen. Day-first statements give their dates as year-month-day;
  // month-first ones stay in the printed order, with the year added where it was missing.
  const std::vector<Case> cases = {
      {"card with posting dates and signed credits",
       {"Card statement  Credit limit $5,000", "01/15 01/14 GROCERY STORE 45.67",
        "01/16 01/17 Pymt - Thank You -$2,422.24", "01/18 01/20 REFUND SHOP -$29.99",
        "12/30 01/02 FUEL 40.00", "01/21 01/22 BOOKS 12.00"},
       {{"1/14/2024", "GROCERY STORE", "$45.67", "", ""},
        {"1/16/2024", "Pymt - Thank You", "", "$2,422.24", ""},
        {"1/18/2024", "REFUND SHOP", "", "$29.99", ""},
        {"12/30/2023", "FUEL", "$40.00", "", ""},
        {"1/21/2024", "BOOKS", "$12.00", "", ""}},
       PdfSides::SignedCredits},
      {"bank lines with signed debits",
       {"Account statement", "05/02/2024 BAKERY CORNER -6.80", "05/03/2024 REFUND WEBSHOP +19.99",
        "05/04/2024 RENT -800.00", "05/05/2024 TRAM \u22122.40", "05/07/2024 1043 -250.00"},
       {{"05/02/2024", "BAKERY CORNER", "$6.80", "", ""},
        {"05/03/2024", "REFUND WEBSHOP", "", "$19.99", ""},
        {"05/04/2024", "RENT", "$800.00", "", ""},
        {"05/05/2024", "TRAM", "$2.40", "", ""},
        {"05/07/2024", "1043", "$250.00", "", ""}},  // a cheque's number says enough
       PdfSides::SignedDebits},
      {"signed amounts beside a running balance",
       {"05/01/2024 Opening balance 100.00", "05/02/2024 SALARY 50.00 150.00",
        "05/03/2024 SHOP -20.00 130.00", "05/04/2024 OVERDRAWN -200.00 -70.00"},
       {{"05/02/2024", "SALARY", "", "$50.00", "$150.00"},
        {"05/03/2024", "SHOP", "$20.00", "", "$130.00"},
        {"05/04/2024", "OVERDRAWN", "$200.00", "", "-$70.00"}},
       PdfSides::Balance},
      {"the decimal comma and dotted dates",
       {"Kontoauszug", "Zeitraum 01.03.2024 bis 31.03.2024", "04.03.2024 REWE Markt -42,10",
        "05.03.2024 Gehalt ACME 2.500,00", "14.03.2024 Miete -1.250,00"},
       {{"2024-03-04", "REWE Markt", "$42.10", "", ""},
        {"2024-03-05", "Gehalt ACME", "", "$2,500.00", ""},
        {"2024-03-14", "Miete", "$1,250.00", "", ""}},
       PdfSides::SignedDebits},
      {"debits signed with a minus after the figure",
       {"Account statement", "05/02/2024 GROCER 42.10-", "05/03/2024 SALARY 2,500.00",
        "05/04/2024 RENT 800.00-"},
       {{"05/02/2024", "GROCER", "$42.10", "", ""},
        {"05/03/2024", "SALARY", "", "$2,500.00", ""},
        {"05/04/2024", "RENT", "$800.00", "", ""}},
       PdfSides::SignedDebits},
      {"day-first card under its summary line",
       {"Statement date Payment due date Credit limit Current balance Minimum payment",
        "01-07-2023 24-07-2023 S$22,800 S$22,058.11 S$50.00", "05-07-2023 HAWKER CENTRE S$12.50",
        "09-07-2023 TAXI S$18.20", "14-07-2023 PAYMENT RECEIVED -S$500.00"},
       {{"2023-07-05", "HAWKER CENTRE", "$12.50", "", ""},
        {"2023-07-09", "TAXI", "$18.20", "", ""},
        {"2023-07-14", "PAYMENT RECEIVED", "", "$500.00", ""}},
       PdfSides::SignedCredits},
  };
  for (const Case& c : cases) {
    std::string page;
    // The line breaks matter, as the text method reads one transaction from each line.
    for (const std::string& line : c.lines) page += line + "\n";
    // The dates are read from the same page, so the order of day and month that the statement
    // implies takes part in the result.
    const PdfMethodResult result = extract_from_text({page}, read_statement_dates({page}));
    EXPECT_EQ(rows_as_text(result.tables), c.rows) << c.name;
    EXPECT_EQ(result.sides, c.sides) << c.name;
  }
}

// A currency without cents: "23.990" is no "23.99" but 23,990, where every mark of the
// statement's figures stands before three digits or the currency it names has no minor
// unit; a number the description ends with stays in it. A currency of three decimals, or
// one figure with cents, keeps the marks decimal: the three decimals of that currency read,
// those of a statement with cents are no amount.
TEST(PdfTextMethod, WholeUnitsOfACurrencyWithoutCents) {
  base::FixedClock clock(local_day(2024, 6, 1));
  // In the first case the balance chain confirms the whole units: 976,010 - 1,500 = 974,510, then
  // + 850,000 = 1,824,510, then - 700 = 1,823,810. The 3 of "CUOTA 3" stays in the description.
  // The cells carry a dollar sign and two decimals whatever the currency, and KWD 1,850.125 is
  // rounded to 1,850.13. In the last case 2.50 proves cents, so the line with 23.990 gives no row.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    Rows rows;
  } cases[] = {
      {"points before three digits, with a running balance",
       {"Cartola", "04/03/2024 Lider -23.990 976.010", "05/03/2024 Metro -1.500 974.510",
        "20/03/2024 Sueldo 850.000 1.824.510", "25/03/2024 Farmacia CUOTA 3 -700 1.823.810"},
       {{"2024-03-04", "Lider", "$23,990.00", "", "$976,010.00"},
        {"2024-03-05", "Metro", "$1,500.00", "", "$974,510.00"},
        {"2024-03-20", "Sueldo", "", "$850,000.00", "$1,824,510.00"},
        {"2024-03-25", "Farmacia CUOTA 3", "$700.00", "", "$1,823,810.00"}}},
      {"a currency word before each figure",
       {"Reikningsyfirlit", "03.01.2024 Bonus kr. -4.590", "05.01.2024 Laun kr. 350.000",
        "09.01.2024 Straeto kr. -490"},
       {{"2024-01-03", "Bonus", "$4,590.00", "", ""},
        {"2024-01-05", "Laun", "", "$350,000.00", ""},
        {"2024-01-09", "Straeto", "$490.00", "", ""}}},
      {"the code after each figure names a currency without cents",
       {"Cartola", "04/03/2024 Lider -700 CLP", "15/03/2024 Sueldo 850 CLP"},
       {{"2024-03-04", "Lider", "$700.00", "", ""}, {"2024-03-15", "Sueldo", "", "$850.00", ""}}},
      {"the statement names its currency",
       {"Moneda: CLP", "04/03/2024 Lider -23,990", "15/03/2024 Sueldo 850,000"},
       {{"2024-03-04", "Lider", "$23,990.00", "", ""},
        {"2024-03-15", "Sueldo", "", "$850,000.00", ""}}},
      {"a currency of three decimals",
       {"Currency: KWD", "04/03/2024 Grocer -1.250", "05/03/2024 Salary 1,850.125"},
       {{"04/03/2024", "Grocer", "$1.25", "", ""}, {"05/03/2024", "Salary", "", "$1,850.13", ""}}},
      {"a figure with cents among them",
       {"Cartola", "04/03/2024 Lider -23.990", "05/03/2024 Kiosk -2.50"},
       {{"05/03/2024", "Kiosk", "$2.50", "", ""}}},
  };
  for (const auto& c : cases) {
    std::string page;
    for (const std::string& line : c.lines) page += line + "\n";
    // Dates such as 15/03 or 20/03 also settle the order here; the KWD statement has no day above
    // 12, so 04/03/2024 stays month-first.
    const PdfMethodResult result = extract_from_text({page}, read_statement_dates({page}));
    EXPECT_EQ(rows_as_text(result.tables), c.rows) << c.name;
  }
}

TEST(PdfTextMethod, YearlessDatesAcrossTheTurnOfTheYear) {
  struct Case {
    // Each case brings its own today, because the same yearless line can belong to different years
    // depending on when it is read.
    base::Clock::LocalTime now;
    int statement_year;
    std::vector<std::string> lines;
    std::vector<std::string> dates;
  };
  // With December and January both present, the early months move to the year after the December
  // rows. In the second case 12/20 under 2025 would be ten months ahead of 5 February 2025, so it
  // becomes 2024 while 01/04 stays in 2025. Leading zeros are dropped when a year is added.
  const std::vector<Case> cases = {
      // Read in February 2025 under 2024: the January row belongs to 2025.
      {local_day(2025, 2, 10),
       2024,
       {"12/28 Gift 5.00", "1/03 Coffee 2.00"},
       {"12/28/2024", "1/3/2025"}},
      // A December row read early in the year under that year lies ahead: last year.
      {local_day(2025, 2, 5),
       2025,
       {"12/20 Gift 5.00", "01/04 Tea 1.00"},
       {"12/20/2024", "1/4/2025"}},
      // No rollover without an autumn month.
      {local_day(2024, 7, 1),
       2024,
       {"02/27 Gift 5.00", "03/01 Tea 1.00"},
       {"2/27/2024", "3/1/2024"}},
      // An impossible date stays as rebuilt.
      {local_day(2024, 7, 1), 2024, {"02/30 Odd 5.00"}, {"2/30/2024"}},
  };
  for (const Case& c : cases) {
    // Made inside the loop, before the extraction, so that each case runs under its own date and
    // the clock is released before the next one.
    base::FixedClock clock(c.now);
    std::string text;
    for (const auto& line : c.lines) text += line + "\n";
    const PdfMethodResult result = extract_from_text({text}, in_year(c.statement_year));
    std::vector<std::string> dates;
    // The first cell is dereferenced unchecked: a row from the text method has a date, even an
    // impossible one such as 2/30/2024.
    for (const PdfRow& row : result.tables) dates.push_back(*row[0]);
    EXPECT_EQ(dates, c.dates) << text;
  }
}

TEST(PdfDataframe, PadsCutsAndCleans) {
  // The first row has a missing second cell and no third one at all; both must come out as empty
  // text, so that each row is as wide as the headers.
  const formats::Table table =
      tables_to_dataframe({{"a", std::nullopt}, {"b\n c", "x", "extra"}}, {"One", "Two", "Three"});
  ASSERT_EQ(table.row_count(), 2u);
  EXPECT_EQ(table.at(0, "Two").text, "");
  EXPECT_EQ(table.at(0, "Three").text, "");
  EXPECT_EQ(table.at(1, "One").text, "b c");
  EXPECT_EQ(table.rows[1].size(), 3u);
  EXPECT_EQ(tables_to_dataframe({}, {"One"}).row_count(), 0u);
  // Without headers there is nothing to name the cells by, so the table has no columns even though
  // a row was given.
  EXPECT_TRUE(tables_to_dataframe({{"a"}}, {}).columns.empty());
}

class PdfExtractionFiles : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test has its own folder and may
  // reuse file names freely.
  pdf_test::TempFolder dir;
};

// A table with ruled lines keeps its own three headers; it is not recast into the five statement
// columns that the other two methods give.
TEST_F(PdfExtractionFiles, RuledTableIsReadByTheTableMethod) {
  const auto file = dir / "ruled.pdf";
  pdf_test::write_ruled_table(file, {"Date", "Description", "Amount"}, 30);
  const PdfExtraction result = extract_tables_from_pdf(file);
  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.page_count, 1);
  EXPECT_THAT(result.headers, ElementsAre("Date", "Description", "Amount"));
  ASSERT_EQ(result.row_count, 30);
  // The first data row stands directly below the header, so its presence at index 0 shows that the
  // header was not taken as data.
  EXPECT_THAT(rows_as_text({result.tables[0]}).front(),
              ElementsAre("01/11/2024", "Shop number 1", "1.25"));
  ASSERT_TRUE(result.quality_report);
  EXPECT_EQ(result.quality_report->grade, "excellent");
  EXPECT_DOUBLE_EQ(*result.quality_score, 1.0);
}

TEST_F(PdfExtractionFiles, SummaryTableIsKeptOnlyWhenNothingElseReads) {
  const auto file = dir / "summary.pdf";
  // Six rows are enough for the table method, but these headers name no date column, so the result
  // does not count as transactions. It is held back while the other methods try and is returned
  // when they find nothing.
  pdf_test::write_ruled_table(file, {"Period", "Total fees", "Total interest"}, 6);
  const PdfExtraction result = extract_tables_from_pdf(file);
  ASSERT_TRUE(result.success);
  EXPECT_THAT(result.headers, ElementsAre("Period", "Total fees", "Total interest"));
  EXPECT_EQ(result.row_count, 6);
}

TEST_F(PdfExtractionFiles, PositionalColumnsWithYearCorrection) {
  // The clock stands just after the period, but the years must follow the period: December rows go
  // to 2024 and January rows to 2025.
  base::FixedClock clock(local_day(2025, 1, 20));
  const auto file = dir / "positional.pdf";
  // The third cell holds deposits and the fourth withdrawals, the reverse of the debit and credit
  // order in the result. Three of the eight lines make no row: the opening balance, the credit
  // limit and the line with only a balance.
  pdf_test::write_positional(file, "Statement period December 15, 2024 to January 14, 2025",
                             {{"12/16", "Beginning balance", "", "", "100.00"},
                              {"12/20", "PAYROLL", "1,200.00", "", "1,300.00"},
                              {"12/28", "GROCERY STORE", "", "45.10", "1,254.90"},
                              {"12/30", "Credit limit", "", "1.00", ""},
                              {"01/02", "RENT", "", "900.00", "354.90"},
                              {"01/05", "REFUND", "10.00", "", "364.90"},
                              {"01/09", "FEE", "", "2.00", "362.90"},
                              {"01/10", "No amounts here", "", "", "362.90"}});
  const PdfExtraction result = extract_tables_from_pdf(file);
  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.headers, statement_headers());
  // The printed balances confirm the sides: 100.00 + 1,200.00 = 1,300.00, then 1,300.00 - 45.10 =
  // 1,254.90. Positional rows keep the leading zero of the month, which tells them apart from rows
  // of the text method.
  const Rows expected = {
      {"12/20/2024", "PAYROLL", "", "$1,200.00", "$1,300.00"},
      {"12/28/2024", "GROCERY STORE", "$45.10", "", "$1,254.90"},
      {"01/02/2025", "RENT", "$900.00", "", "$354.90"},
      {"01/05/2025", "REFUND", "", "$10.00", "$364.90"},
      {"01/09/2025", "FEE", "$2.00", "", "$362.90"},
  };
  EXPECT_EQ(rows_as_text(result.tables), expected);
  EXPECT_EQ(result.quality_report->grade, "excellent");
  // The columns are reported as the deciding evidence even though a running balance is printed as
  // well.
  EXPECT_EQ(result.sides, PdfSides::Columns);
}

// Debit and credit columns that differ only in position (no sign, no running balance) are
// read by where each amount stands under the headers, whatever their order, language or
// alignment; "0.00" is an empty cell, and a reference number may stand before the date.
TEST_F(PdfExtractionFiles, AmountsGoToTheColumnWhoseHeaderStandsAboveThem) {
  using pdf_test::right_at;
  using Line = std::vector<pdf_test::Placed>;
  // Puts the date at 50 and the description at 120, under the matching headers, then adds the
  // amounts at the positions the case gives. A line built without it, like the CHEQUE one, can
  // carry a number before its date.
  const auto row = [](std::string date, std::string text, Line amounts) {
    Line line{{50, std::move(date)}, {120, std::move(text)}};
    line.insert(line.end(), amounts.begin(), amounts.end());
    return line;
  };
  // What matters is the header above an amount and not its place in the line: Haben and "Money in"
  // stand left of their counterparts and still fill the credit cell. NOTHING MOVED has 0.00 on
  // both sides, which leaves no amount and so no row. The number 0004471 before the cheque's date
  // does not reach the description.
  const struct {
    const char* name;
    std::vector<Line> lines;
    Rows expected;
  } cases[] = {
      {"debits left of credits, both printed",
       {{{50, "Account statement"}},
        {{50, "Date"}, {120, "Description"}, right_at(380, "Debit"), right_at(460, "Credit")},
        row("03/02/2024", "COFFEE HOUSE", {right_at(380, "4.10"), right_at(460, "0.00")}),
        row("03/03/2024", "SALARY", {right_at(380, "0.00"), right_at(460, "1,850.00")}),
        row("03/04/2024", "GROCER", {right_at(380, "55.00"), right_at(460, "0.00")}),
        row("03/05/2024", "REFUND", {right_at(380, "0.00"), right_at(460, "20.00")}),
        row("03/06/2024", "RENT", {right_at(380, "900.00"), right_at(460, "0.00")}),
        row("03/07/2024", "NOTHING MOVED", {right_at(380, "0.00"), right_at(460, "0.00")})},
       {{"03/02/2024", "COFFEE HOUSE", "$4.10", "", ""},
        {"03/03/2024", "SALARY", "", "$1,850.00", ""},
        {"03/04/2024", "GROCER", "$55.00", "", ""},
        {"03/05/2024", "REFUND", "", "$20.00", ""},
        {"03/06/2024", "RENT", "$900.00", "", ""}}},
      {"a French statement, a cheque's number before its date",
       {{{50, "Relevé de compte"}},
        {{50, "Date"}, {120, "Libellé"}, {350, "Débit"}, {440, "Crédit"}},
        row("02/03/2024", "PRLV EDF", {{350, "45,10"}}),
        row("05/03/2024", "VIR SALAIRE", {{440, "1.850,00"}}),
        row("15/03/2024", "CB CARREFOUR", {{350, "62,35"}, {440, "0,00"}}),
        {{10, "0004471"}, {55, "18/03/2024"}, {120, "CHEQUE"}, {350, "120,00"}},
        row("20/03/2024", "REMBOURSEMENT", {{440, "15,00"}})},
       {{"2024-03-02", "PRLV EDF", "$45.10", "", ""},
        {"2024-03-05", "VIR SALAIRE", "", "$1,850.00", ""},
        {"2024-03-15", "CB CARREFOUR", "$62.35", "", ""},
        {"2024-03-18", "CHEQUE", "$120.00", "", ""},
        {"2024-03-20", "REMBOURSEMENT", "", "$15.00", ""}}},
      {"a German statement, credits left of debits, and a balance",
       {{{50, "Kontoauszug"}},
        {{50, "Datum"},
         {120, "Buchungstext"},
         right_at(360, "Haben"),
         right_at(440, "Soll"),
         right_at(530, "Saldo")},
        row("13.05.2024", "GEHALT", {right_at(360, "2.400,00"), right_at(530, "3.400,00")}),
        row("14.05.2024", "MIETE", {right_at(440, "950,00"), right_at(530, "2.450,00")}),
        row("15.05.2024", "BAECKEREI", {right_at(440, "4,80"), right_at(530, "2.445,20")}),
        row("16.05.2024", "ERSTATTUNG", {right_at(360, "19,99"), right_at(530, "2.465,19")}),
        row("17.05.2024", "STROM", {right_at(440, "61,00"), right_at(530, "2.404,19")})},
       {{"2024-05-13", "GEHALT", "", "$2,400.00", "$3,400.00"},
        {"2024-05-14", "MIETE", "$950.00", "", "$2,450.00"},
        {"2024-05-15", "BAECKEREI", "$4.80", "", "$2,445.20"},
        {"2024-05-16", "ERSTATTUNG", "", "$19.99", "$2,465.19"},
        {"2024-05-17", "STROM", "$61.00", "", "$2,404.19"}}},
      {"money in before money out, and a balance",
       {{{50, "Date"},
         {120, "Details"},
         right_at(360, "Money in"),
         right_at(440, "Money out"),
         right_at(530, "Balance")},
        row("01/04/2024", "TRANSFER IN", {right_at(360, "300.00"), right_at(530, "1,300.00")}),
        row("01/05/2024", "CARD SHOP", {right_at(440, "12.00"), right_at(530, "1,288.00")}),
        row("01/08/2024", "CARD FUEL", {right_at(440, "40.00"), right_at(530, "1,248.00")}),
        row("01/09/2024", "INTEREST", {right_at(360, "0.50"), right_at(530, "1,248.50")}),
        row("01/10/2024", "CARD BOOKS", {right_at(440, "8.50"), right_at(530, "1,240.00")})},
       {{"01/04/2024", "TRANSFER IN", "", "$300.00", "$1,300.00"},
        {"01/05/2024", "CARD SHOP", "$12.00", "", "$1,288.00"},
        {"01/08/2024", "CARD FUEL", "$40.00", "", "$1,248.00"},
        {"01/09/2024", "INTEREST", "", "$0.50", "$1,248.50"},
        {"01/10/2024", "CARD BOOKS", "$8.50", "", "$1,240.00"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / "columns.pdf";
    // Each case overwrites the same file, so it has to be written before the extraction of that
    // case.
    pdf_test::write_placed_lines(file, c.lines);
    const PdfExtraction result = extract_tables_from_pdf(file);
    ASSERT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(result.headers, statement_headers());
    EXPECT_EQ(rows_as_text(result.tables), c.expected);
    // This holds for the two cases with a balance column too: the headers decide before the
    // balance is asked.
    EXPECT_EQ(result.sides, PdfSides::Columns);
  }
}

// Four rows are too few for the positional method, while the five in
// PositionalColumnsWithYearCorrection were enough. The same page is then read as text lines.
TEST_F(PdfExtractionFiles, FourPositionalRowsGiveWayToTheTextMethod) {
  base::FixedClock clock(local_day(2024, 7, 1));
  const auto file = dir / "short.pdf";
  pdf_test::write_positional(file, "Statement period June 1, 2024",
                             {{"06/02", "PAYROLL", "100.00", "", "100.00"},
                              {"06/03", "SHOP", "", "10.00", "90.00"},
                              {"06/04", "SHOP", "", "10.00", "80.00"},
                              {"06/05", "SHOP", "", "10.00", "70.00"}});
  const PdfExtraction result = extract_tables_from_pdf(file);
  ASSERT_TRUE(result.success);
  ASSERT_EQ(result.row_count, 4);
  EXPECT_EQ(*result.tables[0][0], "6/2/2024");  // the text method drops leading zeros
  // 100.00 less 10.00 leaves the printed 90.00.
  EXPECT_EQ(*result.tables[1][2], "$10.00");    // debit, by the balance chain
}

TEST_F(PdfExtractionFiles, TextLinesAcrossDecemberAndJanuary) {
  base::FixedClock clock(local_day(2025, 2, 1));
  // The opening balance starts a chain that has to survive the page break: 1,480.00 on page 1 less
  // 4.50 gives 1,475.50 on page 2, and 10.00 more gives 1,485.50. The "Printed" line holds a date
  // but no amount and makes no row.
  std::vector<std::string> lines = {"Statement period 12/15/24 through 01/14/25",
                                    "Printed 12/31/24", "12/16 Beginning balance 1,000.00",
                                    "12/20 PAYROLL DEPOSIT 500.00 1,500.00",
                                    "12/28 GROCERY STORE 20.00 1,480.00"};
  // Page 2 continues the list.
  lines.insert(lines.end(), 35, "");
  // After five lines and 35 blank ones these two fall on the second page, which the page count
  // below confirms.
  lines.insert(lines.end(), {"1/03 COFFEE 4.50 1,475.50", "1/10 REFUND 10.00 1,485.50"});
  pdf_test::write_text_lines(dir / "text.pdf", lines);
  const PdfExtraction result = extract_tables_from_pdf(dir / "text.pdf");
  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.page_count, 2);
  const Rows expected = {
      {"12/20/2024", "PAYROLL DEPOSIT", "", "$500.00", "$1,500.00"},
      {"12/28/2024", "GROCERY STORE", "$20.00", "", "$1,480.00"},
      {"1/3/2025", "COFFEE", "$4.50", "", "$1,475.50"},
      {"1/10/2025", "REFUND", "", "$10.00", "$1,485.50"},
  };
  EXPECT_EQ(rows_as_text(result.tables), expected);
  ASSERT_TRUE(result.quality_report);
  // Four rows can all be right and still be reported as few; the extraction succeeds and the
  // remark goes into the report.
  EXPECT_THAT(result.quality_report->issues, ElementsAre("Only 4 rows extracted (expected more)"));
  EXPECT_EQ(result.sides, PdfSides::Balance);
}

// A card statement that prints day/month without a year, across the turn of the year,
// with its totals at the end.
TEST_F(PdfExtractionFiles, DayMonthCardStatementTakesItsYearsFromThePeriod) {
  // March 2025 is far from the statement, so a row dated by the clock would show up at once as
  // 2024 or 2025.
  base::FixedClock clock(local_day(2025, 3, 1));
  const std::vector<std::string> lines = {"Card statement",
                                          "Statement period 16 December 2019 to 15 January 2020",
                                          "18/12 COFFEE HOUSE 4.50",
                                          "23/12 BOOKSHOP 23.99",
                                          "02/01 GROCER 61.20",
                                          "15/01 Total new charges 89.69",
                                          "15/01 Balance carried forward 89.69"};
  pdf_test::write_text_lines(dir / "card.pdf", lines);
  const PdfExtraction result = extract_tables_from_pdf(dir / "card.pdf");
  ASSERT_TRUE(result.success) << result.error.value_or("");
  // 18/12 fits the period only in 2019 and 02/01 only in 2020. The total and the balance carried
  // forward at the end are left out, although both have a date and an amount.
  EXPECT_EQ(rows_as_text(result.tables), (Rows{{"2019-12-18", "COFFEE HOUSE", "$4.50", "", ""},
                                               {"2019-12-23", "BOOKSHOP", "$23.99", "", ""},
                                               {"2020-01-02", "GROCER", "$61.20", "", ""}}));

  // Without a period line the statement's own date gives the years.
  pdf_test::write_text_lines(dir / "dated.pdf", {"Statement date 15.01.2020", lines[2], lines[4]});
  EXPECT_EQ(rows_as_text(extract_tables_from_pdf(dir / "dated.pdf").tables),
            (Rows{{"2019-12-18", "COFFEE HOUSE", "$4.50", "", ""},
                  {"2020-01-02", "GROCER", "$61.20", "", ""}}));
}

TEST_F(PdfExtractionFiles, FailuresCarryTheFailedReport) {
  test_pdf::PdfBuilder locked;
  // The page holds a line that would read as a transaction, so only the password can be the reason
  // for the failure.
  locked.new_page().text(50, 50, "01/02/2024 Secret 1.00").password("owner", "user");
  locked.save(dir / "locked.pdf");
  pdf_test::write_text_lines(dir / "empty.pdf", {"Terms and conditions", "Page 1 of 1"});
  // The stream is a temporary, so the file is closed, and its content written out, before the next
  // statement runs.
  std::ofstream(dir / "junk.pdf") << "junk";
  test_pdf::PdfBuilder scan;
  // A page with a picture and no text layer, so there are no characters to read.
  scan.new_page().image(40, 40, 500);
  scan.save(dir / "scan.pdf");

  struct Case {
    std::string file;
    std::string error;
    int pages;
  };
  // The page count separates two kinds of failure: files that could not be opened report 0 pages,
  // while those opened but without transactions report their real count.
  const std::vector<Case> cases = {
      {"locked.pdf", std::string(kPdfProtectedError), 0},
      {"empty.pdf", std::string(kPdfNoDataError), 1},
      {"scan.pdf", std::string(kPdfNoDataError), 1},
      {"junk.pdf", "Error reading PDF: Could not open the file as a PDF document", 0},
  };
  for (const Case& c : cases) {
    const PdfExtraction result = extract_tables_from_pdf(dir / c.file);
    EXPECT_FALSE(result.success) << c.file;
    EXPECT_EQ(result.error, c.error) << c.file;
    EXPECT_EQ(result.page_count, c.pages) << c.file;
    // A failed extraction still carries a report, with the error as its single issue and a score
    // of 0.0, so a caller can show the reason without a special case.
    ASSERT_TRUE(result.quality_report) << c.file;
    EXPECT_EQ(result.quality_report->grade, "failed");
    EXPECT_THAT(result.quality_report->issues, ElementsAre(c.error));
    EXPECT_EQ(result.quality_score, 0.0);
  }
}

TEST(PdfResultJson, RoundTripKeepsMissingCellsAndOptionalFields) {
  PdfExtraction result;
  result.success = true;
  // The second cell is missing and not empty; the comparison of tables after the round trip fails
  // if the two are mixed up.
  result.tables = {{"a", std::nullopt}};
  result.headers = {"Date", "Amount"};
  result.row_count = 1;
  result.page_count = 2;
  result.quality_score = 0.85;
  // Filled by position. The two empty optionals at the end stand for fields that should be left
  // out of the JSON.
  result.quality_report = QualityReport{0.85, "good", {}, "ok", std::nullopt, std::nullopt};
  result.ai_extracted = true;
  const std::string json = extraction_to_json(result);
  // The result has a row_count of its own, so the search starts at the quality report. This holds
  // only while the outer row_count is written before the report.
  EXPECT_EQ(json.find("row_count", json.find("quality_report")), std::string::npos);
  const auto back = extraction_from_json(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tables, result.tables);
  EXPECT_TRUE(back->ai_extracted);
  EXPECT_EQ(back->quality_report->grade, "good");
  EXPECT_FALSE(back->quality_report->row_count);
  // An array is valid JSON but no extraction, and text that does not parse is refused in the same
  // way, by an empty result.
  EXPECT_FALSE(extraction_from_json("[1,2]"));
  EXPECT_FALSE(extraction_from_json("not json"));
}

}  // namespace
}  // namespace statements
