/*
 * Feeds OFX text, written to files first, through the same import call that takes CSV files, then
 * checks the counts, the error texts and the rows left in the ledger. Most tests go through run(),
 * which notes the row ids before the import so that it can report just the new rows; a second run
 * of the same file therefore shows whether repeats are recognised. The last test calls the memo
 * and description helpers directly, without a ledger. Amounts lose their sign on the way in, and
 * the direction is kept in transaction_type instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/clock.h"
#include "core/records/date_bounds.h"
#include "statements/commit/csv_importer.h"
#include "statements/import_test_support.h"
#include "statements/readers/ofx_reader.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// SGML 1.x: no closing tags on values, an empty ORG, one transaction posted after DTEND
// and repeated within the file.
constexpr const char* kSgml = R"(OFXHEADER:100
DATA:OFXSGML
VERSION:102
SECURITY:NONE
ENCODING:USASCII

<OFX>
<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>
<DTSERVER>20240131<LANGUAGE>ENG<FI><ORG></ORG><FID>1001</FI></SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STMTRS><CURDEF>USD
<BANKACCTFROM><BANKID>111<ACCTID>222<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20240101<DTEND>20240131
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-4.50<FITID>9001<NAME>COFFEE HOUSE<MEMO>COFFEE HOUSE 1234 Trace #12345 678</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240116<TRNAMT>-30.00<FITID>77<MEMO>CARD PURCHASE #4521 ENCANTO BISTRO</STMTTRN>
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240120<TRNAMT>1000.00<FITID>5<MEMO>DIRECT DEPOSIT PAYROLL</STMTTRN>
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240121<TRNAMT>0<FITID>6<MEMO>FEE REVERSAL</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240205<TRNAMT>-9.99<FITID>8<MEMO>LATE ONE</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240205<TRNAMT>-9.99<FITID>8<MEMO>LATE ONE</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240122<TRNAMT>abc<FITID>10<MEMO>BROKEN</STMTTRN>
</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
)";

// XML 2.x card statement.
constexpr const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE"?>
<OFX><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>USD</CURDEF>
<BANKTRANLIST><DTSTART>20240101</DTSTART><DTEND>20240131</DTEND>
<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240110120000[-5:EST]</DTPOSTED><TRNAMT>-15.005</TRNAMT><FITID>A1</FITID><NAME>STREAMING CO</NAME><MEMO>Monthly plan</MEMO></STMTTRN>
<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20240111</DTPOSTED><TRNAMT>250.00</TRNAMT><FITID>A2</FITID><NAME>VALTO</NAME><MEMO>VALTO PAYOUT</MEMO></STMTTRN>
<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240112</DTPOSTED><TRNAMT>-12.00</TRNAMT><FITID>A3</FITID><NAME>LEMSQZY</NAME><MEMO>Lemsqzy* app</MEMO></STMTTRN>
</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>
)";

class OfxImporterTest : public statements_test::ImportTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since add_category and session come from it.
    ImportTest::SetUp();
    // Passed in every request that run() builds, for rows that no rule or keyword places. Income
    // is never passed; the tests expect credits to reach it without being told.
    fallback_ = add_category("Fallback");
    income_ = add_category("Income");
    session().commit();
  }

  // What an import of the file gave, with the rows it added in the ledger's order.
  struct Outcome {
    struct Row {
      std::string date;    // "YYYY-MM-DD"
      std::string amount;  // two decimals
    };
    int added = 0;
    int failed = 0;
    std::vector<std::string> errors;
    std::vector<Row> rows;
  };

  // Imports one file and returns what it changed. The ledger is read before and after, and the
  // difference by id gives the new rows, so run() can be called repeatedly within a test.
  Outcome run(const std::filesystem::path& file) {
    statements::CsvImportRequest request;
    // The request names no format. A file called junk.ofx with plain prose inside still fails with
    // an OFX error, so the extension is enough to choose the reader.
    request.file_path = file;
    request.default_category_id = fallback_;
    request.account_name = "Card";
    request.account_kind = "credit";
    auto ctx = context();
    std::set<std::int64_t> earlier;
    for (const auto& row : ledger()) earlier.insert(row.id);
    const statements::ImportResult result = statements::import_csv_with_tags(ctx, request);
    // Filled by position, so the order of the fields in Outcome matters; rows starts empty and is
    // filled below.
    Outcome outcome{result.success_count, result.error_count, result.errors, {}};
    for (const auto& row : ledger()) {
      if (earlier.contains(row.id)) continue;
      outcome.rows.push_back(
          {base::format_date(core::day_of(row.date)), row.amount.to_cents_string()});
    }
    // Compares the file's own lines with the import result and the rows really stored, so each
    // test that uses run() checks this as well.
    statements_test::expect_every_line_accounted(file, result, outcome.rows.size());
    return outcome;
  }

  std::int64_t fallback_ = 0;
  std::int64_t income_ = 0;
};

// Seven transactions go in: five are stored, the one with the amount "abc" is an error, and the
// second copy of id 8 counts as neither.
TEST_F(OfxImporterTest, SgmlStatementImportsOnceWithCategoriesAndPaymentMethods) {
  // The only rule added here is for COFFEE, so the ENCANTO BISTRO row has to reach Dining Out by
  // the importer's own matching.
  const std::int64_t dining_out = add_category("Dining Out");
  const std::int64_t coffee = add_category("Coffee");
  rules_["COFFEE"] = {coffee, std::nullopt};
  session().commit();
  const auto file = write("bank.ofx", kSgml);

  const auto first = run(file);
  EXPECT_EQ(first.added, 5);
  EXPECT_EQ(first.failed, 1);
  ASSERT_EQ(first.errors.size(), 1u);
  // Transactions are numbered from zero: the broken one is the seventh in the file.
  EXPECT_THAT(first.errors[0], StartsWith("Transaction 6: Error: "));
  ASSERT_EQ(first.rows.size(), 5u);
  EXPECT_EQ(first.rows[0].date, "2024-01-15");
  EXPECT_EQ(first.rows[0].amount, "4.50");

  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 5u);
  struct Expected {
    const char* description;
    const char* amount;
    const char* type;
    std::int64_t category;
    const char* payment;
  };
  // In ledger order, which here is by date. The coffee memo loses its trace tail and already
  // contains the payee, so the payee is not repeated. The zero amount is kept and counts as
  // income, and the row after DTEND is stored like the others.
  const Expected expected[] = {
      {"COFFEE HOUSE 1234 (ID: 9001)", "4.50", "expense", coffee, "bank_transfer"},
      {"CARD PURCHASE #4521 ENCANTO BISTRO (ID: 77)", "30.00", "expense", dining_out, "debit_card"},
      {"DIRECT DEPOSIT PAYROLL (ID: 5)", "1000.00", "income", income_, "debit_card"},
      {"FEE REVERSAL (ID: 6)", "0.00", "income", income_, "bank_transfer"},
      {"LATE ONE (ID: 8)", "9.99", "expense", fallback_, "bank_transfer"},
  };
  const std::string notes = "Imported from OFX on " + base::format_date(base::Clock::today_local());
  // The size check above keeps the index within the five expected entries.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].description, expected[i].description);
    EXPECT_EQ(rows[i].amount.to_cents_string(), expected[i].amount);
    EXPECT_EQ(rows[i].transaction_type, expected[i].type);
    EXPECT_EQ(rows[i].category_id, expected[i].category);
    EXPECT_EQ(rows[i].payment_method, expected[i].payment);
    EXPECT_EQ(rows[i].notes, notes);
    EXPECT_EQ(rows[i].account_name, "Card");
    EXPECT_EQ(rows[i].account_kind, "credit");
  }

  // Keys cover every posted date, so the row dated after DTEND is found too.
  const auto second = run(file);
  EXPECT_EQ(second.added, 0);
  EXPECT_EQ(ledger().size(), 5u);
}

TEST_F(OfxImporterTest, XmlStatementBuildsDescriptionsAndAppliesMerchantRulesToExpensesOnly) {
  // Expected for the LEMSQZY debit alone; the VALTO credit stays under Income although this
  // category exists.
  const std::int64_t business = add_category("Business");
  session().commit();
  const auto result = run(write("card.qfx", kXml));
  EXPECT_EQ(result.added, 3);
  EXPECT_THAT(result.errors, ::testing::IsEmpty());
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].description, "STREAMING CO - Monthly plan (ID: A1)");
  // -15.005 is rounded half away from zero, giving 15.01.
  EXPECT_EQ(rows[0].amount.to_cents_string(), "15.01");
  // The posted time 12:00 and its [-5:EST] zone are dropped; only the calendar day is kept.
  EXPECT_THAT(base::format_datetime(rows[0].date), StartsWith("2024-01-10 00:00:00"));
  EXPECT_EQ(rows[0].category_id, fallback_);
  EXPECT_EQ(rows[1].description, "VALTO PAYOUT (ID: A2)");
  EXPECT_EQ(rows[1].category_id, income_);
  // Payee LEMSQZY is found in the memo without regard to case, so the memo stands alone. "Monthly
  // plan" does not contain its payee, and there the two are joined with a dash.
  EXPECT_EQ(rows[2].description, "Lemsqzy* app (ID: A3)");
  EXPECT_EQ(rows[2].category_id, business);
}

TEST_F(OfxImporterTest, CsvImporterHandsOfxFilesOver) {
  // Only the path is set, so the import must work with the request's defaults for category and
  // account.
  statements::CsvImportRequest request;
  request.file_path = write("hand.ofx", kXml);
  auto ctx = context();
  const auto result = statements::import_csv_with_tags(ctx, request);
  EXPECT_EQ(result.success_count, 3);
  EXPECT_EQ(result.error_count, 0);
}

TEST_F(OfxImporterTest, UnreadableStatementsFailAsAWhole) {
  // Three ways to fail: text that is no OFX, a transaction list outside any statement, and a path
  // that is never written. Each counts as one failure for the whole file.
  const std::filesystem::path files[] = {
      write("junk.ofx", "hello, not a statement"),
      write("nostatement.ofx",
            "<OFX><BANKTRANLIST><STMTTRN><DTPOSTED>20240101<TRNAMT>1</STMTTRN>"
            "</BANKTRANLIST></OFX>"),
      folder_ / "missing.ofx",
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto result = run(file);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.failed, 1);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_THAT(result.errors[0], StartsWith("Error parsing OFX file: "));
  }
  EXPECT_TRUE(ledger().empty());
}

// A statement that states no period takes it from its rows' dates; an undated row fails alone.
TEST_F(OfxImporterTest, StatementWithoutPeriodImportsItsDatedRows) {
  const auto file = write("noperiod.ofx",
                          "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
                          "<STMTTRN><DTPOSTED>20240105<TRNAMT>-3.00<FITID>1<NAME>TEA</STMTTRN>"
                          "<STMTTRN><TRNAMT>-4.00<FITID>2<NAME>UNDATED</STMTTRN>"
                          "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
  const auto result = run(file);
  EXPECT_EQ(result.added, 1);
  EXPECT_THAT(result.errors, ElementsAre("Transaction 1: Error: missing posted date"));
  EXPECT_EQ(run(file).added, 0);  // found again within the window of its own dates
}

TEST_F(OfxImporterTest, FailingCommitWritesNothing) {
  // The table name is quoted because TRANSACTION is an SQL keyword. The trigger refuses every
  // insert, so three readable rows end as a single commit error and not as three row errors.
  session().execute(
      "CREATE TRIGGER refuse_rows BEFORE INSERT ON \"transaction\" "
      "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  const auto result = run(write("fk.ofx", kXml));
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.failed, 1);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_THAT(result.errors[0], StartsWith("Error committing transactions: "));
  EXPECT_TRUE(ledger().empty());
}

TEST(OfxText, MemoCleaningAndDescriptions) {
  // A trace number is cut only at the end of the memo, along with a stray brace before it; a
  // trailing date and time go with their comma. Text after the trace number, as in "is mine",
  // keeps it in place.
  EXPECT_EQ(statements::clean_ofx_memo("COFFEE HOUSE 1234 Trace #12345 678"), "COFFEE HOUSE 1234");
  EXPECT_EQ(statements::clean_ofx_memo("REFUND }Trace #42"), "REFUND");
  EXPECT_EQ(statements::clean_ofx_memo("POS PURCHASE, 01-15-2024 @ 14:30"), "POS PURCHASE");
  EXPECT_EQ(statements::clean_ofx_memo("Trace #12 is mine"), "Trace #12 is mine");

  const base::Date day{std::chrono::year{2024}, std::chrono::month{1}, std::chrono::day{15}};
  // The id is appended unless it is empty or already in the text, as 55 is in "REF 55". The day is
  // used only when memo and payee are both empty.
  const struct {
    const char* memo;
    const char* payee;
    const char* fitid;
    const char* expected;
  } cases[] = {
      {"ONLINE STORE MKTPLACE PMTS", "ONLINE STORE", "", "ONLINE STORE MKTPLACE PMTS"},
      {"Monthly plan", "STREAMING CO", "", "STREAMING CO - Monthly plan"},
      {"", "", "9001", "Transaction on 2024-01-15 (ID: 9001)"},
      {"", "PAYEE ONLY", "", "PAYEE ONLY"},
      {"REF 55", "", "55", "REF 55"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statements::ofx_description(c.memo, c.payee, c.fitid, day), c.expected);
  }
}

}  // namespace
