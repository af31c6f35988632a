// How the import reads a statement's dates over HTTP: day or month first where the dates read
// either way, and which of two printed dates it takes.

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"

namespace {

using import_road::contains;
using import_road::kEitherWay;

class DateReadingHttp : public import_road::ImportRoadTest {
 protected:
  // Each ledger row of the account as "date amount type", in date order.
  std::vector<std::string> ledger_days(const std::string& account) {
    std::vector<std::string> lines;
    for (const auto& row : ledger()) {
      if (row.account_name != account) continue;
      lines.push_back(base::format_date(core::day_of(row.date)) + " " + row.amount.to_string() +
                      " " + row.transaction_type);
    }
    return lines;
  }

  // Commits the preview page shown last and expects one success message.
  void commit_page(const std::string& page, std::size_t rows) {
    const std::string flashes = next_page(commit(page, false).location());
    EXPECT_TRUE(contains(flashes, "Successfully imported " + std::to_string(rows) +
                                      (rows == 1 ? " transaction!" : " transactions!")))
        << flashes;
  }
};

// Dates that fit both readings are read as the file's own conventions point, month-first
// when nothing does; dates that fit one reading only offer no choice.
TEST_F(DateReadingHttp, DatesThatReadEitherWayFollowTheFilesConventions) {
  const struct {
    const char* name;
    std::string file;
    web::Params columns;  // each case its own account
    bool either_way;
    const char* reason;  // the page's words for the reading
    std::vector<std::string> ledger;
  } cases[] = {
      {"plain dollars",
       "Date,Description,Amount\n03/04/2024,COFFEE,-4.50\n05/06/2024,SALARY,1200.00\n",
       csv_columns("Everyday"),
       true,
       "They are read month first, the usual reading when nothing in the file points the other "
       "way.",
       {"2024-03-04 4.50 expense", "2024-05-06 1200.00 income"}},
      {"decimal comma",
       "Datum;Text;Betrag\n03/04/2024;KAFFEE;-4,50\n05/06/2024;LOHN;1.200,00\n",
       csv_columns("Giro", "Datum", "Text", "Betrag"),
       true,
       "They are read day first, because its amounts are written with a decimal comma.",
       {"2024-04-03 4.50 expense", "2024-06-05 1200.00 income"}},
      {"amounts in EUR",
       "Date,Description,Amount\n03/04/2024,CAFE,-€4.50\n05/06/2024,SALAIRE,€1200.00\n",
       csv_columns("Compte"),
       true,
       "They are read day first, because its amounts are in EUR.",
       {"2024-04-03 4.50 expense", "2024-06-05 1200.00 income"}},
      {"a currency column of CHF",
       "Date,Description,Amount,Currency\n03/04/2024,KAFI,-4.50,CHF\n05/06/2024,SALAER,1200.00,"
       "CHF\n",
       csv_columns("Konto"),
       true,
       "They are read day first, because its amounts are in CHF.",
       {"2024-04-03 4.50 expense", "2024-06-05 1200.00 income"}},
      {"a day above twelve",
       "Date,Description,Amount\n03/04/2024,TEA,-4.50\n25/06/2024,WAGES,1200.00\n",
       csv_columns("Current"),
       false,
       "",
       {"2024-04-03 4.50 expense", "2024-06-25 1200.00 income"}},
      {"a second number above twelve",
       "Date,Description,Amount\n03/04/2024,JUICE,-4.50\n06/25/2024,PAY,1200.00\n",
       csv_columns("Checking"),
       false,
       "",
       {"2024-03-04 4.50 expense", "2024-06-25 1200.00 income"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(upload("dates.csv", c.file, c.columns).status, 302);
    const std::string page = preview();
    EXPECT_EQ(contains(page, kEitherWay), c.either_way);
    if (c.either_way) {
      EXPECT_TRUE(contains(page, c.reason)) << page;
    }
    commit_page(page, 2);
    EXPECT_EQ(ledger_days(c.columns.get("new_account_name")), c.ledger);
  }
}

// The other reading shows the other dates and is what the commit writes. The choice travels in
// the page's address: a preview, a GET, leaves the pending import as the upload stored it.
TEST_F(DateReadingHttp, ThePersonsReadingReachesTheCommit) {
  const std::string file =
      "Date,Description,Amount\n03/04/2024,COFFEE,-4.50\n05/06/2024,SALARY,1200.00\n"
      "07/08/2024,RENT,-800.00\n";
  ASSERT_EQ(upload("dates.csv", file, csv_columns("Everyday")).status, 302);
  const std::string uploaded = pending_import();
  ASSERT_TRUE(contains(uploaded, "\"plan\":\"")) << uploaded;
  EXPECT_TRUE(contains(preview(), "<td class=\"text-nowrap\">2024-03-04</td>"));
  const std::string chosen = "?date_order=day_first";
  const std::string day_first = preview(chosen);
  EXPECT_TRUE(contains(day_first, "They are read day first, as you chose."));
  EXPECT_TRUE(contains(day_first, "<option value=\"day_first\" selected>"));
  EXPECT_TRUE(contains(day_first, "action=\"/transactions/import-preview" + chosen + "\""));
  for (const char* day :
       {"<td class=\"text-nowrap\">2024-04-03</td>", "<td class=\"text-nowrap\">2024-06-05</td>",
        "<td class=\"text-nowrap\">2024-08-07</td>"})
    EXPECT_TRUE(contains(day_first, day)) << day;
  preview("?date_order=month_first&amount_reading=decimals&rows=all&page=2");
  EXPECT_EQ(pending_import(), uploaded);
  EXPECT_TRUE(contains(preview(), "<td class=\"text-nowrap\">2024-03-04</td>"));
  // A reload of the chosen page keeps the choice; the commit it posts writes it.
  const std::string again = preview(chosen);
  EXPECT_TRUE(contains(again, "<td class=\"text-nowrap\">2024-04-03</td>"));
  EXPECT_TRUE(contains(next_page(commit(again, false, chosen).location()),
                       "Successfully imported 3 transactions!"));
  EXPECT_EQ(ledger_days("Everyday"),
            (std::vector<std::string>{"2024-04-03 4.50 expense", "2024-06-05 1200.00 income",
                                      "2024-08-07 800.00 expense"}));
}

// Of two printed dates the transaction's is suggested and read; where only a booking and a
// value date are printed, the booking date. The preview names the column it reads.
TEST_F(DateReadingHttp, TheTransactionDateOverThePostingDate) {
  const struct {
    std::string header;
    std::string date_column;
    std::string others;
  } cases[] = {
      {"Post Date,Trans Date,Description,Amount", "Trans Date", "Post Date"},
      {"Posting Date,Transaction Date,Description,Amount", "Transaction Date", "Posting Date"},
      {"Date de valeur,Date opération,Description,Amount", "Date opération", "Date de valeur"},
      {"Data valuta,Data operazione,Description,Amount", "Data operazione", "Data valuta"},
      {"Fecha valor,Fecha de operación,Description,Amount", "Fecha de operación", "Fecha valor"},
      {"Valuta,Buchungstag,Description,Amount", "Buchungstag", "Valuta"},
      {"Value Date,Booking Date,Description,Amount", "Booking Date", "Value Date"},
  };
  int account = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string name = "Card " + std::to_string(++account);
    // The first date is the later one, so a wrong column shows in the ledger.
    const std::string file = c.header + "\n2024-03-05,2024-03-02,COFFEE " + name + ",-4.50\n";
    EXPECT_EQ(scan("two_dates.csv", file)["suggested_mappings"]["date_column"], c.date_column);

    ASSERT_EQ(upload("two_dates.csv", file, csv_columns(name, c.date_column)).status, 302);
    const std::string page = preview();
    EXPECT_TRUE(contains(page, "Dates come from the column &quot;" + c.date_column +
                                   "&quot; (the file also has &quot;" + c.others + "&quot;)."))
        << page;
    commit_page(page, 1);
    EXPECT_EQ(ledger_days(name), (std::vector<std::string>{"2024-03-02 4.50 expense"}));
  }
}

}  // namespace
