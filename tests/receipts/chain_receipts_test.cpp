// The local readers of the two chains' e-mail (.eml) and text (.txt) receipts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "receipts/reading/email_receipt.h"
#include "receipts/reading/text_receipt.h"
#include "receipts_fixture.h"

namespace {

using base::Decimal;
using receipts::ExtractedItem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::filesystem::path kFixtures = std::filesystem::path(CORBALT_FIXTURES_DIR) / "receipts";

class ChainReceiptTest : public receipts_test::ReceiptsTest {
 protected:
  void SetUp() override {
    ReceiptsTest::SetUp();
    at_local(2025, 4, 1);
  }
};

TEST_F(ChainReceiptTest, EmailReceiptFromItsHtmlPart) {
  const auto r = receipts::parse_albertsons_receipt_html(kFixtures / "grocer_receipt.eml");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->store_name, "Albertsons");
  EXPECT_EQ(r->date, "2025-03-05");
  EXPECT_THAT(r->items,
              ElementsAre(ExtractedItem{"Bananas Organic", 2.0, Decimal("7.98"), 1},
                          ExtractedItem{"Caf\xC3\xA9 Beans Whole", 1.0, Decimal("1299.00"), 2},
                          ExtractedItem{"Bread Loaf", 1.0, Decimal("3.50"), 3},
                          ExtractedItem{"Total Savings (Discounts)", 1.0, Decimal("-5.00"), 4}));
  // The subtotal's amount wins over "Total Due".
  EXPECT_EQ(r->total, Decimal("1305.48"));
  EXPECT_THAT(r->raw_text, ::testing::Not(::testing::HasSubstr("color")));
  EXPECT_EQ(r->confidence, std::nullopt);
  // The Date header's own zone decides the day.
  EXPECT_EQ(receipts::get_email_date(kFixtures / "grocer_receipt.eml"), "2025-03-07");
}

TEST_F(ChainReceiptTest, EmailRulesOnTextNodes) {
  using Nodes = std::vector<std::string>;
  // Savings shown with or without a minus are a discount; "Total Due" when there is no subtotal.
  for (const char* shown : {"-$5.00", "$5.00"}) {
    const auto r = receipts::read_email_receipt_text(
        Nodes{"Milk\n$6.00\n", "Total Savings\n", shown, "\nTotal Due $21.40"}, std::nullopt);
    EXPECT_THAT(r.items,
                ElementsAre(ExtractedItem{"Milk", 1.0, Decimal("6.00"), 1},
                            ExtractedItem{"Total Savings (Discounts)", 1.0, Decimal("-5.00"), 2}))
        << shown;
    EXPECT_EQ(r.total, Decimal("21.40"));
  }
  // No date in the text: the message date, else today; no total line: the sum of the items.
  auto r = receipts::read_email_receipt_text(Nodes{"Eggs\n", "$3.00\n", "Jam\n$2.50"},
                                             std::string("2025-02-02"));
  EXPECT_EQ(r.date, "2025-02-02");
  EXPECT_EQ(r.total, Decimal("5.50"));
  r = receipts::read_email_receipt_text(Nodes{"receipt from 2/30/2025"}, std::nullopt);
  EXPECT_EQ(r.date, "2025-04-01");
}

TEST_F(ChainReceiptTest, EmailWithoutHtmlOrNoMessageGivesNone) {
  base::log::Capture log;
  EXPECT_EQ(receipts::parse_albertsons_receipt_bytes(
                "From: a@b.example\r\nContent-Type: text/plain\r\n\r\nHello\r\n"),
            std::nullopt);
  EXPECT_TRUE(log.contains("No HTML content found in email"));
  EXPECT_EQ(receipts::parse_albertsons_receipt_html(kFixtures / "missing.eml"), std::nullopt);
  EXPECT_EQ(receipts::get_email_date(kFixtures / "grocer_receipt.txt"), std::nullopt);
}

TEST_F(ChainReceiptTest, TextReceiptItemSection) {
  const auto r = receipts::parse_smiths_receipt_text(kFixtures / "grocer_receipt.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->store_name, "Smiths");
  EXPECT_EQ(r->date, "2025-03-07");
  EXPECT_EQ(r->total, Decimal("1303.29"));
  // The tax price has no name within four lines; nothing after "Payment Details" is read.
  EXPECT_THAT(r->items,
              ElementsAre(ExtractedItem{"Kroger 2% Milk", 1.0, Decimal("3.99"), 1},
                          ExtractedItem{"Big Screen Monitor", 1.0, Decimal("1299.00"), 2}));
}

TEST_F(ChainReceiptTest, TextReceiptEdges) {
  // A full month name is not the receipt's date form; no section means no items.
  auto r = receipts::parse_smiths_receipt_bytes("Shop\nOrder Date: March 7, 2025\nTea\n$2.00\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->date, "2025-04-01");
  EXPECT_THAT(r->items, IsEmpty());
  EXPECT_EQ(r->total, 0);
  EXPECT_EQ(receipts::parse_smiths_receipt_bytes("caf\xE9\n"), std::nullopt);
}

}  // namespace
