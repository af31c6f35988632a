/*
 * Exercises the repairs for statement rows whose cells hold the wrong kind of value: an amount in
 * the date column, an epoch date, a date that cannot be used, an amount that does not parse.
 * Tables of one row and single cells are built in memory and handed straight to the repair
 * functions, with no file, server or database. A repair that does not apply gives an empty result,
 * so refusals are checked beside successes. The bool argument picks day-first reading, and the
 * fallback to today's date needs a fixed clock.
 */
#include "statements/plan/row_repairs.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace statements {
namespace {

using namespace std::chrono;
using formats::Cell;

base::Date ymd(int y, unsigned m, unsigned d) {
  return year(y) / month(m) / day(d);
}

// Builds a table of one row, pairing columns and texts by position, so both lists need the same
// length. An empty text becomes a missing cell, not an empty text cell.
formats::Table table_of(std::vector<std::string> columns, std::vector<std::string> texts) {
  formats::Table table;
  table.columns = std::move(columns);
  std::vector<Cell> row;
  for (auto& text : texts) {
    row.push_back(text.empty() ? Cell::missing_cell() : Cell::text_cell(std::move(text)));
  }
  table.rows.push_back(std::move(row));
  return table;
}

const RowColumns kColumns{"Date", "Description", "Amount"};

// A year of one digit or a date without separators is not date-like, while a two-digit year is. A
// date can still be refused as implausible: 05/06/1975 is well formed but gives nothing.
TEST(RowRepairs, DateLikeAndPlausibleDates) {
  EXPECT_TRUE(is_date_like("01/15/2024"));
  EXPECT_TRUE(is_date_like("2024-1-5"));
  EXPECT_FALSE(is_date_like("20240115"));
  EXPECT_FALSE(is_date_like("1/5/7"));
  EXPECT_TRUE(is_date_like("1/5/24"));
  EXPECT_EQ(parse_plausible_date("12/03/2023", false), ymd(2023, 12, 3));
  EXPECT_EQ(parse_plausible_date("12/03/2023", true), ymd(2023, 3, 12));
  EXPECT_EQ(parse_plausible_date("05/06/1975", false), std::nullopt);
  EXPECT_EQ(parse_plausible_date("COFFEE-1234", false), std::nullopt);
  EXPECT_EQ(placeholder_description(ymd(2023, 12, 3)), "Transaction on 2023-12-03");
}

// In these rows the amount sits under Date and the date under Description, so the description must
// come from another column. In the third case "12 OAK AVE" beats "abc" from the Amount column; in
// the last, "$0.00x" is all that is left.
TEST(RowRepairs, ColumnShiftTakesAmountDateAndBestDescription) {
  const struct {
    const char* name;
    formats::Table table;
    const char* description;
  } cases[] = {
      {"amount cell text",
       table_of({"Date", "Description", "Amount", "Balance"},
                {"-45.20", "01/15/2024", "CORNER MARKET 123 MAIN ST", "1200.00"}),
       "CORNER MARKET 123 MAIN ST"},
      {"memo column wins",
       table_of({"Date", "Description", "Amount", "Balance", "Memo"},
                {"-45.20", "01/15/2024", "CORNER MARKET 123 MAIN ST", "1200.00", "GROCERIES"}),
       "GROCERIES"},
      {"address words with a digit",
       table_of({"Date", "Description", "Amount", "Where"},
                {"-45.20", "01/15/2024", "abc", "12 OAK AVE"}),
       "12 OAK AVE"},
      {"amount text describes the row",
       table_of({"Date", "Description", "Amount"}, {"-45.20", "01/15/2024", "$0.00x"}), "$0.00x"},
  };
  for (const auto& c : cases) {
    const auto shifted = repair_column_shift(c.table, 0, kColumns, c.table.at(0, "Amount"), false);
    ASSERT_TRUE(shifted) << c.name;
    EXPECT_EQ(shifted->amount, base::Decimal("-45.20")) << c.name;
    EXPECT_EQ(shifted->date, ymd(2024, 1, 15)) << c.name;
    EXPECT_EQ(shifted->description, c.description) << c.name;
  }
}

TEST(RowRepairs, ColumnShiftPlaceholderAndRefusals) {
  // The amount value is text, but no column and no amount text can describe the row.
  const auto bare = table_of({"Date", "Description", "Amount"}, {"-45.20", "15/01/2024", ""});
  // The amount value is passed apart from the table, whose own Amount cell is missing here. With
  // day first, 15/01/2024 is 15 January.
  const auto shifted =
      repair_column_shift(bare, 0, kColumns, Cell::text_cell("None"), /*day_first=*/true);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->description, "Transaction on 2024-01-15");

  // Each row spoils one condition of the shift. "-45" is refused for want of a decimal point,
  // although it is a number.
  const struct {
    const char* name;
    std::vector<std::string> cells;
  } refused[] = {
      {"amount reads as a number", {"-45.20", "01/15/2024", "12.00"}},
      {"amount with thousands reads", {"-45.20", "01/15/2024", "1,200.00"}},
      {"missing amount reads as nan", {"-45.20", "01/15/2024", ""}},
      {"date cell has no point", {"-45", "01/15/2024", "SHOP"}},
      {"date cell not a number", {"-45.2x", "01/15/2024", "SHOP"}},
      {"description is no date", {"-45.20", "COFFEE", "SHOP"}},
      {"description date too old", {"-45.20", "01/15/1975", "SHOP"}},
  };
  for (const auto& c : refused) {
    const auto table = table_of({"Date", "Description", "Amount"}, c.cells);
    EXPECT_FALSE(repair_column_shift(table, 0, kColumns, table.at(0, "Amount"), false)) << c.name;
  }
  // Split amounts hand a number as the amount value, which never looks like text.
  const auto split = table_of({"Date", "Description"}, {"-45.20", "01/15/2024"});
  // No amount column is named here, as with separate debit and credit columns.
  EXPECT_FALSE(repair_column_shift(split, 0, {"Date", "Description", std::nullopt},
                                   Cell::number_cell(-3, "-3", true), false));
  // Unknown columns leave the row alone.
  EXPECT_FALSE(repair_column_shift(split, 0, {"When", "Description", std::nullopt},
                                   Cell::text_cell("x"), false));
}

TEST(RowRepairs, EpochAndOldDates) {
  // The real date sits in the description, so the repair moves it out and puts the placeholder
  // text in its place.
  const auto epoch =
      repair_epoch_date(Cell::text_cell("1899-12-31"), Cell::text_cell("12/03/2023"), false);
  ASSERT_TRUE(epoch);
  EXPECT_EQ(epoch->date, ymd(2023, 12, 3));
  EXPECT_EQ(epoch->description, "Transaction on 2023-12-03");
  // Both conditions must hold: the epoch date in the date cell and a readable date in the
  // description.
  EXPECT_FALSE(repair_epoch_date(Cell::text_cell("1899-12-31"), Cell::text_cell("COFFEE"), false));
  EXPECT_FALSE(
      repair_epoch_date(Cell::text_cell("2001-12-31"), Cell::text_cell("12/03/2023"), false));
  // The same epoch day as a date-time cell instead of text.
  const auto spreadsheet_zero =
      Cell::date_time_cell(local_days{ymd(1899, 12, 31)} + base::Clock::Duration::zero());
  EXPECT_FALSE(repair_epoch_date(spreadsheet_zero, Cell::text_cell("COFFEE"), false));
  EXPECT_TRUE(repair_epoch_date(spreadsheet_zero, Cell::text_cell("2024-02-01"), false));

  // Fixes today at 2024-06-30, the day that an unreadable or missing date falls back to.
  const base::FixedClock clock(local_days{ymd(2024, 6, 30)} + hours(12));
  EXPECT_EQ(repair_old_date(Cell::text_cell("02/01/2024"), false), ymd(2024, 2, 1));
  EXPECT_EQ(repair_old_date(Cell::text_cell("Refund"), false), ymd(2024, 6, 30));
  EXPECT_EQ(repair_old_date(Cell::missing_cell(), false), ymd(2024, 6, 30));
}

TEST(RowRepairs, AmountRescue) {
  EXPECT_EQ(rescue_amount(Cell::text_cell("-45.20")), base::Decimal("-45.20"));
  // A text with a minus and a point that still does not parse gives zero, whereas "-45" gives no
  // amount at all.
  EXPECT_EQ(rescue_amount(Cell::text_cell("-4x.2")), base::Decimal(0));
  EXPECT_EQ(rescue_amount(Cell::text_cell("-45")), std::nullopt);
  EXPECT_EQ(rescue_amount(Cell::text_cell("01/15/2024")), std::nullopt);
}

}  // namespace
}  // namespace statements
