// The conventions of banks outside the English-speaking world, each through the header
// scan, the preview and the commit over HTTP: their amounts, column names and text
// encodings.

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "support/encoded_text.h"

namespace {

using import_road::contains;
using import_road::kAsItIs;
using Lines = std::vector<std::string>;

// Runs a statement through upload, preview and commit in one call, so that a test needs only the
// file, its form fields and the ledger lines it expects. A second helper builds the fields for
// files that keep debits and credits in separate columns.
class StatementConventionsHttp : public import_road::ImportRoadTest {
 protected:
  // Upload, the preview read as the file is, and the commit; the preview page and the
  // flashes after the commit.
  std::pair<std::string, std::string> import_as_is(const std::string& content, web::Params fields) {
    // EXPECT is used because googletest allows ASSERT only in functions that return void, and this
    // one returns a pair.
    EXPECT_EQ(upload("statement.csv", content, std::move(fields)).status, 302);
    // The same query goes to the preview and to the commit, so both are asked to read the file in
    // the same way.
    const std::string page = preview(kAsItIs);
    const auto done = commit(page, false, kAsItIs);
    EXPECT_EQ(done.status, 302);
    return {page, next_page(done.location())};
  }

  // Names a debit and a credit column and no single amount column. The account choice "new:" goes
  // with the name of the account to create.
  static web::Params split_columns(const std::string& account, const std::string& date,
                                   const std::string& description, const std::string& debit,
                                   const std::string& credit) {
    return {{"account_choice", "new:"},     {"new_account_name", account},
            {"date_column", date},          {"description_column", description},
            {"amount_debit_column", debit}, {"amount_credit_column", credit}};
  }
};

// A currency mark may stand before or after the figure, with or without a space, and the thousands
// mark may be a straight or a curly apostrophe. The direction comes from a minus, parentheses or a
// DR or CR mark.
TEST_F(StatementConventionsHttp, CurrencyMarksAndGroupingOfEveryKind) {
  // The literal is broken after \x99 because a hex escape takes in every hex digit that follows
  // it, so the "200" must start a new piece.
  const std::string file =
      "Datum;Buchungstext;Betrag (CHF)\n"
      "03.01.2024;Migros;CHF -1'350.00\n"
      "04.01.2024;Lohn;5\xE2\x80\x99"
      "200.00 CHF\n"
      "05.01.2024;Kaffee;Fr. -4.50\n"
      "06.01.2024;Online;-7.00USD\n"
      "07.01.2024;Rueckzahlung;(12.00)\n"
      "08.01.2024;Karte;20.00 DR\n"
      "09.01.2024;Gutschrift;30.00 CR\n";
  // The scan suggests the amount column by its full name, currency included, and that full name is
  // what the form must send back.
  const nlohmann::json answer = scan("konto.csv", file);
  EXPECT_EQ(answer["suggested_mappings"]["date_column"], "Datum");
  EXPECT_EQ(answer["suggested_mappings"]["description_column"], "Buchungstext");
  EXPECT_EQ(answer["suggested_mappings"]["amount_column"], "Betrag (CHF)");

  const auto [page, flashes] =
      import_as_is(file, csv_columns("Zuerich", "Datum", "Buchungstext", "Betrag (CHF)"));
  EXPECT_TRUE(contains(flashes, "Successfully imported 7 transactions!")) << flashes;
  // The ledger lines carry amounts without a sign, the direction being a word of its own:
  // "(12.00)" and "20.00 DR" have no minus and are still expenses, and "30.00 CR" is income.
  EXPECT_EQ(lines_of("Zuerich"), (Lines{
                                     "2024-01-03 1350.00 expense Migros",
                                     "2024-01-04 5200.00 income Lohn",
                                     "2024-01-05 4.50 expense Kaffee",
                                     "2024-01-06 7.00 expense Online",
                                     "2024-01-07 12.00 expense Rueckzahlung",
                                     "2024-01-08 20.00 expense Karte",
                                     "2024-01-09 30.00 income Gutschrift",
                                 }));
}

// "1,234" and "1.234" read as the column's other cells write their decimals; a column
// that cannot tell takes the balance column's mark, then a semicolon file's comma, then
// the point.
TEST_F(StatementConventionsHttp, AmbiguousFiguresReadAsTheirColumnWrites) {
  // Each case's file, its rows described "<case> shop" and "<case> cafe".
  const auto file = [](const char* header, const char* shop, const char* cafe, const char* sep,
                       const std::string& name) {
    // Figures are pasted in as given, so a figure that contains the separator has to bring its own
    // quotes, as the "Nothing decides" case does.
    return std::string(header) + "\n2024-01-02" + sep + name + " shop" + sep + shop +
           "\n2024-01-03" + sep + name + " cafe" + sep + cafe + "\n";
  };
  // The shop figure is passed without a sign and the cafe figure with a minus, so the first row is
  // income and the second an expense. Amounts are given as the ledger prints them, with two
  // decimals.
  const auto rows = [](const std::string& name, const char* shop, const char* cafe) {
    return Lines{"2024-01-02 " + std::string(shop) + " income " + name + " shop",
                 "2024-01-03 " + std::string(cafe) + " expense " + name + " cafe"};
  };
  const char* semicolons = "Date;Description;Amount";
  const char* commas = "Date,Description,Amount";
  // In "Comma column" the cell "-5,00" shows a decimal comma, so "1,234" is 1.234 and is stored as
  // 1.23; in "Point column" the cell "-5.00" makes the same text 1234.00. In "Balance decides"
  // both amounts are ambiguous, and "10.234,50" in the balance column shows that the point groups
  // thousands, so "-2.500" is 2500.00.
  const struct {
    std::string account;
    std::string file;
    Lines expected;
  } cases[] = {
      {"Comma column", file(semicolons, "1,234", "-5,00", ";", "Comma column"),
       rows("Comma column", "1.23", "5.00")},
      {"Point column", file(semicolons, "1,234", "-5.00", ";", "Point column"),
       rows("Point column", "1234.00", "5.00")},
      {"Dot groups", file(semicolons, "1.234", "-5,00", ";", "Dot groups"),
       rows("Dot groups", "1234.00", "5.00")},
      {"Dot decimals", file(semicolons, "1.234", "-5.00", ";", "Dot decimals"),
       rows("Dot decimals", "1.23", "5.00")},
      {"Balance decides",
       "Date,Description,Amount,Balance\n2024-01-02,Balance decides shop,1.234,\"10.234,50\"\n"
       "2024-01-03,Balance decides cafe,-2.500,\"7.734,50\"\n",
       rows("Balance decides", "1234.00", "2500.00")},
      {"Semicolon decides", file(semicolons, "1.234", "-2.500", ";", "Semicolon decides"),
       rows("Semicolon decides", "1234.00", "2500.00")},
      {"Nothing decides", file(commas, "\"1,234\"", "\"-2,500\"", ",", "Nothing decides"),
       rows("Nothing decides", "1234.00", "2500.00")},
  };
  // Each case imports into an account of its own name, so the lines of one case never mix with
  // those of another and the ledger need not be emptied between them.
  for (const auto& c : cases) {
    const auto [page, flashes] = import_as_is(c.file, csv_columns(c.account));
    EXPECT_TRUE(contains(flashes, "Successfully imported 2 transactions!")) << c.account;
    EXPECT_EQ(lines_of(c.account), c.expected) << c.account;
  }
}

// One unreadable amount costs only its own row: the three rows around it are still stored, and the
// message quotes the text that failed.
TEST_F(StatementConventionsHttp, AnAmountThatCannotBeReadIsRefusedWithItsText) {
  const std::string file =
      "Date;Description;Amount\n"
      "2024-01-02;Shop;-1.234,50\n"
      "2024-01-03;Odd;1'350.00\n"
      "2024-01-04;Words;twelve\n"
      "2024-01-05;Cafe;-4,50\n";
  const auto [page, flashes] = import_as_is(file, csv_columns("Refusals"));
  EXPECT_TRUE(contains(flashes, "Import completed with 3 transactions imported and 1 error."))
      << flashes;
  // Rows are counted from 1 without the header, so "twelve" is in row 3. The quotation marks
  // arrive escaped because the flash is read from the HTML page.
  EXPECT_TRUE(contains(flashes, "Row 3: amount &quot;twelve&quot; could not be read")) << flashes;
  // A figure that reads one way only is read that way, whatever its column writes.
  EXPECT_EQ(lines_of("Refusals"),
            (Lines{"2024-01-02 1234.50 expense Shop", "2024-01-03 1350.00 income Odd",
                   "2024-01-05 4.50 expense Cafe"}));
}

// Files in the charsets of their banks, built here: the scan reads their column names, the
// preview names the encoding, and the ledger holds their letters.
TEST_F(StatementConventionsHttp, FilesInTheCharsetsOfTheirBanks) {
  // One bank file for each charset. The cases also vary the separator (semicolon, comma, tab), the
  // decimal mark and the grouping, so "-1 234,56" must come out as an expense of 1234.56.
  const struct {
    // Used twice: to encode the text, and as the exact name the scan must report.
    const char* charset;
    const char* shown;  // the encoding as the preview names it
    // Written here in UTF-8 and encoded only inside the loop. The UTF-16BE text begins with a byte
    // order mark of its own, while the UTF-16LE text is written without one.
    const char* text;
    // The names as the scan returns them: decoded to UTF-8 and in the order of the file.
    Lines columns;
    // The chosen columns, also in UTF-8, so the import has to match them against decoded names and
    // not against the raw bytes of the file. The Shift_JIS case names separate debit and credit
    // columns.
    web::Params fields;
    // In the windows-1252 case only "Empfänger" is chosen as the description, yet the text of
    // "Verwendungszweck" is joined to it after " - ".
    Lines expected;
  } cases[] = {
      {"windows-1251",
       "Cyrillic (Windows-1251)",
       "Дата;Описание;Сумма\n01.02.2024;Оплата в магазине Пятёрочка;-1 234,56\n"
       "02.02.2024;Зарплата;50 000,00\n",
       {"Дата", "Описание", "Сумма"},
       csv_columns("Moscow", "Дата", "Описание", "Сумма"),
       {"2024-02-01 1234.56 expense Оплата в магазине Пятёрочка",
        "2024-02-02 50000.00 income Зарплата"}},
      {"windows-1250",
       "Central European (Windows-1250)",
       "Datum;Popis;Částka\n01.02.2024;Platba kartou Žabka;-1 234,56\n"
       "02.02.2024;Výplata;50 000,00\n",
       {"Datum", "Popis", "Částka"},
       csv_columns("Praha", "Datum", "Popis", "Částka"),
       {"2024-02-01 1234.56 expense Platba kartou Žabka", "2024-02-02 50000.00 income Výplata"}},
      {"Shift_JIS",
       "Japanese (Shift_JIS)",
       "日付,摘要,お支払金額,お預り金額\n2024/02/01,コンビニ,1200,\n2024/02/02,給与,,250000\n",
       {"日付", "摘要", "お支払金額", "お預り金額"},
       split_columns("Tokyo", "日付", "摘要", "お支払金額", "お預り金額"),
       {"2024-02-01 1200.00 expense コンビニ", "2024-02-02 250000.00 income 給与"}},
      {"windows-1252",
       "Western European (Windows-1252)",
       "Buchungstag;Empfänger;Begünstigter IBAN;Verwendungszweck;Betrag;Währung\n"
       "04.03.2024;Bäckerei Müller;DE02120300000000202051;Frühstück;-12,50;EUR\n"
       "05.03.2024;ACME GmbH;DE02120300000000202052;Gehalt März;2.500,00;EUR\n",
       {"Buchungstag", "Empfänger", "Begünstigter IBAN", "Verwendungszweck", "Betrag", "Währung"},
       csv_columns("Köln", "Buchungstag", "Empfänger", "Betrag"),
       {"2024-03-04 12.50 expense Bäckerei Müller - Frühstück",
        "2024-03-05 2500.00 income ACME GmbH - Gehalt März"}},
      {"ISO-8859-2",
       "Central European (ISO-8859-2)",
       "Data operacji;Opis operacji;Kwota\n01.02.2024;Płatność kartą Żabka Kraków;-1 234,56\n"
       "02.02.2024;Wynagrodzenie źródłowe;5 000,00\n",
       {"Data operacji", "Opis operacji", "Kwota"},
       csv_columns("Kraków", "Data operacji", "Opis operacji", "Kwota"),
       {"2024-02-01 1234.56 expense Płatność kartą Żabka Kraków",
        "2024-02-02 5000.00 income Wynagrodzenie źródłowe"}},
      {"GB18030",
       "Chinese Simplified (GB18030)",
       "交易日期,交易摘要,金额\n2024-02-01,超市购物消费,-88.50\n2024-02-02,工资收入,5000.00\n",
       {"交易日期", "交易摘要", "金额"},
       csv_columns("Shanghai", "交易日期", "交易摘要", "金额"),
       {"2024-02-01 88.50 expense 超市购物消费", "2024-02-02 5000.00 income 工资收入"}},
      {"UTF-16BE",
       "Unicode (UTF-16 big-endian)",
       "\uFEFFDate\tDescription\tAmount\n2024-02-01\tCafé Müller\t-12.50\n"
       "2024-02-02\tRefund\t3.00\n",
       {"Date", "Description", "Amount"},
       csv_columns("Graz"),
       {"2024-02-01 12.50 expense Café Müller", "2024-02-02 3.00 income Refund"}},
      {"UTF-16LE",
       "Unicode (UTF-16 little-endian)",
       "Date,Description,Amount\n2024-02-01,Café Müller,-12.50\n2024-02-02,Refund,3.00\n",
       {"Date", "Description", "Amount"},
       csv_columns("Wien"),
       {"2024-02-01 12.50 expense Café Müller", "2024-02-02 3.00 income Refund"}},
  };
  for (const auto& c : cases) {
    // The scan and the import get the same encoded bytes, so both have to work out the charset for
    // themselves.
    const std::string bytes = test_support::encoded_text(c.text, c.charset);
    const nlohmann::json answer = scan("statement.csv", bytes);
    EXPECT_EQ(answer["columns"], nlohmann::json(c.columns)) << c.charset;
    EXPECT_EQ(answer["encoding"], c.charset);
    // A file decoded with the right charset must not raise the warning that a garbled header gets.
    EXPECT_TRUE(answer["encoding_warning"].is_null()) << c.charset;

    const auto [page, flashes] = import_as_is(bytes, c.fields);
    EXPECT_TRUE(contains(page, std::string("Read as ") + c.shown + ".")) << c.charset;
    EXPECT_TRUE(contains(flashes, "Successfully imported 2 transactions!")) << c.charset;
    // Takes the account name from the case's own form fields, so the lookup cannot drift from the
    // name that was imported.
    EXPECT_EQ(lines_of(c.fields.get("new_account_name")), c.expected) << c.charset;
  }
}

TEST_F(StatementConventionsHttp, AHeaderInTheWrongAlphabetIsFlagged) {
  // A UTF-8 file whose column names were once saved through the wrong charset.
  const std::string file =
      "\xC3\x84\xC3\xA0\xC3\xB2\xC3\xA0;\xC3\x8E\xC3\xAF\xC3\xA8\xC3\xB1\xC3\xA0\xC3\xAD\xC3\xA8"
      "\xC3\xA5;Amount\n01.02.2024;Shop;-1,00\n";
  const nlohmann::json answer = scan("statement.csv", file);
  // The file is valid UTF-8, so the warning has to come from the letters of the header and not
  // from a failed decoding. Only its presence is checked, not its wording.
  EXPECT_TRUE(answer["encoding_warning"].is_string());
}

}  // namespace
