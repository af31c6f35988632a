/*
 * Writes small CSV files to disk and checks what is made of them: the header row, the delimiter,
 * the problems reported before an import, and the workbook a conversion produces. Most tests walk
 * a table of cases, each written to the same file.csv, so a case must be judged before the next
 * one overwrites it. Row numbers count from 0 and include blank lines. Each test ends with a
 * missing file, for which detection falls back to defaults, the issue check reports an issue and
 * the conversion throws.
 */
#include "statements/plan/header_detection.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "formats/xlsx.h"

namespace statements {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class HeaderDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders apart when several test processes run at
    // once.
    folder_ = fs::temp_directory_path() /
              ("statements_header_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the path is returned. Binary mode keeps the line ends of the test
    // data as written.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path folder_;
};

// In the bank preamble, two lines of text and a blank one take indexes 0 to 2, so the header is at
// 3. The semicolon case expects 0 although its column names stand at index 1; detect_csv_layout,
// tried below on the same text, answers 1.
TEST_F(HeaderDetectionTest, HeaderRowScores) {
  // Twenty lines take indexes 0 to 19, so the header after them stands at 20; the expected 0 shows
  // that the search does not reach that far.
  std::string twenty_preamble;
  for (int i = 0; i < 20; ++i) twenty_preamble += "1,2\n";
  const struct {
    const char* name;
    std::string content;
    std::size_t expected;
  } cases[] = {
      {"header first", "Date,Description,Amount\n01/15/2024,COFFEE,-4.50\n", 0},
      {"bank preamble",
       "Bank Statement\nAccount Name,Everyday Checking\n\nDate,Description,Amount,Balance\n"
       "01/15/2024,COFFEE SHOP,-4.50,1200.00\n",
       3},
      {"numbers only", "1,2,3\n4,5,6\n", 0},
      {"two columns", "Date,Amount\n01/15/2024,-4.50\n", 0},
      // Column names without dates or amounts beat a data row with more fields.
      {"column names beat a wider data row",
       "Date Processed,Description,Amount,\n"
       "02-Dec-2019,PAYMENT RECEIVED - THANK YOU,\"+ \xC2\xA3"
       "1,100.00\",CR\n",
       0},
      {"column names after a preamble of labels",
       "Card Statement,Account Name,Visa\nTransaction Date,Merchant,Card Member,Amount\n"
       "01/15/2024,COFFEE,J SMITH,4.50\n",
       1},
      {"currency row ties and loses",
       "Date,Description,Amount,Balance\n01/15/2024,Coffee,$4.50,$1200.00\n", 0},
      {"header after preamble with thousands",
       "Report,2024\n\"1,200.00\",\"3,400.00\"\nDate,Memo,Amount\n", 2},
      {"semicolon file", "Konto;123\nDatum;Text;Betrag\n15.01.2024;Kaffee;-4,50\n", 0},
      {"past line 20", twenty_preamble + "Date,Description,Amount\n", 0},
      {"crlf and windows-1252",
       "Relev\xE9 \xE9t\xE9\r\nDate,Libell\xE9,Montant\r\n15/01/2024,Caf\xE9,-4.50\r\n", 1},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_header_row(write("file.csv", c.content)), c.expected) << c.name;
  }
  EXPECT_EQ(detect_header_row(folder_ / "missing.csv"), 0u);
}

// Every reader of an upload finds the header at the file's own delimiter.
TEST_F(HeaderDetectionTest, LayoutAtTheFilesDelimiter) {
  const struct {
    const char* name;
    std::string content;
    std::size_t skip_rows;
    char delimiter;
    // Tells a header on row 0 from no header at all, as skip_rows is 0 in both; cases with a
    // header leave it out.
    bool header = true;
  } cases[] = {
      {"latin-1 semicolons with decimal commas",
       "Buchung;Empf\xE4nger;Betrag;W\xE4hrung\n28.12.2018;Karl Karlsen;50,00;EUR\n"
       "27.12.2018;Infopay GmbH;-2,90;EUR\n",
       0, ';'},
      {"semicolon preamble", "Konto;123\nDatum;Text;Betrag\n15.01.2024;Kaffee;-4,50\n", 1, ';'},
      {"comma preamble",
       "Bank Statement\nAccount Name,Everyday Checking\n\nDate,Amount\n1/2/24,3\n", 3, ','},
      {"tabs", "Date\tDescription\tAmount\n01/15/2024\tCoffee\t-4.50\n", 0, '\t'},
      // The first line is already a transaction and no line names columns.
      {"no header",
       "AT12;Einbehaltene KESt;01.01.2014;31.12.2013;-0,42;EUR\n"
       "AT12;Zinsen;01.01.2014;31.12.2013;1,68;EUR\n",
       0, ';', false},
      {"no header, a later line scoring higher",
       "2024-01-02,x,-1.00\n2024-01-03,COFFEE SHOP ON MAIN,-4.50,EUR,card\n", 0, ',', false},
      // A preamble line with a date and an amount, and the header below it.
      {"dated preamble",
       "Statement 01.02.2024;Balance;12,50\nDatum;Text;Betrag\n15.01.2024;Kaffee;-4,50\n", 1, ';'},
  };
  for (const auto& c : cases) {
    const CsvLayout layout = detect_csv_layout(write("file.csv", c.content));
    EXPECT_EQ(layout.skip_rows, c.skip_rows) << c.name;
    EXPECT_EQ(layout.delimiter, c.delimiter) << c.name;
    EXPECT_EQ(layout.header, c.header) << c.name;
  }
  const CsvLayout missing = detect_csv_layout(folder_ / "missing.csv");
  EXPECT_EQ(missing.skip_rows, 0u);
  EXPECT_EQ(missing.delimiter, ',');
}

// Ten commas against ten semicolons give the comma, yet a single tab added to them wins. With
// skip_rows at 1, the four commas of the first line are left out and the one semicolon below
// decides.
TEST_F(HeaderDetectionTest, DelimiterGuesses) {
  const struct {
    std::string content;
    std::size_t skip_rows;
    char expected;
  } cases[] = {
      {std::string(10, ',') + std::string(10, ';'), 0, ','},
      {std::string(10, ',') + std::string(10, ';') + "\t", 0, '\t'},
      {"no delimiters here", 0, ','},
      {"a;b;c\n1;2;3\n", 0, ';'},
      {"a\tb\n1\t2\n", 0, '\t'},
      // The preamble is not counted.
      {"x,y,z,w,v\na;b\n", 1, ';'},
      // Windows-1252 text is decoded like every other upload, not taken for a comma file.
      {"Libell\xE9;Montant\nCaf\xE9;-4,50\n", 0, ';'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_delimiter(write("file.csv", c.content), c.skip_rows), c.expected) << c.content;
  }
  EXPECT_EQ(detect_delimiter(folder_ / "missing.csv"), ',');
}

TEST_F(HeaderDetectionTest, IssueCheck) {
  using Issues = std::vector<std::string>;
  // The lists are compared whole, so order and repeats count: two columns of long date texts
  // expect kDateIssue twice, while three blank headers in one line expect a single
  // kMisalignmentIssue.
  const struct {
    const char* name;
    std::string content;
    Issues expected;
  } cases[] = {
      {"clean", "Date,Description,Amount\n01/15/2024,Coffee,-4.50\n", {}},
      {"long date texts",
       "Date,Post Date,Amount\n2024-01-15 00:00:00,2024-01-16 00:00:00,1\n",
       {kDateIssue, kDateIssue}},
      {"three blank headers", "Date,,,,Amount\n01/15/2024,1,2,3,4\n", {kMisalignmentIssue}},
      {"tab file", "Date\tDescription\tAmount\n01/15/2024\tCoffee\t-4.50\n", {kDelimiterIssue}},
      // Longer lines read with their surplus in the last column: nothing to convert.
      {"too many fields", "Date,Description,Amount\n01/15/2024,Coffee,-4.50,1,2,3\n", {}},
      {"open quote", "Date,Description,Amount\n01/15/2024,\"Coffee,-4.50\n", {kDelimiterIssue}},
      // Decoded as the import decodes it, a Windows-1252 file is a clean one.
      {"latin-1 accents", "Date,Description,Amount\n01/15/2024,Caf\xE9,-4.50\n", {}},
      {"semicolon with decimal comma", "Datum;Text;Betrag\n15.01.2024;Kaffee;-4,50\n", {}},
  };
  for (const auto& c : cases) {
    const CsvIssues result = check_csv_import_issues(write("file.csv", c.content));
    EXPECT_EQ(result.issues, c.expected) << c.name;
    EXPECT_EQ(result.has_issues, !c.expected.empty()) << c.name;
  }
  EXPECT_EQ(check_import_issues(folder_ / "missing.csv").issues, Issues{kUnknownIssue});
}

TEST_F(HeaderDetectionTest, ConversionSkipsPreambleAndWritesText) {
  // The header is at row 3, with blanks around two of its names that the workbook must not keep;
  // the last row ends in an empty amount.
  const fs::path csv =
      write("statement.csv",
            "Bank Statement\nAccount Name,Everyday Checking\n\n Date , Description ,Amount\n"
            "01/15/2024,=1+1,-4.50\n01/16/2024,Caf\xE9,\n");
  const fs::path xlsx = convert_csv_to_xlsx_in_place(csv);
  EXPECT_EQ(xlsx, folder_ / "statement.xlsx");
  EXPECT_TRUE(fs::exists(csv));
  const formats::Table table = formats::read_xlsx(xlsx);
  EXPECT_EQ(table.columns, (std::vector<std::string>{"Date", "Description", "Amount"}));
  // Stops the test here on a wrong count, as the lines below index both rows.
  ASSERT_EQ(table.row_count(), 2u);
  // Cells stay text: -4.50 keeps its last zero, and =1+1 comes back as typed.
  EXPECT_TRUE(table.rows[0][2].is_text());
  EXPECT_EQ(table.rows[0][2].text, "-4.50");
  EXPECT_EQ(table.rows[0][1].text, "=1+1");
  // The single Windows-1252 byte E9 comes back as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(table.rows[1][1].text, "Caf\xC3\xA9");
  EXPECT_TRUE(table.rows[1][2].is_missing());

  // This workbook is removed by hand below, since TearDown clears folder_ alone.
  const fs::path temporary = csv_to_xlsx(csv);
  EXPECT_EQ(temporary.extension(), ".xlsx");
  EXPECT_EQ(formats::read_xlsx(temporary).row_count(), 2u);
  fs::remove(temporary);

  EXPECT_THROW(convert_csv_to_xlsx(folder_ / "missing.csv", folder_ / "out.xlsx"), std::exception);
}

}  // namespace
}  // namespace statements
