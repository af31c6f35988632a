// Uploads that claim or hold far more than any statement: the header scan and the preview
// refuse them with a clear message, without spending what their claims would cost.

#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "statements/import_road_support.h"
#include "support/xls_documents.h"

namespace {

using import_road::contains;

// The most memory the process has held so far, in KiB.
long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class HostileUploadsHttp : public import_road::ImportRoadTest {
 protected:
  test_support::HttpResponse scan(const std::string& name, const std::string& content) {
    return client_->post_multipart("/transactions/scan-file-headers", {},
                                   {{"file", name, "application/octet-stream", content}});
  }
};

// A 5 KiB workbook whose size record claims a legacy sheet's whole grid, and one whose one
// cell sits at the far corner (the mend of too small size records would widen it there): the
// library would have allocated the grid before reading a cell.
TEST_F(HostileUploadsHttp, XlsGridClaimsBeyondTheFileAreRefusedWithoutTheirMemory) {
  test_xls::BiffWriter w;
  const std::vector<std::u16string> strings = {u"Date", u"Amount"};
  const std::string header = w.label(0, 0, 0) + w.label(0, 1, 1);
  const std::string claimed = w.compound_file(w.workbook(strings, header, 65536, 256));
  const std::string corner =
      w.compound_file(w.workbook(strings, header + w.number(65535, 255, 1), 1, 2));
  ASSERT_LT(claimed.size(), 6u * 1024);
  const long before = peak_memory_kib();
  for (int round = 0; round < 3; ++round) {
    for (const std::string* bytes : {&claimed, &corner}) {
      const auto answer = scan("statement.xls", *bytes);
      EXPECT_EQ(answer.status, 400);
      const std::string error = answer.json()["error"];
      EXPECT_TRUE(contains(error,
                           "cannot read XLS workbook: a sheet claims 65536 rows and 256 "
                           "columns, far more than the file holds"))
          << error;
      EXPECT_TRUE(contains(error, "statement.xls")) << error;
    }
  }
  // The grid alone would have held some hundreds of MiB each time.
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024);

  ASSERT_EQ(upload("statement.xls", claimed, csv_columns("Giro")).status, 302);
  EXPECT_TRUE(contains(preview(),
                       "Error processing file: cannot read XLS workbook: a sheet "
                       "claims 65536 rows and 256 columns"));
}

// A header of three million columns is refused at the column cap, by the scan and by the
// preview alike; the same file under the cap is read.
TEST_F(HostileUploadsHttp, CsvWiderThanAnyStatementIsRefused) {
  std::string wide;
  for (int column = 0; column < 3'000'000; ++column) wide += "a,";
  wide += "\n";
  const auto answer = scan("statement.csv", wide);
  EXPECT_EQ(answer.status, 400);
  const std::string error = answer.json()["error"];
  EXPECT_TRUE(contains(error, "holds more than 1024 columns, far more than any statement has"))
      << error;

  ASSERT_EQ(upload("statement.csv", wide, csv_columns("Giro")).status, 302);
  // Past the offer to convert a troublesome CSV first.
  EXPECT_TRUE(contains(preview("?check_conversion=skip"),
                       "Error processing file: line 1 holds more than 1024 columns"));

  std::string at_the_cap = "Date,Description,Amount";
  for (int column = 3; column < 1024; ++column) at_the_cap += ",Extra " + std::to_string(column);
  at_the_cap += "\n2026-01-15,SHOP,-4.50\n";
  const auto read = scan("statement.csv", at_the_cap);
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.json()["columns"].size(), 1024u);
}

}  // namespace
