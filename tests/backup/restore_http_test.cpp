#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "backup/backup_files.h"
#include "backup/encrypted_backup.h"
#include "backup/inspection.h"
#include "backup/restore.h"
#include "backup_files_fixture.h"
#include "backup_http_fixture.h"
#include "base/files.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlainName = "corbalt_backup_20250315_120000.db";
constexpr const char* kEncryptedName = "corbalt_backup_20250315_120000.enc";
constexpr const char* kSafetyName = "pre-restore_20250315_120000.db";

class RestoreHttpTest : public BackupHttpTest {
 protected:
  bool restart_page(const test_support::HttpResponse& answer) {
    return answer.status == 200 &&
           answer.body.find("Restart Corbalt to finish the restore") != std::string::npos;
  }
  std::vector<std::string> leftovers() {
    std::vector<std::string> found;
    for (const auto& name : names_in(live().parent_path())) {
      if (name.starts_with(".restore") || base::temporary_file_target(name)) found.push_back(name);
    }
    return found;
  }
  void make_encrypted(const std::string& password, const std::string& hint) {
    post(
        "/backup/backup-database",
        {{"encrypt", "1"}, {"password", password}, {"password_confirm", password}, {"hint", hint}});
    ASSERT_TRUE(fs::exists(backups() / kEncryptedName));
  }
};

TEST_F(RestoreHttpTest, PlainRestoreGivesBackTheBackedUpRowsBehindASafetyCopy) {
  add_rows(4, "kept");
  post("/backup/backup-database");
  add_rows(3, "later");
  const auto answer = post(std::string("/backup/restore/") + kPlainName);
  ASSERT_TRUE(restart_page(answer)) << answer.status << answer.body.substr(0, 400);
  EXPECT_NE(answer.body.find("Restored 4 transactions from " + std::string(kPlainName)),
            std::string::npos);
  EXPECT_NE(answer.body.find(kSafetyName), std::string::npos);

  EXPECT_EQ(rows_in(live()), 4);
  EXPECT_EQ(rows_in(backups() / kSafetyName), 7);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(app_.config().get_bool("RESTORE_PENDING"));
  // Every page now answers the restart page; static files are still served.
  for (const char* path : {"/transactions/", "/auth/login", "/backup/list-backups"}) {
    EXPECT_TRUE(restart_page(client_->get(path))) << path;
  }
  EXPECT_EQ(client_->get("/static/js/backups.js").status, 200);
}

TEST_F(RestoreHttpTest, RefusalsChangeNothing) {
  add_rows(2);
  fs::create_directories(backups());
  make_ledger_file(backups() / "wal.db", 1);
  base::write_file_atomic(backups() / "wal.db-wal", "x");
  make_ledger_file(backups() / "nocat.db", 1, "user transaction");
  base::write_file_atomic(backups() / "full.zip", "PK");
  make_ledger_file(backups() / "OLD.DB", 1, "user");
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"missing.db", "That backup file was not found."},
      {"full.zip", "Only a .db data backup can be restored. Zip and SQL files cannot be."},
      {"wal.db",
       "wal.db cannot be restored: an unfinished write log (wal.db-wal) sits beside this file. "
       "Make a fresh backup from inside the app instead, and restore that one. Nothing was "
       "changed."},
      {"nocat.db",
       "nocat.db is not a Corbalt backup (missing tables: category). Nothing was changed."},
      // Capitals are accepted as a database name and then inspected.
      {"OLD.DB", "OLD.DB is not a Corbalt backup (missing tables: transaction, category)."},
  };
  for (const auto& c : cases) {
    const auto answer = post("/backup/restore/" + c.name);
    EXPECT_EQ(answer.location(), "/backup/list-backups") << c.name;
    EXPECT_NE(list_page().find(c.message), std::string::npos) << c.name;
  }
  EXPECT_EQ(rows_in(live()), 2);
  EXPECT_FALSE(app_.config().get_bool("RESTORE_PENDING"));
  for (const auto& name : names_in(backups())) EXPECT_FALSE(name.starts_with("pre-restore_"));
}

TEST_F(RestoreHttpTest, EncryptedRestoreUnlocksThenRestoresWithThePasswordAgain) {
  add_rows(5);
  make_encrypted("correct horse", "the <i>usual</i> one");
  add_rows(2);
  const std::string unlock = std::string("/backup/restore-encrypted/") + kEncryptedName + "/unlock";

  const auto wrong = post(unlock, {{"password", "incorrect horse"}});
  EXPECT_EQ(wrong.status, 200);
  EXPECT_NE(wrong.body.find("Wrong password, or the file is damaged."), std::string::npos);
  EXPECT_NE(wrong.body.find("the &lt;i&gt;usual&lt;/i&gt; one"), std::string::npos);
  EXPECT_EQ(wrong.body.find("incorrect horse"), std::string::npos);

  const auto unlocked = post(unlock, {{"password", "correct horse"}});
  EXPECT_NE(unlocked.body.find("id=\"enc-confirm-count\">5<"), std::string::npos);
  EXPECT_EQ(unlocked.body.find("correct horse"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());

  const std::string restore = std::string("/backup/restore-encrypted/") + kEncryptedName;
  const auto refused = post(restore, {{"password", "nope nope"}});
  EXPECT_NE(refused.body.find("Wrong password, or the file is damaged. Nothing was changed."),
            std::string::npos);
  EXPECT_EQ(rows_in(live()), 7);

  const auto answer = post(restore, {{"password", "correct horse"}});
  ASSERT_TRUE(restart_page(answer)) << answer.body.substr(0, 400);
  EXPECT_EQ(rows_in(live()), 5);
  EXPECT_EQ(rows_in(backups() / kSafetyName), 7);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RestoreHttpTest, DamagedEncryptedFilesAreRefused) {
  add_rows(1);
  make_encrypted("correct horse", "");
  std::string bytes = file_bytes(backups() / kEncryptedName);
  bytes[bytes.size() - 20] ^= 0x01;
  base::write_file_atomic(backups() / "tampered.enc", bytes);
  base::write_file_atomic(backups() / "newer.enc", "TOLVIXENC1\x02" + std::string(60, '\x01'));

  const auto tampered =
      post("/backup/restore-encrypted/tampered.enc", {{"password", "correct horse"}});
  EXPECT_NE(tampered.body.find("Wrong password, or the file is damaged. Nothing was changed."),
            std::string::npos);
  post("/backup/restore-encrypted/newer.enc/unlock", {{"password", "correct horse"}});
  EXPECT_NE(list_page().find("newer.enc cannot be restored: made by a newer version of Corbalt. "
                             "Nothing was changed."),
            std::string::npos);
  post("/backup/restore-encrypted/plain.db/unlock", {{"password", "correct horse"}});
  EXPECT_NE(list_page().find("That backup file was not found."), std::string::npos);
  EXPECT_EQ(rows_in(live()), 1);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(app_.config().get_bool("RESTORE_PENDING"));
}

TEST(SafetyCopyTest, TakesTheNextFreeNumber) {
  test_support::TempDir folder;
  EXPECT_EQ(backup::safety_copy_path(folder.path(), "20250315_120000").filename(), kSafetyName);
  folder.write(kSafetyName, "x");
  EXPECT_EQ(backup::safety_copy_path(folder.path(), "20250315_120000").filename(),
            "pre-restore_20250315_120000_2.db");
  folder.write("pre-restore_20250315_120000_2.db", "x");
  EXPECT_EQ(backup::safety_copy_path(folder.path(), "20250315_120000").filename(),
            "pre-restore_20250315_120000_3.db");
}

// A process killed while it replaces the database leaves the old file or the new one, whole.
TEST(ReplaceFaultTest, KilledMidReplaceLeavesOneWholeDatabase) {
  test_support::TempDir folder;
  const auto old_db = folder.path() / "old.db";
  const auto new_db = folder.path() / "new.db";
  const auto live = folder.path() / "live.db";
  make_ledger_file(old_db, 3);
  make_ledger_file(new_db, 20);
  // Pad the new file so a copy takes long enough to be caught in the middle.
  run_sql(new_db,
          "CREATE TABLE pad (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
          "SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO pad SELECT randomblob(4096) "
          "FROM n;");
  for (const int delay_us : {0, 2000, 10000, 40000}) {
    fs::copy_file(old_db, live, fs::copy_options::overwrite_existing);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        backup::replace_file_atomically(new_db, live);
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    usleep(static_cast<useconds_t>(delay_us));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(backup::read_only_uri(live).c_str(), &handle,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
              SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(handle);
    const long long rows = rows_in(live);
    EXPECT_TRUE(rows == 3 || rows == 20) << rows << " after " << delay_us << " us";
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (base::temporary_file_target(entry.path().filename().string())) fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace backup_test
