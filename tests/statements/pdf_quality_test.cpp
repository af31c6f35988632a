/*
 * Checks how PDF extraction results are scored, graded and given advice, how date, amount and
 * description columns are picked out, and how a PDF's structure is surveyed. The scoring tests
 * need no PDF: small builders put rows and headers into an extraction in memory, which then goes
 * to the scoring or reporting call. The detector test turns raw cells into a table first, while
 * the survey test writes real files to a temporary folder and must save each one before analysing
 * it. Tests share only a constant header list, so they can run in any order.
 */
#include "statements/readers/pdf/quality.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf_test_files.h"
#include "statements/readers/pdf/extraction.h"

namespace statements {
namespace {

using ::testing::ElementsAre;

// Builds a successful extraction. The row count has to be read before the rows are moved into the
// result, because a moved-from vector no longer has a dependable size.
PdfExtraction result_of(std::vector<std::string> headers, std::vector<PdfRow> rows) {
  PdfExtraction result;
  result.success = true;
  result.row_count = static_cast<int>(rows.size());
  result.tables = std::move(rows);
  result.headers = std::move(headers);
  return result;
}

// A negative n would convert to a huge unsigned size, so callers pass zero or more.
std::vector<PdfRow> repeat(const PdfRow& row, int n) {
  return std::vector<PdfRow>(n, row);
}

// Rows of a stay in front, which matters where scoring looks at a sample: 5 full rows followed by
// 15 sparse ones are 75 % sparse overall, yet count as half the sample.
std::vector<PdfRow> concat(std::vector<PdfRow> a, const std::vector<PdfRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Starts with a, so an odd n gives it one row more: 25 rows are 13 of a and 12 of b.
std::vector<PdfRow> alternate(const PdfRow& a, const PdfRow& b, int n) {
  std::vector<PdfRow> rows;
  for (int i = 0; i < n; ++i) rows.push_back(i % 2 == 0 ? a : b);
  return rows;
}

// Headers that raise no missing-column issue, so a lowered grade in cases using them comes from
// the row count.
const std::vector<std::string> kDda = {"Date", "Description", "Amount"};

// The grade is the score's, one lower for each issue the report names.
TEST(PdfQualityScore, PartsAndGradeBoundaries) {
  struct Case {
    const char* name;
    PdfExtraction result;
    double score;
    const char* grade;
  };
  // Four rows are few enough to raise an issue and five are not. That is why 0.85 over 4 rows
  // drops from excellent to good, while 0.4 over 5 rows keeps its fair.
  const std::vector<Case> cases = {
      {"statement layout, every second debit empty",
       result_of({"Post Date", "Description", "Debits", "Credits", "Balance"},
                 alternate({"01/02/2024", "Shop", "$4.00", "", "$9.00"},
                           {"01/02/2024", "Pay", "", "$4.00", "$9.00"}, 25)),
       0.925, "excellent"},
      {"exactly 0.8", result_of(kDda, repeat({"01/02/2024", "Coffee", "abc"}, 10)), 0.8,
       "excellent"},
      {"exactly 0.6: half the sample are problem rows",
       result_of(kDda, concat(repeat({"x", "Coffee", "abc"}, 5), repeat({"x", "", ""}, 15))), 0.6,
       "good"},
      {"just below 0.6",
       result_of(kDda, concat(repeat({"x", "Coffee", "abc"}, 4), repeat({"x", "", ""}, 16))), 0.58,
       "fair"},
      {"exactly 0.4, no amount column and 4 rows",
       result_of({"Date", "Memo", "Info"},
                 concat(repeat({"x", "Coffee", "y"}, 3), repeat({"x", "", ""}, 1))),
       0.4, "poor"},
      {"exactly 0.4", result_of(kDda, repeat({"x", "", ""}, 5)), 0.4, "fair"},
      {"amount word split over two headers counts for columns only",
       result_of({"Date", "Am", "ount"}, repeat({"01/02/2024", "4.00", "x"}, 2)), 0.65, "poor"},
      {"a repeated header row is a problem row",
       result_of(kDda, concat(repeat({"date", "description", "amount"}, 1),
                              repeat({"01/02/2024", "Coffee", "(4.00)"}, 1))),
       0.60, "fair"},
      {"an excellent score over 4 rows",
       result_of(kDda, repeat({"01/02/2024", "Coffee", "4.00"}, 4)), 0.85, "good"},
      {"single row of nothing", result_of({"A", "B"}, {{"", ""}}), 0.0, "poor"},
  };
  for (const Case& c : cases) {
    const QualityReport report = extraction_quality_report(c.result);
    // Scores are sums of fractions that binary doubles can't all hold exactly, hence the
    // tolerance. The next check is exact because both entry points must return the very same
    // value.
    EXPECT_NEAR(report.score, c.score, 1e-12) << c.name;
    EXPECT_EQ(report.score, calculate_extraction_quality(c.result)) << c.name;
    EXPECT_EQ(report.grade, c.grade) << c.name;
  }
}

TEST(PdfQualityScore, EmptyOrFailedResultsScoreZero) {
  // Has headers and a filled row, so only the cleared success flag can bring the score to zero.
  PdfExtraction failed = result_of(kDda, {{"a", "b", "c"}});
  failed.success = false;
  EXPECT_EQ(calculate_extraction_quality(failed), 0.0);
  EXPECT_EQ(calculate_extraction_quality(result_of(kDda, {})), 0.0);
  EXPECT_EQ(calculate_extraction_quality(result_of({}, {{"a", "b"}})), 0.0);
}

TEST(PdfQualityReport, IssuesRecommendationAndCounts) {
  // These headers separate two lookups: the issue checks recognise none of them, while the score
  // still credits two.
  const QualityReport report = extraction_quality_report(
      result_of({"When", "Withdrawal", "Details"}, repeat({"x", "1.00", "Shop"}, 3)));
  EXPECT_THAT(
      report.issues,
      ElementsAre("No date column detected", "No amount/debit/credit column detected",
                  "No description column detected", "Only 3 rows extracted (expected more)"));
  EXPECT_EQ(report.row_count, 3);
  EXPECT_EQ(report.column_count, 3);
  // The score still finds "withdrawal" and "details": 0.10 + 0.05 + 0.05 + 0.15 + 0.20.
  EXPECT_NEAR(report.score, 0.55, 1e-12);
  EXPECT_EQ(report.grade, "poor");  // "fair" by the score, lowered for its four issues
  EXPECT_EQ(report.recommendation,
            "Extraction failed or produced poor results. AI Vision recommended.");
}

TEST(PdfQualityReport, MetricsOnSuccessAndFailure) {
  PdfExtraction good = result_of(kDda, repeat({"01/02/2024", "Coffee", "4.00"}, 20));
  add_quality_metrics(good);
  // Stops the test here if no report was attached, since the lines below dereference it.
  ASSERT_TRUE(good.quality_report);
  EXPECT_EQ(*good.quality_score, 1.0);
  EXPECT_EQ(good.quality_report->recommendation, "Extraction looks great. Proceed with import.");

  // Left as default-constructed, with no error text set, so the report falls back to a generic
  // issue.
  PdfExtraction failed;
  add_quality_metrics(failed);
  EXPECT_EQ(failed.quality_score, 0.0);
  EXPECT_EQ(failed.quality_report->grade, "failed");
  EXPECT_THAT(failed.quality_report->issues, ElementsAre("Unknown error"));
  EXPECT_EQ(failed.quality_report->recommendation, "AI Vision required for this PDF.");
  EXPECT_FALSE(failed.quality_report->row_count);
  EXPECT_FALSE(failed.quality_report->column_count);
}

TEST(PdfColumnDetectors, FindDateAmountAndDescription) {
  const formats::Table table = tables_to_dataframe(
      {
          {"1", "15 Jan 2024", "Coffee at the corner", "$1,204.50", "ok"},
          {"2", "16 Jan 2024", "Groceries for the week", "(12.00)", "ok"},
          {"3", "2024-01-17", "Rent", "-3.5", "ok"},
          {"4", "", "Bus ticket", "7", "ok"},
      },
      {"Id", "When", "Text", "Value", "Flag"});
  // "When": 3 of 4 count (75 %); "Id" holds no date shapes.
  EXPECT_EQ(detect_date_column(table), "When");
  EXPECT_EQ(detect_amount_column(table), "Id");  // plain numbers come first in table order
  // "Value" is passed by hand instead of the detected "Id", so "Id", "Text" and "Flag" are the
  // columns left to choose from.
  EXPECT_EQ(detect_description_column(table, "When", "Value"), "Text");

  // The header contains both "Amount" and "date", but the cells are single letters: detection goes
  // by cell contents, not by header words.
  const formats::Table no_dates = tables_to_dataframe({{"a", "b"}}, {"Amount date", "Memo"});
  EXPECT_EQ(detect_date_column(no_dates), std::nullopt);
  EXPECT_EQ(detect_amount_column(no_dates), std::nullopt);
  EXPECT_EQ(detect_description_column(no_dates, std::nullopt, std::nullopt), std::nullopt);
}

TEST(PdfStructureSurvey, CountsPagesTablesAndText) {
  pdf_test::TempFolder dir;
  pdf_test::write_ruled_table(dir / "ruled.pdf", kDda, 6);
  const PdfStructure survey = analyze_pdf_structure(dir / "ruled.pdf");
  EXPECT_EQ(survey.error, std::nullopt);
  EXPECT_EQ(survey.page_count, 1);
  EXPECT_THAT(survey.tables_per_page, ElementsAre(1));
  EXPECT_FALSE(survey.has_images);
  EXPECT_GT(survey.text_length, 100u);
  EXPECT_NE(survey.sample_text.find("Account statement"), std::string::npos);

  test_pdf::PdfBuilder scan;
  // Page one holds only an image and page two only text, so the sample text has to come from the
  // second page, and pages without tables still get their own zero entry.
  scan.new_page().image(40, 40, 500).new_page().text(50, 50, "Terms");
  scan.save(dir / "scan.pdf");
  const PdfStructure scanned = analyze_pdf_structure(dir / "scan.pdf");
  EXPECT_TRUE(scanned.has_images);
  EXPECT_THAT(scanned.tables_per_page, ElementsAre(0, 0));
  EXPECT_NE(scanned.sample_text.find("Terms"), std::string::npos);  // first page with text

  // Nothing was written under this name. The survey reports that through its error field and
  // doesn't throw, which would fail the test.
  const PdfStructure missing = analyze_pdf_structure(dir / "missing.pdf");
  EXPECT_TRUE(missing.error);
  EXPECT_EQ(missing.page_count, 0);
}

}  // namespace
}  // namespace statements
