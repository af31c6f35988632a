// The whole import road over HTTP: upload, preview, commit, and what the ledger holds after.

#include <fstream>

#include "base/clock.h"
#include "base/files.h"
#include "core/records/date_bounds.h"
#include "ledger/categories/keyword_rules.h"
#include "planning/income/income_sources.h"
#include "statements/import_road_support.h"
#include "statements/pdf_test_files.h"
#include "statements/plan/header_detection.h"
#include "support/xls_documents.h"

namespace {

using import_road::contains;
using import_road::form_token;

// Drives statement files in several formats through upload, preview and commit against a running
// test app, then checks the ledger rows and the files left in the imports folder. SetUp seeds a
// keyword rule and an income source, so the tests can see whether imported rows are matched to
// them. The order of calls matters: the upload creates the pending import, the preview shows it,
// and commit() takes its form token and pending file name from that preview page. commit() also
// compares the page's own counts with the ledger, so a test that commits checks more than its body
// shows.
class ImportRoadHttp : public import_road::ImportRoadTest {
 protected:
  void SetUp() override {
    ImportRoadTest::SetUp();
    db::Session session(app_.database());
    core::Category coffee;
    coffee.name = "Coffee";
    coffee.insert(session);
    // The id is read after insert() because the rule below and the tests' expectations need the
    // stored row's id.
    coffee_ = coffee.id;
    // A description containing COFFEE should get this category and the payment method
    // "credit_card". The statements below use varied texts such as COFFEE SHOP and COFFEE AM
    // MARKT, so a match on part of the description is enough.
    ledger::CategoryMapping rule{0, "COFFEE", coffee_, std::string("credit_card")};
    rule.insert(session);
    planning::IncomeSource salary;
    salary.name = "Salary";
    // The payroll rows in these tests sit close to this amount without equalling it: 2010.00,
    // 1990.00 and 1980.00 are at most 1 % away, so an exact comparison would not link them.
    salary.amount = base::Decimal("2000.00");
    salary.insert(session);
    salary_ = salary.id;
    // Without the commit, the requests the tests make would not find the seeded rows.
    session.commit();
  }

  std::int64_t coffee_ = 0;
  std::int64_t salary_ = 0;
};

// The column names stand on the fourth line, below a title, an account line and a blank one, so
// the import has to find the header itself. The two fares share date, text and amount and differ
// only in Balance, a column the tests do not map.
constexpr const char* kPreambleCsv =
    "Bank Statement\n"
    "Account Name,Everyday Checking\n"
    "\n"
    "Date,Description,Amount,Balance\n"
    "01/15/2024,COFFEE SHOP,-4.50,1200.00\n"
    "01/16/2024,BUS FARE,-2.75,1197.25\n"
    "01/16/2024,BUS FARE,-2.75,1194.50\n"
    "01/31/2024,PAYROLL ACME,2010.00,3204.50\n";

TEST_F(ImportRoadHttp, CsvWithPreambleFromPreviewToLedgerAndBack) {
  // Checked before the upload so that the picker entry found at the end can only come from this
  // import.
  EXPECT_FALSE(contains(client_->get("/transactions/").body, "Everyday ("));
  ASSERT_EQ(upload("statement.csv", kPreambleCsv, csv_columns("Everyday")).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "COFFEE SHOP"));
  // Signs as a ledger writes them need no note; the flip box stays.
  EXPECT_FALSE(contains(page, "data-sign-verdict"));
  EXPECT_TRUE(contains(page, "id=\"flip_signs\""));
  // Days 15, 16 and 31 cannot be months, so the dates read in one order only and there is nothing
  // to warn about.
  EXPECT_FALSE(contains(page, "data-date-warning"));
  EXPECT_TRUE(contains(page, "2024-01-15"));

  const auto done = commit(page, false);
  ASSERT_EQ(done.status, 302);
  EXPECT_TRUE(contains(done.location(), "/transactions/"));
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 4 transactions!"));

  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 4u);  // both identical fares of one day are kept
  EXPECT_EQ(rows[0].description, "COFFEE SHOP");
  // The ledger stores the size of the amount and puts its direction in transaction_type: -4.50
  // becomes 4.50 and "expense". Indexing the rows is reliable because ledger() orders them by
  // date, then id.
  EXPECT_EQ(rows[0].amount, base::Decimal("4.50"));
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[0].category_id, coffee_);
  EXPECT_EQ(rows[0].payment_method, "credit_card");
  EXPECT_EQ(rows[1].amount, base::Decimal("2.75"));
  EXPECT_EQ(rows[3].transaction_type, "income");
  EXPECT_EQ(rows[3].income_source_id, salary_);  // within 5 % of the salary
  for (const auto& row : rows) EXPECT_EQ(row.account_name, "Everyday");
  EXPECT_TRUE(contains(client_->get("/transactions/").body, "Everyday (4)"));  // the picker
  EXPECT_TRUE(import_files().empty());  // the upload leaves with the import

  // The same statement again adds nothing.
  const std::string again = import("statement.csv", kPreambleCsv, csv_columns("Everyday"));
  // Duplicates are judged against what the ledger already held, not within the file: both equal
  // fares went in the first time, and both are recognised now.
  EXPECT_TRUE(contains(again, "Import complete: 0 new transactions added."));
  EXPECT_EQ(ledger().size(), 4u);
}

// This card file writes purchases as positive amounts and the payment as negative. With the flip,
// 4.10 counts as -4.10 and becomes an expense, while -100.00 counts as 100.00 and becomes income.
TEST_F(ImportRoadHttp, FlipTurnsCardChargesIntoExpenses) {
  const std::string card =
      "Date,Description,Amount\n"
      "02/01/2024,COFFEE HOUSE,4.10\n"
      "02/02/2024,GROCER,55.00\n"
      "02/03/2024,PAYMENT - THANK YOU,-100.00\n";
  auto fields = csv_columns("Visa");
  fields.set("account_kind", "credit");
  ASSERT_EQ(upload("card.csv", card, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "You marked this account as a credit card"));
  EXPECT_TRUE(contains(page, "name=\"flip_signs\" value=\"on\" checked"));
  // commit() sends the flip from its argument and does not read the checkbox, so true here repeats
  // by hand what the pre-checked box would post.
  commit(page, true);
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[2].transaction_type, "income");
  EXPECT_EQ(rows[2].amount, base::Decimal("100.00"));
  EXPECT_EQ(rows[0].account_kind, "credit");
}

// The account's kind alone pre-selects nothing: a card file that already writes its
// purchases negative is imported as it stands.
TEST_F(ImportRoadHttp, CardFileWithNegativePurchasesIsNotFlipped) {
  const std::string card =
      "Date,Description,Amount\n"
      "02/01/2024,COFFEE HOUSE,-4.10\n"
      "02/02/2024,GROCER,-55.00\n"
      "02/03/2024,REFUND SHOES,20.00\n"
      "02/04/2024,PAYMENT - THANK YOU,100.00\n";
  auto fields = csv_columns("Mastercard");
  fields.set("account_kind", "credit");
  ASSERT_EQ(upload("card.csv", card, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "already writes its charges as negative amounts"));
  // The closing bracket straight after the value shows that the box is present without "checked";
  // the flip test above expects the same input with it.
  EXPECT_TRUE(contains(page, "name=\"flip_signs\" value=\"on\">"));
  commit(page, false);
  std::vector<std::string> rows;
  for (const auto& row : ledger()) {
    rows.push_back(row.amount.to_string() + " " + row.transaction_type);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"4.10 expense", "55.00 expense", "20.00 income",
                                            "100.00 income"}));
}

TEST_F(ImportRoadHttp, SemicolonFileWithDecimalCommas) {
  const std::string file =
      "Buchungstag;Verwendungszweck;Betrag\n"
      "15.01.2024;COFFEE AM MARKT;-4,50\n"
      "16.01.2024;MIETE;-1.234,56\n";
  const std::string flashes =
      import("konto.csv", file, csv_columns("Giro", "Buchungstag", "Verwendungszweck", "Betrag"));
  EXPECT_TRUE(contains(flashes, "Successfully imported 2 transactions!"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].amount, base::Decimal("4.50"));
  EXPECT_EQ(rows[0].category_id, coffee_);
  EXPECT_EQ(rows[1].amount, base::Decimal("1234.56"));
  EXPECT_EQ(base::format_date(core::day_of(rows[1].date)), "2024-01-16");
}

TEST_F(ImportRoadHttp, SpreadsheetWithSplitColumns) {
  const auto csv = app_.folder() / "split.csv";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the conversion below reads it.
  std::ofstream(csv) << "Posted Date,Details,Debit,Credit\n"
                        "2024-03-01,COFFEE BAR,3.20,\n"
                        "2024-03-02,REFUND,,12.00\n";
  const auto xlsx = statements::csv_to_xlsx(csv, app_.folder() / "split.xlsx");
  // Written out by hand because csv_columns() names a single amount column. Here the column gives
  // the direction: the unsigned 3.20 under Debit is an expense, and 12.00 under Credit is income.
  web::Params fields{{"account_choice", "new:"},       {"new_account_name", "Savings"},
                     {"date_column", "Posted Date"},   {"description_column", "Details"},
                     {"amount_debit_column", "Debit"}, {"amount_credit_column", "Credit"}};
  const std::string flashes = import("split.xlsx", base::read_file(xlsx).value_or(""), fields);
  EXPECT_TRUE(contains(flashes, "Successfully imported 2 transactions!"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[0].amount, base::Decimal("3.20"));
  EXPECT_EQ(rows[1].transaction_type, "income");
}

TEST_F(ImportRoadHttp, LegacySpreadsheetWithDateCells) {
  test_xls::BiffWriter w;
  // A label takes its row, its column and an index into the list of texts given to workbook()
  // below, so label(1, 1, 3) shows COFFEE SHOP. Reordering that list changes the cells.
  std::string cells = w.label(0, 0, 0) + w.label(0, 1, 1) + w.label(0, 2, 2);
  // Dates are stored as day numbers: 45306 is 2024-01-15, and 45322, sixteen days later, is
  // 2024-01-31. The date cells pass a fourth argument that the amount cells leave out.
  cells += w.number(1, 0, 45306, 16) + w.label(1, 1, 3) + w.number(1, 2, -4.5);
  cells += w.number(2, 0, 45307, 16) + w.label(2, 1, 4) + w.number(2, 2, -1234.56);
  cells += w.number(3, 0, 45322, 16) + w.label(3, 1, 5) + w.rk_integer(3, 2, 2010);
  const std::string xls = w.compound_file(w.workbook(
      {u"Date", u"Description", u"Amount", u"COFFEE SHOP", u"RENT", u"PAYROLL ACME"}, cells, 4, 3));
  ASSERT_EQ(upload("statement.xls", xls, csv_columns("Everyday")).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "COFFEE SHOP"));
  EXPECT_TRUE(contains(page, "2024-01-15"));
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 3 transactions!"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(base::format_date(core::day_of(rows[0].date)), "2024-01-15");
  EXPECT_EQ(rows[0].amount, base::Decimal("4.50"));
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[0].category_id, coffee_);
  EXPECT_EQ(rows[1].amount, base::Decimal("1234.56"));  // the binary double, to the cent
  EXPECT_EQ(rows[1].transaction_type, "expense");
  EXPECT_EQ(base::format_date(core::day_of(rows[2].date)), "2024-01-31");
  EXPECT_EQ(rows[2].amount, base::Decimal("2010.00"));
  EXPECT_EQ(rows[2].transaction_type, "income");
  EXPECT_TRUE(import_files().empty());
}

TEST_F(ImportRoadHttp, PdfQualityIssuesAreListed) {
  const auto pdf = app_.folder() / "short.pdf";
  pdf_test::write_ruled_table(pdf, {"Date", "Description", "Amount"}, 3);
  // No column names are posted for a PDF; the headings come from its own table.
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("short.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
  EXPECT_TRUE(contains(preview(), "<li>Only 3 rows extracted (expected more)</li>"));
}

// The first entry has a memo that says more than its name, and the second has no memo, so both
// sources of a description are covered.
constexpr const char* kOfx =
    "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><SIGNONMSGSRSV1><SONRS><FI><ORG></ORG></FI></SONRS>"
    "</SIGNONMSGSRSV1><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
    "<DTSTART>20240101<DTEND>20240131"
    "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-4.50<FITID>9001<NAME>COFFEE CO"
    "<MEMO>COFFEE CO 12 Trace #12345</STMTTRN>"
    "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240131<TRNAMT>1990.00<FITID>9002"
    "<NAME>ACME PAYROLL</STMTTRN>"
    "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";

TEST_F(ImportRoadHttp, OfxStatementAndItsSecondImport) {
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("bank.qfx", kOfx, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "COFFEE CO"));
  EXPECT_FALSE(contains(page, "data-sign-verdict"));
  // Were the flip applied, the -4.50 charge would turn into income and the checks below would
  // fail.
  const auto done = commit(page, true);  // the flip has no effect on OFX
  EXPECT_TRUE(
      contains(next_page(done.location()), "Successfully imported 2 transactions from OFX file!"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  // The text comes from the memo, without its trace number, and the bank's FITID is appended.
  EXPECT_EQ(rows[0].description, "COFFEE CO 12 (ID: 9001)");
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[0].category_id, coffee_);
  EXPECT_EQ(rows[1].income_source_id, salary_);
  EXPECT_EQ(rows[1].account_name, "Checking");

  const std::string again = import("bank.qfx", kOfx, fields);
  EXPECT_TRUE(contains(again, "No new transactions were found to import."));
  EXPECT_EQ(ledger().size(), 2u);

  // The upload and preview accept this content; the parse error is reported at commit. The count
  // of one file below also shows that the two earlier imports removed theirs, including the one
  // that added nothing.
  const std::string broken = import("broken.ofx", "not an ofx file", fields);
  EXPECT_TRUE(contains(broken, "Cannot import due to errors: OFX import failed with 1 error."));
  EXPECT_TRUE(contains(broken, "<br>Error parsing OFX file: "));
  EXPECT_EQ(import_files().size(), 1u);  // kept for another try
}

TEST_F(ImportRoadHttp, RefusedCommitsKeepThePendingImport) {
  const std::string file = "Stamp,Text,Amount\n01/15/2024,COFFEE,-4.50\n";
  // The file has no column "When", while "Text" and "Amount" do exist, so the date column alone is
  // missing.
  ASSERT_EQ(upload("s.csv", file, csv_columns("Everyday", "When", "Text")).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Missing columns: Date column &apos;When&apos;"));
  // token() loads the import page before the post is sent, so that load cannot use up the message
  // this post leaves for next_page().
  client_->post_form("/transactions/import-preview",
                     {{"csrf_token", token()}, {"pending_file", ""}});
  EXPECT_TRUE(contains(next_page(), "No import data found."));  // not the file previewed

  // Posted by hand with the right file name, so the refusal comes from the missing column. front()
  // needs a file in the imports folder, which the upload above left there.
  const auto refused = client_->post_form(
      "/transactions/import-preview",
      {{"csrf_token", token()}, {"pending_file", import_files().front().filename().string()}});
  EXPECT_TRUE(contains(refused.location(), "/transactions/import-statement"));
  EXPECT_TRUE(contains(next_page(), "Cannot import due to errors: Missing columns: "));
  EXPECT_EQ(import_files().size(), 1u);
  EXPECT_TRUE(contains(preview(), "Missing columns"));  // the pending import is still there
  EXPECT_TRUE(ledger().empty());
}

TEST_F(ImportRoadHttp, HostileCellsAreShownAsText) {
  const std::string file = "Date,Description,Amount\n01/15/2024,<script>alert(1)</script>,-1.00\n";
  ASSERT_EQ(upload("x.csv", file, csv_columns("Visa")).status, 302);
  const std::string page = preview();
  EXPECT_FALSE(contains(page, "<script>alert(1)</script>"));
  // The check above would also pass if the row were not shown at all; this one proves that it is
  // shown, with its markup escaped.
  EXPECT_TRUE(contains(page, "&lt;script&gt;alert(1)&lt;/script&gt;"));
}

TEST_F(ImportRoadHttp, TroublesomeCsvIsOfferedAsSpreadsheet) {
  const std::string file =
      "Date,Description,Amount\n1970-01-01,COFFEE,-4.50\n01/16/2024,TEA,-2.00\n";
  ASSERT_EQ(upload("broken.csv", file, csv_columns("Visa")).status, 302);
  const std::string prompt = preview("?check_conversion=skip");
  EXPECT_TRUE(contains(prompt, "data-convert"));  // the epoch date survives every repair
  const std::string converted = convert(prompt);
  EXPECT_TRUE(contains(converted, "TEA"));
  const auto files = import_files();
  EXPECT_EQ(files.size(), 1u);  // nothing for the issue check to convert: still the CSV
}

TEST_F(ImportRoadHttp, PdfStatementThroughTheRoad) {
  const auto pdf = app_.folder() / "statement.pdf";
  // Twelve rows, against three in the quality test, and the last one is looked for on the preview
  // to show that the table was read to its end.
  pdf_test::write_ruled_table(pdf, {"Date", "Description", "Amount"}, 12);
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("statement.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "data-quality-report"));
  EXPECT_TRUE(contains(page, "Shop number 12"));  // every extracted row is shown
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 12 transactions!"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows.front().amount, base::Decimal("1.25"));
  EXPECT_TRUE(import_files().empty());
}

TEST_F(ImportRoadHttp, AnalysedPdfImportsItsAiRows) {
  // The PDF and its analysis are placed by hand before any upload, so the folder may not exist
  // yet.
  std::filesystem::create_directories(imports());
  const auto stem = std::string("ai_pdf_00ff");
  std::ofstream(imports() / (stem + ".pdf")) << "%PDF-1.4\n";
  // The shared stem ties this result to its PDF. Debit and Credit are separate columns, so 5.00
  // becomes an expense and 1980.00 becomes income, near enough to the salary to be linked to it.
  std::ofstream(imports() / (stem + "_ai_result.json"))
      << R"({"success":true,"tables":[["2024-04-01","COFFEE STAND","5.00",""],)"
         R"(["2024-04-02","PAYROLL","","1980.00"]],"headers":["Date","Description","Debit","Credit"],)"
         R"("row_count":2,"ai_extracted":true,"quality_score":0.85,"quality_report":{}})";
  // Has to come before the upload: it names the analysed PDF, while the upload itself sends no
  // file.
  client_->post_form("/transactions/resume-pdf-import/" + stem, {{"csrf_token", token()}});
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("", "", fields).status, 302);  // no file: the analysed PDF is the upload
  // The upload planned the AI rows, written once beside the PDF; the preview writes nothing.
  EXPECT_TRUE(std::filesystem::exists(imports() / (stem + "_ai_extracted.csv")));
  // Kept as stored text, so a preview that altered the pending import would show up in the
  // comparison below.
  const std::string uploaded = pending_import();
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "COFFEE STAND"));
  EXPECT_EQ(pending_import(), uploaded);
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 2 transactions!"));
  const auto rows = ledger();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].transaction_type, "expense");
  EXPECT_EQ(rows[1].income_source_id, salary_);
  EXPECT_TRUE(import_files().empty());  // CSV, result file and PDF all gone
}

}  // namespace
