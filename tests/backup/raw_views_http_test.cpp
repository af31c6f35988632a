/*
 * Requests two pages that show the rows of an old database file, app.db, straight from that file
 * and not from the live database. The tests write the file by hand, ask for the limited page and
 * the full one, and look in the HTML for escaped text and for totals. They also cover a missing
 * file and one without the table, where the two pages fail in different ways.
 */
#include "backup_files_fixture.h"
#include "backup_http_fixture.h"

namespace backup_test {
namespace {

using RawViewsHttpTest = BackupHttpTest;

// The old file: 1001 rows, the oldest an income of 1000.00 that the limited view leaves out.
void make_legacy_file(const std::filesystem::path& path) {
  // Row 1 is the oldest by date and has the lowest id. Rows 4 to 1001 are 998 incomes of 1.00, row
  // 2 is an expense of 20.50 and row 3 a refund of 7. Markup sits in a description and in the
  // category name, so both have to be escaped.
  run_sql(path,
          "CREATE TABLE category (id INTEGER PRIMARY KEY, name TEXT, icon TEXT, color TEXT);"
          "INSERT INTO category VALUES (1, 'Food & <b>Drink</b>', 'x', '#fff');"
          "CREATE TABLE \"transaction\" (id INTEGER PRIMARY KEY, description TEXT, amount "
          "NUMERIC, date TEXT, transaction_type TEXT, category_id INTEGER, notes TEXT, tags "
          "TEXT, payment_method TEXT);"
          "INSERT INTO \"transaction\" VALUES (1, 'Old pay', 1000, '2019-01-01 00:00:00', "
          "'income', NULL, '', '', '');"
          "INSERT INTO \"transaction\" VALUES (2, '<script>alert(1)</script>', 20.5, "
          "'2024-05-01 08:00:00', 'expense', 1, '', '', 'cash');"
          "INSERT INTO \"transaction\" VALUES (3, 'Refund', 7, '2024-05-02 00:00:00', 'refund', "
          "1, '', '', '');"
          "WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
          "INSERT INTO \"transaction\" SELECT i, 'Pay', 1, '2020-06-01 00:00:00', 'income', 1, "
          "'', '', '' FROM n;");
}

TEST_F(RawViewsHttpTest, MissingOldFile) {
  const auto limited = client_->get("/direct-db-new/");
  EXPECT_EQ(limited.status, 200);
  EXPECT_EQ(limited.body, "Database file not found at: " + (app_.folder() / "app.db").string());
  const auto full = client_->get("/direct-view/");
  // The limited page reports the missing file as text with status 200; the full page runs into
  // SQLite's failed open and answers 500.
  EXPECT_EQ(full.status, 500);
  EXPECT_NE(full.body.find("<pre>Error in direct view: unable to open database file</pre>"),
            std::string::npos);
  // A page of its own even so: a language and a title.
  EXPECT_NE(full.body.find(
                "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Direct Transaction View"),
            std::string::npos);
  EXPECT_EQ(client_->get("/direct-db/").location(), "/direct-db-new/");
}

TEST_F(RawViewsHttpTest, RowsAreShownEscapedWithTheirTotals) {
  make_legacy_file(app_.folder() / "app.db");
  add_rows(2, "Live row");

  const auto limited = client_->get("/direct-db-new/");
  ASSERT_EQ(limited.status, 200);
  EXPECT_NE(limited.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(limited.body.find("<script>alert"), std::string::npos);
  EXPECT_NE(limited.body.find("Food &amp; &lt;b&gt;Drink&lt;/b&gt;"), std::string::npos);
  // 1000 rows are shown, 2 to 1001, and their income is 998 x 1.00. The refund of 7 is in neither
  // total.
  EXPECT_NE(limited.body.find("id=\"total-income\">$998.00<"), std::string::npos);
  EXPECT_NE(limited.body.find("id=\"total-expenses\">$20.50<"), std::string::npos);
  EXPECT_NE(limited.body.find("<span class=\"badge bg-danger\">Refund</span>"), std::string::npos);
  EXPECT_NE(limited.body.find("/vendor/bootstrap/css/bootstrap.min.css\""), std::string::npos);
  // This row went to the program's own database, which the page must not read.
  EXPECT_EQ(limited.body.find("Live row"), std::string::npos);

  const auto full = client_->get("/direct-view/");
  ASSERT_EQ(full.status, 200);
  EXPECT_NE(full.body.find("id=\"total-income\">$1,998.00<"), std::string::npos);
  // 1000.00 + 998.00 = 1998.00 of income, less 20.50 of expenses, gives 1977.50.
  EXPECT_NE(full.body.find("id=\"net\">$1,977.50<"), std::string::npos);
  EXPECT_NE(full.body.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(full.body.find("<script>alert"), std::string::npos);
}

TEST_F(RawViewsHttpTest, AFileWithoutTheTableIsAnError) {
  run_sql(app_.folder() / "app.db", "CREATE TABLE other (x);");
  const auto limited = client_->get("/direct-db-new/");
  EXPECT_NE(limited.body.find("Database query error: no such table: transaction"),
            std::string::npos);
  EXPECT_EQ(client_->get("/direct-view/").status, 500);
}

}  // namespace
}  // namespace backup_test
