// PDF statements laid out as some banks print them, through the import road over HTTP: a
// header standing on two lines over debit and credit columns that print 0.00 on the unused
// side, an operation date beside a value date (in text lines and in positioned columns),
// rows that begin with a reference, and text lines in whole units of a currency without cents.

#include "base/clock.h"
#include "base/dates.h"
#include "base/files.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "statements/pdf_test_files.h"

namespace {

using import_road::contains;
using pdf_test::Placed;
using pdf_test::right_at;

class PdfStatementLayoutsHttp : public import_road::ImportRoadTest {
 protected:
  // Uploads the PDF and gives its preview page.
  std::string preview_pdf(const std::function<void(const std::filesystem::path&)>& write) {
    const auto pdf = app_.folder() / "statement.pdf";
    write(pdf);
    const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Main"}};
    EXPECT_EQ(upload("statement.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
    return preview();
  }

  std::string commit_page(const std::string& page) {
    const auto done = commit(page, false);
    EXPECT_EQ(done.status, 302);
    return next_page(done.location());
  }
};

// Headers on two lines ("Money" over "Out"; "Debit" over "Amount", the balance's word on
// the lower line alone), and rows that print 0.00 under the column they do not use.
TEST_F(PdfStatementLayoutsHttp, HeaderOnTwoLinesOverColumnsThatPrintZeroOnTheUnusedSide) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 4, 10)));
  const auto row = [](const char* date, const char* description, const char* out, const char* in,
                      const char* balance) {
    return std::vector<Placed>{{50, date},
                               {120, description},
                               right_at(360, out),
                               right_at(440, in),
                               right_at(540, balance)};
  };
  const struct {
    const char* out[2];
    const char* in[2];
  } headers[] = {{{"Money", "Out"}, {"Money", "In"}}, {{"Debit", "Amount"}, {"Credit", "Amount"}}};
  for (const auto& header : headers) {
    SCOPED_TRACE(header.out[0]);
    const std::string page = preview_pdf([&](const auto& file) {
      pdf_test::write_placed_lines(
          file, {{{50, "Current account statement"}},
                 {{50, "Statement period 03/01/2024 to 03/31/2024"}},
                 {right_at(360, header.out[0]), right_at(440, header.in[0])},
                 {{50, "Date"},
                  {120, "Description"},
                  right_at(360, header.out[1]),
                  right_at(440, header.in[1]),
                  right_at(540, "Balance")},
                 row("03/02/2024", "GROCER", "42.10", "0.00", "957.90"),
                 row("03/05/2024", "SALARY ACME", "0.00", "2,500.00", "3,457.90"),
                 row("03/09/2024", "RENT", "800.00", "0.00", "2,657.90"),
                 row("03/12/2024", "REFUND WEBSHOP", "0.00", "19.99", "2,677.89"),
                 row("03/20/2024", "FUEL", "40.00", "0.00", "2,637.89"),
                 row("03/28/2024", "INTEREST", "0.00", "1.25", "2,639.14")});
    });
    EXPECT_TRUE(contains(page, "in columns of their own")) << page;
    EXPECT_TRUE(contains(page,
                         "This file has 10 lines: 6 to import, 0 already in your records, "
                         "4 not transactions"));
    EXPECT_TRUE(contains(commit_page(page), "Successfully imported 6 transactions!"));
    EXPECT_EQ(lines_of("Main"), (std::vector<std::string>{
                                    "2024-03-02 42.10 expense GROCER",
                                    "2024-03-05 2500.00 income SALARY ACME",
                                    "2024-03-09 800.00 expense RENT",
                                    "2024-03-12 19.99 income REFUND WEBSHOP",
                                    "2024-03-20 40.00 expense FUEL",
                                    "2024-03-28 1.25 income INTEREST",
                                }));
    db::Session session(app_.database());
    session.execute(R"(DELETE FROM "transaction")");
    session.commit();
  }
}

// Debit and credit columns without a balance, read as text lines, 0.00 printed on the unused
// side: each amount stands on its column's side, none is lost as a zero.
TEST_F(PdfStatementLayoutsHttp, ZeroOnTheUnusedSideWithoutABalance) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 4, 10)));
  const std::string page = preview_pdf([](const auto& file) {
    pdf_test::write_text_lines(
        file, {"Account statement", "Statement period 03/01/2024 to 03/31/2024",
               "03/02/2024 GROCER 42.10 0.00", "03/05/2024 SALARY ACME 0.00 2,500.00",
               "03/09/2024 RENT 800.00 0.00", "03/12/2024 REFUND WEBSHOP 0.00 19.99"});
  });
  EXPECT_TRUE(contains(page, "in columns of their own")) << page;
  EXPECT_TRUE(contains(page,
                       "This file has 6 lines: 4 to import, 0 already in your records, "
                       "2 not transactions"))
      << page;
  EXPECT_TRUE(contains(commit_page(page), "Successfully imported 4 transactions!"));
  EXPECT_EQ(lines_of("Main"), (std::vector<std::string>{
                                  "2024-03-02 42.10 expense GROCER",
                                  "2024-03-05 2500.00 income SALARY ACME",
                                  "2024-03-09 800.00 expense RENT",
                                  "2024-03-12 19.99 income REFUND WEBSHOP",
                              }));
}

// A text statement whose rows begin with their reference: read as rows, not refused as a
// scanned page.
TEST_F(PdfStatementLayoutsHttp, RowsThatBeginWithAReferenceBeforeTheDate) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 4, 10)));
  const std::string page = preview_pdf([](const auto& file) {
    pdf_test::write_text_lines(
        file, {"Account statement", "Statement period 03/01/2024 to 03/31/2024",
               "Ref Date Description Amount", "100231 03/02/2024 GROCER -42.10",
               "100232 03/05/2024 SALARY ACME 2,500.00", "FT24069X 03/09/2024 RENT -800.00"});
  });
  EXPECT_FALSE(contains(page, "scanned document")) << page;
  EXPECT_TRUE(contains(page,
                       "This file has 6 lines: 3 to import, 0 already in your records, "
                       "3 not transactions"))
      << page;
  EXPECT_TRUE(contains(commit_page(page), "Successfully imported 3 transactions!"));
  EXPECT_EQ(lines_of("Main"), (std::vector<std::string>{
                                  "2024-03-02 42.10 expense GROCER",
                                  "2024-03-05 2500.00 income SALARY ACME",
                                  "2024-03-09 800.00 expense RENT",
                              }));
}

// Rows that print an operation date and a value date: the header's words decide which the
// rows take (the operation's, whichever stands first), and the preview names it.
TEST_F(PdfStatementLayoutsHttp, TheHeaderDecidesBetweenTwoPrintedDates) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 4, 10)));
  const struct {
    const char* header;
    std::vector<std::string> rows;  // the value date printed earlier, then later
    const char* source;
  } cases[] = {
      {"Value date Operation date Description Amount",
       {"03/02/2024 03/04/2024 GROCER -42.10", "03/06/2024 03/05/2024 SALARY ACME 2,500.00",
        "03/08/2024 03/09/2024 RENT -800.00"},
       "Dates come from the column &quot;Operation date&quot; (the file also has &quot;Value "
       "date&quot;)."},
      {"Transaction date Value date Description Amount",
       {"03/04/2024 03/02/2024 GROCER -42.10", "03/05/2024 03/06/2024 SALARY ACME 2,500.00",
        "03/09/2024 03/08/2024 RENT -800.00"},
       "Dates come from the column &quot;Transaction date&quot; (the file also has &quot;Value "
       "date&quot;)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    std::vector<std::string> lines = {"Account statement",
                                      "Statement period 03/01/2024 to 03/31/2024", c.header};
    lines.insert(lines.end(), c.rows.begin(), c.rows.end());
    const std::string page =
        preview_pdf([&](const auto& file) { pdf_test::write_text_lines(file, lines); });
    EXPECT_TRUE(contains(page, c.source)) << page;
    EXPECT_TRUE(contains(commit_page(page), "Successfully imported 3 transactions!"));
    EXPECT_EQ(lines_of("Main"), (std::vector<std::string>{
                                    "2024-03-04 42.10 expense GROCER",
                                    "2024-03-05 2500.00 income SALARY ACME",
                                    "2024-03-09 800.00 expense RENT",
                                }));
    db::Session session(app_.database());
    session.execute(R"(DELETE FROM "transaction")");
    session.commit();
  }
}

// The same two dates over debit and credit columns told apart by position: the header's words
// decide there too, the other date is no part of the description, and the preview names both.
TEST_F(PdfStatementLayoutsHttp, TheHeaderDecidesBetweenTwoDatesOverPositionedColumns) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 4, 10)));
  const struct {
    const char* period;
    std::vector<const char*> header;  // the two dates, description, debit, credit, balance
    std::vector<std::vector<const char*>> rows;
    const char* source;
  } cases[] = {
      {"P\u00e9riode du 01.03.2024 au 31.03.2024",
       {"Date op\u00e9ration", "Date valeur", "Libell\u00e9", "D\u00e9bit", "Cr\u00e9dit", "Solde"},
       {{"04.03.2024", "05.03.2024", "CARTE SUPERMARCHE", "42,10", "", "957,90"},
        {"05.03.2024", "06.03.2024", "VIREMENT SALAIRE", "", "2.500,00", "3.457,90"},
        {"09.03.2024", "11.03.2024", "LOYER", "800,00", "", "2.657,90"},
        {"14.03.2024", "13.03.2024", "REMBOURSEMENT", "", "19,99", "2.677,89"},
        {"20.03.2024", "21.03.2024", "CARBURANT", "40,00", "", "2.637,89"}},
       "Dates come from the column &quot;Date op\u00e9ration&quot; (the file also has "
       "&quot;Date valeur&quot;)."},
      {"Statement period 03/01/2024 to 03/31/2024",
       {"Value date", "Transaction date", "Details", "Withdrawals", "Deposits", "Balance"},
       {{"03/05/2024", "03/04/2024", "CARTE SUPERMARCHE", "42.10", "", "957.90"},
        {"03/06/2024", "03/05/2024", "VIREMENT SALAIRE", "", "2,500.00", "3,457.90"},
        {"03/11/2024", "03/09/2024", "LOYER", "800.00", "", "2,657.90"},
        {"03/13/2024", "03/14/2024", "REMBOURSEMENT", "", "19.99", "2,677.89"},
        {"03/21/2024", "03/20/2024", "CARBURANT", "40.00", "", "2,637.89"}},
       "Dates come from the column &quot;Transaction date&quot; (the file also has "
       "&quot;Value date&quot;)."},
  };
  const auto placed = [](const std::vector<const char*>& cells) {
    return std::vector<Placed>{{50, cells[0]},          {135, cells[1]},
                               {220, cells[2]},         right_at(410, cells[3]),
                               right_at(490, cells[4]), right_at(570, cells[5])};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.front());
    std::vector<std::vector<Placed>> lines = {
        {{50, "Compte courant"}}, {{50, c.period}}, placed(c.header)};
    for (const auto& row : c.rows) lines.push_back(placed(row));
    const std::string page =
        preview_pdf([&](const auto& file) { pdf_test::write_placed_lines(file, lines); });
    EXPECT_TRUE(contains(page, "in columns of their own")) << page;  // read by position
    EXPECT_TRUE(contains(page, c.source)) << page;
    EXPECT_TRUE(contains(commit_page(page), "Successfully imported 5 transactions!"));
    EXPECT_EQ(lines_of("Main"), (std::vector<std::string>{
                                    "2024-03-04 42.10 expense CARTE SUPERMARCHE",
                                    "2024-03-05 2500.00 income VIREMENT SALAIRE",
                                    "2024-03-09 800.00 expense LOYER",
                                    "2024-03-14 19.99 income REMBOURSEMENT",
                                    "2024-03-20 40.00 expense CARBURANT",
                                }));
    db::Session session(app_.database());
    session.execute(R"(DELETE FROM "transaction")");
    session.commit();
  }
}

// Text lines by the minor unit of their currency: a statement whose every mark stands before
// three digits (pesos, beside a running balance), or whose figures carry the currency word
// ("kr. -4.590"), is read in whole units, not refused as a scanned page nor read 1,000 times
// too small; one that names a currency of three decimals is read with three, by its decimal
// mark.
TEST_F(PdfStatementLayoutsHttp, FiguresByTheMinorUnitOfTheirCurrency) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 2, 10)));
  const struct {
    std::vector<std::string> lines;
    const char* shown;  // an amount as the preview shows it
    const char* fates;
    std::vector<std::string> stored;
  } cases[] = {
      {{"Cartola de cuenta corriente", "Periodo 01/01/2024 al 31/01/2024",
        "Fecha Descripcion Monto Saldo", "15/01/2024 Supermercado Lider -23.990 976.010",
        "16/01/2024 Metro -1.500 974.510", "20/01/2024 Sueldo 850.000 1.824.510",
        "25/01/2024 Farmacia -700 1.823.810"},
       "23,990.00",
       "This file has 7 lines: 4 to import, 0 already in your records, 3 not transactions",
       {"2024-01-15 23990.00 expense Supermercado Lider", "2024-01-16 1500.00 expense Metro",
        "2024-01-20 850000.00 income Sueldo", "2024-01-25 700.00 expense Farmacia"}},
      {{"Reikningsyfirlit", "Timabil 01.01.2024 - 31.01.2024", "Dags. Texti Upphaed",
        "03.01.2024 Bonus kr. -4.590", "05.01.2024 Laun kr. 350.000",
        "09.01.2024 Straeto kr. -490"},
       "4,590.00",
       "This file has 6 lines: 3 to import, 0 already in your records, 3 not transactions",
       {"2024-01-03 4590.00 expense Bonus", "2024-01-05 350000.00 income Laun",
        "2024-01-09 490.00 expense Straeto"}},
      {{"Statement of account", "Currency: KWD", "Date Description Amount Balance",
        "15/01/2024 Sultan Center -12.346 987.654", "20/01/2024 Salary 850.120 1,837.774"},
       "12.35",
       "This file has 5 lines: 2 to import, 0 already in your records, 3 not transactions",
       {"2024-01-15 12.35 expense Sultan Center", "2024-01-20 850.12 income Salary"}},
      {{"Relev\u00e9 de compte", "Devise: TND", "Date Libell\u00e9 Montant Solde",
        "15/01/2024 Monoprix -45,250 954,750", "20/01/2024 Salaire 1.250,506 2.205,256"},
       "1,250.51",
       "This file has 5 lines: 2 to import, 0 already in your records, 3 not transactions",
       {"2024-01-15 45.25 expense Monoprix", "2024-01-20 1250.51 income Salaire"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    const std::string page =
        preview_pdf([&](const auto& file) { pdf_test::write_text_lines(file, c.lines); });
    EXPECT_FALSE(contains(page, "scanned document")) << page;
    EXPECT_TRUE(contains(page, c.shown)) << page;
    EXPECT_TRUE(contains(page, c.fates)) << page;
    EXPECT_TRUE(
        contains(commit_page(page),
                 "Successfully imported " + std::to_string(c.stored.size()) + " transactions!"));
    EXPECT_EQ(lines_of("Main"), c.stored);
    db::Session session(app_.database());
    session.execute(R"(DELETE FROM "transaction")");
    session.commit();
  }
}

// A statement that names no currency and whose every mark stands before three digits is read
// in whole units, and its preview offers the other reading, which the commit then stores.
TEST_F(PdfStatementLayoutsHttp, FiguresThatReadEitherWayOfferTheOtherReading) {
  const base::FixedClock clock(base::midnight(*base::make_date(2024, 2, 10)));
  const std::string page = preview_pdf([](const auto& file) {
    pdf_test::write_text_lines(file, {"Cartola de cuenta corriente", "Fecha Descripcion Monto",
                                      "15/01/2024 Supermercado Lider -23.990",
                                      "16/01/2024 Metro -1.500", "20/01/2024 Sueldo 850.000"});
  });
  EXPECT_TRUE(contains(page, "is read as a thousands separator (23.990 is 23990)")) << page;
  EXPECT_TRUE(contains(page, "23,990.00")) << page;
  const std::string chosen = preview("?amount_reading=decimals");
  EXPECT_TRUE(contains(chosen, "is read as the decimal mark (23.990 is 23.99), as you chose."))
      << chosen;
  // The commit the chosen page posts reads what that page showed.
  const auto done = commit(chosen, false, "?amount_reading=decimals");
  ASSERT_EQ(done.status, 302);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 3 transactions!"));
  EXPECT_EQ(lines_of("Main"),
            (std::vector<std::string>{"2024-01-15 23.99 expense Supermercado Lider",
                                      "2024-01-16 1.50 expense Metro",
                                      "2024-01-20 850.00 income Sueldo"}));
}

}  // namespace
