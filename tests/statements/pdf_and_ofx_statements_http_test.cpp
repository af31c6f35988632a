// Text-layer PDF statements and OFX files through the import road over HTTP: the preview's
// own words about the file, the commit's flash and the rows the ledger holds after.

#include <cctype>

#include "base/clock.h"
#include "base/dates.h"
#include "base/files.h"
#include "base/text.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "statements/pdf_test_files.h"

namespace {

using import_road::contains;

class PdfAndOfxStatementsHttp : public import_road::ImportRoadTest {
 protected:
  // The ledger as "day description amount direction", one text a row.
  std::vector<std::string> ledger_lines() {
    std::vector<std::string> lines;
    for (const auto& t : ledger()) {
      lines.push_back(base::format_date(core::day_of(t.date)) + " " + t.description.value_or("") +
                      " " + t.amount.to_cents_string() + " " + t.transaction_type);
    }
    return lines;
  }

  // Uploads a text-line PDF and gives its preview page.
  std::string preview_pdf(const std::vector<std::string>& lines, const std::string& kind) {
    const auto pdf = app_.folder() / "statement.pdf";
    pdf_test::write_text_lines(pdf, lines);
    const web::Params fields{
        {"account_choice", "new:"}, {"new_account_name", "Main"}, {"account_kind", kind}};
    EXPECT_EQ(upload("statement.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
    return preview();
  }

  std::string commit_unflipped(const std::string& page) {
    EXPECT_FALSE(contains(page, "name=\"flip_signs\" value=\"on\" checked"));
    const auto done = commit(page, false);
    EXPECT_EQ(done.status, 302);
    return next_page(done.location());
  }

  static constexpr const char* kSplitColumnsNote = "carries Debit and Credit columns";
};

// The text of an HTML fragment without its tags, trimmed.
std::string text_of(std::string_view html) {
  std::string text;
  bool in_tag = false;
  for (const char c : html) {
    if (c == '<' || c == '>') {
      in_tag = c == '<';
    } else if (!in_tag) {
      text += c;
    }
  }
  return std::string(base::trim(text));
}

// The rows a preview page shows the import taking, as "day description amount direction":
// the rows without a fate of their own, a line number or a currency sign.
std::vector<std::string> shown_imports(const std::string& page) {
  std::vector<std::string> rows;
  for (std::size_t at = page.find("<tr data-type-source="); at != std::string::npos;
       at = page.find("<tr data-type-source=", at + 1)) {
    const std::string_view row = std::string_view(page).substr(at, page.find("</tr>", at) - at);
    if (row.find("data-fate=") != std::string_view::npos) continue;
    std::vector<std::string> cells;
    for (std::size_t cell = row.find("<td"); cell != std::string_view::npos;
         cell = row.find("<td", cell + 1)) {
      cells.push_back(text_of(row.substr(cell, row.find("</td>", cell) - cell)));
    }
    if (cells.size() != 4) continue;
    std::erase_if(cells[2],
                  [](char c) { return !std::isdigit(static_cast<unsigned char>(c)) && c != '.'; });
    rows.push_back(cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[3]);
  }
  return rows;
}

// A card statement printing transaction and posting dates and signing its payment and its
// refund: the earlier date, no date or minus left in the description, credits as income.
TEST_F(PdfAndOfxStatementsHttp, CardPdfWithPostingDatesAndSignedCredits) {
  base::FixedClock clock(base::midnight(*base::make_date(2024, 3, 1)));
  const std::string page =
      preview_pdf({"Card statement", "Statement period 12/16/2023 to 01/15/2024",
                   "Trans Post Description Amount", "12/18 12/19 GROCERY STORE 45.67",
                   "12/21 12/20 Pymt - Thank You -$2,422.24", "12/30 01/02 FUEL STATION 40.00",
                   "01/05 01/06 ONLINE REFUND -$29.99", "01/08 01/09 BOOKSHOP 12.00"},
                  "credit");
  EXPECT_TRUE(contains(page, "writes its payments and credits with a minus")) << page;
  EXPECT_FALSE(contains(page, kSplitColumnsNote));
  EXPECT_TRUE(contains(commit_unflipped(page), "Successfully imported 5 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2023-12-18 GROCERY STORE 45.67 expense",
                                "2023-12-20 Pymt - Thank You 2422.24 income",
                                "2023-12-30 FUEL STATION 40.00 expense",
                                "2024-01-05 ONLINE REFUND 29.99 income",
                                "2024-01-08 BOOKSHOP 12.00 expense",
                            }));
}

// A bank statement of text lines that writes its debits with a minus: an unsigned amount
// is a credit.
TEST_F(PdfAndOfxStatementsHttp, BankPdfWithSignedDebits) {
  base::FixedClock clock(base::midnight(*base::make_date(2024, 6, 15)));
  const std::string page = preview_pdf(
      {"Account statement", "Statement period 05/01/2024 to 05/31/2024",
       "05/02/2024 BAKERY CORNER -6.80", "05/03/2024 REFUND WEBSHOP 19.99",
       "05/06/2024 RENT -800.00", "05/09/2024 SALARY ACME 2,500.00", "05/12/2024 GROCER -45.10"},
      "bank");
  EXPECT_TRUE(contains(page, "writes its debits with a minus")) << page;
  EXPECT_FALSE(contains(page, "BAKERY CORNER -"));
  EXPECT_TRUE(contains(commit_unflipped(page), "Successfully imported 5 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-05-02 BAKERY CORNER 6.80 expense",
                                "2024-05-03 REFUND WEBSHOP 19.99 income",
                                "2024-05-06 RENT 800.00 expense",
                                "2024-05-09 SALARY ACME 2500.00 income",
                                "2024-05-12 GROCER 45.10 expense",
                            }));
}

// A day-first card statement whose summary line (statement date, due date, limit, balance,
// minimum) holds dates and figures only: no row, every date read day-first, and a grade
// that does not praise an extraction of four rows.
TEST_F(PdfAndOfxStatementsHttp, DayFirstCardPdfSkipsItsSummaryLine) {
  base::FixedClock clock(base::midnight(*base::make_date(2023, 8, 1)));
  const std::string page =
      preview_pdf({"Card statement",
                   "Statement date Payment due date Credit limit Current balance Minimum payment",
                   "01-07-2023 24-07-2023 S$22,800 S$22,058.11 S$50.00",
                   "05-07-2023 HAWKER CENTRE S$12.50", "09-07-2023 TAXI S$18.20",
                   "10-07-2023 BOOKSHOP S$30.00", "14-07-2023 PAYMENT RECEIVED -S$500.00"},
                  "credit");
  EXPECT_TRUE(contains(page, "Showing all 4 rows")) << page;
  EXPECT_TRUE(contains(page,
                       "<li>Line 3: dates and figures under the statement&apos;s headings on page "
                       "1: &quot;01-07-2023 24-07-2023 S$22,800 S$22,058.11 S$50.00&quot;</li>"))
      << page;
  EXPECT_TRUE(contains(page, "<li>Only 4 rows extracted (expected more)</li>"));
  EXPECT_TRUE(contains(page, "Extraction quality: good</strong>")) << page;
  EXPECT_TRUE(contains(commit_unflipped(page), "Successfully imported 4 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2023-07-05 HAWKER CENTRE 12.50 expense",
                                "2023-07-09 TAXI 18.20 expense",
                                "2023-07-10 BOOKSHOP 30.00 expense",
                                "2023-07-14 PAYMENT RECEIVED 500.00 income",
                            }));
}

// A statement whose debit and credit columns differ only in position: each amount goes where
// its header stands, through the preview to the ledger.
TEST_F(PdfAndOfxStatementsHttp, DebitAndCreditColumnsByPosition) {
  using pdf_test::right_at;
  const auto pdf = app_.folder() / "releve.pdf";
  pdf_test::write_placed_lines(
      pdf, {{{50, "Relevé de compte"}},
            {{50, "Date"}, {120, "Libellé"}, right_at(380, "Débit"), right_at(460, "Crédit")},
            {{50, "02/03/2024"}, {120, "PRLV EDF"}, right_at(380, "45,10"), right_at(460, "0,00")},
            {{50, "05/03/2024"}, {120, "VIR SALAIRE"}, right_at(460, "1.850,00")},
            {{50, "15/03/2024"}, {120, "CB CARREFOUR"}, right_at(380, "62,35")},
            {{10, "0004471"}, {55, "18/03/2024"}, {120, "CHEQUE"}, right_at(380, "120,00")},
            {{50, "20/03/2024"}, {120, "REMBOURSEMENT"}, right_at(460, "15,00")}});
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Compte courant"}};
  ASSERT_EQ(upload("releve.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "prints its deposits and withdrawals in columns of their own"));
  EXPECT_TRUE(contains(commit_unflipped(page), "Successfully imported 5 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-03-02 PRLV EDF 45.10 expense",
                                "2024-03-05 VIR SALAIRE 1850.00 income",
                                "2024-03-15 CB CARREFOUR 62.35 expense",
                                "2024-03-18 CHEQUE 120.00 expense",
                                "2024-03-20 REMBOURSEMENT 15.00 income",
                            }));
}

// A statement without DTSTART and DTEND takes its period from its rows: it imports, and a
// second import of the same file finds its rows already there.
TEST_F(PdfAndOfxStatementsHttp, OfxWithoutStatementDates) {
  const std::string file =
      "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-4.50<FITID>11<NAME>COFFEE CO</STMTTRN>"
      "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240131<TRNAMT>120.00<FITID>12<NAME>REFUND</STMTTRN>"
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("bank.ofx", file, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "COFFEE CO"));
  const auto done = commit(page, false);
  EXPECT_TRUE(
      contains(next_page(done.location()), "Successfully imported 2 transactions from OFX file!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-01-15 COFFEE CO (ID: 11) 4.50 expense",
                                "2024-01-31 REFUND (ID: 12) 120.00 income",
                            }));
  EXPECT_TRUE(contains(import("bank.ofx", file, fields), "No new transactions were found"));
  EXPECT_EQ(ledger().size(), 2u);
}

// An OFX statement signs every amount itself and lists only its transactions: a memo reading
// just "CR" turns no debit into income, and a transaction named like a balance or total line
// (without a bank id to follow its name) is imported with its money.
TEST_F(PdfAndOfxStatementsHttp, OfxRowsKeepTheirOwnSigns) {
  const std::string file =
      "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240305<TRNAMT>-12.00<FITID>21<NAME>CARD FEE"
      "<MEMO>CR</STMTTRN>"
      "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240306<TRNAMT>50.00<NAME>Opening balance</STMTTRN>"
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240307<TRNAMT>-30.00<NAME>Total</STMTTRN>"
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("bank.ofx", file, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page,
                       "This file has 3 lines: 3 to import, 0 already in your records, 0 "
                       "not transactions"))
      << page;
  const auto done = commit(page, false);
  EXPECT_TRUE(
      contains(next_page(done.location()), "Successfully imported 3 transactions from OFX file!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-03-05 CARD FEE - CR (ID: 21) 12.00 expense",
                                "2024-03-06 Opening balance 50.00 income",
                                "2024-03-07 Total 30.00 expense",
                            }));
}

// The commit of an OFX statement stores the rows its preview showed: every transaction has one
// fate (the undated one refused, the repeated one a copy), and amounts of three decimals are
// the bank's own figures, never thousands.
TEST_F(PdfAndOfxStatementsHttp, OfxCommitStoresThePreviewsRows) {
  const std::string file =
      "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
      "<STMTTRN><DTPOSTED>20240302<TRNAMT>-1.500<FITID>1<NAME>KIOSK</STMTTRN>"
      "<STMTTRN><TRNAMT>-4.00<FITID>2<NAME>UNDATED</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240305<TRNAMT>2.250<FITID>3<NAME>REFUND</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240302<TRNAMT>-1.500<FITID>1<NAME>KIOSK</STMTTRN>"
      "<STMTTRN><DTPOSTED>20240307<TRNAMT>-23.990<FITID>5<NAME>GROCER</STMTTRN>"
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  ASSERT_EQ(upload("bank.ofx", file, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page,
                       "This file has 5 lines: 3 to import, 1 already in your records, 0 "
                       "not transactions"))
      << page;
  EXPECT_TRUE(contains(page, "Transaction 1: Error: missing posted date")) << page;
  const std::vector<std::string> shown = shown_imports(page);
  EXPECT_EQ(shown, (std::vector<std::string>{"2024-03-02 KIOSK (ID: 1) 1.50 expense",
                                             "2024-03-05 REFUND (ID: 3) 2.25 income",
                                             "2024-03-07 GROCER (ID: 5) 23.99 expense"}));
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()),
                       "Successfully imported 3 transactions from OFX file with 1 error."));
  EXPECT_EQ(ledger_lines(), shown);
}

}  // namespace
