/*
 * Sends statement files through import_csv_with_tags and compares the ledger rows, counts and
 * error texts that come out. A test typically writes a file into the fixture's folder, fills a
 * CsvImportRequest with the column names and calls run, which does the import and checks its
 * accounting; ledger() then reads the rows back. Database, keyword rules and folder belong to the
 * fixture, and tests that need earlier rows, categories or rules commit them before the import.
 * Some tests import repeatedly into one ledger, so the order of their steps matters.
 * detect_dayfirst is tried at the end on tables built in memory.
 */
#include "statements/commit/csv_importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/maintenance.h"
#include "formats/xlsx.h"
#include "ledger/categories/keyword_rules.h"
#include "planning/income/income_sources.h"
#include "statements/import_test_support.h"

namespace {

using statements::CsvImportRequest;
using statements::import_csv_with_tags;
using ::testing::ElementsAre;

class CsvImporterTest : public statements_test::ImportTest {
 protected:
  statements::ImportResult run(const CsvImportRequest& request) {
    auto ctx = context();
    // Taken before the import so that the difference counts this import's rows alone; the third
    // import of the bank test gives 8 - 5 = 3. The subtraction is unsigned, so it relies on an
    // import not shrinking the ledger.
    const std::size_t before = ledger().size();
    statements::ImportResult result = import_csv_with_tags(ctx, request);
    statements_test::expect_every_line_accounted(request.file_path, result,
                                                 ledger().size() - before);
    return result;
  }

  // Builds the request for a file with one signed amount column; callers add the account, flip or
  // type column afterwards. The test with separate debit and credit columns fills its request by
  // hand, since this helper sets amount_column.
  static CsvImportRequest columns(std::filesystem::path file, std::string date,
                                  std::string description, std::string amount) {
    CsvImportRequest request;
    request.file_path = std::move(file);
    request.date_column = std::move(date);
    request.description_column = std::move(description);
    request.amount_column = std::move(amount);
    return request;
  }
};

// The text holds the time as well as the day, as in "2024-01-15 00:00:00", which is why the tests
// compare its beginning with StartsWith.
std::string day_of(const core::Transaction& t) {
  return base::format_datetime(t.date);
}

// A repeat is judged by number, not mere presence. The file holds two equal bus fares and the
// ledger none, so both are stored; on the second import the ledger holds two and both are repeats.
// Three preamble lines, one of them blank, precede the header and count neither as rows nor as
// errors.
TEST_F(CsvImporterTest, BankFileWithPreambleImportsOnceAndKeepsSameDayRepeats) {
  const std::int64_t dining = add_category("Dining");
  rules_["COFFEE"] = {dining, "credit_card"};
  session().commit();
  const auto file = write("bank.csv",
                          "Account Statement\n"
                          "Account Number: 1234\n"
                          "\n"
                          "Date,Description,Amount\n"
                          "01/15/2024,COFFEE SHOP,-4.50\n"
                          "01/15/2024,BUS FARE,-2.75\n"
                          "01/15/2024,BUS FARE,-2.75\n"
                          "01/16/2024,SALARY ACME,2500.005\n"
                          "01/17/2024,GROCERY MART,\"-1,234.56\"\n");
  CsvImportRequest request = columns(file, "Date", "Description", "Amount");
  request.account_name = "Everyday Checking";
  request.account_kind = "bank";

  const auto first = run(request);
  EXPECT_EQ(first.success_count, 5);
  EXPECT_EQ(first.error_count, 0);
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 5u);
  const std::int64_t uncategorized = category_id("Uncategorized");
  const std::int64_t income = category_id("Income");
  struct Expected {
    const char* date;
    const char* description;
    // Stored without its sign, which goes into the type: "-4.50" becomes 4.50 and expense. Half a
    // cent rounds up, 2500.005 to 2500.01, and the comma in the quoted "-1,234.56" separates
    // thousands.
    const char* amount;
    const char* type;
    // The rule's category where a keyword hits; otherwise the type decides, Income for income and
    // Uncategorized for expenses.
    std::int64_t category;
    const char* payment;
  };
  const Expected expected[] = {
      {"2024-01-15 00:00:00", "COFFEE SHOP", "4.50", "expense", dining, "credit_card"},
      {"2024-01-15 00:00:00", "BUS FARE", "2.75", "expense", uncategorized, "debit_card"},
      {"2024-01-15 00:00:00", "BUS FARE", "2.75", "expense", uncategorized, "debit_card"},
      {"2024-01-16 00:00:00", "SALARY ACME", "2500.01", "income", income, "debit_card"},
      {"2024-01-17 00:00:00", "GROCERY MART", "1234.56", "expense", uncategorized, "debit_card"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT(day_of(rows[i]), ::testing::StartsWith(expected[i].date));
    EXPECT_EQ(rows[i].description, expected[i].description);
    EXPECT_EQ(rows[i].amount.to_cents_string(), expected[i].amount);
    EXPECT_EQ(rows[i].transaction_type, expected[i].type);
    EXPECT_EQ(rows[i].category_id, expected[i].category);
    EXPECT_EQ(rows[i].payment_method, expected[i].payment);
    EXPECT_EQ(rows[i].account_name, "Everyday Checking");
    EXPECT_EQ(rows[i].account_kind, "bank");
    EXPECT_EQ(rows[i].tags, std::nullopt);
  }

  const auto second = run(request);
  EXPECT_EQ(second.success_count, 0);
  EXPECT_EQ(second.error_count, 0);
  EXPECT_EQ(ledger().size(), 5u);

  // Same day, amount and type as a ledger row but another description is new; a third fare
  // where the ledger holds two is new; an income row of an expense's amount is new.
  request.file_path = write("later.csv",
                            "Date,Description,Amount\n"
                            "01/15/2024,TEA SHOP,-4.50\n"
                            "01/15/2024,BUS FARE,-2.75\n"
                            "01/15/2024,BUS FARE,-2.75\n"
                            "01/15/2024,BUS FARE,-2.75\n"
                            "01/17/2024,GROCERY MART,\"1,234.56\"\n");
  const auto third = run(request);
  EXPECT_EQ(third.success_count, 3);
  EXPECT_EQ(ledger().size(), 8u);
}

// A row repeats only the stored rows of its own account: rows without a label (none or an
// empty one) match rows without one, and a label matches itself alone.
TEST_F(CsvImporterTest, RepeatsAreSoughtInTheRowsOwnAccount) {
  const std::int64_t bought = add_category("Bought");
  for (const char* label : {"", "Visa card"}) {
    // NULLIF stores NULL for an empty label, so the two seeded rows differ only in having an
    // account name or none.
    session().execute(
        "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
        "account_name) VALUES (15.99, 'NETFLIX.COM', '2024-03-05 00:00:00', ?, 'expense', "
        "NULLIF(?, ''))",
        bought, std::string(label));
  }
  session().commit();
  const auto file = write("card.csv", "Date,Description,Amount\n2024-03-05,NETFLIX.COM,-15.99\n");
  const struct {
    std::optional<std::string> account;
    int duplicates;
  } cases[] = {{std::nullopt, 1}, {"", 1}, {"Visa card", 1}, {"Mastercard", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account.value_or("(none)"));
    CsvImportRequest request = columns(file, "Date", "Description", "Amount");
    request.account_name = c.account;
    const auto result = run(request);
    EXPECT_EQ(result.fates.count(statements::Fate::duplicate), c.duplicates);
    // The account with no earlier row gets one from its import. Deleting it keeps each case facing
    // just the two seeded rows.
    session().execute("DELETE FROM \"transaction\" WHERE account_name = 'Mastercard'");
    session().commit();
  }
}

// Rows written by other means keep amounts that SQL rounds to cents otherwise than the
// importer (half cents held as binary fractions, whole numbers held as integers): a file of
// the same rows, amounts as the ledger shows them, is still wholly a repeat, whether the
// expense rows are sought through the start-up's index of expense amounts (once the month
// holds rows enough for the seeks to be the cheaper road) or by the scan of the statement's
// dates that income rows always take. A row a cent off is no repeat.
TEST_F(CsvImporterTest, RowsOfAmountsSqlRoundsOtherwiseAreStillRepeats) {
  const std::int64_t bought = add_category("Bought");
  for (const char* type : {"expense", "income"}) {
    for (const char* amount : {"1.005", "2.675", "0.125", "7", "1234.565", "10.0049"}) {
      session().execute(
          "INSERT INTO \"transaction\" (amount, description, date, category_id, "
          "transaction_type) VALUES (?, ?, '2024-02-01 09:30:00', ?, ?)",
          std::string(amount), std::string("RAW ") + amount, bought, std::string(type));
    }
  }
  session().commit();
  std::string csv = "Date,Description,Amount\n";
  for (const auto& row : ledger()) {
    // The file repeats each amount as the ledger prints it in cents, with a minus put back for
    // expenses. The date must be read month first, as 1 February; read as 2 January, no line would
    // meet its stored row.
    csv += "02/01/2024," + *row.description + "," + (row.transaction_type == "expense" ? "-" : "") +
           row.amount.abs().to_cents_string() + "\n";
  }
  csv += "02/01/2024,RAW 7,-7.01\n02/01/2024,RAW 7,6.99\n";
  const auto file = write("raw.csv", csv);
  // The plain pass has to come first, since nothing in the loop undoes what the start-up
  // maintenance sets up.
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with the index of expense amounts" : "without it");
    if (indexed) {
      // Counts from 1 to 600 and stores as many expenses in the same month but on another day,
      // which fills the month without making any of them a match for the file's lines.
      session().execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
          "INSERT INTO \"transaction\" (amount, description, date, category_id, "
          "transaction_type) SELECT i, 'ELSEWHERE', '2024-02-15 09:30:00', ?, 'expense' FROM n",
          bought);
      session().commit();
      app::run_startup_maintenance(*database_);
    }
    const auto repeat = run(columns(file, "Date", "Description", "Amount"));
    EXPECT_EQ(repeat.fates.count(statements::Fate::duplicate), 12);
    EXPECT_EQ(repeat.success_count, 2);
    // Takes back the two rows just added; left in place they would make the next pass report 14
    // duplicates and no new row.
    session().execute("DELETE FROM \"transaction\" WHERE amount IN (7.01, 6.99)");
    session().commit();
  }
}

// A file large enough to be read in several stretches at once: refusals come back in file
// order, rules apply in every stretch, and a day whose rows straddle a stretch's end keeps
// them in file order.
TEST_F(CsvImporterTest, LargeFileKeepsFileOrderOfRefusalsAndRows) {
  const std::int64_t dining = add_category("Dining");
  rules_["COFFEE"] = {dining, std::nullopt};
  session().commit();
  constexpr int kRows = 40000;
  std::string csv = "Date,Description,Amount\n";
  std::vector<std::string> refusals;
  int coffees = 0;
  for (int i = 0; i < kRows; ++i) {
    // Hits i = 5, 9978, 19951, 29924 and 39897, five refusals spread over the file. The row number
    // in the message counts data lines from 1, so i = 5 is reported as row 6.
    if (i % 9973 == 5) {
      csv += "not a date,BAD,-1.00\n";
      refusals.push_back("Row " + std::to_string(i + 1) +
                         ": date \"not a date\" could not be read");
      continue;
    }
    // Whole-number division puts up to 1600 rows on a day: i = 0 gives 1 + 25 = 26 and the last
    // row 1 + 0 = 1. Day 13 needs a quotient of 12, which i = 19201 to 20800 yield.
    const int day = 1 + (kRows - i) / 1600;  // later rows, earlier days
    // Counted after the refused lines have left the loop, so only odd rows that are stored are in
    // the total.
    coffees += i % 2;
    csv += "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "," +
           (i % 2 ? "COFFEE " : "FARE ") + std::to_string(i) + ",-1.00\n";
  }
  const auto file = write("large.csv", csv);

  const auto result = run(columns(file, "Date", "Description", "Amount"));
  EXPECT_EQ(result.success_count, kRows - static_cast<int>(refusals.size()));
  EXPECT_EQ(result.error_count, static_cast<int>(refusals.size()));
  EXPECT_EQ(std::vector<std::string>(result.errors.begin(), result.errors.end()), refusals);
  EXPECT_EQ(
      session().scalar_int("SELECT COUNT(*) FROM \"transaction\" WHERE category_id = ?", dining),
      coffees);
  // The 13th holds rows 19201-20800 of the file, across its middle; one of them is refused.
  db::Statement day = session().prepare(
      "SELECT description FROM \"transaction\" WHERE date LIKE '2024-03-13%' ORDER BY id");
  std::vector<int> positions;
  while (day.step()) {
    const std::string description = day.get_text(0);
    positions.push_back(std::stoi(description.substr(description.find(' ') + 1)));
  }
  // 1600 rows less the refused one at i = 19951. A wrong count stops the test here, before front()
  // is asked of a vector that might be empty.
  ASSERT_EQ(positions.size(), 1599u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.front(), 19201);
}

TEST_F(CsvImporterTest, SemicolonFileWithDecimalCommasDayFirstAndSplitColumns) {
  // Windows-1252: 0xC9 is "É" and 0x80 the euro sign.
  const auto file = write("split.csv",
                          "Date;Description;Debit;Credit\n"
                          "13/01/2024;CAF\xC9 \x80 ZUID;61,98;\n"
                          "03/02/2024;LOON;;1.234,56\n"
                          "04/02/2024;NIETS;0,00;\n"
                          "05/02/2024;HUUR;(12,50);\n");
  CsvImportRequest request;
  request.file_path = file;
  request.date_column = "Date";
  request.description_column = "Description";
  request.amount_debit_column = "Debit";
  request.amount_credit_column = "Credit";

  const auto result = run(request);
  // Four lines but three rows and no error: the zero debit with an empty credit is passed over
  // silently.
  EXPECT_EQ(result.success_count, 3);
  EXPECT_THAT(result.errors, ::testing::IsEmpty());
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].description, "CAF\u00C9 \u20AC ZUID");
  EXPECT_THAT(day_of(rows[0]), ::testing::StartsWith("2024-01-13"));
  EXPECT_EQ(rows[0].amount.to_cents_string(), "61.98");
  // The side comes from the column that is filled, not from a sign: 61,98 under Debit is an
  // expense, 1.234,56 under Credit an income.
  EXPECT_EQ(rows[0].transaction_type, "expense");
  // 13/01/2024 can only be day first, and that reading holds for the whole file, so 03/02/2024 is
  // 3 February.
  EXPECT_THAT(day_of(rows[1]), ::testing::StartsWith("2024-02-03"));
  EXPECT_EQ(rows[1].amount.to_cents_string(), "1234.56");
  EXPECT_EQ(rows[1].transaction_type, "income");
  // A bracketed debit is read as the preview reads it, not dropped.
  EXPECT_EQ(rows[2].amount.to_cents_string(), "12.50");
  EXPECT_EQ(rows[2].transaction_type, "expense");
}

TEST_F(CsvImporterTest, SpreadsheetResolvesColumnsAndPrefersExtendedDescription) {
  formats::Table table;
  table.columns = {"Posting Date", "Description", "Extended Description", "Amount"};
  table.rows = {
      {formats::Cell::text_cell("2024-03-04"), formats::Cell::text_cell("POS"),
       formats::Cell::text_cell("POS 123 HARDWARE TOWN"), formats::Cell::text_cell("(12.50)")},
      {formats::Cell::text_cell("20240305"), formats::Cell::text_cell("DEP"),
       formats::Cell::text_cell("REFUND HARDWARE TOWN"), formats::Cell::text_cell("3.10")}};
  const auto file = folder_ / "statement.xlsx";
  formats::write_xlsx_text(table, file);

  // The table has no "Date" heading, so the request's name has to resolve to "Posting Date".
  // "Description" does exist, yet the text is taken from "Extended Description".
  const auto result = run(columns(file, "Date", "Description", "Amount"));
  EXPECT_EQ(result.success_count, 2);
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].description, "POS 123 HARDWARE TOWN");
  EXPECT_THAT(day_of(rows[0]), ::testing::StartsWith("2024-03-04"));
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[0].amount.to_cents_string(), "12.50");
  EXPECT_THAT(day_of(rows[1]), ::testing::StartsWith("2024-03-05"));
  EXPECT_EQ(rows[1].transaction_type, "income");
}

TEST_F(CsvImporterTest, BadRowsAreReportedAndSkippedWhileFlipAndTypeColumnDecide) {
  const auto file = write("rows.csv",
                          "Date,Description,Amount,Type\n"
                          "2024-03-04,A,(12.50),\n"
                          "2024-03-05,B,(12.50),Credit\n"
                          "not a date,C,1.00,\n"
                          "2024-03-06,D,$0.00,\n"
                          "2024-03-07,E,0.00,\n"
                          ",F,1.00,\n"
                          "1975-06-01,2024-02-10,-1.00,\n");
  CsvImportRequest request = columns(file, "Date", "Description", "Amount");
  // The flip turns the bracketed 12.50 of the first line, a negative amount, into income. The
  // second line has the same amount with the type Credit, which is taken as the final side;
  // flipping that as well would give an expense.
  request.flip_signs = true;
  request.type_column = "Type";

  const auto result = run(request);
  // "$0.00" reads as an amount: a zero, like "0.00".
  EXPECT_EQ(result.success_count, 5);
  EXPECT_EQ(result.error_count, 2);
  EXPECT_THAT(result.errors, ElementsAre("Row 3: date \"not a date\" could not be read",
                                         "Row 6: Missing date or amount, skipping"));
  // ledger() gives rows by date, not by file position: the last line, dated into February by its
  // description, comes first.
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 5u);
  // A text date before 1980 takes the date its description holds.
  EXPECT_THAT(day_of(rows[0]), ::testing::StartsWith("2024-02-10"));
  EXPECT_EQ(rows[1].transaction_type, "income");   // flipped sign
  EXPECT_EQ(rows[2].transaction_type, "income");   // the type column wins
  EXPECT_EQ(rows[3].transaction_type, "expense");  // zero is income, flipped
  EXPECT_EQ(rows[3].amount.to_cents_string(), "0.00");
  EXPECT_EQ(rows[4].amount.to_cents_string(), "0.00");
}

TEST_F(CsvImporterTest, AmountsBeyondTheColumnAreRefusedAndFarDatesKept) {
  const auto file = write("range.csv",
                          "Date,Description,Amount\n"
                          "2300-01-01,Far,5.00\n"
                          "2024-03-08,Huge,99999999999999999999.999\n"
                          "2024-03-09,Edge,\"-99,999,999.99\"\n");
  const auto result = run(columns(file, "Date", "Description", "Amount"));
  EXPECT_EQ(result.success_count, 2);
  EXPECT_THAT(result.errors,
              ElementsAre("Row 2: Amounts must be between -99,999,999.99 and 99,999,999.99. "
                          "Skipping"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  // The bounds are inclusive: -99,999,999.99 itself is accepted and, stored without its sign,
  // reads 99999999.99. The row is first because its date in 2024 precedes the one in 2300.
  EXPECT_EQ(rows[0].amount.to_cents_string(), "99999999.99");
  EXPECT_THAT(day_of(rows[1]), ::testing::StartsWith("2300-01-01"));
}

TEST_F(CsvImporterTest, WholeImportFailuresGiveOneError) {
  // No column of the file names a description, in any words.
  const auto csv = write("cols.csv", "Date,Zzz,Amount\n2024-01-01,X,1.00\n");
  const auto text = write("notes.txt", "Date,Description,Amount\n");
  CsvImportRequest no_amount = columns(csv, "Date", "Zzz", "Amount");
  // "Zzz" is named outright as the description here, so the missing amount column is the one thing
  // wrong with this request.
  no_amount.amount_column.reset();
  const struct {
    CsvImportRequest request;
    std::string error;
  } cases[] = {
      {columns(csv, "Date", "Description", "Amount"),
       "Missing required columns: Description column 'Description'. Available columns: Date, "
       "Zzz, Amount"},
      {no_amount,
       "Must specify either amount_column OR both amount_debit_column and amount_credit_column"},
      {columns(text, "Date", "Description", "Amount"), "Error reading file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto result = run(c.request);
    EXPECT_EQ(result.success_count, 0);
    EXPECT_EQ(result.error_count, 1);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_THAT(result.errors[0], ::testing::StartsWith(c.error));
  }
  // One look after the loop serves all three cases: a row stored by any of them would still be
  // here.
  EXPECT_TRUE(ledger().empty());
}

TEST_F(CsvImporterTest, DefaultCategoryNamingNoCategoryFallsBackToUncategorized) {
  const auto csv = write("one.csv", "Date,Description,Amount\n2024-01-01,X,-1.00\n");
  CsvImportRequest request = columns(csv, "Date", "Description", "Amount");
  // An id without a category does not refuse the row; it is stored under Uncategorized.
  request.default_category_id = 9999;
  EXPECT_EQ(run(request).success_count, 1);
  ASSERT_EQ(ledger().size(), 1u);
  EXPECT_EQ(ledger()[0].category_id, category_id("Uncategorized"));
}

TEST_F(CsvImporterTest, LedgerKeywordRulesCategoriseAndIncomeRowsAreLinked) {
  // This rule goes into the ledger itself instead of rules_, so the test builds its own context
  // with keyword_rule_matcher and does not use run.
  ledger::CategoryMapping rule;
  rule.keyword = "COFFEE";
  rule.category_id = add_category("Dining");
  rule.payment_method = "credit_card";
  rule.insert(session());
  planning::IncomeSource salary;
  salary.name = "Salary";
  // The file pays 2400.00 against the 2500.00 given here, so the link checked below does not rest
  // on equal amounts.
  salary.amount = base::Decimal("2500.00");
  salary.insert(session());
  session().commit();
  const auto csv = write("linked.csv",
                         "Date,Description,Amount\n"
                         "2024-01-15,COFFEE SHOP,-4.50\n"
                         "2024-01-16,SALARY ACME,2400.00\n");
  statements::ImportContext ctx{session(), folder_, statements::keyword_rule_matcher(session())};
  const auto result = import_csv_with_tags(ctx, columns(csv, "Date", "Description", "Amount"));
  EXPECT_EQ(result.success_count, 2);
  // The caller ends the import's unit; the income is linked after it.
  session().commit();
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].category_id, rule.category_id);
  EXPECT_EQ(rows[0].payment_method, "credit_card");
  EXPECT_EQ(rows[0].income_source_id, std::nullopt);
  EXPECT_EQ(rows[1].income_source_id, salary.id);
}

// Dotted day.month.year reads day-first unless a value proves month-first.
TEST(DetectDayfirst, FirstNumberAboveTwelveOrDots) {
  using V = std::vector<std::string>;
  const struct {
    V dates;
    // False stands for proven month-first as well as for nothing to go by: "01/13/2024" and
    // "1/2/2024" answer alike.
    bool day_first;
  } cases[] = {
      {{"13/01/2024"}, true},
      {{"31.12.23"}, true},
      {{"25-1-2024"}, true},
      {{"01/13/2024"}, false},
      {{"2024-01-31"}, false},
      {{"1/2/2024"}, false},
      {{}, false},
      {{"02.03.2018", "05.04.2018"}, true},
      {{"02.03.2018", "03.13.2018"}, false},
      {{"02/03/2018", "05/04/2018"}, false},
  };
  for (const auto& c : cases) {
    formats::Table table;
    table.columns = {"Date"};
    for (const auto& date : c.dates) table.rows.push_back({formats::Cell::text_cell(date)});
    // Each table ends in a missing cell, so detection has to pass over blanks; in the case without
    // dates it is the only cell.
    table.rows.push_back({formats::Cell::missing_cell()});
    EXPECT_EQ(statements::detect_dayfirst(table, 0), c.day_first)
        << ::testing::PrintToString(c.dates);
  }
}

}  // namespace
