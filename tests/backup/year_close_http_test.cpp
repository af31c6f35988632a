/*
 * Checks closing a ledger year end to end: its open rows are exported to a CSV and a PDF summary,
 * then marked with the archived year, and reopening clears that mark. Most tests drive the web
 * pages and then read the database and the backup folder; others call the backup functions
 * directly to reach states a request cannot pause in. They share six seeded rows, five dated 2024
 * and one dated 2025, so expected counts of 5, 1 and 6 recur throughout. The expected file names
 * and the "running year" depend on the fixture's clock standing at noon on 15 March 2025.
 */
#include <chrono>

#include "backup/backup_files.h"
#include "backup/close_exports.h"
#include "backup/year_archive.h"
#include "backup_http_fixture.h"
#include "core/records/ledger_sums.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/totals.h"
#include "core/records/transaction_writer.h"
#include "formats/pdf.h"
#include "ledger/schema.h"
#include "reports/accounting_ledger.h"

namespace backup_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The name holds the closed year, then the date and time of the close. The stamp is predictable
// because the fixture's clock is fixed; changing that clock breaks both constants.
constexpr const char* kCsvName = "year_close_2024_20250315_120000.csv";
constexpr const char* kPdfName = "year_summary_2024_20250315_120000.pdf";

// Seeds the ledger that the tests count against. Adding or removing a row in SetUp changes the
// literal totals, row counts and CSV bytes expected below.
class YearCloseHttpTest : public BackupHttpTest {
 protected:
  // The 2024 rows give an income of 3000.00 + 250.50 = 3250.50 and expenses of 1200.00 + 45.25 =
  // 1245.25, so the net is 2005.25. The 500.00 transfer sits in an excluded category and enters
  // neither sum.
  void SetUp() override {
    BackupHttpTest::SetUp();
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO income_source (name, amount, frequency) VALUES ('Day Job', 3000, 'monthly')");
    // Read on the session that did the insert, before anything else is inserted through it.
    source_ = session.last_insert_id();
    // Committed before the first add(), which opens a session of its own and refers to this
    // source's id.
    session.commit();
    housing_ = add_category("Year Test Housing", false);
    transfers_ = add_category("Year Test Transfers", true);
    add(2024y / January / 5, "income", "3000.00", "Pay", category_, source_);
    add(2024y / February / 9, "income", "250.50", "Side job", category_);
    add(2024y / March / 1, "expense", "1200.00", "Rent", housing_);
    // The comma and the quotes in the description, and the comma between the tags, make the CSV
    // writer quote both fields.
    add(2024y / March / 20, "expense", "45.25", "Milk, \"2%\"", category_, {}, "#dairy,#food");
    add(2024y / April / 2, "expense", "500.00", "To savings", transfers_);
    // The one row outside 2024: it shows that a close leaves other years alone, and it is what the
    // running-year test closes.
    add(2025y / January / 3, "expense", "9.99", "Next year", category_);
  }

  // A category with excluded set keeps its rows in the counts and in the CSV but out of the income
  // and expense totals.
  std::int64_t add_category(const char* name, bool excluded) {
    return test_support::add_category(app_.database(), name, {}, excluded);
  }

  // Writes one row through the program's own insert function and commits it in a separate session,
  // so the pages and other sessions see it at once. A test holding its own session should commit
  // before calling this.
  std::int64_t add(year_month_day day, const char* type, const char* amount,
                   const char* description, std::int64_t category,
                   std::optional<std::int64_t> source = {}, const char* tags = nullptr) {
    db::Session session(app_.database());
    core::Transaction t;
    // Ten in the morning on the given day; the exports show just the date.
    t.date = sys_days{day} + 10h;
    t.transaction_type = type;
    t.amount = base::Decimal(amount);
    t.description = description;
    t.category_id = category;
    t.income_source_id = source;
    if (tags) t.tags = tags;
    core::insert_transaction(session, t);
    session.commit();
    // insert_transaction fills in the id on the object it is given.
    return t.id;
  }

  // Counts rows matching a condition that is pasted into the SQL unescaped, so pass literals
  // written in the test. The table name needs its quotes because it is an SQL keyword.
  long long archived(const char* condition) {
    db::Session session(app_.database());
    return *session.scalar_int(std::string("SELECT COUNT(*) FROM \"transaction\" WHERE ") +
                               condition);
  }

  std::int64_t source_ = 0;
  std::int64_t housing_ = 0;
  std::int64_t transfers_ = 0;
};

// Walks one year through its whole cycle: listed as open, closed, closed again, reopened, reopened
// again. The steps build on each other, so their order matters.
TEST_F(YearCloseHttpTest, CloseExportsTheYearAndArchivesIt) {
  const std::string before = client_->get("/transactions/close-year").body;
  // 2024: five rows; the transfer counts in the row count but in neither total.
  for (const char* shown :
       {"data-year=\"2024\"", ">5<", "$3,250.50", "$1,245.25", "$2,005.25", "data-year=\"2025\"",
        "No archived years.", "action=\"/transactions/close-year/2024\""}) {
    EXPECT_NE(before.find(shown), std::string::npos) << shown;
  }
  // An empty token in the form would make the closing post fail, so the page must carry a filled
  // one.
  EXPECT_EQ(before.find("name=\"csrf_token\" value=\"\""), std::string::npos);
  const auto picker_shows = [this](const char* path, const char* text) {
    return client_->get(path).body.find(text) != std::string::npos;
  };
  // The seeded rows name no account, so the account picker's count shows how many rows the list
  // takes in: six now, one after the close, six again with archived rows included.
  EXPECT_TRUE(picker_shows("/transactions/", "No account (6)"));

  EXPECT_EQ(post("/transactions/close-year/2024").location(), "/transactions/close-year");
  const std::string after = client_->get("/transactions/close-year").body;
  EXPECT_TRUE(picker_shows("/transactions/", "No account (1)"));
  EXPECT_TRUE(picker_shows("/transactions/?show_archived=true", "No account (6)"));
  EXPECT_NE(after.find("Successfully archived 5 transactions from 2024. Exports saved: " +
                       std::string(kCsvName) + ", " + kPdfName),
            std::string::npos);
  EXPECT_NE(after.find("id=\"archived-years\""), std::string::npos);

  // Compared byte for byte: lines end in CRLF, a quote inside a quoted field is doubled, and empty
  // fields keep their commas. The transfer row is present, since the export lists each row of the
  // year whether or not the totals count it.
  EXPECT_EQ(file_bytes(backups() / kCsvName),
            "Date,Description,Category,Type,Amount,Payment Method,Tags,Notes,Income Source\r\n"
            "2024-01-05,Pay,Backup Test Groceries,income,3000.00,debit_card,,,Day Job\r\n"
            "2024-02-09,Side job,Backup Test Groceries,income,250.50,debit_card,,,\r\n"
            "2024-03-01,Rent,Year Test Housing,expense,1200.00,debit_card,,,\r\n"
            "2024-03-20,\"Milk, \"\"2%\"\"\",Backup Test Groceries,expense,45.25,debit_card,"
            "\"#dairy,#food\",,\r\n"
            "2024-04-02,To savings,Year Test Transfers,expense,500.00,debit_card,,,\r\n");
  // The text of all pages is joined so the checks do not depend on where a page breaks. The 96.4%
  // is housing's share of the expenses: 1200.00 / 1245.25 = 0.9637.
  const formats::pdf::Document pdf(backups() / kPdfName);
  std::string text;
  for (int page = 0; page < pdf.page_count(); ++page) text += pdf.page_text(page);
  for (const char* shown :
       {"Year-End Financial Summary - 2024", "Total Transactions", "$3,250.50", "$1,245.25",
        "$2,005.25", "Expenses by Category", "Year Test Housing", "96.4%", "Income by Source",
        "Day Job", "Other Income", "December", "Generated by Corbalt on 2025-03-15 12:00"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown;
  }
  // The summary leaves the excluded category out of its breakdown, although its row counts among
  // the total transactions.
  EXPECT_EQ(text.find("Year Test Transfers"), std::string::npos);

  EXPECT_EQ(archived("archived_year = 2024"), 5);
  EXPECT_EQ(archived("archived_year IS NULL"), 1);
  // The ledger hides the closed year unless archived rows are asked for.
  EXPECT_EQ(client_->get("/transactions/view-all").body.find("Rent"), std::string::npos);
  EXPECT_NE(client_->get("/transactions/view-all?show_archived=true").body.find("Rent"),
            std::string::npos);

  // The year has no open rows left, so a second close reports that instead of archiving again.
  post("/transactions/close-year/2024");
  EXPECT_NE(client_->get("/transactions/close-year").body.find("No transactions found for 2024"),
            std::string::npos);

  post("/transactions/unarchive-year/2024");
  EXPECT_NE(client_->get("/transactions/close-year")
                .body.find("Successfully unarchived 5 transactions from 2024. They will now "
                           "appear in your regular transaction list."),
            std::string::npos);
  EXPECT_EQ(archived("archived_year IS NULL"), 6);
  // Reopening a year does not delete the exports its close wrote.
  EXPECT_TRUE(fs::exists(backups() / kCsvName));
  post("/transactions/unarchive-year/2024");
  EXPECT_NE(
      client_->get("/transactions/close-year").body.find("No archived transactions found for 2024"),
      std::string::npos);
}

// Text a spreadsheet program would run as a formula is written with a leading "'", as the
// transaction export writes it; the close's own dates and amounts stay as they are.
TEST_F(YearCloseHttpTest, FormulaTextInTheYearCsvIsDefused) {
  // The seeded rows are cleared and the deletion committed first, because add() writes through
  // another session.
  db::Session session(app_.database());
  session.execute("DELETE FROM \"transaction\"");
  session.commit();
  // Each case pairs a stored description with its exact CSV field. In the first, the apostrophe
  // goes in front of the text and the whole is then quoted, so it ends up inside the quotes. The
  // last has its equals sign in the middle and stays unchanged.
  const struct {
    const char* description;
    const char* written;
  } cases[] = {{"=HYPERLINK(\"http://x.invalid\",\"a\")",
                "\"'=HYPERLINK(\"\"http://x.invalid\"\",\"\"a\"\")\""},
               {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
               {"-2+3", "'-2+3"},
               {"@SUM(1+1)", "'@SUM(1+1)"},
               {"\t=1+1", "'\t=1+1"},
               {"Coffee = 3", "Coffee = 3"}};
  int day = 1;
  for (const auto& c : cases) {
    // Each case gets its own day in May, which ties a line in the file to its case. The tag also
    // starts with an equals sign, so tags are checked along with descriptions.
    add(2024y / May / day++, "expense", "3.00", c.description, category_, {}, "=tag");
  }
  post("/transactions/close-year/2024");
  const std::string csv = file_bytes(backups() / kCsvName);
  day = 1;
  for (const auto& c : cases) {
    // The "0" is prepended by hand, so this works for at most nine cases. The amount must come out
    // as a bare 3.00.
    const std::string line = "2024-05-0" + std::to_string(day++) + "," + c.written +
                             ",Backup Test Groceries,expense,3.00,debit_card,'=tag,,\r\n";
    EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
  }
}

// The running year (2025 on the fixture's clock) is closed only once the page has said what the
// close hides; a past year closes at once.
TEST_F(YearCloseHttpTest, TheRunningYearAsksForAConfirmationFirst) {
  const auto asked = post("/transactions/close-year/2025");
  EXPECT_EQ(asked.location(), "/transactions/close-year?confirm=2025");
  // The first post just redirects to the question; no row may be marked yet.
  EXPECT_EQ(archived("archived_year IS NOT NULL"), 0);
  const std::string page = client_->get(asked.location()).body;
  EXPECT_NE(page.find("2025 has not ended yet. Closing it now archives its 1 transactions so far: "
                      "the ledger, the search and the dashboard (the spending of this month "
                      "too) stop showing them until you open 2025 again."),
            std::string::npos)
      << page;
  // The page's form carries the field that turns the next post into a confirmed close.
  EXPECT_NE(page.find("name=\"confirm_running_year\" value=\"1\""), std::string::npos);
  // Only the running year asks: the page for a past year, or with no question, shows none.
  for (const char* path : {"/transactions/close-year?confirm=2024", "/transactions/close-year"}) {
    EXPECT_EQ(client_->get(path).body.find("has not ended yet"), std::string::npos) << path;
  }

  // The same address as before, now with the confirming field, archives the one row of 2025.
  post("/transactions/close-year/2025", {{"confirm_running_year", "1"}});
  EXPECT_EQ(archived("archived_year = 2025"), 1);
  // For a past year the redirect has no confirm part, and the rows are archived without the extra
  // field.
  EXPECT_EQ(post("/transactions/close-year/2024").location(), "/transactions/close-year");
  EXPECT_EQ(archived("archived_year = 2024"), 5);
}

// The close and its undo each move a year's rows in grouped passes; the kept sums and the
// search's own copy of the archived year follow both.
TEST_F(YearCloseHttpTest, SearchFollowsTheCloseAndItsUndo) {
  // The match is case-sensitive: the query is "rent" and the text looked for is "Rent", so a page
  // that merely echoes the search term does not count as a hit.
  const auto finds_rent = [this](const std::string& scope) {
    return client_->get("/transactions/search?search_term=rent" + scope).body.find("Rent") !=
           std::string::npos;
  };
  // Opens a new session on each call, so it reads what the last request committed. It checks the
  // kept sums itself and returns whether the search text agrees with the rows.
  const auto search_text_right = [this] {
    db::Session session(app_.database());
    EXPECT_EQ(core::ledger_sums_differences(session), std::vector<std::string>{});
    return ledger::search_text_differences(session) == 0;
  };
  post("/transactions/close-year/2024");
  EXPECT_TRUE(search_text_right());
  EXPECT_FALSE(finds_rent(""));
  EXPECT_TRUE(finds_rent("&archived_year=2024"));
  EXPECT_TRUE(finds_rent("&show_archived=true"));

  post("/transactions/unarchive-year/2024");
  EXPECT_TRUE(search_text_right());
  EXPECT_TRUE(finds_rent(""));
  // Once reopened, the row must also leave the search limited to the archived year, not just
  // return to the ordinary one.
  EXPECT_FALSE(finds_rent("&archived_year=2024"));
}

// The close page's years from the kept sums are those of the rows on a mixed ledger: archived
// rows of their own year and of another, a flagged category, split rows, fractions of a cent, a
// year reopened (its kept keys left holding nothing); a row not filed under its month sends the
// open years back to the rows.
TEST_F(YearCloseHttpTest, KeptYearsGiveTheFiguresOfTheRows) {
  using accounting_test::add_row;
  // Rows are added, archived and summed through this one session, so both ways of computing the
  // years see the same state.
  db::Session session(app_.database());
  const auto ids = accounting_test::fill_ledger(session);
  add_row(session, {"expense", "12.345", "2028-03-20 10:00:00.000000", ids.produce});
  // Dated 2026 but marked as archived in 2024, so it must be listed under 2024.
  add_row(session, {"income", "0.004", "2026-05-06 10:00:00.000000", ids.produce, {}, {}, 2024});
  add_row(session, {"transfer", "70", "2027-03-15 10:00:00.000000", ids.rent, {}, {}, 2027});
  // Flattens the years into one string, in the order given, so a difference in order, count or
  // amount shows up in a single comparison.
  const auto text = [](const std::vector<backup::YearTotals>& years) {
    std::string out;
    for (const auto& year : years) {
      out += std::to_string(year.year) + ":" + std::to_string(year.count) + " " +
             year.income.to_string() + " " + year.expenses.to_string() + "; ";
    }
    return out;
  };
  // Compares the kept sums with a fresh sum over the rows, for open and archived years, and
  // returns the archived text so a caller can also pin the exact figures. Without that, two
  // equally wrong results would pass.
  const auto same = [&] {
    const backup::CloseYears kept = backup::close_years(session);
    const backup::CloseYears rows = backup::close_years_from_rows(session);
    EXPECT_EQ(text(kept.open), text(rows.open));
    EXPECT_EQ(text(kept.archived), text(rows.archived));
    return text(kept.archived);
  };
  // Each row counts as its cents: the income of 0.004 adds nothing.
  EXPECT_EQ(same(), "2027:2 0.00 50.00; 2024:1 0.00 0.00; ");
  // Archives the open rows of 2028; the call after it matters for its comparisons, and its
  // returned text is ignored.
  backup::archive_exported_rows(session, backup::open_rows_of_year(session, 2028), 2028);
  same();
  // The return value is the number of rows reopened. For 2024 that is the single 0.004 row, whose
  // mark and not its date decides.
  EXPECT_EQ(backup::reopen_archived_year(session, 2028), 12);
  EXPECT_EQ(backup::reopen_archived_year(session, 2024), 1);
  // Both reopened years must vanish from the archived list instead of staying as entries with a
  // count of zero.
  EXPECT_EQ(same(), "2027:2 0.00 50.00; ");
  // The date stops at the month. The comparison after it covers just the open years, the side this
  // row belongs to.
  add_row(session, {"expense", "4", "2028-06", ids.rent});
  EXPECT_EQ(text(backup::close_years(session).open),
            text(backup::close_years_from_rows(session).open));
  EXPECT_EQ(core::ledger_sums_differences(session), std::vector<std::string>{});
}

TEST_F(YearCloseHttpTest, ArchivedYearsAreSummedByTheirMarkWhateverTheDate) {
  // The last day of 2023, marked below as archived in 2024, so date and mark disagree.
  const auto odd = add(2023y / December / 31, "expense", "10.00", "Late", category_);
  db::Session session(app_.database());
  session.execute("UPDATE \"transaction\" SET archived_year = 2024 WHERE id = ?", odd);
  session.commit();
  const std::string page = client_->get("/transactions/close-year").body;
  // Cut from the archived table onward, so that a $10.00 elsewhere above it cannot satisfy the
  // check. If the table were missing, substr would throw and fail the test.
  const auto archived_table = page.substr(page.find("id=\"archived-years\""));
  EXPECT_NE(archived_table.find("$10.00"), std::string::npos);
  // Posted without the token that the fixture's post() supplies. The redirect looks like that of a
  // successful close, so the row count is what proves nothing happened: seven rows, one marked by
  // hand, six still open.
  EXPECT_EQ(client_->post_form("/transactions/close-year/2024", {}).location(),
            "/transactions/close-year");
  EXPECT_EQ(archived("archived_year IS NULL"), 6);  // no form token, nothing archived
}

// A row added between the export and the archiving appears in no exported file, so it must stay
// open. Archiving therefore works from the exported list and not from a new query by year.
TEST_F(YearCloseHttpTest, OnlyTheExportedRowsAreArchived) {
  db::Session session(app_.database());
  const auto exported = backup::open_rows_of_year(session, 2024);
  // Ends this session's transaction before add() writes through another one.
  session.commit();
  const auto late = add(2024y / June / 1, "expense", "1.00", "Added meanwhile", category_);
  backup::archive_exported_rows(session, exported, 2024);
  session.commit();
  EXPECT_EQ(archived("archived_year = 2024"), 5);
  // The late row is dated 2024 as well, so an archive step that selected by date would have marked
  // it and made the count above 6.
  EXPECT_FALSE(core::Transaction::find(session, late)->archived_year.has_value());
}

// The exports are written before the archive: a close that fails there leaves none of them
// under a name that looks finished, nor a temporary file.
TEST_F(YearCloseHttpTest, ACloseStoppedMidwayLeavesNoExport) {
  {
    // Committed in its own block, so the trigger is in force for the request and this session is
    // gone before it.
    db::Session session(app_.database());
    // Fires on the first attempt to set the year mark and aborts that statement, which places the
    // failure after the exports were written.
    session.execute(
        "CREATE TRIGGER stop_the_close BEFORE UPDATE OF archived_year ON \"transaction\" "
        "BEGIN SELECT RAISE(ABORT, 'stopped midway'); END");
    session.commit();
  }
  post("/transactions/close-year/2024");
  EXPECT_NE(client_->get("/transactions/close-year").body.find("Error archiving year"),
            std::string::npos);
  EXPECT_EQ(archived("archived_year IS NULL"), 6);
  // Gathers every name in the folder, not just the two expected ones, so a leftover under a
  // temporary name fails the test too.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(backups())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// A close stopped after its commit, before its exports took their names, leaves the rows
// archived and the exports under their temporary names; the next start gives them their
// names. The temporary file of a close that never committed goes.
TEST_F(YearCloseHttpTest, AStartAfterACommittedCloseSavesItsExports) {
  // A folder next to the backups, holding copies of the temporary files until the second program's
  // folder is set up.
  const fs::path aside = backups().parent_path() / "left-by-the-stop";
  fs::create_directories(aside);
  fs::create_directories(backups());
  {
    // What the close page does up to its commit.
    db::Session session(app_.database());
    // The same list feeds both exports and the archiving, so the files and the marked rows cannot
    // differ.
    const auto rows = backup::open_rows_of_year(session, 2024);
    backup::PendingFile csv(backups() / kCsvName);
    backup::PendingFile pdf(backups() / kPdfName);
    backup::generate_csv_export(rows, csv.temporary());
    backup::generate_pdf_summary(rows, 2024, pdf.temporary(), core::excluded_category_ids(session));
    backup::archive_exported_rows(session, rows, 2024);
    // The marks and the record of the files still to be renamed go into one transaction: after a
    // stop, either both are there or neither is.
    backup::record_pending_exports(session, {&csv, &pdf});
    session.commit();
    // Copied while both PendingFile objects are still in scope, so the copies show the folder as a
    // stop right after the commit would leave it.
    for (const auto* file : {&csv, &pdf}) {
      fs::copy_file(file->temporary(), aside / file->temporary().filename());
    }
  }
  // Another close that never came to its commit.
  backup::PendingFile uncommitted(backups() / "year_close_2025_20250315_120500.csv");
  // Gets a temporary file but no record in the database, which is how the next start tells it from
  // the committed ones.
  backup::generate_csv_export({}, uncommitted.temporary());
  fs::copy_file(uncommitted.temporary(), aside / uncommitted.temporary().filename());

  test_support::TestAppOptions options;
  // Builds the folder the second program starts from: the temporary files in its backup folder and
  // a copy of the live database, which holds the pending records.
  options.prepare = [&](const fs::path& program) {
    fs::create_directories(program / "backups");
    for (const auto& left : fs::directory_iterator(aside)) {
      fs::copy_file(left.path(), program / "backups" / left.path().filename());
    }
    backup::online_backup(live(), program / live().filename());
  };
  test_support::TestApp started_again(options);
  const fs::path folder = started_again.config().get_string("BACKUP_PATH");
  // The whole folder is compared: both exports have their final names, no temporary file remains,
  // and the uncommitted 2025 export is gone.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{kCsvName, kPdfName}));
  EXPECT_NE(file_bytes(folder / kCsvName).find("2024-03-01,Rent,Year Test Housing"),
            std::string::npos);
  EXPECT_EQ(formats::pdf::Document(folder / kPdfName).page_count(), 1);
  auto client = started_again.client();
  client->get("/auth/login");
  const std::string page = client->get("/backup/list-backups").body;
  EXPECT_NE(page.find("data-name=\"" + std::string(kCsvName) + "\""), std::string::npos);
  db::Session session(started_again.database());
  // The records are cleared once the files are in place, while the rows stay archived.
  EXPECT_EQ(*session.scalar_int("SELECT COUNT(*) FROM year_close_pending_export"), 0);
  EXPECT_EQ(*session.scalar_int("SELECT COUNT(*) FROM \"transaction\" WHERE archived_year = 2024"),
            5);
}

// A record names files by itself (a restored file's records came from another folder): only a
// year-end export's own temporary name takes the export's name, and never over a file there.
TEST_F(YearCloseHttpTest, AtStartOnlyAClosesOwnTemporaryFileTakesItsName) {
  // The form of a temporary name here: a dot, the final name, sixteen hexadecimal digits and .tmp.
  const std::string own_temporary = "." + std::string(kCsvName) + ".0123456789abcdef.tmp";
  const std::string taken_temporary = "." + std::string(kPdfName) + ".0123456789abcdef.tmp";
  fs::create_directories(backups());
  // Each file contains its own starting name, so its content later shows which file ended up
  // where.
  for (const std::string& name : {std::string("corbalt_backup_20250101_120000.db"), own_temporary,
                                  taken_temporary, std::string(kPdfName)}) {
    base::write_file_atomic(backups() / name, name);
  }
  {
    db::Session session(app_.database());
    backup::create_pending_export_table(session);
    // Three records, each a present name and the name wanted: a database backup that is no
    // temporary export, a genuine temporary file whose target is free, and one whose target
    // already exists.
    session.execute(
        "INSERT INTO year_close_pending_export VALUES ('corbalt_backup_20250101_120000.db', ?), "
        "(?, ?), (?, ?)",
        kPdfName, own_temporary, kCsvName, taken_temporary, kPdfName);
    session.commit();
  }
  backup::publish_committed_exports(app_.database(), backups());
  EXPECT_EQ(file_bytes(backups() / "corbalt_backup_20250101_120000.db"),
            "corbalt_backup_20250101_120000.db");
  // The CSV name now holds the content of the temporary file, so this one was renamed. The PDF
  // name still holds its own, so the existing file was not replaced.
  EXPECT_EQ(file_bytes(backups() / kCsvName), own_temporary);
  EXPECT_EQ(file_bytes(backups() / kPdfName), kPdfName);
}

// Passing false as the last argument selects the plain text summary. The path asked for ends in
// .pdf but the file written ends in .txt, so a caller must use the returned path.
TEST_F(YearCloseHttpTest, PlainTextSummaryWithoutAPdfWriter) {
  db::Session session(app_.database());
  const auto rows = backup::open_rows_of_year(session, 2024);
  const fs::path written =
      backup::generate_pdf_summary(rows, 2024, backups().parent_path() / "summary.pdf",
                                   core::excluded_category_ids(session), "$", false);
  EXPECT_EQ(written.filename(), "summary.txt");
  // The count of 5 includes the transfer while the expenses leave it out, as in the PDF.
  EXPECT_EQ(file_bytes(written), "Year-End Financial Summary - 2024\n" + std::string(50, '=') +
                                     "\n\nANNUAL SUMMARY\n" + std::string(30, '-') +
                                     "\nTotal Transactions: 5\n"
                                     "Total Income:      $3,250.50\n"
                                     "Total Expenses:    $1,245.25\n"
                                     "Net Income:        $2,005.25\n\n\n"
                                     "Generated by Corbalt on 2025-03-15 12:00\n");
}

}  // namespace
}  // namespace backup_test
