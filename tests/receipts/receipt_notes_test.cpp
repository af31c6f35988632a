// Cleaning receipt text before it goes into a transaction's notes.

#include <gtest/gtest.h>

#include "receipts/pages/receipt_review.h"

namespace {

TEST(ReceiptNotes, NoiseLinesAreDropped) {
  // Several entries are variants of one kind of noise, such as "Ret urn" with a stray space inside
  // the word and "thankyou" without one. Each needs to be caught on its own.
  const char* noise[] = {"https://shop.example/order?id=1",
                         "Return to previous page",
                         "Ret urn to previous page",
                         "Order Details - shop.example.com",
                         "Call 555-123-4567",
                         "1234-5678-9012-3456",
                         "Card ****-1234",
                         "Card # ending 4321",
                         "Auth #: 0099",
                         "REF# 7",
                         "1234567",
                         "www.shop.example",
                         "help@shop.example",
                         "45 Ave Maria",
                         "2 drinks $3.00",
                         "Thank you!",
                         "thankyou",
                         "Have a great day",
                         "groupId=12345",
                         "storePurchase=true"};
  for (const char* line : noise) {
    // Each noise line is tested alone beside a line worth keeping, so a failure names the line
    // that slipped through, and a rule that drops too much is noticed too.
    EXPECT_EQ(receipts::clean_receipt_text_for_notes(std::string("Milk 3.99\n") + line + "\n"),
              "Milk 3.99")
        << line;
  }
}

TEST(ReceiptNotes, LongLinesAndTheFallback) {
  const std::string hundred_plain(100, 'a');
  // "Total " has 6 characters, and 94 more make 100. A line of that length survives with the word
  // in it, while 100 plain letters are dropped.
  const std::string hundred_total = "Total " + std::string(94, 'b');
  const std::string long_line(101, 'c');
  EXPECT_EQ(receipts::clean_receipt_text_for_notes(hundred_plain + "\n" + hundred_total + "\n" +
                                                   long_line + "\n  Bread 2.00  \n\n"),
            hundred_total + "\nBread 2.00");
  std::string only_noise;
  // When every line is noise, the first 20 of the 25 are kept instead of returning nothing. Twenty
  // joined lines contain 19 line breaks.
  for (int i = 0; i < 25; ++i) only_noise += "www.line" + std::to_string(i) + ".example\n";
  const std::string kept = receipts::clean_receipt_text_for_notes(only_noise);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 19);
  EXPECT_TRUE(kept.starts_with("www.line0.example\n"));
  EXPECT_EQ(receipts::clean_receipt_text_for_notes(""), "");
}

TEST(ReceiptNotes, NotesGainTheText) {
  // Existing notes stay in front, and the third argument is not used. Only when there are no notes
  // does it become the heading.
  EXPECT_EQ(receipts::notes_with_receipt_text(std::string("Paid cash"), "Milk", "Shop"),
            "Paid cash\n\n--- Receipt Text ---\nMilk");
  EXPECT_EQ(receipts::notes_with_receipt_text(std::nullopt, "Milk", "Shop 2025-03-10"),
            "Receipt: Shop 2025-03-10\n\nMilk");
}

}  // namespace
