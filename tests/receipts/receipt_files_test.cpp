// The receipt file store: safe, contained names that never replace a file and fit the column.

#include "receipts/receipt_files.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/dates.h"
#include "core/settings/config.h"
#include "support/temp_dir.h"

namespace {

TEST(ReceiptFiles, SafeNamesInsideTheReceiptsFolderWithinTheColumn) {
  test_support::TempDir folder;
  core::Config config{core::LoadTimeValues{}};
  // The last part of this path has to be "uploads": stored names start with "uploads/receipts/"
  // and are joined to the temporary folder below to find the file.
  config.set("UPLOAD_FOLDER", (folder.path() / "uploads").string());
  // Both saves fall in the same second, so only a changed name keeps the second from replacing the
  // first.
  const base::FixedClock clock(base::midnight(*base::make_date(2025, 3, 7)) +
                               std::chrono::hours(9));

  // Folder parts are dropped and the space becomes an underscore, while the extension keeps its
  // case.
  const std::string first = receipts::save_receipt_image(config, "../../etc/Kassen Bon.JPG", "a");
  EXPECT_EQ(first, "uploads/receipts/receipt_20250307_090000_Kassen_Bon.JPG");
  const std::string second = receipts::save_receipt_image(config, "Kassen Bon.JPG", "b");
  EXPECT_NE(second, first);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / first));

  const std::string stored =
      receipts::save_receipt_image(config, std::string(300, 'x') + ".pdf", "c");
  // The 300 letters are shortened, never the extension.
  EXPECT_LE(stored.size(), receipts::kStoredPathLimit);
  EXPECT_TRUE(stored.ends_with("x.pdf"));
  EXPECT_EQ(receipts::get_upload_folder(config), folder.path() / "uploads" / "receipts");
}

}  // namespace
