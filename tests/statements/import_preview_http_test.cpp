// The preview pages through every row of a file, each beside the place a person finds it at.

#include "statements/import_road_support.h"

namespace {

using import_road::contains;

class ImportPreviewHttp : public import_road::ImportRoadTest {
 protected:
  // The places in the file of the rows a preview page shows, in page order.
  static std::vector<std::string> shown_lines(const std::string& page) {
    const std::string marker = "data-line=\"";
    std::vector<std::string> lines;
    for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
      const auto from = at + marker.size();
      lines.push_back(page.substr(from, page.find('"', from) - from));
    }
    return lines;
  }
};

TEST_F(ImportPreviewHttp, PagesOfRowsCoverTheFileAndStopAtItsLastRow) {
  std::string file = "Account 123\nDate,Description,Amount\n";
  for (int i = 1; i <= 120; ++i) {
    const int day = i % 28 + 1;
    file += "2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ",Shop " +
            std::to_string(i) + ",-" + std::to_string(i) + ".00\n";
  }
  ASSERT_EQ(upload("big.csv", file, csv_columns("Big")).status, 302);
  const struct {
    const char* query;
    const char* summary;
    std::size_t shown;
    const char* first;  // the file's line of the first row shown, and of the last
    const char* last;
  } cases[] = {
      {"", "Showing rows 1–50 of 120; all 120 will be imported.", 50, "3", "52"},
      {"?page=2", "Showing rows 51–100 of 120;", 50, "53", "102"},
      {"?page=3", "Showing rows 101–120 of 120;", 20, "103", "122"},
      {"?page=99", "Showing rows 101–120 of 120;", 20, "103", "122"},
      {"?page=none", "Showing rows 1–50 of 120;", 50, "3", "52"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string page = preview(c.query);
    EXPECT_TRUE(contains(page, c.summary)) << page;
    EXPECT_TRUE(contains(page, "This file has 122 lines: 120 to import"));
    const auto lines = shown_lines(page);
    ASSERT_EQ(lines.size(), c.shown);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
  }
  // A flip chosen on one page is the flip of the next.
  EXPECT_FALSE(contains(preview("?page=2"), "value=\"on\" checked"));
  EXPECT_TRUE(contains(preview("?page=2&flip_signs=on"), "value=\"on\" checked"));
}

// "Show all rows" lists every row on one page, each beside its fate, and leads back to pages.
TEST_F(ImportPreviewHttp, ShowAllListsEveryRowWithItsFate) {
  std::string file = "Date,Description,Amount\n";
  for (int i = 1; i <= 80; ++i) {
    file += "2024-04-" + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1) +
            ",Shop " + std::to_string(i) + "," + (i == 70 ? "abc" : "-" + std::to_string(i)) + "\n";
  }
  ASSERT_EQ(upload("all.csv", file, csv_columns("All")).status, 302);
  const std::string paged = preview();
  EXPECT_TRUE(contains(paged, "href=\"/transactions/import-preview?rows=all\" data-show-all"))
      << paged;
  const std::string page = preview("?page=2&rows=all");
  EXPECT_TRUE(contains(page, "Showing all 80 rows; 79 will be imported; 1 cannot be read")) << page;
  const auto lines = shown_lines(page);
  ASSERT_EQ(lines.size(), 80u);
  EXPECT_EQ(lines.front(), "2");
  EXPECT_EQ(lines.back(), "81");
  const auto refused = page.find("data-line=\"71\"");
  ASSERT_NE(refused, std::string::npos);
  EXPECT_TRUE(contains(page.substr(refused, page.find("</tr>", refused) - refused),
                       "data-fate=\"refused\""));
  EXPECT_TRUE(contains(page, "href=\"/transactions/import-preview\" data-show-pages")) << page;
  EXPECT_FALSE(contains(page, "data-page-link"));
  // The reading of the dates chosen while all rows show keeps them all.
  EXPECT_TRUE(contains(page, "name=\"rows\" value=\"all\"") || !contains(page, "data-date-order"));
}

// A sheet's rows go by the sheet's own numbers, the header and the rows above it counted.
TEST_F(ImportPreviewHttp, ASheetsRowsGoByTheSheetsNumbers) {
  const std::string workbook = text_sheet("conto.xlsx", {{"Conto Corrente: 0000000", "", ""},
                                                         {"", "", ""},
                                                         {"Data", "Descrizione", "Importo"},
                                                         {"15/01/2024", "SUPERMERCATO", "-23.40"},
                                                         {"20/01/2024", "MISTERO", "abc"},
                                                         {"31/01/2024", "STIPENDIO", "1500.00"}});
  ASSERT_EQ(
      upload("conto.xlsx", workbook, csv_columns("Conto", "Data", "Descrizione", "Importo")).status,
      302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "<th scope=\"col\" class=\"text-end\">Row</th>")) << page;
  EXPECT_EQ(shown_lines(page), (std::vector<std::string>{"4", "5", "6"}));
  EXPECT_TRUE(contains(page,
                       "<li>Row 2: amount &quot;abc&quot; could not be read <span "
                       "class=\"text-muted\">(row 5 of the sheet)</span></li>"))
      << page;
}

}  // namespace
