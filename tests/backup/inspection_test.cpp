/*
 * Checks the verdict given on a database file before a restore, and the rules for the folder such
 * files lie in. The inspection tests build real files, alter them or lay side files beside them;
 * inspect_backup_db judges by side files, tables and rows and must leave the file byte for byte as
 * it was. The folder tests cover name containment, the choice of folder, the kind shown for a
 * name, and the listing, whose cached verdicts must change when the file or its side files do.
 */
#include "backup/inspection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "app/program_schema.h"
#include "backup/backup_folders.h"
#include "backup/encrypted_backup.h"
#include "backup_files_fixture.h"
#include "core/settings/config.h"
#include "support/temp_dir.h"

namespace backup {
namespace {

namespace fs = std::filesystem;
using backup_test::file_bytes;
using backup_test::leave_write_log;
using backup_test::make_ledger_file;
using backup_test::program;

TEST(InspectionTest, RefusesWhatCannotBeRestored) {
  test_support::TempDir folder;
  const auto wal = folder.path() / "wal.db";
  make_ledger_file(wal, 1);
  leave_write_log(wal);
  const auto journal = folder.path() / "journal.db";
  make_ledger_file(journal, 1);
  // A single byte that is not zero makes the journal count as unfinished; the next test shows that
  // the same byte in a -wal does not.
  folder.write("journal.db-journal", "x");
  const auto no_category = folder.path() / "nocat.db";
  // The third argument lists the tables to make, so what is left out turns up in the reason.
  make_ledger_file(no_category, 1, "user transaction");
  const auto only_transactions = folder.path() / "bare.db";
  make_ledger_file(only_transactions, 1, "transaction");
  const auto text = folder.write("notes.db", "these are not the rows you are looking for");

  const struct {
    fs::path path;
    std::string reason;
    std::string kind;
  } cases[] = {
      {wal, "an unfinished write log (wal.db-wal) sits beside this file", "write-log"},
      {journal, "an unfinished write log (journal.db-journal) sits beside this file", "write-log"},
      {no_category, "missing tables: category", ""},
      {only_transactions, "missing tables: user, category", ""},
      {text, "file is not a database", ""},
  };
  for (const auto& c : cases) {
    const Inspection result = inspect_backup_db(c.path, program());
    EXPECT_FALSE(result.ok) << c.path;
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.kind, c.kind);
  }
  EXPECT_EQ(file_bytes(text), "these are not the rows you are looking for");
}

// What SQLite would not play back is no unfinished write: an empty log (left by a read-only
// look), one without a whole transaction, an empty or zeroed journal.
TEST(InspectionTest, ALogWithoutATransactionIsNoUnfinishedWrite) {
  test_support::TempDir folder;
  const auto with_log = folder.path() / "log.db";
  make_ledger_file(with_log, 1);
  // A real log is made to take bytes from: 32 bytes of header, then frames of 24 bytes plus a
  // 4096-byte page. The first frame ends at 32 + 24 + 4096 = 4152, so the cut case below holds
  // 4151.
  leave_write_log(with_log);
  const std::string log = file_bytes(folder.path() / "log.db-wal");
  const struct {
    const char* suffix;
    std::string bytes;
  } cases[] = {
      {"-wal", ""},
      {"-wal", "x"},
      {"-wal", log.substr(0, 32)},                  // the header alone
      {"-wal", log.substr(0, 32 + 24 + 4096 - 1)},  // the first frame cut short
      {"-journal", ""},
      {"-journal", std::string(512, '\0')},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto file = folder.path() / ("case" + std::to_string(++n) + ".db");
    make_ledger_file(file, 1);
    base::write_file_atomic(file.string() + c.suffix, c.bytes);
    const Inspection result = inspect_backup_db(file, program());
    EXPECT_TRUE(result.ok) << n << ": " << result.reason;
  }
  // A log whose first frame was changed after it was written holds no whole transaction.
  std::string changed = log;
  // Byte 156 lies in the page of the first frame. Its checksum no longer matches, and as SQLite
  // chains the checksums from frame to frame, playback would stop there and the frames behind it
  // do not count either.
  changed[32 + 24 + 100] ^= 0x01;
  base::write_file_atomic(folder.path() / "log.db-wal", changed);
  EXPECT_TRUE(inspect_backup_db(with_log, program()).ok);
}

TEST(InspectionTest, CountsAndDateRangeWithoutTouchingTheFile) {
  test_support::TempDir folder;
  // A name that would change the URI's meaning if pasted in raw.
  const auto path = folder.path() / "x?mode=rwc#%41.db";
  // Pasted in raw, the part after ? would be read as parameters, the part after # as a fragment,
  // and %41 would become A.
  make_ledger_file(path, 12);
  const std::string before = file_bytes(path);
  const Inspection result = inspect_backup_db(path, program());
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(result.transactions, 12);
  EXPECT_EQ(result.users, 1);
  EXPECT_EQ(result.first, "2024-03-01");
  EXPECT_EQ(result.last, "2024-03-12");
  EXPECT_EQ(file_bytes(path), before);
  // The database is the sole entry, so the look left no -wal, -shm or -journal behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

  const auto empty = folder.path() / "empty.db";
  make_ledger_file(empty, 0);
  const Inspection none = inspect_backup_db(empty, program());
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.transactions, 0);
  EXPECT_FALSE(none.first.has_value());
  EXPECT_FALSE(none.last.has_value());

  const Inspection image = inspect_image(snapshot_image(path), program());
  EXPECT_TRUE(image.ok);
  EXPECT_EQ(image.transactions, 12);
  EXPECT_FALSE(inspect_image("not a database at all", program()).ok);
}

TEST(BackupFoldersTest, ContainmentRule) {
  test_support::TempDir root;
  const auto folder = root.path() / "backups";
  fs::create_directories(folder);
  root.write("backups/kept.db", "x");
  root.write("outside.db", "x");
  fs::create_symlink(root.path() / "outside.db", folder / "link.db");

  // link.db lies in the folder by name but resolves to a file outside it. The backslash is an
  // ordinary character in a POSIX name and is refused all the same.
  for (const std::string name : {"", ".", "..", "../outside.db", "a/b.db", "a\\b.db", "link.db"}) {
    EXPECT_FALSE(contained_backup_path(folder, name).has_value()) << name;
  }
  // The result is the resolved path, hence the comparison with the canonical one. A name that does
  // not exist yet passes the containment check too; existing_backup also wants the file to be
  // there.
  EXPECT_EQ(contained_backup_path(folder, "kept.db"), fs::canonical(folder / "kept.db"));
  EXPECT_TRUE(existing_backup(folder, "kept.db").has_value());
  EXPECT_TRUE(contained_backup_path(folder, "not-yet.db").has_value());
  EXPECT_FALSE(existing_backup(folder, "not-yet.db").has_value());
}

TEST(BackupFoldersTest, PrimaryFolderOfSourceAndInstalledRuns) {
  // The environment variables set below belong to the whole process, so they are unset at the end
  // for the tests that follow.
  const auto folders_for = [](const char* basedir, const char* backup_path) {
    core::LoadTimeValues values;
    values.basedir = basedir;
    core::Config config(values);
    config.set("BACKUP_PATH", backup_path);
    config.set("SECONDARY_BACKUP_PATH", "/mnt/mirror");
    return get_backup_directories(config);
  };
  ::unsetenv("SIMULATE_INSTALLED");
  ::setenv("LOCALAPPDATA", "/data/local", 1);
  EXPECT_EQ(folders_for("/src/corbalt", "/data/backups").primary, "/data/backups");
  EXPECT_EQ(folders_for("/src/corbalt", "").primary, "/src/corbalt/backups");
  EXPECT_EQ(folders_for("/src/corbalt", "").secondary, "/mnt/mirror");
  // A program folder under Program Files counts as installed: BACKUP_PATH is set but passed over
  // in favour of LOCALAPPDATA. SIMULATE_INSTALLED has the same effect on a source tree.
  EXPECT_EQ(folders_for("/c/Program Files/Corbalt", "/data/backups").primary,
            "/data/local/Corbalt/backups");
  ::setenv("SIMULATE_INSTALLED", "1", 1);
  EXPECT_EQ(folders_for("/src/corbalt", "/data/backups").primary, "/data/local/Corbalt/backups");
  ::unsetenv("SIMULATE_INSTALLED");
  ::unsetenv("LOCALAPPDATA");
}

TEST(BackupFoldersTest, KindsByExactName) {
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"corbalt_backup_20250101_120000.db", "Database"},
      {"pre-restore_20250101_120000_2.db", "Database"},
      {"OLD.DB", "Unknown"},
      {"corbalt_backup_20250101_120000.enc", "Encrypted Database"},
      {"corbalt_backup_20250101_120000.enc.tmp", "Unknown"},
      {"corbalt_full_backup_20250101_120000.zip", "Full Backup"},
      {"dump.sql", "SQL Backup"},
      {"year_summary_2024_20250101_120000.pdf", "Year-End Summary"},
      {"year_summary_2024_20250101_120000.txt", "Unknown"},
      {"year_close_2024_20250101_120000.csv", "Year-End Export"},
      {"other.csv", "Unknown"},
  };
  // Case counts here: OLD.DB is Unknown. The suffix alone is enough for dump.sql but not for
  // other.csv.
  for (const auto& c : cases) EXPECT_EQ(backup_kind(c.name), c.kind) << c.name;
}

TEST(BackupFoldersTest, ListingCarriesEachFilesRestoreVerdict) {
  test_support::TempDir folder;
  make_ledger_file(folder.path() / "good.db", 2);
  folder.write("short.enc", "TOLVIXENC1\x01");
  // The sealed text is no database. The listing cannot notice, since without the password it has
  // just the header to go by.
  base::write_file_atomic(folder.path() / "hint.enc",
                          encrypt_image("image", "correct horse", "blue", backup_test::kFastKdf));
  folder.write("notes.txt", "x");
  fs::create_directories(folder.path() / "sub");

  InspectionCache cache(app::program_schema);
  const auto listing = list_backup_files(folder.path(), cache);
  // Five entries lie in the folder; the subdirectory is not listed.
  ASSERT_EQ(listing.size(), 4u);
  std::map<std::string, nlohmann::json> by_name;
  for (const auto& entry : listing) by_name[entry["name"]] = entry;
  EXPECT_EQ(by_name["good.db"]["restore"]["transactions"], 2);
  EXPECT_EQ(by_name["short.enc"]["restore"]["reason"], "the file is cut short");
  EXPECT_EQ(by_name["hint.enc"]["restore"]["hint_set"], true);
  EXPECT_FALSE(by_name["notes.txt"].contains("restore"));
  EXPECT_EQ(by_name["notes.txt"]["type"], "Unknown");

  // A remembered verdict follows the file: a write log beside it, or new bytes in it.
  leave_write_log(folder.path() / "good.db");
  // A cache keyed on the database file alone could miss the log laid beside it, or go on refusing
  // after the log is gone.
  EXPECT_EQ(cache.inspect(folder.path() / "good.db").kind, "write-log");
  fs::remove(folder.path() / "good.db-wal");
  EXPECT_TRUE(cache.inspect(folder.path() / "good.db").ok);
  base::write_file_atomic(folder.path() / "good.db", "no longer a database");
  EXPECT_EQ(cache.inspect(folder.path() / "good.db").reason, "file is not a database");
}

}  // namespace
}  // namespace backup
