// Files and rows that come a second time over HTTP: the same charge on two cards, and the same
// file imported again.

#include "statements/import_road_support.h"

namespace {

using import_road::contains;

class RepeatedImportsHttp : public import_road::ImportRoadTest {};

constexpr const char* kCardCharges =
    "Date,Description,Amount\n"
    "2024-03-05,NETFLIX.COM,-15.99\n"
    "2024-03-07,GROCER,-42.10\n";

// A row repeats a stored row of its own account only: the second card's file is imported
// whole, and each card's own file again adds nothing.
TEST_F(RepeatedImportsHttp, TheSameChargeOnTwoCardsIsTwoMovements) {
  EXPECT_TRUE(contains(import("visa.csv", kCardCharges, csv_columns("Visa card")),
                       "Successfully imported 2 transactions!"));
  ASSERT_EQ(upload("master.csv", kCardCharges, csv_columns("Mastercard")).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "This file has 3 lines: 2 to import, 0 already in your records"));
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 2 transactions!")) << flashes;
  EXPECT_FALSE(contains(flashes, "already in your records"));
  const std::vector<std::string> card = {"2024-03-05 15.99 expense NETFLIX.COM",
                                         "2024-03-07 42.10 expense GROCER"};
  EXPECT_EQ(lines_of("Visa card"), card);
  EXPECT_EQ(lines_of("Mastercard"), card);

  for (const char* account : {"Visa card", "Mastercard"}) {
    SCOPED_TRACE(account);
    EXPECT_TRUE(contains(import("again.csv", kCardCharges, csv_columns(account)),
                         "Import complete: 0 new transactions added."));
  }
  EXPECT_EQ(ledger().size(), 4u);
}

}  // namespace
