// The accounting pages, the export endpoints and the money-flow page over real HTTP.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

#include "base/files.h"
#include "formats/xlsx.h"
#include "reports/accounting_ledger.h"
#include "support/test_app.h"
#include "web/body_writer.h"

namespace {

using nlohmann::json;

// Drives the accounting pages and exports through a running app and compares the answers with
// figures worked out from one small ledger. The fixtures build on each other: the first signs a
// client in and fills the ledger, the next adds texts that are awkward to export, the last adds
// rows that HTML must escape. A row added at one level therefore reaches the kept files of the
// levels above it. Tests that need bulk insert it into July 2028, a month the fixtures leave
// empty. Page checks look for plain fragments of markup, so a change of attributes or their order
// can fail them.
bool has(const std::string& body, const std::string& part) {
  return body.find(part) != std::string::npos;
}

class AccountingHttpTest : public ::testing::Test {
 protected:
  // The sign-in comes first, while the install is still empty; the ledger is then written in a
  // session of its own and committed, so that the app's requests can see it.
  void SetUp() override {
    client_->get("/auth/login");  // the walk-in account of an empty install
    db::Session session(app_.database());
    accounting_test::fill_ledger(session);
    session.commit();
  }

  // Declared ahead of the app and the client, so the time is already fixed when they are built and
  // stays fixed until they are gone.
  base::FixedClock clock_{accounting_test::fixture_now()};
  test_support::TestApp app_;
  // Built from app_, so it must stay declared after it. The cookies it gets in SetUp keep it
  // signed in for the whole test.
  std::unique_ptr<test_support::HttpClient> client_ = app_.client();
};

TEST_F(AccountingHttpTest, EveryPageNeedsASignedInUser) {
  // A second client shares no cookies with the one signed in by SetUp.
  auto anonymous = app_.client();
  for (const char* path :
       {"/accounting/", "/accounting/income-statement", "/accounting/balance-sheet",
        "/accounting/cash-flow", "/accounting/tax-report", "/accounting/export-data",
        "/accounting/money-flow", "/accounting/api/report-data"}) {
    const auto page = anonymous->get(path);
    EXPECT_EQ(page.status, 302) << path;
    EXPECT_TRUE(has(page.location(), "/auth/login")) << path;
  }
}

TEST_F(AccountingHttpTest, PagesShowTheirFigures) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  };
  // Up to the 15th, income is 3000 + 1000 and the split purchase counts whole in the $100.00 of
  // expenses, while Food shows just its 60 share. Rent on the 31st lifts the full month to
  // $600.00. "No account (5)" counts rows of the whole ledger, not of the window. With archived
  // rows shown, 1400 + 50 gives $1,450.00. Net worth takes in later months and the archived 50:
  // 10,000 - 4,130 = $5,870.00. February closes at -50 + 2000 - 1400 = $550.00.
  const std::vector<Case> cases = {
      {"/accounting/", {"Income Statement", "/accounting/money-flow", "/accounting/export-data"}},
      // From the first of the month to today (the 15th).
      {"/accounting/income-statement",
       {"data-total=\"income\">$4,000.00", "data-total=\"expenses\">$100.00",
        "data-total=\"net\">$3,900.00", "<td>Food</td><td class=\"text-end amount\">$60.00",
        "value=\"l:Visa\"", "No account (5)", "Expense transactions (1)"}},
      {"/accounting/income-statement?start_date=2028-03-01&end_date=2028-03-31",
       {"data-total=\"expenses\">$600.00", "Expense transactions (2)"}},
      {"/accounting/income-statement?start_date=2028-03-01&end_date=2028-03-31&account=l:Visa",
       {"data-total=\"expenses\">$100.00", "value=\"l:Visa\" selected"}},
      {"/accounting/income-statement?start_date=2027-01-01&end_date=2028-02-29&show_archived=TRUE",
       {"data-total=\"expenses\">$1,450.00",
        "id=\"show_archived\" name=\"show_archived\" "
        "value=\"true\" checked"}},
      {"/accounting/balance-sheet", {"data-total=\"net_worth\">$5,870.00"}},
      {"/accounting/cash-flow?month=2&year=2028", {"2028-02-29", "February 2028", "$550.00"}},
      // Month 13 and a month that is not a number show the current month.
      {"/accounting/cash-flow?month=13&year=2028", {"March 2028", "2028-03-31"}},
      {"/accounting/cash-flow?month=two&year=2027", {"March 2028"}},
      {"/accounting/tax-report?year=2028",
       {"data-total=\"income\">$10,000.00", "data-total=\"expenses\">$4,080.00"}},
      {"/accounting/tax-report?year=next", {"Tax Report <span class=\"text-muted fs-5\">2028"}},
      {"/accounting/export-data", {"value=\"2028-01-01\"", "value=\"2028-03-15\""}},
      {"/accounting/money-flow", {"No budget or bill amounts to show yet.", "Salary"}},
      {"/accounting/money-flow?view=actual&month=2028-04",
       {"data-flows=", "chartjs-chart-sankey.min.js", "<td>Salary</td><td>Rent</td>",
        "<td>Refund</td><td class=\"text-end amount\">$1,000.00</td>"}},
      // The years of the ledger, then the months of the year shown.
      {"/accounting/money-flow?view=actual&month=2028-02",
       {"value=\"2028-02\" selected", "<option value=\"2027\">2027", "value=\"2028-01\">",
        "value=\"2028-03\">", "All income this month came from your income sources."}},
      // The year picker moves the month to that year, within the months it lists.
      {"/accounting/money-flow?view=actual&year=2027&month=2028-02",
       {"value=\"2027-06\" selected", "value=\"2027\" selected", "value=\"2027-12\">"}},
      {"/accounting/money-flow?view=actual&year=2027&month=2028-09",
       {"value=\"2027-09\" selected"}},
      {"/accounting/money-flow?view=actual&month=2026-13", {"value=\"2028-03\" selected"}},
      {"/accounting/money-flow?view=actual&month=20", {"value=\"2028-03\" selected"}},
  };
  // The money-flow cases for 2027 rest on the ledger starting in June of that year: February 2028
  // moved to 2027 would fall before the first month listed and lands on 2027-06, while September
  // is within the list and stays 2027-09.
  for (const auto& c : cases) {
    const auto page = client_->get(c.path);
    // Stops at the first page that fails, since searching an error page for figures would only
    // bury the cause.
    ASSERT_EQ(page.status, 200) << c.path;
    for (const auto& part : c.parts) EXPECT_TRUE(has(page.body, part)) << c.path << ": " << part;
  }
}

// Each row in its own table, its texts escaped.
TEST_F(AccountingHttpTest, IncomeStatementListsRowsByType) {
  // The window runs to the end of the 31st, so the rent dated 23:30 that evening is the second of
  // the two expenses counted below.
  const auto page =
      client_->get("/accounting/income-statement?start_date=2028-03-01&end_date=2028-03-31");
  ASSERT_EQ(page.status, 200);
  // Gives npos, the largest value, for a text that is not on the page, which would pass as the
  // right-hand side of a "less than". The heading of the expenses is therefore asserted first; the
  // chain Income, Gift, expenses then also proves that the first two are present.
  const auto at = [&](const std::string& part) { return page.body.find(part); };
  const auto expenses = at("Expense transactions (2)");
  ASSERT_NE(expenses, std::string::npos);
  EXPECT_LT(at("Income transactions (2)"), at("<td>Gift</td>"));
  EXPECT_LT(at("<td>Gift</td>"), expenses);
  // The split purchase is listed as one row with its own category and its full amount, not as its
  // shares. Its description starts like a formula, which the page shows as text with the quotes
  // escaped.
  const std::string split_row =
      "<td class=\"text-nowrap\">2028-03-10</td><td>=HYPERLINK(&quot;x&quot;)</td><td "
      "class=\"d-none d-md-table-cell\">Produce</td><td class=\"d-none d-md-table-cell\">Visa</td>"
      "<td class=\"text-end amount\">$100.00</td>";
  ASSERT_TRUE(has(page.body, split_row));
  EXPECT_LT(expenses, at(split_row));
  // Dated 12 March, so it is inside the window and is left out because of its category alone.
  EXPECT_FALSE(has(page.body, "Card payment"));  // an excluded category
  EXPECT_FALSE(has(page.body, "<!--"));
}

TEST_F(AccountingHttpTest, UnknownAccountShowsAllWithAWarning) {
  // The checks below are about the page the client ends on, so a redirect on the way there has to
  // be followed.
  client_->set_follow_redirects(true);
  // A filter for a named account needs the "l:" prefix, so a bare "Visa" is not recognized even
  // though the ledger has that account.
  const auto page = client_->get(
      "/accounting/income-statement?start_date=2028-03-01&end_date=2028-03-31&account=Visa");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(has(page.body, "Unrecognized account filter — showing all accounts."));
  // $600.00 is the month over every account; the filter l:Visa would give $100.00.
  EXPECT_TRUE(has(page.body, "data-total=\"expenses\">$600.00"));
  // The warning was taken from the session before the page was streamed: it shows once.
  const auto again = client_->get("/accounting/income-statement");
  EXPECT_FALSE(has(again.body, "Unrecognized account filter"));
}

// Thousands of rows leave in many pieces; the counts shown are those of the rows listed.
TEST_F(AccountingHttpTest, LongIncomeStatementIsStreamedWhole) {
  {
    // The inner block ends the session before the page is asked for, so the test holds no unit of
    // work open during the request.
    db::Session session(app_.database());
    // Every fourth of the 6000 rows is income, which gives 1500 income and 4500 expense rows. The
    // zero-padded number makes each row longer, so that the body spans several pieces, and the "<"
    // in the text shows that streamed rows are escaped too.
    session.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
        "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
        "payment_method) SELECT i * 0.01, 'Row <' || i || '> of a long year, ' || "
        "printf('%040d', i), '2028-07-01 09:00:00', 1, CASE WHEN i % 4 = 0 THEN 'income' ELSE "
        "'expense' END, 'cash' FROM n");
    session.commit();
  }
  const auto page =
      client_->get("/accounting/income-statement?start_date=2028-07-01&end_date=2028-07-31");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Transfer-Encoding"), "chunked");
  // Without this the test could pass on a body small enough to leave in one piece.
  ASSERT_GT(page.body.size(), 3 * web::BodyWriter::kPieceBytes);
  const auto expenses = page.body.find("Expense transactions (4500)");
  ASSERT_NE(page.body.find("Income transactions (1500)"), std::string::npos);
  ASSERT_NE(expenses, std::string::npos);
  // Counts the rows that start in the range from "from" up to, but not including, "to". With "to"
  // set to npos it runs to the end of the page: a failed find also returns npos, which is not less
  // than itself, so the loop stops.
  const auto count = [&](std::size_t from, std::size_t to) {
    std::size_t rows = 0;
    for (auto at = page.body.find("<td>Row &lt;", from); at < to;
         at = page.body.find("<td>Row &lt;", at + 1)) {
      ++rows;
    }
    return rows;
  };
  // The income table comes before the expense heading, so that heading's position divides the two
  // counts.
  EXPECT_EQ(count(0, expenses), 1500u);
  EXPECT_EQ(count(expenses, std::string::npos), 4500u);
  // The closing tag shows that the last piece arrived; a status of 200 cannot, as it is sent
  // before the body.
  EXPECT_TRUE(page.body.ends_with("</html>\n")) << page.body.substr(page.body.size() - 40);
}

// The page is written after its request has ended, in a unit of work of its own; once it is
// written that unit's connection is handed back and lent next, not kept by the worker.
TEST_F(AccountingHttpTest, AStreamedPageHandsItsConnectionBackOnceWritten) {
  // A new thread starts without a connection, so the one it gets is the one the database lends
  // next. It hands it back before it ends, and the join makes the pointer readable here. The
  // pointer serves as an identity to compare and is not dereferenced.
  const auto lent_to_a_new_thread = [&] {
    const db::Connection* lent = nullptr;
    std::thread([&] {
      lent = app_.database().connection().get();
      app_.database().end_thread_work();
    }).join();
    return lent;
  };
  const auto* before = lent_to_a_new_thread();
  const auto page = client_->get("/accounting/income-statement");
  ASSERT_EQ(page.status, 200);
  // Makes sure the page really took the streamed path, which is the one this test is about.
  ASSERT_EQ(page.header("Transfer-Encoding"), "chunked");
  // Had the worker kept the connection the page was written with, the database would have had to
  // lend another one here.
  EXPECT_EQ(lent_to_a_new_thread(), before);
}

// Covers a day that does not exist (2028 is a leap year, but February still ends on the 29th), a
// different order of parts, and a word. The JSON bodies add a date without leading zeros, a number
// in place of a text, and an array in place of an object.
TEST_F(AccountingHttpTest, MalformedDatesAreRefused) {
  for (const char* path : {"/accounting/income-statement?start_date=2028-02-30",
                           "/accounting/income-statement?end_date=31/03/2028",
                           "/accounting/export-data/download?start_date=yesterday"}) {
    const auto page = client_->get(path);
    EXPECT_EQ(page.status, 400) << path;
    EXPECT_TRUE(has(page.body, "YYYY-MM-DD")) << path;
  }
  for (const json& body :
       {json{{"start_date", "2028-3-1"}}, json{{"end_date", 20280331}}, json::array({1, 2})}) {
    const auto answer = client_->post_json("/accounting/api/export-transactions", body);
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_TRUE(answer.json().contains("error")) << body;
  }
  // The endpoint reads JSON, so a form-style body sent as plain text is refused as well.
  const auto text =
      client_->send("POST", "/accounting/api/export-transactions", "start_date=x", "text/plain");
  EXPECT_EQ(text.status, 400);
}

TEST_F(AccountingHttpTest, ExportAnswersInEachFormat) {
  const json march = {{"start_date", "2028-03-01"}, {"end_date", "2028-03-31"}};
  const auto plain = client_->post_json("/accounting/api/export-transactions", march);
  ASSERT_EQ(plain.status, 200);
  // Five rows, because the export also carries the card payment that the income statement leaves
  // out as an excluded category.
  ASSERT_EQ(plain.json().size(), 5u);
  // Key order is part of the record.
  const std::string head =
      R"([{"id":1,"amount":"3000.00","description":"Pay","date":"2028-03-01","category":"Pay",)";
  EXPECT_EQ(plain.body.substr(0, head.size()), head);
  // The second record is the gift, the March income that has no source; the key is still written,
  // with null as its value.
  EXPECT_TRUE(plain.json()[1]["income_source"].is_null());

  // Asked for CSV, the endpoint still answers in JSON: the CSV text is in "data" and the plain
  // records are repeated in "rows". For Excel the records themselves are in "data", next to a list
  // of column headers.
  json csv_request = march;
  csv_request["format"] = "csv";
  const auto csv = client_->post_json("/accounting/api/export-transactions", csv_request);
  EXPECT_EQ(csv.json()["format"], "csv");
  EXPECT_EQ(csv.json()["rows"], plain.json());
  // The two tags are one field; the comma between them is why it has to be quoted.
  EXPECT_TRUE(has(csv.json()["data"].get<std::string>(), "\"#gift, #family\""));
  // Written as the rows are read, byte for byte as the JSON library writes it.
  for (const auto* answer : {&plain, &csv}) {
    // An ordered parse keeps the keys in the order they were read, so dumping it again gives the
    // same bytes only if spacing and escapes match the library's. A plain json value would sort
    // the keys and always differ here.
    EXPECT_EQ(nlohmann::ordered_json::parse(answer->body).dump(), answer->body);
  }

  json excel_request = march;
  excel_request["format"] = "excel";
  const auto excel = client_->post_json("/accounting/api/export-transactions", excel_request);
  EXPECT_EQ(excel.json()["data"], plain.json());
  EXPECT_EQ(excel.json()["headers"].size(), 11u);
  const auto same = client_->post_json("/accounting/api/report-data", excel_request);
  EXPECT_EQ(same.body, excel.body);

  // With no rows the answer is a bare empty array, even when CSV is asked for, and not the object
  // with "format" and "data".
  const auto empty = client_->post_json(
      "/accounting/api/export-transactions",
      {{"start_date", "2020-01-01"}, {"end_date", "2020-12-31"}, {"format", "csv"}});
  EXPECT_EQ(empty.body, "[]");

  // The same path describes the formats on GET and exports on POST.
  const auto described = client_->get("/accounting/api/report-data");
  EXPECT_EQ(described.json()["supported_formats"], json({"json", "csv", "excel"}));
  const auto redirect = client_->get("/accounting/report-data");
  EXPECT_EQ(redirect.status, 302);
  EXPECT_TRUE(has(redirect.location(), "/accounting/export-data"));
}

TEST_F(AccountingHttpTest, ExportPageDownloadsFiles) {
  const auto sheet = client_->get(
      "/accounting/export-data/download?start_date=2028-03-01&end_date=2028-03-31&format=excel");
  ASSERT_EQ(sheet.status, 200);
  EXPECT_TRUE(
      has(sheet.header("Content-Disposition"), "transactions_2028-03-01_to_2028-03-31.xlsx"));
  // The sheet is read back rather than compared as bytes; the five rows do not include the line of
  // column names.
  const auto table = formats::read_xlsx_bytes(sheet.body);
  EXPECT_EQ(table.row_count(), 5u);

  const auto csv = client_->get(
      "/accounting/export-data/download?start_date=2028-03-01&end_date=2028-03-31&format=csv");
  // The names in the header line are quoted as well, whether they need it or not.
  EXPECT_EQ(csv.body.substr(0, 6), "\"id\",\"");

  // The kept file is written as the rows are read, byte for byte as the JSON library indents it.
  const auto records = client_->get(
      "/accounting/export-data/download?start_date=2028-03-01&end_date=2028-03-31&format=json");
  EXPECT_TRUE(
      has(records.header("Content-Disposition"), "transactions_2028-03-01_to_2028-03-31.json"));
  // Parsed without exceptions: a broken body gives a discarded value, whose size is not 5, so the
  // assertion below fails instead of the test ending in a throw.
  const auto kept = nlohmann::ordered_json::parse(records.body, nullptr, false);
  ASSERT_EQ(kept.size(), 5u);
  // The file is indented by two spaces, while the endpoint's answer is compact; the comparison
  // after this one is therefore made on parsed values.
  EXPECT_EQ(kept.dump(2), records.body);
  EXPECT_EQ(kept, nlohmann::ordered_json::parse(
                      client_
                          ->post_json("/accounting/api/export-transactions",
                                      {{"start_date", "2028-03-01"}, {"end_date", "2028-03-31"}})
                          .body));

  // A window without rows gives no empty file: the browser is sent back to the export page.
  const auto none =
      client_->get("/accounting/export-data/download?start_date=2020-01-01&end_date=2020-01-31");
  EXPECT_EQ(none.status, 302);
  EXPECT_TRUE(has(none.location(), "/accounting/export-data"));
}

// A stored text that is not UTF-8 (written by an older import) is exported with the bad bytes
// replaced, in the kept file as in the endpoint's answer.
TEST_F(AccountingHttpTest, ExportReplacesBytesThatAreNotUtf8) {
  {
    db::Session session(app_.database());
    // The byte 80 at the end cannot start a UTF-8 character. It is given as hex and cast, because
    // a plain literal could not carry it cleanly, and without the cast SQLite would store a blob
    // instead of text.
    session.execute(
        "UPDATE \"transaction\" SET description = CAST(X'224361666580' AS TEXT) "
        "WHERE id = 1");
    session.commit();
  }
  const auto kept = client_->get(
      "/accounting/export-data/download?start_date=2028-03-01&end_date=2028-03-31&format=json");
  ASSERT_EQ(kept.status, 200);
  // EF BF BD is U+FFFD, the replacement character. The quote at the start of the text must still
  // be escaped, and the two forms differ in the space after the colon.
  EXPECT_TRUE(has(kept.body, "\"description\": \"\\\"Cafe\xEF\xBF\xBD\""));
  const auto answer =
      client_->post_json("/accounting/api/export-transactions",
                         {{"start_date", "2028-03-01"}, {"end_date", "2028-03-31"}});
  EXPECT_TRUE(has(answer.body, "\"description\":\"\\\"Cafe\xEF\xBF\xBD\""));
}

}  // namespace

// Awkward texts in every exported form, compared byte for byte with the answers kept in
// tests/fixtures/export (written before the answers were streamed).
class ExportBytesTest : public AccountingHttpTest {
 protected:
  // The base ledger goes in first. Ids are part of the exported records, so adding, removing or
  // reordering rows here or in fill_ledger changes what the kept files must contain.
  void SetUp() override {
    AccountingHttpTest::SetUp();
    db::Session session(app_.database());
    // The comma and the quotes force CSV to quote this name and double its quotes; the other
    // category starts with a letter of two bytes in UTF-8.
    const auto odd = accounting_test::add_category(session, "Home, \"garden\"");
    const auto pay = accounting_test::add_category(session, "Über Pay");
    using accounting_test::Row;
    // The rows cover line breaks inside a field, texts that begin with characters a spreadsheet
    // may read as a formula (+, -, @, =, tab, carriage return), characters of two to four bytes, a
    // backslash, a control character that JSON must escape, and empty texts as opposed to absent
    // ones.
    for (const Row& row : {
             Row{"expense",
                 "12.34",
                 "2028-06-01 09:00:00.000000",
                 odd,
                 {},
                 "Visa, joint",
                 {},
                 false,
                 "Say \"hi\", then\r\nleave",
                 "#a,#b",
                 "line one\nline two"},
             Row{"expense",
                 "0.05",
                 "2028-06-02 09:00:00.000000",
                 odd,
                 {},
                 "+1 account",
                 {},
                 false,
                 "-minus",
                 "@at",
                 "\tTabbed"},
             Row{"income",
                 "1234567.89",
                 "2028-06-03 09:00:00.000000",
                 pay,
                 {},
                 {},
                 {},
                 false,
                 "Café 日本 🎉",
                 "\rreturn",
                 "back\\slash"},
             Row{"expense",
                 "3.1",
                 "2028-06-04 09:00:00.000000",
                 odd,
                 {},
                 "=SUM(A1)",
                 {},
                 false,
                 "",
                 "",
                 "\x01 control"},
         }) {
      accounting_test::add_row(session, row);
    }
    session.commit();
  }

  // A file that cannot be read yields a text naming it, so the comparison fails with the name in
  // its message.
  static std::string kept(const std::string& name, const char* folder = "export") {
    const auto text = base::read_file(std::filesystem::path(CORBALT_FIXTURES_DIR) / folder / name);
    return text.value_or("(missing " + name + ")");
  }
};

TEST_F(ExportBytesTest, EveryFormIsByteForByteAsKept) {
  // Wide enough to hold every date in the ledger, from June 2027 to June 2028.
  const std::string window = "start_date=2027-01-01&end_date=2028-12-31";
  const auto download = [&](const char* format) {
    return client_->get("/accounting/export-data/download?" + window + "&format=" + format);
  };
  const auto endpoint = [&](const char* format) {
    return client_->post_json(
        "/accounting/api/export-transactions",
        {{"start_date", "2027-01-01"}, {"end_date", "2028-12-31"}, {"format", format}});
  };
  // All five answers are fetched while the array is built, before the first one is compared.
  const std::pair<test_support::HttpResponse, const char*> answers[] = {
      {download("csv"), "download.csv"},          {download("json"), "download.json"},
      {endpoint("json"), "endpoint.json"},        {endpoint("csv"), "endpoint_csv.json"},
      {endpoint("excel"), "endpoint_excel.json"},
  };
  for (const auto& [answer, name] : answers) {
    ASSERT_EQ(answer.status, 200) << name;
    EXPECT_EQ(answer.body, kept(name)) << name;
  }
}

// A window large enough to leave in many pieces, with the CSV answer's records kept aside in
// a scratch file: every form still carries the same rows, as the JSON library writes them.
TEST_F(ExportBytesTest, TheFormsAgreeOverManyPieces) {
  {
    db::Session session(app_.database());
    // The text after "=" is cut at a place that moves with i: at i = 27 it starts with "=", at i =
    // 28 with "a", at i = 26 it is just "z". Row lengths thus vary, so piece boundaries fall at
    // different points of a row, and the two-byte "ó" and the line break in every third note can
    // land on them.
    session.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
        "payment_method, notes) SELECT i * 1.01, 'Rów \"' || i || '\", ' || substr("
        "'=abcdefghijklmnopqrstuvwxyz', 1 + i % 27), '2028-07-01 09:00:00', 1, 'expense', "
        "'cash', CASE WHEN i % 3 = 0 THEN 'first\nsecond' END FROM n");
    session.commit();
  }
  const auto csv = client_->get(
      "/accounting/export-data/download?start_date=2028-07-01&end_date=2028-07-31&format=csv");
  const auto kept = client_->get(
      "/accounting/export-data/download?start_date=2028-07-01&end_date=2028-07-31&format=json");
  const auto answer = [&](const char* format) {
    return client_->post_json(
        "/accounting/api/export-transactions",
        {{"start_date", "2028-07-01"}, {"end_date", "2028-07-31"}, {"format", format}});
  };
  const auto with_csv = answer("csv");
  const auto records = answer("json");
  const auto parsed = nlohmann::ordered_json::parse(with_csv.body);
  // Guards the premise: below this size the answers might not leave in many pieces.
  ASSERT_GT(records.body.size(), 2u * 1024 * 1024);
  EXPECT_EQ(parsed.dump(), with_csv.body);
  // The CSV text inside the JSON answer must equal the downloaded file once its escapes are
  // undone.
  EXPECT_TRUE(parsed["data"] == csv.body);
  EXPECT_EQ(parsed["rows"].size(), 10000u);
  EXPECT_EQ(parsed["rows"], nlohmann::ordered_json::parse(records.body));
  // Closes the circle: the rows of the CSV answer, indented by two, are the bytes of the JSON
  // download.
  EXPECT_EQ(parsed["rows"].dump(2), kept.body);
}

// The same texts, and some that HTML must escape, on the income statement's pages, compared byte
// for byte with the pages kept in tests/fixtures/income_statement (written before the page was
// streamed), the form's token aside.
class StatementBytesTest : public ExportBytesTest {
 protected:
  // Adds to the rows of the export tests, so the pages show those texts as well as the ones below.
  void SetUp() override {
    ExportBytesTest::SetUp();
    db::Session session(app_.database());
    const auto tagged = accounting_test::add_category(session, "<b>Cats & \"Dogs\"</b>");
    using accounting_test::Row;
    // One row falls on the first instant of its day and one on the last microsecond of 2028, which
    // a window ending on 2028-12-31 must still include. The negative expense checks how a sign is
    // shown, and the archived row separates the page with show_archived from the one without.
    for (const Row& row : {
             Row{"expense",
                 "-7.5",
                 "2028-06-05 00:00:00.000000",
                 tagged,
                 {},
                 "A&B <x>",
                 {},
                 false,
                 "<script>alert('x')</script> & co"},
             Row{"income", "0.01", "2028-12-31 23:59:59.999999", tagged, {}, "A&B <x>"},
             Row{"expense",
                 "9.99",
                 "2028-06-06 09:00:00.000000",
                 tagged,
                 {},
                 {},
                 2028,
                 false,
                 "archived"},
         }) {
      accounting_test::add_row(session, row);
    }
    session.commit();
  }

  // The page with its CSRF token, which differs per answer, put as a mark, and the version in
  // its static addresses, which changes with every asset, left out.
  std::string page(const std::string& query) {
    const auto answer = client_->get("/accounting/income-statement?" + query);
    EXPECT_EQ(answer.status, 200) << query;
    std::string body = answer.body;
    const std::string versioned = "/static/v/";
    // Turns /static/v/abc/app.css into /static/app.css. The search resumes at the same place, and
    // each turn removes one version, so the loop comes to an end.
    for (auto found = body.find(versioned); found != std::string::npos;
         found = body.find(versioned, found)) {
      const auto end = body.find('/', found + versioned.size());
      if (end == std::string::npos) break;
      body.replace(found, end + 1 - found, "/static/");
    }
    const std::string meta = "name=\"csrf-token\" content=\"";
    const auto at = body.find(meta);
    // A page without the tag has no token to mask and is compared as it is.
    if (at == std::string::npos) return body;
    const auto start = at + meta.size();
    const std::string token = body.substr(start, body.find('"', start) - start);
    // The token is replaced wherever it occurs, not just in the meta tag it was read from. The
    // check for an empty token is needed because an empty text is found at every position, and the
    // loop would insert the mark without end.
    for (auto found = body.find(token); !token.empty() && found != std::string::npos;
         found = body.find(token, found)) {
      body.replace(found, token.size(), "CSRF-TOKEN");
    }
    return body;
  }
};

TEST_F(StatementBytesTest, EveryPageIsByteForByteAsKept) {
  client_->set_follow_redirects(true);
  const std::string window = "start_date=2027-01-01&end_date=2028-12-31";
  // Decoded, the account filters are "l:Visa, joint", "l:A&B <x>" and "n:", the last standing for
  // rows without an account. The bare "Visa" lacks the prefix and shows all accounts with a
  // warning; 2030 has no rows.
  const std::pair<std::string, const char*> pages[] = {
      {window, "all.html"},
      {window + "&show_archived=true", "archived.html"},
      {window + "&account=l%3AVisa%2C%20joint", "one_account.html"},
      {window + "&account=l%3AA%26B%20%3Cx%3E", "escaped_account.html"},
      {window + "&account=n%3A", "no_account.html"},
      {window + "&account=Visa", "unrecognized_account.html"},
      {"start_date=2030-01-01&end_date=2030-01-31", "empty.html"},
  };
  for (const auto& [query, name] : pages) {
    EXPECT_EQ(page(query), kept(name, "income_statement")) << name;
  }
}
