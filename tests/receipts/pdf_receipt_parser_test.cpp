// The fixed rules that read receipt text from a PDF.

#include "receipts/reading/pdf_receipt_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/clock.h"
#include "receipts_fixture.h"

namespace {

using base::Decimal;
using receipts::ExtractedItem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A receipt of `body` item lines between five header and ten footer lines.
std::string receipt_text(const std::vector<std::string>& body, const std::string& total = "20.00") {
  // The five lines here and the ten in the two footer strings match what extract_items skips at
  // each end of a receipt. One header line fewer would cost the first body line its place, and one
  // footer line fewer would do the same to the last.
  std::string text = "CORNER MARKET\n123 Main St\nAnytown\n03/07/2025 10:15\nCashier 4\n";
  for (const auto& line : body) text += line + "\n";
  text += fmt::format("SUBTOTAL 19.00\nTAX 1.00\nTOTAL {}\nVISA 20.00\nCHANGE 0.00\n", total);
  text += "Items sold 3\nTC# 1234\nThank you\nCome again\nwww.corner.example\n";
  return text;
}

TEST(PdfReceiptAmount, Patterns) {
  // A missing second value means that no amount may be found. Zero belongs there too: "0.00"
  // matches a money pattern but is refused, just like a line without digits. "1,234.56" shows that
  // the thousands comma is removed before the number is read.
  const std::pair<const char*, std::optional<const char*>> cases[] = {
      {"Milk $ 3.99 each", "3.99"},
      {"WHOLE MILK 3.99 F", "3.99"},
      {"1,234.56", "1234.56"},
      {"12.50 paid", "12.50"},
      {"Paid 2 for 4.00 today", "4.00"},
      {"Bulk $20000.00 then 15.00", "15.00"},  // out of range: the next pattern is tried
      {"$ 12 total", "12"},
      {"Qty 3 x", "3"},
      {"0.00", std::nullopt},
      {"no money here", std::nullopt},
  };
  for (const auto& [line, amount] : cases) {
    const auto read = receipts::extract_amount(line);
    if (amount) {
      EXPECT_EQ(read, Decimal(*amount)) << line;
    } else {
      EXPECT_EQ(read, std::nullopt) << line;
    }
  }
}

// The expected numbers 1 to 4 count kept items, not receipt lines: WHOLE MILK is the third body
// line but gets number 2, because the line before it was dropped.
TEST(PdfReceiptItems, OnlyTheMiddleLinesAndOnlyNamedPricedOnes) {
  const auto text = receipt_text({
      "Milk 3.99",               // kept
      "MILK 3.99",               // one capital word
      "WHOLE MILK 3.99 F",       // flag letter cut
      "Big TV 599.99",           // 500 or more
      "Sale: 2.00",              // short line with a colon
      "16oz. 2 oz Cheese 4.50",  // package size
      "Bag fee TAX 0.10",        // a totals word
      "123456 7.00",             // mostly digits
      "Eggs dozen $4.25",        // "$" amount, the money tail cut
      "Apples A12 QTY 2N 6.00",  // item code and quantity cut
  });
  const auto items = receipts::extract_items(receipts::receipt_lines(text));
  EXPECT_THAT(items, ElementsAre(ExtractedItem{"Milk", 1.0, Decimal("3.99"), 1},
                                 ExtractedItem{"WHOLE MILK", 1.0, Decimal("3.99"), 2},
                                 ExtractedItem{"Eggs dozen", 1.0, Decimal("4.25"), 3},
                                 ExtractedItem{"Apples", 1.0, Decimal("6.00"), 4}));
}

TEST(PdfReceiptItems, FifteenLinesHaveNone) {
  // Five skipped at the top and ten at the bottom use up all 15 lines. The sixteenth line leaves
  // exactly one in the middle, at index 5.
  std::vector<std::string> lines(15, "Milk 3.99");
  EXPECT_THAT(receipts::extract_items(lines), IsEmpty());
  lines.push_back("Milk 3.99");
  EXPECT_EQ(receipts::extract_items(lines).size(), 1u);
}

TEST(PdfReceiptTotal, WalksUpFromTheEnd) {
  struct Case {
    std::vector<std::string> lines;
    const char* total;
  };
  // In the last row the walk meets AMOUNT DUE first, finds no amount on the lines after it and
  // goes on up to GRAND TOTAL, so a total label without a number does not end the search. Zero
  // stands for "no total found".
  const Case cases[] = {
      {{"TOTAL 9.99", "thanks"}, "0"},                    // the first line never counts
      {{"x", "TOTAL", "Visa", "12.34"}, "12.34"},         // the amount may follow on the next lines
      {{"x", "TOTAL 20.00", "SUBTOTAL 19.00"}, "19.00"},  // a subtotal below wins
      {{"x", "GRAND TOTAL 30.00", "AMOUNT DUE", "no", "none", "end"}, "30.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(receipts::extract_total(c.lines), Decimal(c.total));
  // The list ends up with 2 + 29 = 31 lines, which puts "TOTAL 5.00" thirtieth from the end, one
  // line beyond the searched range.
  std::vector<std::string> long_text = {"head", "TOTAL 5.00"};
  for (int i = 0; i < 29; ++i) long_text.emplace_back("line");
  EXPECT_EQ(receipts::extract_total(long_text), 0) << "only the last 29 lines are searched";
}

TEST(PdfReceiptStoreAndDate, Tables) {
  using Lines = std::vector<std::string>;
  // Known chains are matched inside longer words and on later lines, and give their usual
  // spelling. Without a match, the first line that looks like a name is used, which passes over
  // "12 34" and "Abc".
  EXPECT_EQ(receipts::extract_store_name(Lines{"Welcome", "TARGETED SAVINGS"}), "Target");
  EXPECT_EQ(receipts::extract_store_name(Lines{"Hi", "Wal*Mart Supercenter"}), "Walmart");
  EXPECT_EQ(receipts::extract_store_name(Lines{"12 34", "Abc", "Corner Deli"}), "Corner Deli");
  EXPECT_EQ(receipts::extract_store_name(Lines{"12", "Abc"}), "Unknown Store");

  const base::FixedClock clock(base::Clock::TimePoint{} + std::chrono::days(20000));
  // The expected day is taken from the held clock instead of being written out, because the local
  // date at that instant depends on the machine's time zone.
  const std::string today = base::format_date(base::Clock::today_local());
  const std::pair<const char*, std::string> dates[] = {
      {"Date 3/7/24 10:00", "2024-03-07"},
      {"03-07-2024", "2024-03-07"},
      {"2024-03-07", "2024-03-07"},
      {"03-07-24", today},  // a dashed two-digit year is no date
      {"13/45/2024", today},
  };
  for (const auto& [line, date] : dates) {
    EXPECT_EQ(receipts::extract_date(Lines{line}), date) << line;
  }
}

class PdfReceiptTest : public receipts_test::ReceiptsTest {};

TEST_F(PdfReceiptTest, WholeTextAndItsWarnings) {
  at_local(2025, 3, 20);
  // The items add up to 19.00 against a total of 20.00, and still no warning is expected: a gap of
  // this size, here the tax, is tolerated.
  auto r = receipts::parse_receipt_text(receipt_text({"Milk 3.99", "Bread 4.01", "Cheese 11.00"}));
  EXPECT_EQ(r.store_name, "CORNER MARKET");
  EXPECT_EQ(r.date, "2025-03-07");
  EXPECT_EQ(r.total, Decimal("20.00"));
  EXPECT_EQ(r.items.size(), 3u);
  EXPECT_EQ(r.confidence, 90);
  EXPECT_FALSE(r.needs_ai_fallback);
  EXPECT_THAT(r.warnings, IsEmpty());

  r = receipts::parse_receipt_text(receipt_text({"Milk 3.99"}, "1500.00"));
  EXPECT_THAT(r.warnings, ElementsAre("Total $1500.00 doesn't match sum of items $3.99",
                                      "Unusually high total: $1500.00"));

  // With no date in the text the result takes the fixed day set at the top of the test.
  r = receipts::parse_receipt_text("TOTAL\nnothing");
  EXPECT_TRUE(r.needs_ai_fallback);
  EXPECT_EQ(r.confidence, 10);
  EXPECT_EQ(r.date, "2025-03-20");
  EXPECT_THAT(r.warnings, ElementsAre("No line items were extracted"));
}

TEST_F(PdfReceiptTest, DateAndSizeWarnings) {
  // At 15:00 the tests also show that whole days are compared: 2025-03-21 is only nine hours away
  // but counts as future, and 2024-03-20 is exactly 365 days old, the oldest date without a
  // warning.
  at_local(2025, 3, 20, 15);
  receipts::ReceiptResult r;
  r.store_name = "Unknown Store";
  r.total = Decimal("1200.00");
  // The single item costs as much as the total, so no mismatch warning mixes with the ones under
  // test.
  r.items = {{"TV", 1.0, Decimal("1200.00"), 1}};
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"2024-03-18", {"Receipt date is 367 days old"}},
      {"2024-03-19", {"Receipt date is 366 days old"}},
      {"2024-03-20", {}},
      {"2025-03-21", {"Receipt date is in the future"}},
      {"", {}},
  };
  for (const auto& [date, expected] : cases) {
    r.date = date;
    // The order is part of the check: the date warning comes first, then the store, then the size.
    std::vector<std::string> want = expected;
    want.emplace_back("Could not identify store name");
    want.emplace_back("Unusually high total: $1200.00");
    EXPECT_EQ(receipts::validate_receipt_data(r), want) << date;
  }
}

}  // namespace
