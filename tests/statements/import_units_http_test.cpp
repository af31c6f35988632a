// The import is one unit of work, owned by the commit: a failure anywhere inside it leaves
// nothing of it behind, and the preview's plan is what the commit imports by.

#include "statements/import_road_support.h"

namespace {

using import_road::contains;
using test_support::form_token;

class ImportUnitsHttp : public import_road::ImportRoadTest {
 protected:
  std::int64_t count(const std::string& sql) {
    db::Session session(app_.database());
    return session.scalar_int(sql).value_or(-1);
  }
  void execute(const std::string& sql) {
    db::Session session(app_.database());
    session.execute(sql);
    session.commit();
  }
};

// The rows fail as they are written: the category the import made for them goes too, and the
// person reads why with the file still there to try again.
TEST_F(ImportUnitsHttp, AFailureInsideTheImportLeavesNothingOfIt) {
  ASSERT_EQ(count("SELECT COUNT(*) FROM category WHERE name = 'Uncategorized'"), 0);
  execute(
      "CREATE TRIGGER refuse_rows BEFORE INSERT ON \"transaction\" "
      "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  const std::string page =
      import("card.csv", "Date,Description,Amount\n2024-05-01,Shop,-12.50\n2024-05-02,Pay,900\n",
             csv_columns("Card"));
  EXPECT_TRUE(contains(page, "Error committing transactions:")) << page;
  EXPECT_TRUE(contains(page, "the disk is full")) << page;
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM category WHERE name = 'Uncategorized'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM statement_import"), 0);
  EXPECT_FALSE(import_files().empty());
}

// The notice of the file, kept after the rows, cannot take them with it when it fails.
TEST_F(ImportUnitsHttp, TheFilesNoticeFailingKeepsTheRows) {
  execute(
      "CREATE TRIGGER refuse_notice BEFORE INSERT ON statement_import "
      "BEGIN SELECT RAISE(ABORT, 'no notice'); END");
  const std::string page =
      import("card.csv", "Date,Description,Amount\n2024-05-01,Shop,-12.50\n", csv_columns("Card"));
  EXPECT_TRUE(contains(page, "Successfully imported 1 transaction!")) << page;
  EXPECT_EQ(lines_of("Card"), (std::vector<std::string>{"2024-05-01 12.50 expense Shop"}));
}

// The commit imports by the plan the preview made and kept, even where the file read afresh
// would now be planned otherwise: here the line that forced day-first dates is gone.
TEST_F(ImportUnitsHttp, TheCommitImportsByThePreviewsPlan) {
  ASSERT_EQ(upload("dates.csv",
                   "Date,Description,Amount\n13/02/2024,Rent,-700.00\n03/04/2024,Shop,-12.50\n",
                   csv_columns("Current"))
                .status,
            302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "2024-04-03")) << page;
  const std::vector<std::filesystem::path> files = import_files();
  ASSERT_EQ(files.size(), 1u);
  base::write_file_atomic(files.front(), "Date,Description,Amount\n03/04/2024,Shop,-12.50\n", 0600);
  const auto done =
      client_->post_form("/transactions/import-preview",
                         {{"csrf_token", form_token(page)}, {"pending_file", pending_file(page)}});
  ASSERT_EQ(done.status, 302);
  EXPECT_EQ(lines_of("Current"), (std::vector<std::string>{"2024-04-03 12.50 expense Shop"}));
}

// A pending import kept before plans were (none was made for it) is planned by its commit.
TEST_F(ImportUnitsHttp, APendingImportWithoutAPlanIsPlannedByItsCommit) {
  ASSERT_EQ(
      upload("old.csv", "Date,Description,Amount\n2024-05-01,Shop,-12.50\n", csv_columns("Current"))
          .status,
      302);
  const std::vector<std::filesystem::path> files = import_files();
  ASSERT_EQ(files.size(), 1u);
  const auto done = client_->post_form(
      "/transactions/import-preview",
      {{"csrf_token", token()}, {"pending_file", files.front().filename().string()}});
  ASSERT_EQ(done.status, 302);
  EXPECT_TRUE(contains(next_page(done.location()), "Successfully imported 1 transaction!"));
  EXPECT_EQ(lines_of("Current"), (std::vector<std::string>{"2024-05-01 12.50 expense Shop"}));
}

}  // namespace
