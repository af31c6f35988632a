// Files and rows that come a second time over HTTP: the same charge on two cards, and the same
// file imported again.

#include "base/clock.h"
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

// Every date reads either way: the second import with the other reading would store the
// rows again on other days, so its preview says when the file came, into which account and
// with which reading, before anything is stored.
TEST_F(RepeatedImportsHttp, AFileImportedBeforeIsNamedWithItsAccountAndReading) {
  using namespace std::chrono;
  const base::FixedClock clock(local_days{year(2026) / 12 / 17} + hours(10) + minutes(5));
  const std::string file =
      "Date,Description,Amount\n03/04/2024,COFFEE,-4.50\n05/06/2024,SALARY,1200.00\n"
      "07/08/2024,RENT,-800.00\n";
  ASSERT_EQ(upload("dates.csv", file, csv_columns("Everyday")).status, 302);
  const std::string first = preview();
  EXPECT_FALSE(contains(first, "data-imported-before"));
  EXPECT_TRUE(contains(next_page(commit(first, false).location()),
                       "Successfully imported 3 transactions!"));

  // A file of other bytes is another file, whatever its name.
  ASSERT_EQ(
      upload("dates.csv", file + "09/10/2024,GROCER,-12.00\n", csv_columns("Everyday")).status,
      302);
  EXPECT_FALSE(contains(preview(), "data-imported-before"));

  ASSERT_EQ(upload("renamed.csv", file, csv_columns("Savings")).status, 302);
  const std::string again = preview();
  EXPECT_TRUE(contains(again, "This file was imported before:"));
  EXPECT_TRUE(contains(again,
                       "<li>On 2026-12-17 10:05 into &quot;Everyday&quot;, 3 transactions "
                       "added, its dates read month first.</li>"))
      << again;
  EXPECT_FALSE(contains(again, "This time its dates read"));
  const std::string other = preview("?date_order=day_first");
  EXPECT_TRUE(contains(other,
                       "This time its dates read day first: the rows whose dates read either "
                       "way would be stored again, on other days."));
  // Imported all the same, the file is known by both imports, newest first.
  EXPECT_TRUE(contains(next_page(commit(other, false, "?date_order=day_first").location()),
                       "Successfully imported 3 transactions!"));
  ASSERT_EQ(upload("dates.csv", file, csv_columns("Everyday")).status, 302);
  const std::string third = preview();
  const auto savings = third.find(
      "into &quot;Savings&quot;, 3 transactions added, its dates "
      "read day first.");
  ASSERT_NE(savings, std::string::npos) << third;
  EXPECT_LT(savings, third.find("into &quot;Everyday&quot;"));
}

}  // namespace
