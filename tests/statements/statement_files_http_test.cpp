// Statement files as banks write them, through the whole import road over HTTP: header
// scan, conversion, preview and commit, and the rows the ledger holds after.

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/files.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "statements/pdf_test_files.h"

namespace {

using import_road::contains;
using nlohmann::json;

// One ledger row as the tests compare it: day, description, cents, direction.
struct Row {
  // The day as base::format_date writes it, for example 2018-12-27, with no time of day.
  std::string date;
  std::string description;
  // Has no sign, since the direction is in the type: "-2,90" in a file becomes "2.90" and
  // "expense".
  std::string amount;
  std::string type;
  // Compares all four fields, which lets a test compare whole vectors of rows at once.
  bool operator==(const Row&) const = default;
};

// googletest finds this printer through the namespace of Row, so it must stay beside the type. A
// failed comparison then shows the fields instead of raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.date << ", " << row.description << ", " << row.amount << ", " << row.type
       << "}";
}

// Gives the tests three views of an import: the ledger as plain rows, the raw answer of the header
// scan, and whether the preview page has the sign flip ticked.
class StatementFilesHttp : public import_road::ImportRoadTest {
 protected:
  // Keeps the order in which the ledger hands out its transactions, and the expected lists rely on
  // that order. It reads every account, so a test that runs several cases has to empty the table
  // between them.
  std::vector<Row> rows() {
    std::vector<Row> out;
    for (const auto& t : ledger()) {
      // A transaction without a description reads as an empty one, so the two cannot be told apart
      // here.
      out.push_back({base::format_date(core::day_of(t.date)), t.description.value_or(""),
                     t.amount.to_cents_string(), t.transaction_type});
    }
    return out;
  }

  // Returns the whole response, so that a test can check the status of a refused file as well as
  // its JSON. The part is declared as text/csv whatever the name, so a workbook is sent under that
  // type too.
  test_support::HttpResponse scan(const std::string& name, const std::string& content) {
    return client_->post_multipart("/transactions/scan-file-headers", {},
                                   {{"file", name, "text/csv", content}});
  }

  // Matches the exact attributes of the checkbox in their order. If the page wrote them
  // differently this would report false, and checks that expect no flip would still pass.
  static bool flip_checked(const std::string& page) {
    return contains(page, "name=\"flip_signs\" value=\"on\" checked");
  }
};

// Latin-1, semicolons and decimal commas: the header scan and the conversion find the
// header where the preview and the importer do.
TEST_F(StatementFilesHttp, SemicolonFileScansAndImportsAtItsOwnDelimiter) {
  // The umlauts are single Latin-1 bytes, which are not valid UTF-8 at these places.
  const std::string file =
      "Buchung;Empf\xE4nger;Betrag;W\xE4hrung\n"
      "28.12.2018;Karl Karlsen;50,00;EUR\n"
      "27.12.2018;Infopay GmbH;-2,90;EUR\n";
  const json scanned = scan("konto.csv", file).json();
  // The scan answers in UTF-8, and the upload below names its columns in the same form, not in the
  // bytes of the file.
  EXPECT_EQ(scanned["columns"], json({"Buchung", "Empf\u00e4nger", "Betrag", "W\u00e4hrung"}));

  ASSERT_EQ(
      upload("konto.csv", file, csv_columns("Giro", "Buchung", "Empf\u00e4nger", "Betrag")).status,
      302);
  const std::string page = preview();  // not UTF-8, read all the same: nothing to convert
  EXPECT_FALSE(contains(page, "data-convert")) << page;
  EXPECT_FALSE(contains(page, "Missing columns")) << page;
  EXPECT_TRUE(contains(page, "Karl Karlsen"));
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 2 transactions!"));
  // The file lists its newest row first, while the ledger gives the older day first.
  EXPECT_EQ(rows(), (std::vector<Row>{{"2018-12-27", "Infopay GmbH", "2.90", "expense"},
                                      {"2018-12-28", "Karl Karlsen", "50.00", "income"}}));
}

// A card export whose header has fewer fields than its data rows.
TEST_F(StatementFilesHttp, ColumnNamesBeatAWiderDataRow) {
  // The header ends in a comma, so its fourth column has no name, and only the first row has a
  // value there. The literals are broken after \xA3 because the digits that follow would otherwise
  // join the hex escape.
  const std::string file =
      "Date Processed,Description,Amount,\n"
      "02-Dec-2019,PAYMENT RECEIVED - THANK YOU,\"+ \xC2\xA3"
      "1,100.00\",CR\n"
      "03-Dec-2019,COFFEE SHOP,\"- \xC2\xA3"
      "4.50\",\n"
      "05-Dec-2019,BOOK SHOP,\"- \xC2\xA3"
      "12.99\",\n";
  // The nameless column is called by its position counted from zero, so the fourth is "Unnamed:
  // 3".
  EXPECT_EQ(scan("card.csv", file).json()["columns"],
            json({"Date Processed", "Description", "Amount", "Unnamed: 3"}));
  const std::string flashes = import("card.csv", file, csv_columns("Card", "Date Processed"));
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!")) << flashes;
  // The sign stands apart from the figure, before the pound mark: "- £4.50" is an expense of 4.50
  // and "+ £1,100.00" is income.
  EXPECT_EQ(rows(),
            (std::vector<Row>{{"2019-12-02", "PAYMENT RECEIVED - THANK YOU", "1100.00", "income"},
                              {"2019-12-03", "COFFEE SHOP", "4.50", "expense"},
                              {"2019-12-05", "BOOK SHOP", "12.99", "expense"}}));
}

// Amount signs, dotted dates, one-letter types, card sign conventions and the unused side of
// debit and credit, each a small file that once imported wrongly. The commit takes the flip as
// the preview pre-selected it.
TEST_F(StatementFilesHttp, RowsReadAsTheFileMeansThem) {
  // One small file, the form that goes with it, and what the preview and the ledger must then
  // show.
  struct Case {
    const char* name;
    std::string file;
    web::Params fields;
    // Whether the preview must arrive with the sign flip ticked. The loop commits with whatever
    // the page shows, so a wrong tick would spoil the rows as well.
    bool flip_preselected;
    std::vector<Row> expected;
  };
  // These forms are shared by several cases and copied into each one. They differ in the type
  // column, the account kind and the use of one or two amount columns.
  web::Params typed = csv_columns("Typed");
  typed.set("type_column", "Type");
  web::Params card = csv_columns("Card");
  card.set("account_kind", "credit");
  web::Params split_card{{"account_choice", "new:"},
                         {"new_account_name", "Card"},
                         {"account_kind", "credit"},
                         {"date_column", "Date"},
                         {"description_column", "Description"},
                         {"amount_debit_column", "Debit"},
                         {"amount_credit_column", "Credit"}};
  // The same split columns with another account kind, so the bank case differs from the card case
  // only in its kind and its data.
  web::Params split_bank = split_card;
  split_bank.set("account_kind", "bank");
  // "2.500,-" is 2500.00, the dash standing for no cents. "02.03.2018" is 2 March because of its
  // dots, while "02/01/2024" with slashes is 1 February. Type D makes the unsigned 12.00 an
  // expense. Only the last case needs the flip: its charge of 4.10 is positive and its payment is
  // -100.00, so both signs must turn to give an expense and an income.
  const std::vector<Case> cases = {
      {"signed decimal comma",
       "Datum;Text;Betrag\n15.03.2018;GEHALT;+50,00\n16.03.2018;KAFFEE;-4,50\n",
       csv_columns("Giro", "Datum", "Text", "Betrag"),
       false,
       {{"2018-03-15", "GEHALT", "50.00", "income"}, {"2018-03-16", "KAFFEE", "4.50", "expense"}}},
      {"whole euros written with a dash for the cents",
       "Datum;Text;Betrag\n15.03.2018;GEHALT;2.500,-\n16.03.2018;MIETE;-800,-\n",
       csv_columns("Giro", "Datum", "Text", "Betrag"),
       false,
       {{"2018-03-15", "GEHALT", "2500.00", "income"},
        {"2018-03-16", "MIETE", "800.00", "expense"}}},
      {"dotted dates read day first",
       "Date;Description;Amount\n02.03.2018;RENT;-500.00\n05.04.2018;SALARY;1500.00\n",
       csv_columns("Giro"),
       false,
       {{"2018-03-02", "RENT", "500.00", "expense"},
        {"2018-04-05", "SALARY", "1500.00", "income"}}},
      {"one-letter type column",
       "Date,Description,Amount,Type\n01/15/2024,GROCER,12.00,D\n01/16/2024,REFUND,3.00,C\n",
       typed,
       false,
       {{"2024-01-15", "GROCER", "12.00", "expense"}, {"2024-01-16", "REFUND", "3.00", "income"}}},
      {"card export already in the ledger's convention",
       "Date,Description,Amount\n02/01/2024,COFFEE HOUSE,-4.10\n02/02/2024,GROCER,-55.00\n"
       "02/03/2024,PAYMENT - THANK YOU,100.00\n",
       card,
       false,
       {{"2024-02-01", "COFFEE HOUSE", "4.10", "expense"},
        {"2024-02-02", "GROCER", "55.00", "expense"},
        {"2024-02-03", "PAYMENT - THANK YOU", "100.00", "income"}}},
      {"card with split columns",
       "Date,Description,Debit,Credit\n02/01/2024,COFFEE HOUSE,4.10,\n"
       "02/03/2024,PAYMENT - THANK YOU,,100.00\n",
       split_card,
       false,
       {{"2024-02-01", "COFFEE HOUSE", "4.10", "expense"},
        {"2024-02-03", "PAYMENT - THANK YOU", "100.00", "income"}}},
      {"a dash on the side of debit and credit a row does not use",
       "Date,Description,Debit,Credit\n15/01/2024,GROCER,42.10,-\n"
       "16/01/2024,SALARY,\u2013,\"2,500.00\"\n",
       split_bank,
       false,
       {{"2024-01-15", "GROCER", "42.10", "expense"},
        {"2024-01-16", "SALARY", "2500.00", "income"}}},
      {"card export with positive charges keeps the pre-selection",
       "Date,Description,Amount\n02/01/2024,COFFEE HOUSE,4.10\n"
       "02/03/2024,PAYMENT - THANK YOU,-100.00\n",
       card,
       true,
       {{"2024-02-01", "COFFEE HOUSE", "4.10", "expense"},
        {"2024-02-03", "PAYMENT - THANK YOU", "100.00", "income"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      db::Session session(app_.database());
      // rows() reads the whole ledger, so rows left by an earlier case would fail the comparison.
      // The table name is quoted because TRANSACTION is an SQL keyword, and the inner block ends
      // the session before the next request.
      session.execute("DELETE FROM \"transaction\"");
      session.commit();
    }
    ASSERT_EQ(upload("statement.csv", c.file, c.fields).status, 302);
    const std::string page = preview("?check_conversion=skip");
    EXPECT_EQ(flip_checked(page), c.flip_preselected);
    // Sends the flip just as the page offered it, like a user who changes nothing on the form.
    const auto done = commit(page, flip_checked(page));
    EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported"));
    // The message above is checked without its count, as the cases differ in length; this
    // comparison is what catches a missing or an extra row.
    EXPECT_EQ(rows(), c.expected);
  }
}

// OFX names in CDATA sections and OFX 1 files in the charset their header names.
TEST_F(StatementFilesHttp, OfxTextAsWritten) {
  // Wraps a header and a name into a bank statement with a single transaction. The name goes in
  // straight after the opening NAME tag, so a caller that wants the tag closed puts the closing
  // tag in the name, as the CDATA case does.
  const auto ofx = [](const std::string& header, const std::string& name) {
    return header +
           "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
           "<DTSTART>20240101<DTEND>20240131<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115"
           "<TRNAMT>-7.25<FITID>77<NAME>" +
           name + "</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
  };
  // OFX labels its own values, so the form names an account and no columns.
  const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
  // The first file has an XML header and a CDATA name. In the second, the bytes \xC9 and \xE0 mean
  // É and à only in the charset 1252 that its header names, although the line above it says
  // USASCII.
  const struct {
    std::string file;
    std::string description;
  } cases[] = {
      {ofx("<?xml version=\"1.0\"?>\n", "<![CDATA[ALDI STORE]]></NAME>"), "ALDI STORE (ID: 77)"},
      {ofx("OFXHEADER:100\nDATA:OFXSGML\nENCODING:USASCII\nCHARSET:1252\n\n", "CAF\xC9 \xE0 PARIS"),
       "CAF\u00C9 \u00E0 PARIS (ID: 77)"},
  };
  for (const auto& c : cases) {
    {
      // Both cases import the same transaction id into the same account, and the check below
      // expects exactly one row.
      db::Session session(app_.database());
      session.execute("DELETE FROM \"transaction\"");
      session.commit();
    }
    ASSERT_EQ(upload("bank.ofx", c.file, fields).status, 302);
    const std::string page = preview();
    // "Transaction on" begins the placeholder used when a row has no description, so its absence
    // shows that the name was read.
    EXPECT_FALSE(contains(page, "Transaction on")) << c.description;
    commit(page, false);
    // Must stop the test on failure, because the lines below index the first transaction.
    ASSERT_EQ(ledger().size(), 1u) << c.description;
    // The description ends with the transaction's FITID, here 77.
    EXPECT_EQ(ledger()[0].description, c.description);
    // The file has -7.25, and the ledger keeps the amount without its sign.
    EXPECT_EQ(ledger()[0].amount, base::Decimal("7.25"));
  }
}

// Spreadsheets read by what their bytes are: quoted CSV text and an HTML table under an
// ".xls" name, and a workbook whose header follows an account line and blank rows.
TEST_F(StatementFilesHttp, SpreadsheetsAreReadByTheirBytes) {
  // The header is the third row, after an account line and an empty row, so a reader that took the
  // first row as the header would find none of the chosen columns.
  const auto xlsx_with_preamble = [this] {
    return text_sheet("conto.xlsx", {{"Conto Corrente: 0000000", "", ""},
                                     {"", "", ""},
                                     {"Data", "Descrizione", "Importo"},
                                     {"15/01/2024", "SUPERMERCATO", "-23.40"},
                                     {"31/01/2024", "STIPENDIO", "1500.00"}});
  };
  struct Case {
    // Serves as the trace label and as the upload name, so its extension is part of the test: two
    // of the files are called .xls without being workbooks.
    const char* name;
    std::string file;
    // In the order date, description, amount, because the loop passes them to the form by index.
    // They must also be all the columns of the file, since the scan's answer is compared with the
    // full list.
    std::vector<std::string> columns;
    std::vector<Row> expected;
  };
  // The quoted "GROCER, MAIN ST" must stay one cell despite its comma. In the HTML table,
  // "CAF&#201; &amp; BAR" has to be unescaped to "CAFÉ & BAR", the bold tags around SALARY dropped
  // and "1,500.00" read as 1500.00.
  const std::vector<Case> cases = {
      {"statement.xls",
       "\"Date\",\"Description\",\"Amount\"\n\"01/15/2024\",\"GROCER, MAIN ST\",\"-12.50\"\n"
       "\"01/16/2024\",\"REFUND\",\"3.00\"\n",
       {"Date", "Description", "Amount"},
       {{"2024-01-15", "GROCER, MAIN ST", "12.50", "expense"},
        {"2024-01-16", "REFUND", "3.00", "income"}}},
      {"export.xls",
       "<html><head><meta charset=\"utf-8\"></head><body><table>\n"
       "<tr><th>Date</th><th>Description</th><th>Amount</th></tr>\n"
       "<tr><td>01/15/2024</td><td>CAF&#201; &amp; BAR</td><td>-4.50</td></tr>\n"
       "<tr><td>01/17/2024</td><td><b>SALARY</b></td><td>1,500.00</td></tr>\n"
       "</table></body></html>",
       {"Date", "Description", "Amount"},
       {{"2024-01-15", "CAF\u00c9 & BAR", "4.50", "expense"},
        {"2024-01-17", "SALARY", "1500.00", "income"}}},
      {"conto.xlsx",
       xlsx_with_preamble(),
       {"Data", "Descrizione", "Importo"},
       {{"2024-01-15", "SUPERMERCATO", "23.40", "expense"},
        {"2024-01-31", "STIPENDIO", "1500.00", "income"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      db::Session session(app_.database());
      session.execute("DELETE FROM \"transaction\"");
      session.commit();
    }
    // The scan and the import are both run on each file, because they must agree on where its
    // header is.
    EXPECT_EQ(scan(c.name, c.file).json()["columns"], json(c.columns));
    ASSERT_EQ(upload(c.name, c.file, csv_columns("Giro", c.columns[0], c.columns[1], c.columns[2]))
                  .status,
              302);
    const std::string page = preview();
    EXPECT_FALSE(contains(page, "Error processing file")) << page;
    const auto done = commit(page, false);
    EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 2 transactions!"));
    EXPECT_EQ(rows(), c.expected);
  }
}

// Direction columns by other names and credits the file marks itself: the header scan
// suggests the column, and each marked row keeps its direction whatever the flip.
TEST_F(StatementFilesHttp, RowsTheFileMarksKeepTheirDirection) {
  struct Case {
    const char* name;
    std::string file;
    // Only the three columns sent in the form, which need not be all that the file has.
    std::vector<std::string> columns;  // date, description, amount
    // The column that marks the direction, and also the suggestion expected from the scan. It is
    // empty when the mark is inside the amount cell.
    std::optional<std::string> type_column;
    std::string account_kind;
    bool flip_preselected;
    // Kept apart from the expected tick, because a user may change it. "af-bij.csv" arrives
    // unticked and is committed with the flip on, and its rows must still keep their direction.
    bool commit_flip;
    std::vector<Row> expected;
  };
  // In "card-cr.csv" the flip turns the unmarked charge of 4.50 into an expense, while the payment
  // marked CR stays income; without the mark the flip would make that payment an expense too. In
  // "marked-amounts.csv" both rows carry DR or CR, so the flip changes neither of them.
  const std::vector<Case> cases = {
      {"af-bij.csv",
       "\"Datum\",\"Naam / Omschrijving\",\"Rekening\",\"Code\",\"Af Bij\",\"Bedrag (EUR)\"\n"
       "\"20240115\",\"SUPERMARKT 1234\",\"NL00BANK0000000000\",\"BA\",\"Af\",\"12,50\"\n"
       "\"20240125\",\"WERKGEVER BV\",\"NL00BANK0000000000\",\"GT\",\"Bij\",\"2500,00\"\n",
       {"Datum", "Naam / Omschrijving", "Bedrag (EUR)"},
       "Af Bij",
       "bank",
       false,
       true,
       {{"2024-01-15", "SUPERMARKT 1234", "12.50", "expense"},
        {"2024-01-25", "WERKGEVER BV", "2500.00", "income"}}},
      {"d-k.csv",
       "Kuup\xC3\xA4"
       "ev;Selgitus;Summa;Valuuta;D/K\n15.01.2024;POOD;12,50;EUR;D\n"
       "25.01.2024;PALK;1500,00;EUR;K\n",
       {"Kuup\xC3\xA4"
        "ev",
        "Selgitus", "Summa"},
       "D/K",
       "bank",
       false,
       false,
       {{"2024-01-15", "POOD", "12.50", "expense"}, {"2024-01-25", "PALK", "1500.00", "income"}}},
      {"card-cr.csv",
       "Date Processed,Description,Amount,\n"
       "02-Dec-2019,PAYMENT RECEIVED - THANK YOU,\"+ \xC2\xA3"
       "1,234.56\",CR\n"
       "03-Dec-2019,COFFEE SHOP,\xC2\xA3"
       "4.50,\n"
       "05-Dec-2019,BOOK SHOP,\xC2\xA3"
       "12.99,\n",
       {"Date Processed", "Description", "Amount"},
       "Unnamed: 3",
       "credit",
       true,
       true,
       {{"2019-12-02", "PAYMENT RECEIVED - THANK YOU", "1234.56", "income"},
        {"2019-12-03", "COFFEE SHOP", "4.50", "expense"},
        {"2019-12-05", "BOOK SHOP", "12.99", "expense"}}},
      {"marked-amounts.csv",
       "Date,Description,Amount\n01/15/2024,GROCER,12.50 DR\n01/20/2024,PAYMENT THANK YOU,"
       "100.00 CR\n",
       {"Date", "Description", "Amount"},
       std::nullopt,
       "credit",
       false,
       true,
       {{"2024-01-15", "GROCER", "12.50", "expense"},
        {"2024-01-20", "PAYMENT THANK YOU", "100.00", "income"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      db::Session session(app_.database());
      session.execute("DELETE FROM \"transaction\"");
      session.commit();
    }
    const json suggested = scan(c.name, c.file).json()["suggested_mappings"];
    // A default json value is null, so a file without a direction column must get a null
    // suggestion and not some other column.
    EXPECT_EQ(suggested["type_column"], c.type_column ? json(*c.type_column) : json());
    web::Params fields = csv_columns("Account", c.columns[0], c.columns[1], c.columns[2]);
    fields.set("account_kind", c.account_kind);
    // The field is left out altogether when there is no such column, instead of being sent empty.
    if (c.type_column) fields.set("type_column", *c.type_column);
    ASSERT_EQ(upload(c.name, c.file, fields).status, 302);
    const std::string page = preview("?check_conversion=skip");
    EXPECT_EQ(flip_checked(page), c.flip_preselected);
    // Uses the flip of the case, not the state of the page, since the point is that marked rows
    // withstand either choice.
    const auto done = commit(page, c.commit_flip);
    EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported")) << page;
    EXPECT_EQ(rows(), c.expected);
  }
}

// A card sheet already written in the ledger's convention, with a totals row that has no
// date: the totals take no part in the verdict, an empty cell shows empty, and only the
// statement's rows are imported.
TEST_F(StatementFilesHttp, TotalsRowsSayNothingOfTheSigns) {
  // The total is 55.00 + 4.10 + 100.00 = 159.10, a positive figure. Counted as a row, it would
  // make two positive amounts against two negative ones and blur the evidence that charges are
  // already negative here.
  const std::string file =
      "<table><tr><th>Date</th><th>Description</th><th>Amount</th></tr>"
      "<tr><td>01/15/2024</td><td>GROCER</td><td>-55.00</td></tr>"
      "<tr><td>01/16/2024</td><td>COFFEE HOUSE</td><td>-4.10</td></tr>"
      "<tr><td>01/20/2024</td><td>PAYMENT - THANK YOU</td><td>100.00</td></tr>"
      "<tr><td></td><td>Total</td><td>159.10</td></tr></table>";
  web::Params fields = csv_columns("Card");
  fields.set("account_kind", "credit");
  ASSERT_EQ(upload("card.xls", file, fields).status, 302);
  const std::string page = preview();
  EXPECT_FALSE(flip_checked(page));
  // The empty date cell of the totals row must not be shown as the text "nan".
  EXPECT_FALSE(contains(page, ">nan<")) << page;
  // The importer still names the row it left out, as no transaction rather than an error.
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!")) << flashes;
  // The totals row is the fourth data row, counted from 1 without the header. The quotation marks
  // are escaped because the message is read from HTML.
  EXPECT_TRUE(contains(flashes, "Row 4 (&quot;Total&quot;): a total line, not a transaction"))
      << flashes;
  EXPECT_EQ(rows(), (std::vector<Row>{{"2024-01-15", "GROCER", "55.00", "expense"},
                                      {"2024-01-16", "COFFEE HOUSE", "4.10", "expense"},
                                      {"2024-01-20", "PAYMENT - THANK YOU", "100.00", "income"}}));
}

// A file that cannot be read is named by its own name, never by the server's folders.
TEST_F(StatementFilesHttp, ReadFailuresNameTheFileNotItsPath) {
  // The leading bytes make the reader take the file for an XLS workbook, and the plain text after
  // them makes it fail, which is the error path wanted here.
  const std::string broken = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "not a workbook";
  const auto scanned = scan("statement.xls", broken);
  EXPECT_EQ(scanned.status, 400);
  // The scan names the file as it was uploaded and answers with status 400, whereas the preview
  // further down shows its error within the page.
  EXPECT_EQ(scanned.json()["error"],
            "cannot read XLS workbook (save it as XLSX or CSV in your spreadsheet program and "
            "import that instead): statement.xls");

  ASSERT_EQ(upload("statement.xls", broken, csv_columns("Giro")).status, 302);
  const std::string page = preview();
  // The preview names the file as it is stored, so the expected name is taken from the import
  // folder. There must be exactly one file before the first is used.
  const auto stored = import_files();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(contains(page,
                       "Error processing file: cannot read XLS workbook (save it as XLSX or "
                       "CSV in your spreadsheet program and import that instead): " +
                           stored.front().filename().string()))
      << page;
  // The folder of the stored files must not appear anywhere on the page, not just outside the
  // error message.
  EXPECT_FALSE(contains(page, imports().string()));
}

// A card statement PDF that prints day/month without a year, across the turn of the year,
// marked as a credit card: the years come from its period line, its totals make no rows, and
// its debit column gives each row its direction.
TEST_F(StatementFilesHttp, DayMonthCardPdfKeepsItsYearsAndDropsItsTotals) {
  // Today is set to March 2025, so a year guessed from the clock could not give the 2019 and 2020
  // expected below. The clock has to live until the import is done.
  base::FixedClock clock(base::midnight(*base::make_date(2025, 3, 1)));
  const auto pdf = app_.folder() / "card.pdf";
  // The period runs from 16 December 2019 to 15 January 2020, so 18/12 falls in 2019 and 02/01 in
  // 2020. The three charges add up to 4.50 + 23.99 + 61.20 = 89.69, the figure on both closing
  // lines, and each of those starts with a date just as a transaction does.
  pdf_test::write_text_lines(
      pdf, {"Card statement", "Statement period 16 December 2019 to 15 January 2020",
            "18/12 COFFEE HOUSE 4.50", "23/12 BOOKSHOP 23.99", "02/01 GROCER 61.20",
            "15/01 Total new charges 89.69", "15/01 Balance carried forward 89.69"});
  const web::Params fields{
      {"account_choice", "new:"}, {"new_account_name", "Card"}, {"account_kind", "credit"}};
  // The upload needs the bytes, so the PDF is written to disk and read back. If it could not be
  // read, an empty file would be sent and the checks on the preview would fail.
  ASSERT_EQ(upload("card.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
  const std::string page = preview();
  EXPECT_FALSE(flip_checked(page));
  EXPECT_TRUE(contains(page, "Showing all 3 rows")) << page;
  EXPECT_TRUE(
      contains(page,
               "<li>Line 6: a total on page 1: &quot;15/01 Total new charges 89.69&quot;</li>"
               "<li>Line 7: a balance line on page 1: &quot;15/01 Balance carried forward "
               "89.69&quot;</li>"))
      << page;
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 3 transactions!"));
  EXPECT_EQ(rows(), (std::vector<Row>{{"2019-12-18", "COFFEE HOUSE", "4.50", "expense"},
                                      {"2019-12-23", "BOOKSHOP", "23.99", "expense"},
                                      {"2020-01-02", "GROCER", "61.20", "expense"}}));
}

// An investment statement is not read; the preview and the commit say so plainly.
TEST_F(StatementFilesHttp, InvestmentOfxSaysWhatItHolds) {
  // Has an investment message set and no bank or card statement, although the purchase in it
  // carries a date, an id and a total much as a bank row would.
  const std::string file =
      "<OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><DTASOF>20240131<CURDEF>USD"
      "<INVTRANLIST><DTSTART>20240101<DTEND>20240131<BUYMF><INVBUY><INVTRAN><FITID>1"
      "<DTTRADE>20240115</INVTRAN><UNITS>10<UNITPRICE>12.5<TOTAL>-125.00</INVBUY></BUYMF>"
      "</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1></OFX>";
  // Shared by the two checks below, so the preview and the commit must give the same words.
  const std::string refusal =
      "This file holds an investment statement; only bank and credit card statements can be "
      "imported";
  ASSERT_EQ(upload("broker.ofx", file, {{"account_choice", "new:"}, {"new_account_name", "Broker"}})
                .status,
            302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Error processing OFX file: " + refusal)) << page;
  // The commit is sent although the preview failed: it has to refuse by itself and leave the
  // ledger empty.
  const auto done = commit(page, false);
  EXPECT_TRUE(contains(next_page(done.location()), refusal));
  EXPECT_TRUE(ledger().empty());
}

// A card statement that prints day/month without a year under a header of its date (dashed)
// and credit limit, with a credit in parentheses: the year comes from the statement's own
// date, the header makes no row and the credit is income without its "(".
TEST_F(StatementFilesHttp, YearlessCardPdfTakesItsYearFromItsOwnDate) {
  // As the statement is from January 2020, a clock in 2025 shows up any year that is taken from
  // today.
  base::FixedClock clock(base::midnight(*base::make_date(2025, 3, 1)));
  const auto pdf = app_.folder() / "card.pdf";
  // The statement date is 15 January 2020. 18/12 in 2020 would lie after it, so that row belongs
  // to 2019, while 02/01 is 2 January 2020. The third line has a date and a figure like a
  // transaction, but 5,000.00 is the credit limit named in the heading above it.
  pdf_test::write_text_lines(
      pdf, {"Card statement", "Statement date Credit limit", "15-01-2020 5,000.00",
            "18/12 COFFEE HOUSE 4.50", "23/12 REFUND BOOKSHOP (23.99)", "02/01 GROCER 61.20"});
  const web::Params fields{
      {"account_choice", "new:"}, {"new_account_name", "Card"}, {"account_kind", "credit"}};
  ASSERT_EQ(upload("card.pdf", base::read_file(pdf).value_or(""), fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Showing all 3 rows")) << page;
  // The line left out is reported with its reason and its text, so a user can see that 5,000.00
  // was not taken as a charge. The apostrophe is escaped in the HTML.
  EXPECT_TRUE(contains(page,
                       "<li>Line 3: dates and figures under the statement&apos;s headings on page "
                       "1: &quot;15-01-2020 5,000.00&quot;</li>"))
      << page;
  // Commits with the flip as the page offers it; the expected directions below hold only if that
  // offer suits the file.
  const auto done = commit(page, flip_checked(page));
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 3 transactions!"));
  // "(23.99)" becomes income of 23.99, the opposite of the charges around it, and its description
  // ends at BOOKSHOP with no trace of the parenthesis.
  EXPECT_EQ(rows(), (std::vector<Row>{{"2019-12-18", "COFFEE HOUSE", "4.50", "expense"},
                                      {"2019-12-23", "REFUND BOOKSHOP", "23.99", "income"},
                                      {"2020-01-02", "GROCER", "61.20", "expense"}}));
}

}  // namespace
