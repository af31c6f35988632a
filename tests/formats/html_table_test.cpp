/*
 * Feeds small HTML snippets to read_html_table and compares the resulting Table with the expected
 * rows. The local shown helper flattens a table into rows of strings, so header and data are
 * checked in one comparison. The second test sets the find_header callback in SheetOptions, which
 * decides which row names the columns, and ends with input that is refused.
 */
#include "formats/html_table.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

using Row = std::vector<std::string>;

// Puts the column names first and the data rows after them. A missing cell is written as
// "<missing>", which keeps it apart from a cell that holds empty text.
std::vector<Row> shown(const Table& table) {
  std::vector<Row> rows{table.columns};
  for (const auto& cells : table.rows) {
    Row row;
    for (const Cell& cell : cells) row.push_back(cell.is_missing() ? "<missing>" : cell.text);
    rows.push_back(row);
  }
  return rows;
}

// Markup inside cells, references, rows without closing tags, an inner table and what
// follows the first table: only the first table's own cells count.
TEST(HtmlTable, FirstTableAsCellsOfText) {
  // The commented-out table and the second table must leave no trace. Unclosed cells and rows end
  // where the next one starts, the inner table adds its text to the cell around it, and the
  // non-breaking space plus <br> shrink to one blank.
  const Table table = read_html_table(
      "<!-- <table><tr><td>comment</td></tr></table> -->"
      "<TABLE border=1><tr><th>Date</th><TH>Name &amp; place</TH><th>Amount</th>\n"
      "<tr><td>01/02/2024<td><b>CAF&#xC9;</b>&nbsp;<br>PARIS<td>-4.50\n"
      "<tr><td>02/02/2024</td><td><table><tr><td>inner</td></tr></table></td><td></td></tr>"
      "</table><table><tr><td>second</td></tr></table>");
  EXPECT_EQ(shown(table), (std::vector<Row>{{"Date", "Name & place", "Amount"},
                                            {"01/02/2024", "CAF\u00c9 PARIS", "-4.50"},
                                            {"02/02/2024", "inner", "<missing>"}}));
}

TEST(HtmlTable, HeaderFinderAndRefusals) {
  SheetOptions options;
  options.find_header = [](const std::vector<std::vector<std::string>>& rows) {
    // Picks the last row as header: with two rows that is index 1, so A and B name the columns,
    // the account line above is dropped and no data rows are left.
    return rows.size() - 1;
  };
  const Table table = read_html_table(
      "<table><tr><td>Account 1</td></tr><tr><td>A</td><td>B</td></tr></table>", options);
  EXPECT_EQ(table.columns, (Row{"A", "B"}));
  EXPECT_EQ(table.row_count(), 0u);

  // A sheet without a header: every row is data, the columns named by position.
  options.find_header = [](const std::vector<std::vector<std::string>>&) {
    return SheetOptions::kNoHeader;
  };
  const Table data = read_html_table(
      "<table><tr><td>2024-01-02</td><td>-1.00</td></tr><tr><td>2024-01-03</td></tr></table>",
      options);
  EXPECT_FALSE(data.has_header);
  // The second row has one cell and the table is two columns wide, so it is filled up with a
  // missing cell.
  EXPECT_EQ(shown(data),
            (std::vector<Row>{
                {"Column 1", "Column 2"}, {"2024-01-02", "-1.00"}, {"2024-01-03", "<missing>"}}));

  EXPECT_TRUE(holds_html_table("<html><Table>"));
  EXPECT_FALSE(holds_html_table("Date,Description\n"));
  EXPECT_THROW(read_html_table("<html><p>no rows</p></html>"), ReadError);
}

}  // namespace
}  // namespace formats
