/*
 * Exercises the xlsx reader and writer on real zip archives in a folder made for each test. Most
 * workbooks are assembled from XML text by the fixture, which allows cell forms, date systems and
 * damage that a writer library would not readily produce; others come from write_xlsx_text or
 * libxlsxwriter. The tests compare column names and cell texts with literals, and check that
 * damaged, oversized or very sparse workbooks raise ReadError.
 */
#include "formats/xlsx.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "shown.h"

namespace formats {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

using formats_test::texts;

class XlsxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time in separate
    // processes out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("corbalt_xlsx_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // The copy has to come before remove_all, which deletes the workbooks along with the folder.
  void TearDown() override {
    // The fuzzing script collects these workbooks as its seeds.
    if (const char* seeds = std::getenv("CORBALT_FUZZ_SEED_DIR")) {
      for (const auto& entry : fs::directory_iterator(dir_)) {
        // The test's name goes in front because hand_made gives the same file name in every test;
        // without it the seeds of one test would replace those of another.
        const auto name = std::string(current_name()) + "_" + entry.path().filename().string();
        fs::copy_file(entry.path(), fs::path(seeds) / name, fs::copy_options::overwrite_existing);
      }
    }
    fs::remove_all(dir_);
  }
  static const char* current_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // A zip archive with the given parts, each stored as written.
  fs::path write_zip(const std::string& name, const std::map<std::string, std::string>& parts) {
    const fs::path path = dir_ / name;
    int error = 0;
    // ZIP_TRUNCATE drops what an earlier archive of that name held, so a test may write the same
    // name repeatedly and get only the new parts.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [part, content] : parts) {
      // The last argument 0 leaves the buffer with the caller. libzip reads it only when the
      // archive is closed, so the strings in parts must live until then; the loop binds by
      // reference and makes no copies.
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      EXPECT_GE(zip_file_add(archive, part.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // Closing is what writes the file, so the path is of no use to a reader before this succeeds.
    EXPECT_EQ(zip_close(archive), 0);
    return path;
  }

  // A workbook of one sheet written by hand, so that every cell form can be tried.
  fs::path hand_made(const std::string& sheet_rows, bool date1904 = false) {
    // The relationships are listed out of sheet order and the shared strings have an unusual part
    // name. A reader that took the first relationship, or guessed part names, would get "wrong
    // sheet" or no strings; following rId7 from the first sheet leads to a.xml.
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // A cell's s attribute is an index into cellXfs, not a format id: s="1" leads to format 14,
    // s="2" to 164 (dd/mm/yyyy), s="3" to 165 with its quoted "Day ", and s="4" to 4. The t="s"
    // cells index the four shared strings from 0.
    return write_zip(
        "hand.xlsx",
        {{"xl/workbook.xml",
          "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel + "\"><workbookPr" +
              (date1904 ? " date1904=\"1\"" : "") +
              "/><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId7\"/>"
              "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId8\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId8\" Type=\"" +
              rel +
              "/worksheet\" Target=\"worksheets/b.xml\"/>"
              "<Relationship Id=\"rId7\" Type=\"" +
              rel +
              "/worksheet\" Target=\"worksheets/a.xml\"/>"
              "<Relationship Id=\"rId9\" Type=\"" +
              rel +
              "/sharedStrings\" Target=\"strings.xml\"/>"
              "</Relationships>"},
         {"xl/strings.xml",
          "<sst xmlns=\"" + ns +
              "\"><si><t>Date</t></si><si><t>Amount</t></si>"
              "<si><r><t>COFFEE </t></r><r><rPr/><t>SHOP</t></r><rPh><t>x</t></rPh></si>"
              "<si><t>Line_x000D_Two &amp; more</t></si></sst>"},
         {"xl/styles.xml",
          "<styleSheet xmlns=\"" + ns +
              "\"><numFmts count=\"2\">"
              "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"&quot;Day &quot;0.00\"/></numFmts>"
              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
              "<xf numFmtId=\"165\"/><xf numFmtId=\"4\"/></cellXfs></styleSheet>"},
         {"xl/worksheets/a.xml",
          "<worksheet xmlns=\"" + ns + "\"><sheetData>" + sheet_rows + "</sheetData></worksheet>"},
         {"xl/worksheets/b.xml", "<worksheet xmlns=\"" + ns +
                                     "\"><sheetData><row><c t=\"inlineStr\"><is><t>wrong sheet"
                                     "</t></is></c></row></sheetData></worksheet>"}});
  }

  // Set before each test body and removed with all its contents afterwards, so paths below it must
  // not be used past the test.
  fs::path dir_;
};

TEST_F(XlsxTest, HandMadeWorkbookWithEveryCellForm) {
  const auto path = hand_made(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Preamble</t></is></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"s\"><v>1</v></c>"
      "<c r=\"D3\" t=\"s\"><v>0</v></c><c r=\"E3\"><v>2024</v></c><c r=\"F3\" s=\"1\"/></row>"
      "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45306</v></c><c r=\"B4\"><v>-4.5</v></c>"
      "<c r=\"C4\" t=\"s\"><v>2</v></c><c r=\"D4\" s=\"2\"><v>45306.75</v></c>"
      "<c r=\"E4\" t=\"b\"><v>1</v></c><c r=\"F4\" s=\"3\"><v>7</v></c>"
      "<c r=\"G4\" t=\"str\"><f>A1</f><v>formula text</v></c></row>"
      "<row r=\"5\"/>"
      "<row r=\"6\"><c r=\"A6\" s=\"1\"><v>60</v></c><c r=\"B6\"><v>1200</v></c>"
      "<c r=\"C6\" t=\"s\"><v>3</v></c><c r=\"D6\" t=\"s\"><v>99</v></c>"
      "<c r=\"E6\" t=\"e\"><v>#N/A</v></c><c r=\"F6\" s=\"4\"><v>1</v></c></row>");
  SheetOptions options;
  // Skipping the preamble leaves row 3 as the header, as row 2 is absent. Rows 4 and 6 are the
  // data; the empty row 5 gives no table row, hence the count of 2.
  options.skip_rows = 1;
  const Table table = read_xlsx(path, options);
  // C3 is missing and F3 has a style but no value, so both get a name from their zero-based
  // position. D3 repeats "Date" and becomes "Date.1", the number 2024 becomes text, and column G
  // exists only because row 4 reaches it.
  EXPECT_EQ(table.columns,
            (Row{"Date", "Amount", "Unnamed: 2", "Date.1", "2024", "Unnamed: 5", "Unnamed: 6"}));
  ASSERT_EQ(table.row_count(), 2u);
  // The fraction of a serial is the time of day: 0.75 of 24 hours is 18:00.
  EXPECT_EQ(texts(table.rows[0]), (Row{"2024-01-15 00:00:00", "-4.5", "COFFEE SHOP",
                                       "2024-01-15 18:00:00", "True", "7", "formula text"}));
  // 60 is the 1900 system's phantom 29 February; 1200 sits in a float column.
  EXPECT_EQ(texts(table.rows[1]),
            (Row{"1900-02-28 00:00:00", "1200.0", "Line\rTwo & more", "nan", "#N/A", "1", "nan"}));
  EXPECT_TRUE(table.rows[0][0].is_date_time());
  EXPECT_TRUE(table.rows[0][5].is_number());  // "Day "0.00 is no date format

  SheetOptions head;
  head.max_rows = 1;
  const Table first = read_xlsx(path, head);
  // The data row is wider than the header: the extra columns are named like blank cells.
  EXPECT_EQ(first.columns,
            (Row{"Preamble", "Unnamed: 1", "Unnamed: 2", "Unnamed: 3", "Unnamed: 4"}));
  EXPECT_EQ(first.row_count(), 1u);
}

TEST_F(XlsxTest, DateSystems) {
  const auto path = hand_made(
      "<row><c t=\"inlineStr\"><is><t>When</t></is></c></row>"
      "<row><c s=\"1\"><v>0</v></c></row><row><c s=\"2\"><v>45306.5</v></c></row>",
      true);
  const Table table = read_xlsx(path);
  // In the 1904 system serial 0 is the first of January 1904. The same serial falls 1462 days
  // later than in the 1900 system, so 45306 moves from 2024-01-15 to 2028-01-16.
  EXPECT_EQ(table.rows[0][0].to_string(), "1904-01-01 00:00:00");
  EXPECT_EQ(table.rows[1][0].to_string(), "2028-01-16 12:00:00");

  // Serials 59 and 61 are adjacent real days because the 1900 system counts a 29 February that
  // never was. From 61 on, days count from 1899-12-30; serials 1 to 59 count from a day later, and
  // a bare time such as 0.5 falls on 1899-12-30 itself.
  const std::vector<std::pair<double, std::string>> serials = {{1, "1900-01-01 00:00:00"},
                                                               {59, "1900-02-28 00:00:00"},
                                                               {61, "1900-03-01 00:00:00"},
                                                               {45306, "2024-01-15 00:00:00"},
                                                               {0.5, "1899-12-30 12:00:00"}};
  for (const auto& [serial, expected] : serials) {
    EXPECT_EQ(format_date_time(excel_serial_to_date_time(serial, false)), expected) << serial;
  }
}

TEST(XlsxFormats, DateFormatRecognition) {
  // A d, m, y, h or s makes a date only where it acts as a code. In the false cases the letter d
  // is quoted, escaped by a backslash or part of the colour name [Red]; in 165 the locale bracket
  // is passed over and d-mmm decides.
  const std::vector<std::tuple<int, std::string, bool>> cases = {{14, "", true},
                                                                 {22, "", true},
                                                                 {45, "", true},
                                                                 {0, "General", false},
                                                                 {4, "#,##0.00", false},
                                                                 {164, "yyyy-mm-dd", true},
                                                                 {165, "[$-409]d-mmm", true},
                                                                 {166, "\"days\" 0", false},
                                                                 {167, "0.00\\d", false},
                                                                 {168, "[Red]0.00", false},
                                                                 {169, "h:mm AM/PM", true},
                                                                 {170, "_(0_)", false}};
  for (const auto& [id, code, expected] : cases) {
    EXPECT_EQ(is_date_format(id, code), expected) << id << " " << code;
  }
}

TEST_F(XlsxTest, WrittenTextCellsReadBackAsText) {
  Table table;
  table.columns = {"Date", "Amount", "Note"};
  table.rows.push_back(
      {Cell::text_cell("01/15/2024"), Cell::text_cell("-4.50"), Cell::text_cell("=1+1")});
  table.rows.push_back({Cell::text_cell("01/16/2024"), Cell{}, Cell::text_cell("caf\xC3\xA9")});
  const auto path = dir_ / "written.xlsx";
  // All cells go out as strings, so "-4.50" keeps its final zero and "=1+1" stays as typed. The
  // empty Cell{} has no text and comes back as "nan".
  write_xlsx_text(table, path);
  const Table back = read_xlsx(path);
  EXPECT_EQ(back.columns, table.columns);
  EXPECT_EQ(texts(back.rows[0]), (Row{"01/15/2024", "-4.50", "=1+1"}));
  EXPECT_EQ(texts(back.rows[1]), (Row{"01/16/2024", "nan", "caf\xC3\xA9"}));
  EXPECT_TRUE(back.rows[0][1].is_text());
  EXPECT_TRUE(back.rows[0][2].is_text());  // never a formula
}

TEST_F(XlsxTest, WorkbookFromTheWriterLibraryWithADateCell) {
  const auto path = dir_ / "dates.xlsx";
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_format* date_format = workbook_add_format(book);
  format_set_num_format(date_format, "mm/dd/yyyy");
  worksheet_write_string(sheet, 0, 0, "Date", nullptr);
  worksheet_write_string(sheet, 0, 1, "Amount", nullptr);
  lxw_datetime when = {2024, 1, 15, 0, 0, 0};
  worksheet_write_datetime(sheet, 1, 0, &when, date_format);
  worksheet_write_number(sheet, 1, 1, 12, nullptr);
  worksheet_write_number(sheet, 2, 1, 7, nullptr);
  // workbook_close writes the file and frees the book with its sheets and formats, so it must
  // precede the read and none of those pointers may be used after it.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
  const Table table = read_xlsx(path);
  ASSERT_EQ(table.row_count(), 2u);
  // Both amounts are whole, so the column shows no fractions, unlike the hand-made workbook where
  // -4.5 turns 1200 into "1200.0". The third sheet row has no date cell, which gives "nan" below.
  EXPECT_EQ(texts(table.rows[0]), (Row{"2024-01-15 00:00:00", "12"}));
  EXPECT_EQ(texts(table.rows[1]), (Row{"nan", "7"}));
}

TEST_F(XlsxTest, BrokenOrOversizedWorkbooksAreRefused) {
  EXPECT_THROW(read_xlsx_bytes("not a zip"), ReadError);
  EXPECT_THROW(read_xlsx(dir_ / "missing.xlsx"), ReadError);
  // A sound zip archive without a workbook part is refused, as is one whose workbook XML breaks
  // off in the middle.
  EXPECT_THROW(read_xlsx(write_zip("empty.xlsx", {{"a.txt", "x"}})), ReadError);
  EXPECT_THROW(read_xlsx(write_zip("bad.xlsx", {{"xl/workbook.xml", "<workbook><sheets>"}})),
               ReadError);
  const auto big =
      hand_made("<row><c t=\"inlineStr\"><is><t>" + std::string(5000, 'x') + "</t></is></c></row>");
  XlsxLimits limits;
  // The 5000 letters alone put the sheet part over this limit.
  limits.max_part_bytes = 4000;
  EXPECT_THROW(read_xlsx(big, {}, limits), ReadError);
  // The reset lifts the size limit, so the next refusal can only come from the entry count:
  // hand_made writes six parts, against three allowed.
  limits = {};
  limits.max_entries = 3;
  EXPECT_THROW(read_xlsx(big, {}, limits), ReadError);
  // The same file is read under the default limits, which shows that the limits caused both
  // refusals and not the workbook.
  EXPECT_EQ(read_xlsx(big).columns[0].size(), 5000u);
}

// A few cells far to the right would make every row of the table as wide: a cell past the
// columns a statement may have, or cells so far apart that the grid would be mostly gaps, is
// refused before the rows are widened.
TEST_F(XlsxTest, FarFlungCellsAreRefused) {
  const auto rows = [](int count, const std::string& far_cell) {
    std::string text =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Date</t></is></c>" + far_cell + "</row>";
    // Data rows hold a single cell in column A, so the filled cells grow by one per row while the
    // grid grows by the full width.
    for (int r = 2; r <= count; ++r) {
      text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
              "\"><v>1</v></c></row>";
    }
    return text;
  };
  // AMJ is column 1 * 676 + 13 * 26 + 10 = 1024, the last one allowed, and AMK is 1025. Fifty rows
  // at that width make 51,200 grid cells and pass; 20,000 rows make over 20 million for about
  // 20,000 filled ones and are refused.
  const struct {
    const char* what;
    std::string sheet;
    const char* refusal;  // none: read
  } cases[] = {
      {"a wide header over few rows", rows(50, "<c r=\"AMJ1\"><v>2</v></c>"), nullptr},
      {"a cell past the cap", rows(2, "<c r=\"AMK1\"><v>2</v></c>"),
       "a cell lies in column 1025, past the 1024 columns"},
      {"one far cell over many rows", rows(20000, "<c r=\"AMJ1\"><v>2</v></c>"),
       "lie so far apart"},
  };
  for (const auto& c : cases) {
    // Each case replaces the previous hand.xlsx, so it has to be read before the next turn of the
    // loop.
    const fs::path path = hand_made(c.sheet);
    if (!c.refusal) {
      EXPECT_EQ(read_xlsx(path).column_count(), 1024u) << c.what;
      continue;
    }
    try {
      read_xlsx(path);
      ADD_FAILURE() << c.what << " was read";
    } catch (const ReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.what << e.what();
    }
  }
}

}  // namespace
}  // namespace formats
