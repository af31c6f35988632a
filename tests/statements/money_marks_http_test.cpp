// The marks of a statement's amounts, settled once for each column from all its cells and the
// currency the file names, and the lines that sum up others, each through the header scan,
// the preview and the commit over HTTP.

#include <nlohmann/json.hpp>

#include "statements/import_road_support.h"

namespace {

using import_road::contains;
using Lines = std::vector<std::string>;

// The tests share a two-step path: one helper uploads a file and returns its preview page, the
// other posts the commit of that page and returns the page the redirect leads to. The ledger is
// then read back with lines_of, one account at a time, so a test that imports several files gives
// each an account name of its own to keep the results apart.
class MoneyMarksHttp : public import_road::ImportRoadTest {
 protected:
  // The upload and its preview page (with `query`).
  std::string upload_and_preview(const std::string& file, const std::string& account,
                                 const std::string& query = "") {
    // The scan has to find exactly three columns, so this helper suits only files with a date, a
    // description and one amount. Tests with a currency column or split debit and credit columns
    // call upload directly. A reply without "columns" falls back to an empty array and fails as 0
    // against 3.
    EXPECT_EQ(scan("statement.csv", file).value("columns", nlohmann::json::array()).size(), 3u);
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns a string. A failed upload is recorded and the preview is still
    // fetched.
    EXPECT_EQ(upload("statement.csv", file, csv_columns(account)).status, 302);
    return preview(query);
  }

  // The commit of the page; the flashes after it.
  std::string confirm(const std::string& page, const std::string& query = "") {
    // The query has to be the one the page was previewed with, since the amount reading chosen
    // there travels in it and the commit reads the amounts by it.
    const auto done = commit(page, false, query);
    EXPECT_EQ(done.status, 302);
    return next_page(done.location());
  }
};

// Searched for in the page's text to tell whether the preview speaks of a choice of reading: tests
// expect it where the marks could be read either way, and expect it absent where a currency or
// another cell settles them.
constexpr const char* kAmountReading = "data-amount-reading";

// A peso export: every mark stands before three digits and no amount writes cents, so the
// points group thousands; the preview says so and the person may read them as decimals.
TEST_F(MoneyMarksHttp, PointsBeforeThreeDigitsGroupThousandsUnlessThePersonChoosesDecimals) {
  // Each account's file of its own, so that no row is a duplicate of the other's.
  const auto file = [](const std::string& pharmacy) {
    // Three amounts carry a point before three digits, and -700 carries no mark at all, so it must
    // come out as 700.00 in both readings. The pharmacy's name is the one thing that differs
    // between the two files.
    return "Date,Description,Amount\n"
           "2024-01-15,Supermercado Lider,-23.990\n"
           "2024-01-16,Metro,-1.500\n"
           "2024-01-20,Sueldo,850.000\n"
           "2024-01-25," +
           pharmacy + ",-700\n";
  };
  // Without a query the column is settled from its own cells: 23.990, 1.500 and 850.000 all fit
  // thousands, and none has one or two decimals to speak against it.
  const std::string page = upload_and_preview(file("Farmacia"), "Pesos");
  EXPECT_TRUE(contains(page, kAmountReading)) << page;
  EXPECT_TRUE(contains(page,
                       "is read as a thousands separator (23.990 is 23990), because no amount has "
                       "one or two decimals."))
      << page;
  // The preview writes the amount with a grouping comma, while the ledger lines below write the
  // same value plainly as 23990.00.
  EXPECT_TRUE(contains(page, "23,990.00")) << page;
  const std::string flashes = confirm(page);
  EXPECT_TRUE(contains(flashes, "Successfully imported 4 transactions!")) << flashes;
  // The sign becomes the type and the stored amount is positive: -23.990 is stored as 23990.00
  // expense, 850.000 as 850000.00 income.
  EXPECT_EQ(
      lines_of("Pesos"),
      (Lines{"2024-01-15 23990.00 expense Supermercado Lider", "2024-01-16 1500.00 expense Metro",
             "2024-01-20 850000.00 income Sueldo", "2024-01-25 700.00 expense Farmacia"}));

  // The same figures under the other reading. The query goes to the preview here and again to the
  // commit below; leaving it out of either would test two different readings.
  const std::string chosen =
      upload_and_preview(file("Farmacia Ahumada"), "Decimals", "?amount_reading=decimals");
  EXPECT_TRUE(contains(chosen, "is read as the decimal mark (23.990 is 23.99), as you chose."))
      << chosen;
  // The commit the chosen page posts reads what that page showed.
  EXPECT_TRUE(contains(confirm(chosen, "?amount_reading=decimals"),
                       "Successfully imported 4 transactions!"));
  // Each marked amount is a thousandth of its value in the first account: 23.99 against 23990.00,
  // 1.50 against 1500.00, 850.00 against 850000.00. The unmarked 700.00 is unchanged.
  EXPECT_EQ(
      lines_of("Decimals"),
      (Lines{"2024-01-15 23.99 expense Supermercado Lider", "2024-01-16 1.50 expense Metro",
             "2024-01-20 850.00 income Sueldo", "2024-01-25 700.00 expense Farmacia Ahumada"}));
}

// A currency the file names decides by its digits after the decimal mark, and the preview
// then offers no other reading; a column that writes cents elsewhere rounds a three-decimal
// cell half-up, and a sign that several currencies share ("$", "¥", "kr.") names none.
TEST_F(MoneyMarksHttp, ACurrencyTheFileNamesDecidesByItsMinorUnit) {
  // Each case needs exactly two importable rows, because the loop expects the message for 2
  // transactions, and an account name not used by another case, because the stored rows are looked
  // up by it.
  const struct {
    const char* account;
    std::string file;
    // True where the file has nothing but a shared sign such as "$" or "kr." and its marks stand
    // before three digits. False where a code names the currency, or where another cell settles
    // the mark, as 10.50 does beside -2.345.
    bool offers_reading;
    // Amounts are stored with two decimals even for a currency with three: 12.345 becomes 12.35,
    // 850.125 becomes 850.13 and 1 250,505 becomes 1250.51. The same three digits after a mark in
    // a króna or peso file are thousands instead, so -4.590 ISK is 4590.00.
    Lines expected;
  } cases[] = {
      {"Codes after the figures",
       "Date,Description,Amount\n2024-01-15,Lider,-23.990 CLP\n2024-01-16,Sueldo,850.000 CLP\n",
       false,
       {"2024-01-15 23990.00 expense Lider", "2024-01-16 850000.00 income Sueldo"}},
      {"A column of codes",
       "Date,Description,Amount,Currency\n2024-01-15,Hagkaup,-4.590,ISK\n"
       "2024-01-16,Laun,120.000,ISK\n",
       false,
       {"2024-01-15 4590.00 expense Hagkaup", "2024-01-16 120000.00 income Laun"}},
      // Each row by its own currency's minor unit, in its own figure.
      {"A column of codes of two currencies",
       "Date,Description,Amount,Currency\n2024-01-15,Hagkaup,-4.590,ISK\n"
       "2024-01-16,Hotel Berlin,\"-12,50\",EUR\n",
       false,
       {"2024-01-15 4590.00 expense Hagkaup", "2024-01-16 12.50 expense Hotel Berlin"}},
      {"Crowns beside dollars written with a point",
       "Date,Description,Amount,Currency\n2024-01-15,Hagkaup,-4.590,ISK\n"
       "2024-01-16,Hotel Boston,-12.50,USD\n",
       false,
       {"2024-01-15 4590.00 expense Hagkaup", "2024-01-16 12.50 expense Hotel Boston"}},
      {"Three decimals",
       "Date,Description,Amount (KWD)\n2024-01-15,Sultan Center,-1.250\n"
       "2024-01-16,Salary,12.345\n",
       false,
       {"2024-01-15 1.25 expense Sultan Center", "2024-01-16 12.35 income Salary"}},
      {"Cents elsewhere",
       "Date,Description,Amount\n2024-01-15,Fuel,-2.345\n2024-01-16,Refund,10.50\n",
       false,
       {"2024-01-15 2.35 expense Fuel", "2024-01-16 10.50 income Refund"}},
      {"Pesos with a dollar sign",
       "Date,Description,Amount\n2024-01-15,Lider,$-23.990\n2024-01-16,Sueldo,$ 850.000\n",
       true,
       {"2024-01-15 23990.00 expense Lider", "2024-01-16 850000.00 income Sueldo"}},
      {"Yen sign",
       "Date,Description,Amount\n2024-02-03,Seven,\"-\u00A51,580\"\n"
       "2024-02-25,Kyuryo,\"\u00A5250,000\"\n",
       true,
       {"2024-02-03 1580.00 expense Seven", "2024-02-25 250000.00 income Kyuryo"}},
      {"Won by its code",
       "Date,Description,Amount (KRW)\n2024-03-01,GS25,\"-15,000\"\n"
       "2024-03-25,Salary,\"3,200,000\"\n",
       false,
       {"2024-03-01 15000.00 expense GS25", "2024-03-25 3200000.00 income Salary"}},
      {"Dinars with a decimal comma",
       "Date;Description;Amount (TND)\n2024-02-05;Monoprix;-45,250\n2024-02-06;Salaire;1 250,505\n",
       false,
       {"2024-02-05 45.25 expense Monoprix", "2024-02-06 1250.51 income Salaire"}},
      {"Dinars after the figure",
       "Date,Description,Amount\n2024-01-15,Lulu,-12.500 BHD\n2024-01-16,Salary,850.125 BHD\n",
       false,
       {"2024-01-15 12.50 expense Lulu", "2024-01-16 850.13 income Salary"}},
      {"Icelandic kr",
       "Date,Description,Amount\n2024-01-15,Bonus,kr. -4.590\n2024-01-16,Endurgreidsla,kr. "
       "120.000\n",
       true,
       {"2024-01-15 4590.00 expense Bonus", "2024-01-16 120000.00 income Endurgreidsla"}},
  };
  // The ledger is not emptied between cases; the account name alone separates their rows.
  for (const auto& c : cases) {
    // The upload is called directly because the files with a Currency column have four columns and
    // would fail the three-column check in upload_and_preview.
    EXPECT_EQ(upload("statement.csv", c.file, csv_columns(c.account)).status, 302);
    const std::string page = preview();
    // The comparison works both ways: a choice offered where the currency is known fails just as a
    // missing one does.
    EXPECT_EQ(contains(page, kAmountReading), c.offers_reading) << c.account;
    EXPECT_TRUE(contains(confirm(page), "Successfully imported 2 transactions!")) << c.account;
    EXPECT_EQ(lines_of(c.account), c.expected) << c.account;
  }
}

// The column's convention decides only the figures that read either way; one that reads one
// way only is read that way.
TEST_F(MoneyMarksHttp, AFigureThatReadsOneWayIsReadThatWay) {
  // Four of the five figures read one way: 1,234.56 and -2,500.00 can only have a decimal point,
  // 1.234,56 and -61,98 only a decimal comma. Just "1,234" could be 1234 or 1.234, and it is the
  // one the column's convention decides, as 1234.00.
  const std::string file =
      "Date,Description,Amount\n"
      "2024-01-15,Shop,\"1,234.56\"\n"
      "2024-01-16,Cafe,\"-61,98\"\n"
      "2024-01-17,Bakery,\"1.234,56\"\n"
      "2024-01-18,Kiosk,\"1,234\"\n"
      "2024-01-19,Rent,\"-2,500.00\"\n";
  // The mixed conventions must not cost a row: all five are counted for import, and no choice of
  // reading is offered although one figure could be read either way.
  const std::string page = upload_and_preview(file, "Mixed");
  EXPECT_FALSE(contains(page, kAmountReading));
  EXPECT_TRUE(contains(page, "5 to import")) << page;
  EXPECT_TRUE(contains(confirm(page), "Successfully imported 5 transactions!"));
  // Both spellings of the same amount, 1,234.56 and 1.234,56, end as 1234.56.
  EXPECT_EQ(lines_of("Mixed"),
            (Lines{"2024-01-15 1234.56 income Shop", "2024-01-16 61.98 expense Cafe",
                   "2024-01-17 1234.56 income Bakery", "2024-01-18 1234.00 income Kiosk",
                   "2024-01-19 2500.00 expense Rent"}));
}

// Balance, carried-forward and total lines in the banks' languages are no transactions, each
// named with its reason, and never an error; descriptions that merely hold such a word stay.
TEST_F(MoneyMarksHttp, BalanceAndTotalLinesAreNoTransactions) {
  // Some strings are split into adjacent literals because a \x escape takes in every hex digit
  // that follows: a letter from a to f straight after the escape would become part of it. Keep the
  // split when adding wordings written in escapes.
  const struct {
    const char* description;
    // The start of the reason the preview gives for the line. Only this much is compared, so the
    // text after it may vary.
    const char* reason;
  } summaries[] = {
      {"BALANCE FORWARD", "a balance line"},
      {"Balance b/f", "a balance line"},
      {"Brought forward", "a balance line"},
      {"Statement balance", "a balance line"},
      {"Available balance", "a balance line"},
      {"Opening balance", "a balance line"},
      {"Closing balance as of 31/01/2024", "a balance line"},
      {"Solde pr\xC3\xA9"
       "c\xC3\xA9"
       "dent",
       "a balance line"},
      {"Nouveau solde", "a balance line"},
      {"Kontostand am 31.01.2024", "a balance line"},
      {"Saldo anterior", "a balance line"},
      {"Saldo inicial", "a balance line"},
      {"Saldo iniziale", "a balance line"},
      {"Beginsaldo", "a balance line"},
      {"Ing\xC3\xA5"
       "ende saldo",
       "a balance line"},
      {"Saldo pocz\xC4\x85tkowe", "a balance line"},
      {"Po\xC4\x8D\xC3\xA1te\xC4\x8Dn\xC3\xAD z\xC5\xAFstatek", "a balance line"},
      {"\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4\xD1\x8F\xD1\x89\xD0\xB8\xD0\xB9 "
       "\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE\xD0\xBA",
       "a balance line"},
      {"\xE5\x89\x8D\xE6\x9C\x88\xE7\xB9\xB0\xE8\xB6\x8A", "a balance line"},  // 前月繰越
      {"Opening bal.", "a balance line"},
      {"BAL B/F", "a balance line"},
      {"Bal c/f", "a balance line"},
      {"Closing bal", "a balance line"},
      {"Balance at end of period", "a balance line"},
      {"Saldo alt", "a balance line"},
      {"Saldo neu", "a balance line"},
      {"Schlusssaldo", "a balance line"},
      {"Saldo primo", "a balance line"},
      {"Ultimosaldo", "a balance line"},
      {"Saldo otwarcia", "a balance line"},
      {"Saldo zamkni\xC4\x99"
       "cia",
       "a balance line"},
      {"Saldo inicial del periodo", "a balance line"},
      {"Brought fwd", "a balance line"},
      {"B/FWD", "a balance line"},
      {"Carried Fwd", "a balance line"},
      {"Previous statement balance", "a balance line"},
      {"Start balance", "a balance line"},
      {"End balance", "a balance line"},
      {"Daily balance", "a balance line"},
      {"Übertrag von Seite 1", "a balance line"},
      {"Anfangsbestand", "a balance line"},
      {"Endbestand", "a balance line"},
      {"Nouveau solde créditeur au 31/01/2024", "a balance line"},
      {"Ancien solde débiteur", "a balance line"},
      {"Saldo liquido", "a balance line"},
      {"Suma y sigue", "a balance line"},
      {"SALDO DO DIA", "a balance line"},
      {"S A L D O", "a balance line"},
      {"Saldo total disponível dia", "a balance line"},
      {"Ingående balans", "a balance line"},
      {"Utgående balans", "a balance line"},
      {"Overført fra forrige side", "a balance line"},
      {"Počáteční stav", "a balance line"},
      {"Konečný stav", "a balance line"},
      {"承前页", "a balance line"},
      {"过次页", "a balance line"},
      {"上日余额", "a balance line"},
      {"Obraty celkem", "a turnover line"},
      {"Обороты за период", "a turnover line"},
      {"Page total", "a total line"},
      {"Summa transaktioner", "a total line"},
      {"Suma obciążeń", "a total line"},
      {"Suma uznań", "a total line"},
      {"Итого по карте", "a total line"},
      {"本页合计", "a total line"},
      {"Subtotal", "a total line"},
      {"Total", "a total line"},
      {"Total purchases", "a total line"},
      {"Summe", "a total line"},
      {"Totaal", "a total line"},
      {"Grand total", "a total line"},
      {"Sous-total", "a total line"},
      {"Totaux des op\xC3\xA9rations", "a total line"},
      {"Totales", "a total line"},
      {"\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3\xD0\xBE", "a total line"},  // Итого
      {"\xE5\x90\x88\xE8\xA8\x88", "a total line"},                  // 合計
  };
  // The preview lists the first 50 lines it passes over: the wordings come in files of 40,
  // the transactions after the last of them.
  constexpr std::size_t kPerFile = 40;
  // Every file but the last is exactly 40 wordings long and the last takes what remains, so
  // wordings can be added to the table without touching the loop. A file's row numbers start again
  // at 1.
  for (std::size_t first = 0; first < std::size(summaries); first += kPerFile) {
    const std::size_t count = std::min(kPerFile, std::size(summaries) - first);
    const bool last = first + count == std::size(summaries);
    SCOPED_TRACE(summaries[first].description);
    std::string file = "Date,Description,Amount\n";
    for (std::size_t i = first; i < first + count; ++i) {
      // Date and amount are both readable, so only the wording of the description can keep the row
      // from being imported.
      file += "2024-01-31," + std::string(summaries[i].description) + ",990.00\n";
    }
    if (last) {
      // The first four rows hold words such as total, balance, Saldo and Overført but are real
      // transactions and must be imported. The fifth has no date: its description must make it a
      // total line before the empty date can make it a line that cannot be read.
      file +=
          "2024-01-05,TOTAL WINE & MORE,-45.00\n"
          "2024-01-06,Balance transfer fee,-5.00\n"
          "2024-01-07,Saldo der Abschlussposten,-7.50\n"
          "2024-01-08,Overført til opsparing,-100.00\n"
          ",Total,-50.00\n";
    }
    const std::string page = upload_and_preview(file, "Summaries");
    const std::size_t imported = last ? 4 : 0;
    // The 1 is the header line, which counts among the lines that are not transactions; the last
    // file adds its undated Total row. A file of 40 wordings thus has 41 lines, 0 to import and 41
    // passed over.
    const std::size_t skipped = count + 1 + (last ? 1 : 0);
    EXPECT_TRUE(contains(page, "This file has " + std::to_string(imported + skipped) +
                                   " lines: " + std::to_string(imported) +
                                   " to import, 0 already in your records, " +
                                   std::to_string(skipped) +
                                   " not transactions (the header, preamble and blank lines "
                                   "among them), 0 that cannot be read."))
        << page;
    // Each line is found by its row number within the file, not by its description, and the reason
    // is read from just after the "): " that closes the quoted description.
    for (std::size_t i = first; i < first + count; ++i) {
      const std::string listed = "Row " + std::to_string(i - first + 1) + " (&quot;";
      const auto at = page.find(listed);
      // The position is used right away to cut out the reason, so a row that is not listed ends
      // the test here.
      ASSERT_NE(at, std::string::npos) << summaries[i].description;
      EXPECT_EQ(page.substr(page.find("): ", at) + 3, std::string(summaries[i].reason).size()),
                summaries[i].reason)
          << summaries[i].description;
    }
    // The earlier files have nothing to import, so only the last one is committed.
    if (!last) continue;
    EXPECT_TRUE(contains(page, "(&quot;Total&quot;): a total line, not a transaction")) << page;
    const std::string flashes = confirm(page);
    EXPECT_TRUE(contains(flashes, "Successfully imported 4 transactions!")) << flashes;
    EXPECT_FALSE(contains(flashes, "error")) << flashes;
  }
  // None of the 990.00 rows may appear: the account holds just the four look-alike transactions.
  EXPECT_EQ(lines_of("Summaries"), (Lines{"2024-01-05 45.00 expense TOTAL WINE & MORE",
                                          "2024-01-06 5.00 expense Balance transfer fee",
                                          "2024-01-07 7.50 expense Saldo der Abschlussposten",
                                          "2024-01-08 100.00 expense Overført til opsparing"}));
}

// A line of figures alone that sums up its column above, or whose word stands in another
// column than the description, is a total and no error; figures that sum up nothing stay a
// line that cannot be read.
TEST_F(MoneyMarksHttp, TotalsWithoutADescriptionAreNoTransactions) {
  // Maps two amount columns in place of one. The figures carry no sign there; the column a figure
  // stands in decides whether it is an expense or income.
  const auto split = [](const std::string& account) {
    return web::Params{{"account_choice", "new:"},       {"new_account_name", account},
                       {"date_column", "Date"},          {"description_column", "Description"},
                       {"amount_debit_column", "Debit"}, {"amount_credit_column", "Credit"}};
  };
  // The fates leave out the number of lines in the file and begin at the count to import. In the
  // first three cases the 2 lines that are not transactions are the header and the sum; in the
  // last, only the header is, and the undated figure is the 1 that cannot be read.
  const struct {
    const char* account;
    // The sums have to match the rows above: 10.00 and 5.50 make 15.50, and in the split file the
    // debit side gives 15.50 and the credit side 3.00, both checked on one line. The -99,00 of the
    // last case matches nothing.
    std::string file;
    web::Params fields;
    const char* fates;
    const char* message;
  } cases[] = {
      {"Sum alone",
       "Date;Description;Amount\n01.03.2024;Shop;-10,00\n02.03.2024;Cafe;-5,50\n;;-15,50\n",
       csv_columns("Sum alone"), "2 to import, 0 already in your records, 2 not transactions",
       "Successfully imported 2 transactions!"},
      {"Word under the dates",
       "Date,Description,Amount\n2024-03-01,Shop,-10.00\n2024-03-02,Cafe,-5.50\nTotal:,,-15.50\n",
       csv_columns("Word under the dates"),
       "2 to import, 0 already in your records, 2 not transactions",
       "Successfully imported 2 transactions!"},
      {"Sums of both sides",
       "Date,Description,Debit,Credit\n2024-03-01,Shop,10.00,\n2024-03-02,Cafe,5.50,\n"
       "2024-03-03,Refund,,3.00\n,,15.50,3.00\n",
       split("Sums of both sides"), "3 to import, 0 already in your records, 2 not transactions",
       "Successfully imported 3 transactions!"},
      {"Sums nothing",
       "Date;Description;Amount\n01.03.2024;Shop;-10,00\n02.03.2024;Cafe;-5,50\n;;-99,00\n",
       csv_columns("Sums nothing"),
       "2 to import, 0 already in your records, 1 not transactions (the header, preamble and "
       "blank lines among them), 1 that cannot be read",
       "Import completed with 2 transactions imported and 1 error."},
  };
  // The same Shop and Cafe rows come back in every case under another account, with the ledger
  // kept. The expected 0 already in your records therefore also demands that a row of one account
  // is no duplicate of another's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    ASSERT_EQ(upload("statement.csv", c.file, c.fields).status, 302);
    const std::string page = preview();
    EXPECT_TRUE(contains(page, c.fates)) << page;
    EXPECT_TRUE(contains(confirm(page), c.message));
  }
  // The sum line leaves no 15.50 row behind, which would have doubled the account's spending.
  EXPECT_EQ(lines_of("Sum alone"),
            (Lines{"2024-03-01 10.00 expense Shop", "2024-03-02 5.50 expense Cafe"}));
  EXPECT_EQ(lines_of("Sums of both sides"),
            (Lines{"2024-03-01 10.00 expense Shop", "2024-03-02 5.50 expense Cafe",
                   "2024-03-03 3.00 income Refund"}));
}

// A card file in the ledger's convention is counted as what its rows are: charges below zero
// and payments above it.
TEST_F(MoneyMarksHttp, TheCardVerdictCountsChargesAndPaymentsApart) {
  // The file has 27 charges and 3 payments, the numbers the verdict must name. Changing either
  // loop's range means changing the expected text and the row count below.
  std::string file = "Date,Description,Amount\n";
  // Days below 10 are padded to keep the dates in year-month-day form. The day also goes into the
  // description and the amount, so day 1 is SHOP 1 at -1.50 and no two charges are alike.
  for (int day = 1; day <= 27; ++day) {
    file += "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ",SHOP " +
            std::to_string(day) + ",-" + std::to_string(day) + ".50\n";
  }
  // The payments share their description and amount and differ only by date, yet all three have to
  // be imported.
  for (int day = 28; day <= 30; ++day) {
    file += "2024-01-" + std::to_string(day) + ",PAYMENT - THANK YOU,100.00\n";
  }
  // The account is declared a credit card so that the preview gives its verdict on the file's
  // signs.
  auto fields = csv_columns("Visa card");
  fields.set("account_kind", "credit");
  ASSERT_EQ(upload("card.csv", file, fields).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page,
                       "already writes its charges as negative amounts: 27 charges below zero and "
                       "3 payments above zero, so nothing is pre-selected."))
      << page;
  // The page is committed as it was shown, with nothing pre-selected, so the file's signs stand as
  // written.
  EXPECT_TRUE(contains(confirm(page), "Successfully imported 30 transactions!"));
  const Lines rows = lines_of("Visa card");
  // The size is asserted first because front() and back() on an empty vector are undefined.
  ASSERT_EQ(rows.size(), 30u);
  // The charge of -1.50 stays an expense and the payment of 100.00 stays income; if the signs had
  // been turned round, the two types would be swapped.
  EXPECT_EQ(rows.front(), "2024-01-01 1.50 expense SHOP 1");
  EXPECT_EQ(rows.back(), "2024-01-30 100.00 income PAYMENT - THANK YOU");
}

}  // namespace
