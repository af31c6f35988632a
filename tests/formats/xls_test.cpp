#include "formats/xls.h"
#include "formats/xls_repair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "support/xls_documents.h"

namespace formats {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

using test_xls::BiffWriter;

// Each file lives in a folder of its own, so parallel runs never share one.
fs::path write_file(const std::string& name, const std::string& bytes) {
  static const test_support::TempDir folder;
  return folder.write(name, bytes);
}

TEST(XlsReader, FirstSheetWithTextNumbersAndDates) {
  BiffWriter w;
  std::string cells;
  cells += w.label(0, 0, 0) + w.label(0, 1, 1) + w.label(0, 2, 2);
  cells += w.number(1, 0, 45306, 16) + w.label(1, 1, 3) + w.number(1, 2, -4.5);
  cells += w.number(2, 0, 45307.5, 16) + w.label(2, 1, 4) + w.rk_integer(2, 2, 1200);
  const std::string bytes = w.compound_file(
      w.workbook({u"Date", u"Description", u"Amount", u"Caf\u00E9", u"Rent"}, cells, 3, 3));
  const auto path = write_file("corbalt_formats_test.xls", bytes);
  const Table table = read_xls(path);
  EXPECT_EQ(table.columns, (Row{"Date", "Description", "Amount"}));
  ASSERT_EQ(table.row_count(), 2u);
  EXPECT_TRUE(table.rows[0][0].is_date_time());
  EXPECT_EQ(table.rows[0][0].to_string(), "2024-01-15 00:00:00");
  // A date-only format gives the day alone.
  EXPECT_EQ(table.rows[1][0].to_string(), "2024-01-16 00:00:00");
  EXPECT_EQ(table.rows[0][1].text, "Caf\xC3\xA9");
  EXPECT_EQ(table.rows[0][2].to_string(), "-4.5");
  EXPECT_EQ(table.rows[1][2].to_string(), "1200.0");  // a float column
  SheetOptions options;
  options.max_rows = 1;
  EXPECT_EQ(read_xls(path, options).row_count(), 1u);
  fs::remove(path);
}

// Some writers store the last used row and column in the DIMENSION record where one past
// them belongs; the library alone drops such a sheet.
TEST(XlsReader, SheetWhoseDimensionLeavesCellsOutIsReadWhole) {
  BiffWriter w;
  const std::string cells = w.label(0, 0, 0) + w.label(0, 1, 1) + w.label(1, 0, 2) +
                            w.number(1, 1, -4.5) + w.label(2, 0, 3) + w.rk_integer(2, 1, 7);
  const std::vector<std::u16string> strings = {u"Text", u"Amount", u"one\ntwo", u"three"};
  const std::string understated = w.compound_file(w.workbook(strings, cells, 2, 1));
  const Table table = read_xls(write_file("corbalt_formats_dims.xls", understated));
  EXPECT_EQ(table.columns, (Row{"Text", "Amount"}));
  ASSERT_EQ(table.row_count(), 2u);
  EXPECT_EQ(table.rows[0][0].to_string(), "one\ntwo");
  EXPECT_EQ(table.rows[1][1].to_string(), "7.0");  // a column of fractions

  EXPECT_EQ(widen_xls_dimensions(w.compound_file(w.workbook(strings, cells, 3, 2))),
            std::nullopt);  // nothing to mend
  EXPECT_EQ(widen_xls_dimensions("not a compound file"), std::nullopt);
  EXPECT_EQ(widen_xls_dimensions(understated.substr(0, 600)), std::nullopt);  // cut short
}

TEST(XlsReader, RefusesWhatIsNoWorkbook) {
  const auto path = write_file("corbalt_formats_bad.xls", "Date,Amount\n");
  EXPECT_THROW(read_xls(path), ReadError);
  EXPECT_THROW(read_xls(fs::temp_directory_path() / "corbalt_missing.xls"), ReadError);
  fs::remove(path);
}

}  // namespace
}  // namespace formats
