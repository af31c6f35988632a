// Every line of a statement has one fate, which the preview counts and lists and the commit's
// message reports: imported, a duplicate, no transaction, or refused with its reason.

#include <chrono>
#include <functional>

#include "base/clock.h"
#include "base/dates.h"
#include "base/files.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "statements/pdf_test_files.h"
#include "support/page_text.h"

namespace {

using import_road::contains;
using namespace std::chrono;

class LineFatesHttp : public import_road::ImportRoadTest {
 protected:
  // Each ledger row as "date amount type description", in date order.
  std::vector<std::string> ledger_lines() {
    std::vector<std::string> lines;
    for (const auto& row : ledger()) {
      lines.push_back(base::format_date(core::day_of(row.date)) + " " + row.amount.to_string() +
                      " " + row.transaction_type + " " + row.description.value_or(""));
    }
    return lines;
  }

  static web::Params split_columns(const std::string& account) {
    return {{"account_choice", "new:"},       {"new_account_name", account},
            {"date_column", "Date"},          {"description_column", "Description"},
            {"amount_debit_column", "Debit"}, {"amount_credit_column", "Credit"}};
  }

  static std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

};

// An amount or date cell that cannot be read is never a zero, never a dropped row and never
// an amount on the preview: the row is refused with the cell's text, which the preview's table
// shows as written. A zero the file writes stays a zero in one column, and split columns with
// nothing above zero are named as no transaction.
TEST_F(LineFatesHttp, UnreadableAmountsAndDatesAreRefusedWithTheirText) {
  struct Case {
    const char* name;
    std::string file;
    web::Params fields;
    std::vector<std::string> refused;
    std::vector<std::string> skipped;
    std::string outcome;
    std::vector<std::string> stored;
    std::vector<std::string> shown;  // cells of the preview's table
  };
  const std::vector<Case> cases = {
      {"single.csv",
       "Date,Description,Amount\n2024-03-01,COFFEE,-4.50\n2024-03-02,RENT,TBD\n"
       "2024-03-03,REFUND,0.00\n2024-03-04,BOOKS,twelve\n",
       csv_columns("Checking"),
       {"Row 2: amount &quot;TBD&quot; could not be read",
        "Row 4: amount &quot;twelve&quot; could not be read"},
       {},
       "Showing all 4 rows; 2 will be imported; 2 cannot be read and will be left out.",
       {"2024-03-01 4.50 expense COFFEE", "2024-03-03 0.00 income REFUND"},
       {"<td class=\"text-end text-nowrap text-danger\">TBD</td>",
        "<td class=\"text-end text-nowrap text-danger\">twelve</td>"}},
      {"split.csv",
       "Date,Description,Debit,Credit\n2024-03-01,COFFEE,4.50,\n2024-03-02,FEE,pending,\n"
       "2024-03-03,NOTHING,,0.00\n2024-03-04,SALARY,,100.00\n",
       split_columns("Savings"),
       {"Row 2: amount &quot;pending&quot; could not be read"},
       {"Row 3 (&quot;NOTHING&quot;): neither its debit nor its credit is above zero"},
       "Showing all 4 rows; 2 will be imported; 1 cannot be read and will be left out; 1 is no "
       "transaction and will be passed over.",
       {"2024-03-01 4.50 expense COFFEE", "2024-03-04 100.00 income SALARY"},
       {"<td class=\"text-end text-nowrap text-danger\">pending</td>"}},
      {"dates.csv",
       "Date,Description,Amount\n2024-03-01,COFFEE,-4.50\nsoon,RENT,-800.00\n"
       "2024-03-03,SALARY,100.00\n13/13/2024,BOOKS,-12.00\n",
       csv_columns("Current"),
       {"Row 2: date &quot;soon&quot; could not be read",
        "Row 4: date &quot;13/13/2024&quot; could not be read"},
       {},
       "Showing all 4 rows; 2 will be imported; 2 cannot be read and will be left out.",
       {"2024-03-01 4.50 expense COFFEE", "2024-03-03 100.00 income SALARY"},
       {"<td class=\"text-nowrap text-danger\">soon</td>",
        "<td class=\"text-nowrap text-danger\">13/13/2024</td>",
        "<td class=\"text-end text-nowrap text-danger\">-800.00</td>",
        "2 row(s) have a date that could not be read."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      db::Session session(app_.database());
      session.execute("DELETE FROM \"transaction\"");
      session.commit();
    }
    ASSERT_EQ(upload(c.name, c.file, c.fields).status, 302);
    const std::string page = preview();
    EXPECT_TRUE(contains(page, c.outcome)) << page;
    for (const std::string& line : c.refused) EXPECT_TRUE(contains(page, line)) << line;
    for (const std::string& line : c.skipped) EXPECT_TRUE(contains(page, line)) << line;
    for (const std::string& cell : c.shown) EXPECT_TRUE(contains(page, cell)) << cell;
    EXPECT_EQ(count_of(page, "data-refused>"), c.refused.size()) << page;
    const std::string flashes = next_page(commit(page, false).location());
    const int errors = static_cast<int>(c.refused.size());
    EXPECT_TRUE(contains(flashes, "Import completed with 2 transactions imported and " +
                                      std::to_string(errors) + " error" + (errors == 1 ? "" : "s") +
                                      "."))
        << flashes;
    EXPECT_FALSE(contains(flashes, "Successfully imported"));
    for (const std::string& line : c.refused) EXPECT_TRUE(contains(flashes, line)) << line;
    for (const std::string& line : c.skipped) EXPECT_TRUE(contains(flashes, line)) << line;
    EXPECT_EQ(ledger_lines(), c.stored);
  }
}

// A file whose rows are all stored says so before the commit, and the lines around the rows
// (preamble, blank line, header) are counted as no transactions.
TEST_F(LineFatesHttp, TheSecondImportOfAFileCountsItsDuplicatesBeforeTheCommit) {
  const std::string file =
      "Everyday Checking\n\nDate,Description,Amount\n2024-03-01,COFFEE,-4.50\n"
      "2024-03-02,SALARY,900.00\n2024-03-03,BUS FARE,-2.75\n";
  const std::string first = import("bank.csv", file, csv_columns("Checking"));
  EXPECT_TRUE(contains(first, "Successfully imported 3 transactions!"));

  ASSERT_EQ(upload("bank.csv", file, csv_columns("Checking")).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page,
                       "Showing all 3 rows; 0 will be imported; 3 are already in your records "
                       "and will be skipped."))
      << page;
  EXPECT_TRUE(contains(page,
                       "This file has 6 lines: 0 to import, 3 already in your records, 3 not "
                       "transactions"))
      << page;
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Import complete: 0 new transactions added.")) << flashes;
  EXPECT_EQ(ledger().size(), 3u);
}

// The ledger opens on the current month; the message leads to the months the rows went to,
// and the rows carry no tags as NULL, which the start-up's tag repair leaves alone.
TEST_F(LineFatesHttp, TheMessageLinksToTheImportedRows) {
  const base::FixedClock clock(local_days{year(2026) / 12 / 17} + hours(10));
  const std::string flashes =
      import("autumn.csv",
             "Date,Description,Amount\n2026-09-03,BOOK SHOP,-12.00\n2026-10-15,PAYROLL,800.00\n"
             "2026-11-20,CINEMA,-9.50\n",
             csv_columns("Autumn Card"));
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!"));
  EXPECT_TRUE(contains(flashes, "Show the imported transactions (from 2026-09-03 to 2026-11-20)"))
      << flashes;
  const std::string link = test_support::link_address(flashes, "data-imported-rows");
  ASSERT_FALSE(link.empty()) << flashes;
  const std::string rows = client_->get(link).body;
  for (const char* description : {"BOOK SHOP", "PAYROLL", "CINEMA"}) {
    EXPECT_TRUE(contains(rows, description)) << description;
  }
  db::Session session(app_.database());
  EXPECT_EQ(session.scalar_int(R"(SELECT COUNT(*) FROM "transaction" WHERE tags IS NOT NULL)"), 0);
}

// A text date before 1980 previews as the date the repair will store, and its line says so.
TEST_F(LineFatesHttp, OldDatesPreviewAsTheDateStoredAndNameTheRepair) {
  const base::FixedClock clock(local_days{year(2026) / 12 / 17} + hours(10));
  ASSERT_EQ(upload("old.csv",
                   "Date,Description,Amount\n1600-01-01,ANTIQUE,-5.00\n01/01/0025,ROMAN,-6.00\n"
                   "1975-06-01,02/10/2024,-7.00\n",
                   csv_columns("Checking"))
                .status,
            302);
  const std::string page = preview();
  EXPECT_FALSE(contains(page, ">1600-01-01<")) << page;
  EXPECT_TRUE(contains(page, "3 rows will be imported repaired:"));
  EXPECT_TRUE(contains(page,
                       "Row 1 (&quot;ANTIQUE&quot;): date &quot;1600-01-01&quot; lies before "
                       "1980, stored as 2026-12-17 (today)"))
      << page;
  EXPECT_TRUE(contains(page,
                       "Row 3 (&quot;02/10/2024&quot;): date &quot;1975-06-01&quot; lies "
                       "before 1980, stored as 2024-02-10 (the date in its description)"));
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes, "Successfully imported 3 transactions!"));
  EXPECT_TRUE(contains(flashes, "Repaired 3 rows:"));
  EXPECT_EQ(ledger_lines(), (std::vector<std::string>{"2024-02-10 7.00 expense 02/10/2024",
                                                      "2026-12-17 5.00 expense ANTIQUE",
                                                      "2026-12-17 6.00 expense ROMAN"}));
}

// A ledger row stored as a day alone, on the first day of the file's span, is still the row
// the file repeats.
TEST_F(LineFatesHttp, ARowStoredAsADayAloneIsFoundAsADuplicate) {
  {
    db::Session session(app_.database());
    const auto category = core::Category::find_by_name(session, "Uncategorized");
    const std::int64_t category_id = category ? category->id : 1;
    session.execute(
        R"(INSERT INTO "transaction" (amount, description, date, category_id, transaction_type,
                                     account_name)
           VALUES (12.00, 'LUNCH', '2026-05-05', ?, 'expense', 'Checking'))",
        category_id);
    session.commit();
  }
  ASSERT_EQ(upload("may.csv",
                   "Date,Description,Amount\n2026-05-05,LUNCH,-12.00\n2026-05-06,DINNER,-20.00\n",
                   csv_columns("Checking"))
                .status,
            302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page,
                       "Showing all 2 rows; 1 will be imported; 1 is already in your records and "
                       "will be skipped."))
      << page;
  const std::string flashes = next_page(commit(page, false).location());
  EXPECT_TRUE(contains(flashes,
                       "Successfully imported 1 transaction! 1 row was already in your "
                       "records (duplicates skipped)."))
      << flashes;
  EXPECT_EQ(ledger().size(), 2u);
}

// Every text line of the pages a PDF's table stands on has one fate, whichever way the rows
// were found (text lines, columns by position, a ruled table): the lines around the rows are
// counted, balances and totals are named, a row whose date cannot be read is refused, and a
// second import finds the rows already stored.
TEST_F(LineFatesHttp, EveryLineOfAPdfTablesPagesHasItsFate) {
  const base::FixedClock clock(local_days{year(2024) / 6 / 15} + hours(10));
  using Rows = std::vector<pdf_test::PositionalRow>;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
    std::string counts;
    std::vector<std::string> named;  // lines listed as no transaction or refused
    std::string again;               // the counts of a second upload
  };
  const std::vector<Case> cases = {
      {"text.pdf",
       [](const auto& file) {
         pdf_test::write_text_lines(
             file, {"Account statement", "Statement period 05/01/2024 to 05/31/2024",
                    "Date Description Amount Balance", "05/01/2024 Beginning balance 1,000.00",
                    "05/02/2024 BAKERY CORNER -6.80 993.20", "Card 1234 at Main St",
                    "05/06/2024 RENT -800.00 193.20", "05/45/2024 MISPRINT -1.00 192.20",
                    "Total debits 807.80", "Page 1 of 1"});
       },
       "This file has 10 lines: 2 to import, 0 already in your records, 7 not transactions",
       {"Line 4: a balance line on page 1: &quot;05/01/2024 Beginning balance 1,000.00&quot;",
        "Line 9: a total on page 1: &quot;Total debits 807.80&quot;",
        "Row 3: date &quot;05/45/2024&quot; could not be read"},
       "This file has 10 lines: 0 to import, 2 already in your records, 7 not transactions"},
      {"columns.pdf",
       [](const auto& file) {
         pdf_test::write_positional(file, "Statement period 03/01/2024 - 03/31/2024",
                                    Rows{{"03/01", "Beginning balance", "", "", "1,000.00"},
                                         {"03/02", "PAYROLL", "2,000.00", "", "3,000.00"},
                                         {"", "ACME CORP REF 77", "", "", ""},
                                         {"03/05", "GROCER", "", "45.10", "2,954.90"},
                                         {"03/09", "RENT", "", "900.00", "2,054.90"},
                                         {"03/15", "REFUND", "15.00", "", "2,069.90"},
                                         {"03/20", "CAFE", "", "4.50", "2,065.40"},
                                         {"03/31", "Ending balance", "", "", "2,065.40"}});
       },
       "This file has 10 lines: 5 to import, 0 already in your records, 5 not transactions",
       {"Line 3: a balance line on page 1: &quot;03/01 Beginning balance 1,000.00&quot;",
        "Line 10: a balance line on page 1: &quot;03/31 Ending balance 2,065.40&quot;"},
       "This file has 10 lines: 0 to import, 5 already in your records, 5 not transactions"},
      {"ruled.pdf",
       [](const auto& file) {
         pdf_test::write_ruled_table(file, {"Date", "Description", "Amount"}, 6);
       },
       "This file has 8 lines: 6 to import, 0 already in your records, 2 not transactions",
       {},
       "This file has 8 lines: 0 to import, 6 already in your records, 2 not transactions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      db::Session session(app_.database());
      session.execute("DELETE FROM \"transaction\"");
      session.commit();
    }
    const auto file = app_.folder() / c.name;
    c.write(file);
    const std::string content = base::read_file(file).value_or("");
    const web::Params fields{{"account_choice", "new:"}, {"new_account_name", "Checking"}};
    ASSERT_EQ(upload(c.name, content, fields).status, 302);
    const std::string page = preview();
    EXPECT_TRUE(contains(page, c.counts)) << page;
    for (const std::string& line : c.named) EXPECT_TRUE(contains(page, line)) << line;
    ASSERT_EQ(commit(page, false).status, 302);

    ASSERT_EQ(upload(c.name, content, fields).status, 302);
    const std::string again = preview();
    EXPECT_TRUE(contains(again, c.again)) << again;
    const std::size_t stored = ledger().size();
    ASSERT_EQ(commit(again, false).status, 302);
    EXPECT_EQ(ledger().size(), stored);
  }
}

}  // namespace
