// Statement shapes that banks really send, each through the header scan, the preview and
// the commit over HTTP: what the ledger holds after, and what the messages say.

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "support/xls_documents.h"

namespace {

using import_road::contains;

// Flattens the imported ledger into plain strings, so that one comparison covers the order, date,
// amount, direction and text of the rows together.
class ImportShapesHttp : public import_road::ImportRoadTest {
 protected:
  static std::string day(const core::Transaction& row) {
    return base::format_date(core::day_of(row.date));
  }

  // Each ledger row as "date amount type description", in date order.
  std::vector<std::string> ledger_lines() {
    std::vector<std::string> lines;
    for (const auto& row : ledger()) {
      // The amount has no sign here: the direction sits in transaction_type, so "-10,7" in a file
      // comes out as "10.70 expense". A row without a description ends in a blank after its type.
      lines.push_back(day(row) + " " + row.amount.to_string() + " " + row.transaction_type + " " +
                      row.description.value_or(""));
    }
    return lines;
  }
};

TEST_F(ImportShapesHttp, DecimalCommaWithOneDigitReadsAsCents) {
  // The comma is the decimal mark and the dot groups thousands, so "-1.234,5" is 1234.50 spent.
  // One digit after the comma means tenths: "-10,7" is 10.70, not 10.07. "1,2345" has four digits
  // there, which fits neither cents nor a group of three, and is refused.
  const std::string file =
      "Buchungstag;Verwendungszweck;Betrag\n"
      "02.01.2024;BAECKEREI;-10,7\n"
      "03.01.2024;ERSTATTUNG;5,5\n"
      "04.01.2024;MIETE;-1.234,5\n"
      "05.01.2024;GEHALT;1.234,56\n"
      "06.01.2024;UNKLAR;1,2345\n";
  const std::string flashes =
      import("konto.csv", file, csv_columns("Giro", "Buchungstag", "Verwendungszweck", "Betrag"));
  EXPECT_TRUE(contains(flashes, "Import completed with 4 transactions imported and 1 error."));
  EXPECT_TRUE(contains(flashes, "Row 5: amount &quot;1,2345&quot; could not be read")) << flashes;
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-01-02 10.70 expense BAECKEREI",
                                "2024-01-03 5.50 income ERSTATTUNG",
                                "2024-01-04 1234.50 expense MIETE",
                                "2024-01-05 1234.56 income GEHALT",
                            }));
}

// An export that starts with its first transaction: no line names the columns.
constexpr const char* kHeaderlessCsv =
    "AT121200000012345678;Einbehaltene KESt fuer Zinsen;01.01.2014;31.12.2013;-0,42;EUR\n"
    "AT121200000012345678;Zinsen Habenzinsen 2013;01.01.2014;31.12.2013;1,68;EUR\n"
    "AT121200000012345678;Lastschrift Strom Jaenner;15.01.2014;15.01.2014;-45,10;EUR\n";

TEST_F(ImportShapesHttp, FileWithoutHeaderKeepsItsFirstTransaction) {
  // The scan has to make up names, Column 1 to Column 6, and shows the first line as sample
  // values. The names count from one and the samples from zero, so samples[4], "-0,42", belongs to
  // Column 5.
  const nlohmann::json answer = scan("umsaetze.csv", kHeaderlessCsv);
  EXPECT_EQ(answer["columns"], nlohmann::json({"Column 1", "Column 2", "Column 3", "Column 4",
                                               "Column 5", "Column 6"}));
  EXPECT_EQ(answer["has_header"], false);
  EXPECT_EQ(answer["samples"][1], "Einbehaltene KESt fuer Zinsen");
  EXPECT_EQ(answer["samples"][4], "-0,42");
  const nlohmann::json& suggested = answer["suggested_mappings"];
  // Columns 3 and 4 both hold dates in every row; the earlier one is suggested. The first ledger
  // row shows which one was used: 01.01.2014 from Column 3, not 31.12.2013 from Column 4.
  EXPECT_EQ(suggested["date_column"], "Column 3");
  EXPECT_EQ(suggested["description_column"], "Column 2");
  EXPECT_EQ(suggested["amount_column"], "Column 5");

  ASSERT_EQ(upload("umsaetze.csv", kHeaderlessCsv,
                   csv_columns("Giro", "Column 3", "Column 2", "Column 5"))
                .status,
            302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Einbehaltene KESt fuer Zinsen"));
  // Had the first line been taken for a header, only two rows would be left here.
  EXPECT_TRUE(contains(page, "Showing all 3 rows; all 3 will be imported."));
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2014-01-01 0.42 expense Einbehaltene KESt fuer Zinsen",
                                "2014-01-01 1.68 income Zinsen Habenzinsen 2013",
                                "2014-01-15 45.10 expense Lastschrift Strom Jaenner",
                            }));
}

TEST_F(ImportShapesHttp, BalanceAndTurnoverLinesAreSkippedAndListed) {
  // A record-type column (10 opening balance, 20 transaction, 82 turnover, 86 closing) and
  // descriptions that say the same; a text that merely holds "Saldo" stays a transaction.
  const std::string file =
      "Client account,Row type,Date,Beneficiary,Details,Amount\n"
      "LT01,10,2024-03-01,,Opening balance,1500.00\n"
      "LT01,20,2024-03-02,SHOP,Groceries,-25.40\n"
      "LT01,20,2024-03-05,EMPLOYER,Saldo nach Abschluss Gehalt,900.00\n"
      "LT01,82,2024-03-31,,Apyvarta,925.40\n"
      "LT01,86,2024-03-31,,Closing balance,2374.60\n"
      "LT01,20,2024-03-31,,|SALDO FINALE,28359.05\n";
  ASSERT_EQ(upload("israsas.csv", file, csv_columns("Swed", "Date", "Details", "Amount")).status,
            302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Showing all 2 rows; all 2 will be imported."));
  // Five lines here but four in the message after the commit: the page counts the header together
  // with rows 1, 4, 5 and 6, the message leaves the header out.
  EXPECT_TRUE(contains(page, "5 lines are no transactions and will be skipped:"));
  EXPECT_TRUE(contains(page, "<li>Line 1: the header</li>"));
  EXPECT_TRUE(contains(page, "Row 1 (&quot;Opening balance&quot;): a balance line"));
  EXPECT_TRUE(contains(page, "Row 4 (&quot;Apyvarta&quot;): a turnover line"));
  EXPECT_TRUE(contains(page, "Row 6 (&quot;|SALDO FINALE&quot;): a balance line"));
  EXPECT_FALSE(contains(page, "Row 3 ("));

  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 2 transactions!"));
  EXPECT_TRUE(contains(flashes, "Skipped 4 lines that are no transactions:"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-03-02 25.40 expense Groceries",
                                "2024-03-05 900.00 income Saldo nach Abschluss Gehalt",
                            }));
}

TEST_F(ImportShapesHttp, AFileOfOnlyBalanceLinesImportsNothingAndSaysSo) {
  const std::string file =
      "Date,Description,Amount\n"
      "2024-03-01,Opening balance,100.00\n"
      "2024-03-31,Closing balance,100.00\n";
  // Two rows are read and neither is a transaction. The answer must not sound like the one for
  // rows the ledger already holds, hence the check that "duplicates" is absent.
  const std::string flashes = import("saldo.csv", file, csv_columns("Giro"));
  EXPECT_TRUE(contains(flashes, "No transactions were found in this file"));
  EXPECT_FALSE(contains(flashes, "duplicates"));
  EXPECT_TRUE(ledger().empty());
}

// A card export: a trailing comma names no fourth column, purchases carry no sign and the
// payment is marked twice, "+" and "CR"; the payment is the 13th row, past the scan's ten.
std::string card_csv() {
  std::string file = "Date Processed,Description,Amount,\n";
  for (int day = 1; day <= 12; ++day) {
    // The literal is broken after \xA3 because a hex escape takes in every hex digit that follows;
    // joined up, the 99 of the amount would be read as part of the escape.
    file += std::to_string(day) + "-Apr-2020,CARD PURCHASE " + std::to_string(day) +
            ",\xC2\xA3"
            "99.99,\n";
  }
  // The amount is quoted because its thousands separator is also the delimiter. CR lands in the
  // fourth field, under the header's empty name. The date is later than the twelve purchases, so
  // the payment stays last when the ledger is sorted.
  file +=
      "21-Apr-2020,DIRECT DEBIT TRANSACTION,\"+ \xC2\xA3"
      "1,234.56\",CR\n";
  return file;
}

TEST_F(ImportShapesHttp, CreditTheFileMarksStaysIncomeWhateverTheFlip) {
  auto fields = csv_columns("Card", "Date Processed", "Description", "Amount");
  fields.set("account_kind", "credit");
  // The preview offers the flip ticked for this credit account, but the commit follows what is
  // posted. An unsigned 99.99 becomes an expense with the flip and income without it, while the
  // marked payment is income both times.
  for (const bool flip : {true, false}) {
    SCOPED_TRACE(flip);
    ASSERT_EQ(upload("card.csv", card_csv(), fields).status, 302);
    const std::string page = preview();
    EXPECT_TRUE(contains(page, "name=\"flip_signs\" value=\"on\" checked"));  // pre-selected
    EXPECT_TRUE(contains(page, "Showing all 13 rows; all 13 will be imported."));
    const std::string flashes = next_page(commit(page, flip).location());
    EXPECT_TRUE(contains(flashes, "Successfully imported 13 transactions!"));
    const auto rows = ledger();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(day(rows[12]), "2020-04-21");
    EXPECT_EQ(rows[12].amount, base::Decimal("1234.56"));
    EXPECT_EQ(rows[12].transaction_type, "income");
    EXPECT_EQ(rows[0].amount, base::Decimal("99.99"));
    EXPECT_EQ(rows[0].transaction_type, flip ? "expense" : "income");
    db::Session session(app_.database());
    // The second pass uploads the same file, so the ledger is emptied first; leftover rows would
    // break the count of 13. The table name is quoted because TRANSACTION is an SQL keyword.
    session.execute(R"(DELETE FROM "transaction")");
    session.commit();
  }
}

TEST_F(ImportShapesHttp, PlusBeforeAnAmountMarksACreditAmongUnsignedAmounts) {
  const std::string file =
      "Date,Description,Amount\n"
      "2024-05-02,BOOKSHOP,12.50\n"
      "2024-05-03,REFUND BOOKSHOP,+12.50\n"
      "2024-05-04,PETROL,40.00\n";
  auto fields = csv_columns("Card");
  fields.set("account_kind", "credit");
  // The last argument asks for the flip: the unsigned 12.50 turns into an expense, while "+12.50",
  // the same digits with a plus, stays income.
  const std::string flashes = import("card.csv", file, fields, true);
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-05-02 12.50 expense BOOKSHOP",
                                "2024-05-03 12.50 income REFUND BOOKSHOP",
                                "2024-05-04 40.00 expense PETROL",
                            }));
}

TEST_F(ImportShapesHttp, LinesLongerThanTheHeaderKeepTheirExtraFieldsOutOfEveryColumn) {
  // Unquoted semicolons inside the booking text: what follows them joins no column.
  const std::string file =
      "Buchungsdatum;Betrag;Waehrung;Buchungstext\n"
      "02.01.2024;-12,30;EUR;Bankomat;Filiale 12;Wien\n"
      "03.01.2024;-4,50;EUR;Kaffee\n"
      "04.01.2024;250,00;EUR;Gutschrift;Ref 77;\n";
  ASSERT_EQ(
      upload("george.csv", file, csv_columns("Giro", "Buchungsdatum", "Buchungstext", "Betrag"))
          .status,
      302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page,
                       "2 lines have more fields than the header; the extra fields are "
                       "left out of every column:"));
  EXPECT_TRUE(contains(
      page,
      "<li>Row 1: Filiale 12;Wien <span class=\"text-muted\">(line 2 of the file)</span></li>"));
  EXPECT_TRUE(contains(
      page, "<li>Row 3: Ref 77 <span class=\"text-muted\">(line 4 of the file)</span></li>"));
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-01-02 12.30 expense Bankomat",
                                "2024-01-03 4.50 expense Kaffee",
                                "2024-01-04 250.00 income Gutschrift",
                            }));
}

// A one-sheet workbook as one bank's export writes it: UTF-16 strings (codepage 1200), seven
// title rows above the header, two-line descriptions, and a DIMENSION record that names the
// last used row and column where one past them belongs.
std::string titled_workbook() {
  test_xls::BiffWriter w;
  // Cells refer to these strings by position: 0 to 6 are the titles, 7 to 9 the header, 10 to 12
  // the descriptions. Inserting a string shifts the indexes used below.
  const std::vector<std::u16string> strings = {u"Kontoauszug",
                                               u"Konto: AT12 1200 0000 1234 5678",
                                               u"Zeitraum: Januar 2024",
                                               u"Inhaber: Muster",
                                               u"W\u00e4hrung: EUR",
                                               u"Erstellt: 01.02.2024",
                                               u"Seite 1",
                                               u"Datum",
                                               u"Beschreibung",
                                               u"Betrag",
                                               u"COFFEE SHOP\nMain Street 4",
                                               u"STROM\nJ\u00e4nner 2024",
                                               u"GEHALT\nMuster GmbH"};
  std::string cells;
  for (unsigned row = 0; row < 7; ++row) cells += w.label(row, 0, row);
  cells += w.label(7, 0, 7) + w.label(7, 1, 8) + w.label(7, 2, 9);
  // Excel day serials: 45306 is 2024-01-15, 45310 is 2024-01-19 and 45322 is 2024-01-31.
  const double days[] = {45306, 45310, 45322};
  const double amounts[] = {-4.5, -61.3, 2010};
  for (unsigned i = 0; i < 3; ++i) {
    cells += w.number(8 + i, 0, days[i], 16) + w.label(8 + i, 1, 10 + i) +
             w.number(8 + i, 2, amounts[i]);
  }
  // An exact DIMENSION would say 11 and 3. A reader that took 10 and 2 at their word would lose
  // the GEHALT row and the Betrag column.
  return w.compound_file(w.workbook(strings, cells, 10, 2));  // rows 0-10, columns 0-2 used
}

TEST_F(ImportShapesHttp, LegacyWorkbookWithAnUnderstatedDimensionIsRead) {
  const nlohmann::json answer = scan("auszug.xls", titled_workbook());
  EXPECT_EQ(answer["columns"], nlohmann::json({"Datum", "Beschreibung", "Betrag"}));

  ASSERT_EQ(upload("auszug.xls", titled_workbook(),
                   csv_columns("Giro", "Datum", "Beschreibung", "Betrag"))
                .status,
            302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Showing all 3 rows; all 3 will be imported."));
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!"));
  // The line break inside a cell stays in the description, and the UTF-16 umlaut arrives as the
  // two UTF-8 bytes C3 A4.
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{
                                "2024-01-15 4.50 expense COFFEE SHOP\nMain Street 4",
                                "2024-01-19 61.30 expense STROM\nJ\xC3\xA4nner 2024",
                                "2024-01-31 2010.00 income GEHALT\nMuster GmbH",
                            }));
}

}  // namespace
