/*
 * Builds small PDF files with PdfBuilder, saves them in a temporary folder and reads them back
 * through Document. Words, text, ruled lines and image counts are compared with the positions
 * given to the builder, so both sides must measure from the top left corner. The last test covers
 * files that cannot be opened, where Document throws PdfError and count_pages returns no value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "formats/pdf.h"
#include "support/pdf_documents.h"

namespace fs = std::filesystem;
using formats::pdf::Document;
using formats::pdf::PdfError;

namespace {

class PdfDocumentTest : public ::testing::Test {
 protected:
  // Has to stay declared before dir_, since members are initialised in order and dir_ is bound to
  // what this object returns.
  test_pdf::TempFolder folder_;
  const fs::path& dir_ = folder_.path();
};

TEST_F(PdfDocumentTest, ReadsWordsTextAndRulingsWithTopLeftOrigin) {
  test_pdf::PdfBuilder pdf;
  pdf.new_page()
      .text(72, 100, "01/15 COFFEE SHOP 4.50")
      .text(72, 120, "Second line")
      .line(50, 90, 400, 90)
      .line(50, 90, 50, 200)
      .filled_rect(60, 300, 200, 1)
      .new_page()
      .text(72, 72, "Page two");
  const fs::path file = dir_ / "words.pdf";
  pdf.save(file);

  const Document doc(file);
  ASSERT_EQ(doc.page_count(), 2);

  const auto words = doc.page_words(0);
  // Four words from the first text and two from the second, which puts "Second" at index 4.
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[0].text, "01/15");
  EXPECT_NEAR(words[0].x0, 72, 0.5);
  // The builder's y and the top of the word box need not be the same line of the glyphs, hence a
  // tolerance of 3 here against 0.5 for x.
  EXPECT_NEAR(words[0].top, 100, 3);
  EXPECT_LT(words[0].top, words[0].bottom);
  // The texts were placed 20 apart; asking for more than 15 leaves room for glyph heights.
  EXPECT_GT(words[4].top, words[0].top + 15);  // "Second" lies lower on the page

  const std::string text = doc.page_text(0);
  EXPECT_NE(text.find("01/15 COFFEE SHOP 4.50"), std::string::npos);
  EXPECT_LT(text.find("COFFEE"), text.find("Second line"));
  EXPECT_NE(doc.page_text(1).find("Page two"), std::string::npos);

  const auto graphics = doc.page_graphics(0);
  ASSERT_EQ(graphics.horizontals.size(), 2u);
  EXPECT_NEAR(graphics.horizontals[0].top, 90, 0.01);
  EXPECT_NEAR(graphics.horizontals[0].x0, 50, 0.01);
  EXPECT_NEAR(graphics.horizontals[0].x1, 400, 0.01);
  // The rectangle starts at 300 and is 1 high, so it counts as a horizontal line through its
  // middle, 300 + 0.5.
  EXPECT_NEAR(graphics.horizontals[1].top, 300.5, 0.01);  // the thin filled rectangle
  ASSERT_EQ(graphics.verticals.size(), 1u);
  EXPECT_NEAR(graphics.verticals[0].top, 90, 0.01);
  EXPECT_NEAR(graphics.verticals[0].bottom, 200, 0.01);
  EXPECT_EQ(graphics.image_count, 0u);
}

TEST_F(PdfDocumentTest, CountsImages) {
  test_pdf::PdfBuilder pdf;
  pdf.new_page().image(50, 50, 400).image(50, 500, 100);
  pdf.save(dir_ / "scan.pdf");
  const Document doc(dir_ / "scan.pdf");
  EXPECT_EQ(doc.page_graphics(0).image_count, 2u);
  // The page holds pictures only, so there are no words to find.
  EXPECT_TRUE(doc.page_words(0).empty());
}

TEST_F(PdfDocumentTest, LockedAndBrokenFilesFailWithTheirReason) {
  test_pdf::PdfBuilder pdf;
  pdf.new_page().text(72, 72, "secret").password("owner", "user");
  const fs::path locked = dir_ / "locked.pdf";
  pdf.save(locked);
  const fs::path broken = dir_ / "broken.pdf";
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // Document opens the file.
  std::ofstream(broken) << "not a pdf at all";

  try {
    Document doc(locked);
    // Reached only if the constructor did not throw; without it a file that opened would pass the
    // test silently.
    FAIL() << "a locked file opened";
  } catch (const PdfError& e) {
    // The flag separates a file that needs a password from one that is damaged, which the second
    // block expects to be false.
    EXPECT_TRUE(e.locked);
    EXPECT_NE(std::string(e.what()).find("password"), std::string::npos);
  }
  try {
    Document doc(broken);
    FAIL() << "a broken file opened";
  } catch (const PdfError& e) {
    EXPECT_FALSE(e.locked);
  }
  // Counting reports a locked or absent file as no value instead of throwing.
  EXPECT_EQ(formats::pdf::count_pages(locked), std::nullopt);
  EXPECT_EQ(formats::pdf::count_pages(dir_ / "missing.pdf"), std::nullopt);
}

}  // namespace
