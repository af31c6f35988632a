// Workbooks as banks send them, over HTTP: the transactions on a second sheet behind one of
// account details, and a legacy workbook whose small stream has no mini stream.

#include <xlsxwriter.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "statements/import_road_support.h"
#include "support/xls_documents.h"

namespace {

using import_road::contains;

// Adds nothing to the fixture it derives from, so app_, scan, upload, preview, commit and lines_of
// come from there; the class gives this suite its own name.
class WorkbookStatementsHttp : public import_road::ImportRoadTest {};

// Sheet "Konto" holds the account's details, "Umsätze" the transactions: the second is read,
// and named on the preview.
TEST_F(WorkbookStatementsHttp, TransactionsOnTheSecondSheet) {
  const auto path = app_.folder() / "konto.xlsx";
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* details = workbook_add_worksheet(book, "Konto");
  // This sheet comes first and holds a number under Saldo, but none of its headings names a date,
  // so the reader has to pass over it.
  const char* detail_names[] = {"Konto", "Bankverbindung.", "Saldo", "W\u00E4hrung"};
  for (lxw_col_t column = 0; column < 4; ++column)
    worksheet_write_string(details, 0, column, detail_names[column], nullptr);
  worksheet_write_string(details, 1, 0, "DE12 3456", nullptr);
  worksheet_write_string(details, 1, 1, "Musterbank", nullptr);
  worksheet_write_number(details, 1, 2, 1234.5, nullptr);
  worksheet_write_string(details, 1, 3, "EUR", nullptr);
  lxw_worksheet* rows = workbook_add_worksheet(book, "Ums\u00E4tze");
  const char* names[] = {"Buchungstag", "Verwendungszweck", "Betrag"};
  for (lxw_col_t column = 0; column < 3; ++column)
    worksheet_write_string(rows, 0, column, names[column], nullptr);
  // Days go in as text and amounts as numbers. The sign decides the kind on import: -42.1 comes
  // back as 42.10 expense, 2500 as 2500.00 income.
  const struct {
    const char* day;
    const char* text;
    double amount;
  } lines[] = {{"2024-03-04", "Einkauf REWE", -42.1}, {"2024-03-05", "Gehalt", 2500}};
  // Row 0 holds the headings, so sheet row 1 takes lines[0] and row 2 takes lines[1].
  for (lxw_row_t row = 1; row <= 2; ++row) {
    worksheet_write_string(rows, row, 0, lines[row - 1].day, nullptr);
    worksheet_write_string(rows, row, 1, lines[row - 1].text, nullptr);
    worksheet_write_number(rows, row, 2, lines[row - 1].amount, nullptr);
  }
  // libxlsxwriter writes the file and frees the book in this call, so the bytes can't be read
  // earlier and the book and sheet pointers must not be used after it.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  const std::string bytes = base::read_file(path).value_or("");

  const nlohmann::json scanned = scan("konto.xlsx", bytes);
  EXPECT_EQ(scanned["columns"], nlohmann::json({"Buchungstag", "Verwendungszweck", "Betrag"}));
  ASSERT_EQ(
      upload("konto.xlsx", bytes, csv_columns("Giro", "Buchungstag", "Verwendungszweck", "Betrag"))
          .status,
      302);
  const std::string page = preview();
  EXPECT_FALSE(contains(page, "Missing columns")) << page;
  EXPECT_TRUE(contains(page,
                       "Read from the sheet &quot;Ums\u00E4tze&quot;, the first of the "
                       "workbook whose columns name a date and an amount."))
      << page;
  // The heading row counts as a line: 1 + 2 = 3, of which 2 are transactions.
  EXPECT_TRUE(contains(page, "This file has 3 lines: 2 to import"));
  EXPECT_TRUE(
      contains(next_page(commit(page, false).location()), "Successfully imported 2 transactions!"));
  EXPECT_EQ(lines_of("Giro"), (std::vector<std::string>{"2024-03-04 42.10 expense Einkauf REWE",
                                                        "2024-03-05 2500.00 income Gehalt"}));
}

// A workbook stream below the mini-stream cut-off kept in regular sectors, as some writers
// keep it: scanned, previewed and imported like any other.
TEST_F(WorkbookStatementsHttp, LegacyWorkbookWithoutAMiniStream) {
  test_xls::BiffWriter w;
  // The last argument of label is an index into the string list handed to workbook below: 3 is
  // GROCER, 4 is SALARY.
  std::string cells = w.label(0, 0, 0) + w.label(0, 1, 1) + w.label(0, 2, 2);
  // 45355 is Excel's day serial for 2024-03-04, and 45356 the day after.
  cells += w.number(1, 0, 45355, 16) + w.label(1, 1, 3) + w.number(1, 2, -42.1);
  cells += w.number(2, 0, 45356, 16) + w.label(2, 1, 4) + w.number(2, 2, 2500);
  const std::string xls = w.without_mini_stream(
      w.workbook({u"Date", u"Description", u"Amount", u"GROCER", u"SALARY"}, cells, 3, 3));
  // A whole file under 4096 bytes means the workbook stream inside it is under the cut-off too, so
  // the case stays the intended one if the builder changes.
  ASSERT_LT(xls.size(), 4096u);

  EXPECT_EQ(scan("statement.xls", xls)["columns"],
            nlohmann::json({"Date", "Description", "Amount"}));
  ASSERT_EQ(upload("statement.xls", xls, csv_columns("Everyday")).status, 302);
  const std::string page = preview();
  EXPECT_FALSE(contains(page, "cannot read XLS workbook")) << page;
  EXPECT_FALSE(contains(page, "data-sheet"));
  EXPECT_TRUE(
      contains(next_page(commit(page, false).location()), "Successfully imported 2 transactions!"));
  EXPECT_EQ(lines_of("Everyday"), (std::vector<std::string>{"2024-03-04 42.10 expense GROCER",
                                                            "2024-03-05 2500.00 income SALARY"}));
}

}  // namespace
