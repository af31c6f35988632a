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

// The library allocates each sheet's grid and the table of texts as the workbook claims them;
// a claim beyond what the workbook stream can hold is refused before the library sees it.
TEST(XlsReader, ClaimsBeyondWhatTheStreamHoldsAreRefused) {
  BiffWriter w;
  const std::vector<std::u16string> strings = {u"Date", u"Amount"};
  const std::string header = w.label(0, 0, 0) + w.label(0, 1, 1);
  const auto regular = [&](unsigned rows, unsigned columns) {
    return w.compound_file(w.workbook(strings, header, rows, columns));
  };
  const auto small = [&](unsigned rows, unsigned columns) {
    return w.small_compound_file(w.workbook(strings, header, rows, columns));
  };
  std::string texts = regular(1, 2);
  const auto sst = texts.find(std::string("\xFC\x00", 2), 3 * 512);  // in the stream
  ASSERT_NE(sst, std::string::npos);
  texts.replace(sst + 8, 4, std::string("\x00\x00\x00\x10", 4));  // 268 million texts
  const struct {
    const char* what;
    std::string bytes;
    const char* refusal;  // none: read
  } cases[] = {
      {"a sheet of its own size", regular(1, 2), nullptr},
      {"in the mini stream", small(1, 2), nullptr},
      {"small in regular sectors, no mini stream",
       w.without_mini_stream(w.workbook(strings, header, 1, 2)), nullptr},
      {"a wide grid within the free cells", regular(1024, 256), nullptr},
      {"a legacy sheet's whole grid", regular(65536, 256), "a sheet claims 65536 rows and 256"},
      {"the same in the mini stream", small(65536, 256), "a sheet claims 65536 rows and 256"},
      {"rows past 16 bits", regular(1u << 24, 2), "a sheet claims 16777216 rows"},
      {"a table of texts", texts, "its table of texts claims 268435456 entries"},
      // The mend would widen the grid to the one cell at the far corner.
      {"a cell at the far corner",
       w.compound_file(w.workbook(strings, header + w.number(65535, 255, 1), 1, 2)),
       "a sheet claims 65536 rows and 256"},
  };
  for (const auto& c : cases) {
    const auto path = write_file("corbalt_formats_claims.xls", c.bytes);
    if (!c.refusal) {
      EXPECT_EQ(xls_claims_refusal(c.bytes), std::nullopt) << c.what;
      EXPECT_EQ(read_xls(path).columns, (Row{"Date", "Amount"})) << c.what;
      continue;
    }
    try {
      read_xls(path);
      ADD_FAILURE() << c.what << " was read";
    } catch (const ReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.what << e.what();
      EXPECT_NE(std::string(e.what()).find("far more than the file holds"), std::string::npos);
    }
  }
}

TEST(XlsReader, RefusesWhatIsNoWorkbook) {
  const auto path = write_file("corbalt_formats_bad.xls", "Date,Amount\n");
  EXPECT_THROW(read_xls(path), ReadError);
  EXPECT_THROW(read_xls(fs::temp_directory_path() / "corbalt_missing.xls"), ReadError);
  fs::remove(path);
}

}  // namespace
}  // namespace formats
