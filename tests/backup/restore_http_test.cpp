/*
 * Runs restores from the request to the replaced database file and checks what is left when they
 * succeed, are refused, fail or are killed. A restore inspects the backup, copies the live
 * database to a safety copy and puts the backup in its place; RESTORE_PENDING is then set and
 * pages answer with the restart page. The files involved hold different numbers of rows, so a
 * count tells which one is in place. Further tests start the program on a restored file, or on a
 * folder with the leftovers of a stopped restore.
 */
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "backup/backup_files.h"
#include "backup/encrypted_backup.h"
#include "backup/inspection.h"
#include "backup/restore.h"
#include "backup_files_fixture.h"
#include "backup_http_fixture.h"
#include "base/files.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

namespace fs = std::filesystem;

// The name carries the time of the restore, so tests that use it rely on the fixture's program
// running at that fixed moment.
constexpr const char* kSafetyName = "pre-restore_20250315_120000.db";

// Adds to the HTTP fixture what the restore tests share: recognising the restart page, finding
// files left beside the live database, and making an encrypted backup through the program itself.
class RestoreHttpTest : public BackupHttpTest {
 protected:
  bool restart_page(const test_support::HttpResponse& answer) {
    return answer.status == 200 &&
           answer.body.find("Restart Corbalt to finish the restore") != std::string::npos;
  }
  // Looks beside the live database, since the replacement copy and the decrypted copy are written
  // there. An empty result means the restore cleaned up after itself.
  std::vector<std::string> leftovers() {
    std::vector<std::string> found;
    for (const auto& name : names_in(live().parent_path())) {
      if (name.starts_with(".restore") || base::temporary_file_target(name)) found.push_back(name);
    }
    return found;
  }
  // An ASSERT in a helper leaves the helper and not the test, so a failure here is recorded and
  // the test runs on.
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

  // 4 rows were in the backup and 3 came later. The live file is back at 4, and the safety copy
  // holds 4 + 3 = 7, so it was taken before the replacement.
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
  leave_write_log(backups() / "wal.db");
  make_ledger_file(backups() / "nocat.db", 1, "user transaction");
  base::write_file_atomic(backups() / "full.zip", "PK");
  // This file has the user table alone. The listing shows a name in capitals as Unknown, yet the
  // restore accepts the suffix and the inspection gives the reason.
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
    // A refusal redirects to the list, and its message is shown on the next load of that page.
    EXPECT_EQ(answer.location(), "/backup/list-backups") << c.name;
    EXPECT_NE(list_page().find(c.message), std::string::npos) << c.name;
  }
  EXPECT_EQ(rows_in(live()), 2);
  EXPECT_FALSE(app_.config().get_bool("RESTORE_PENDING"));
  // No safety copy may appear either: the backup is judged before the live database is copied.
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
  // The hint comes from the file and goes into a page, so its markup must be escaped. The typed
  // password must not come back in the HTML, right or wrong.
  EXPECT_NE(wrong.body.find("the &lt;i&gt;usual&lt;/i&gt; one"), std::string::npos);
  EXPECT_EQ(wrong.body.find("incorrect horse"), std::string::npos);

  const auto unlocked = post(unlock, {{"password", "correct horse"}});
  EXPECT_NE(unlocked.body.find("id=\"enc-confirm-count\">5<"), std::string::npos);
  EXPECT_EQ(unlocked.body.find("correct horse"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());

  const std::string restore = std::string("/backup/restore-encrypted/") + kEncryptedName;
  // The unlock before this does not carry over: the password is checked again with this request,
  // and a wrong one leaves the 7 live rows alone.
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
  // The last 16 bytes are the tag, so this one lies in the encrypted body, four bytes before it.
  bytes[bytes.size() - 20] ^= 0x01;
  base::write_file_atomic(backups() / "tampered.enc", bytes);
  // Version 2 is followed by bytes of 1, which would be out of range for log2 N. The message names
  // the newer version, so the version is judged first.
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

TEST(SafetyCopyTest, TakesTheNextFreeNameByCreatingIt) {
  test_support::TempDir folder;
  const auto live = folder.path() / "live.db";
  make_ledger_file(live, 2);
  const auto backups = folder.path() / "backups";
  fs::create_directories(backups);
  // The name is claimed by creating the file, so the first call gets the plain name and the next
  // two get _2 and _3. A check followed by a separate write would leave a gap in which another
  // process could take the name.
  for (const char* expected :
       {kSafetyName, "pre-restore_20250315_120000_2.db", "pre-restore_20250315_120000_3.db"}) {
    const auto copy = backup::make_safety_copy(live, backups, "20250315_120000");
    EXPECT_EQ(copy.filename(), expected);
    EXPECT_EQ(rows_in(copy), 2);
  }
  // A name taken meanwhile by any other file is passed over, never written over.
  folder.write("backups/pre-restore_20250315_130000.db", "someone else's");
  EXPECT_EQ(backup::make_safety_copy(live, backups, "20250315_130000").filename(),
            "pre-restore_20250315_130000_2.db");
  EXPECT_EQ(file_bytes(backups / "pre-restore_20250315_130000.db"), "someone else's");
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
  // The pad of 3000 x 4096 bytes makes about 12 MB to copy. The delays reach from a kill right
  // after the fork to one that may come after the copy is done.
  for (const int delay_us : {0, 2000, 10000, 40000}) {
    // Each round starts from the old database again, since the round before may have put the new
    // one in place.
    fs::copy_file(old_db, live, fs::copy_options::overwrite_existing);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must end in this block. Returning or throwing out of it would run the rest of the
    // test a second time in the copied process, and _exit also skips the exit handlers inherited
    // from the parent.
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
    // A child that has already finished stays as a zombie until this call, so the kill above still
    // meets the right process. After it the child can no longer write to the folder.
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
    // 3 rows are the old database and 20 the new one; another number would be a mixture.
    EXPECT_TRUE(rows == 3 || rows == 20) << rows << " after " << delay_us << " us";
    // A killed process cannot remove its own temporary file, so that is done here, before the next
    // round.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (base::temporary_file_target(entry.path().filename().string())) fs::remove(entry.path());
    }
  }
}

// A backup in the folder holding what the program never makes is refused, saying what; the
// live data stays as it was.
TEST_F(RestoreHttpTest, FilesHoldingWhatTheProgramDoesNotMakeAreRefused) {
  add_rows(2);
  fs::create_directories(backups());
  // What these would do differs. The trigger would delete the other rows on the first insert after
  // the restore. A view cannot be written to like a table. A NOT NULL column without a default,
  // unknown to the program, would make its inserts fail.
  const struct {
    const char* name;
    const char* sql;
    const char* message;
  } cases[] = {
      {"wipe.db",
       R"(CREATE TRIGGER keep_one AFTER INSERT ON "transaction"
          BEGIN DELETE FROM "transaction" WHERE id <> NEW.id; END)",
       "wipe.db is not a Corbalt backup (a trigger Corbalt does not make: keep_one). Nothing was "
       "changed."},
      {"view.db", "DROP TABLE budget; CREATE VIEW budget AS SELECT 1 AS id",
       "view.db is not a Corbalt backup (budget is a view where Corbalt keeps a table)."},
      {"fewer.db", "ALTER TABLE budget DROP COLUMN notes",
       "(the table budget is not as Corbalt makes it: it has no column notes)"},
      {"retyped.db",
       "DROP TABLE learned_tag_association; CREATE TABLE learned_tag_association (id INTEGER "
       "PRIMARY KEY, keyword TEXT NOT NULL, tag TEXT NOT NULL, count TEXT, last_used DATETIME, "
       "owner TEXT NOT NULL)",
       "(the table learned_tag_association is not as Corbalt makes it: it keeps count as TEXT, "
       "not INTEGER, requires a column owner)"},
  };
  for (const auto& c : cases) {
    make_ledger_file(backups() / c.name, 3);
    // The file is a complete ledger until this SQL runs, so the reason reported comes from the
    // change made here.
    run_sql(backups() / c.name, c.sql);
    const auto answer = post(std::string("/backup/restore/") + c.name);
    EXPECT_EQ(answer.location(), "/backup/list-backups") << c.name;
    EXPECT_NE(list_page().find(c.message), std::string::npos) << c.name;
  }
  EXPECT_EQ(rows_in(live()), 2);
  EXPECT_FALSE(app_.config().get_bool("RESTORE_PENDING"));
  for (const auto& name : names_in(backups())) EXPECT_FALSE(name.starts_with("pre-restore_"));
}

// Restores the backup `lay` puts in the backups folder of a program of its own, then starts a
// program on the restored file and the same folder.
std::unique_ptr<test_support::TestApp> restore_then_start(
    const std::string& name, const std::function<void(const fs::path& backups)>& lay,
    std::string& answer) {
  // The first program makes the restore and still exists while the second is built. The prepare
  // function refers to locals of this function, so it must be called while the second program is
  // being constructed, before the return ends.
  test_support::TestApp first;
  auto client = first.client();
  client->get("/auth/login");
  const fs::path backups = first.config().get_string("BACKUP_PATH");
  const fs::path live = first.config().get_string("DATABASE_PATH");
  fs::create_directories(backups);
  lay(backups);
  answer = post(*client, "/backup/restore/" + name).body;
  test_support::TestAppOptions options;
  options.prepare = [&](const fs::path& program) {
    fs::copy(backups, program / "backups");
    // The database file goes over alone, without a -wal, so the second program sees just what the
    // restore put into the file itself.
    fs::copy_file(live, program / live.filename());
  };
  return std::make_unique<test_support::TestApp>(options);
}

std::string text_of(test_support::TestApp& app, const std::string& sql) {
  db::Session session(app.database());
  db::Statement row = session.prepare(sql);
  // The marker keeps a query without rows apart from one that returns an empty text.
  return row.step() ? row.get_text(0) : "<none>";
}

constexpr const char* kCsv = "year_close_2024_20250101_120000.csv";

// What a file may bring and still be restored; what the program makes afresh is its own again
// after the next start, and nothing of the file renames the person's files.
TEST(RestoredFileTest, IsTheProgramsOwnAfterTheNextStart) {
  // lay makes the backup before the restore, and check looks at the program started on the result.
  // Every backup here holds 3 rows, so one expected text serves for the answers.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> lay;
    std::function<void(test_support::TestApp&, const fs::path& backups)> check;
  } cases[] = {
      {"own_names.db",
       [](const fs::path& backups) {
         // These triggers and the email index carry names the program itself uses, with other
         // definitions, and the restore accepts them. ledger_sums_row_insert would set the amounts
         // to 0 and orphan_watch_row_delete would empty the table; one_amount is an index the
         // program does not have.
         make_ledger_file(backups / "own_names.db", 3);
         run_sql(backups / "own_names.db",
                 R"(DROP TRIGGER ledger_sums_row_insert;
                    CREATE TRIGGER ledger_sums_row_insert AFTER INSERT ON "transaction"
                    BEGIN UPDATE "transaction" SET amount = 0; END;
                    CREATE TRIGGER orphan_watch_row_delete AFTER DELETE ON "transaction"
                    BEGIN DELETE FROM "transaction"; END;
                    DROP INDEX ix_user_email; CREATE INDEX ix_user_email ON user (password_hash);
                    CREATE UNIQUE INDEX one_amount ON "transaction" (id, amount);)");
       },
       [](test_support::TestApp& app, const fs::path&) {
         {
           db::Session session(app.database());
           core::Transaction row;
           row.amount = base::Decimal("7.00");
           row.transaction_type = "expense";
           row.description = "after";
           row.category_id = 1;
           core::insert_transaction(session, row);
           session.commit();
         }
         // Three rows of 1 from the ledger and the new 7. With the backup's trigger still in place
         // the insert would have set them to 0.
         EXPECT_EQ(text_of(app, R"(SELECT group_concat(amount) FROM "transaction")"), "1,1,1,7");
         EXPECT_EQ(text_of(app, "SELECT sql FROM sqlite_master WHERE name = 'ix_user_email'"),
                   R"(CREATE UNIQUE INDEX ix_user_email ON "user" (email))");
         EXPECT_EQ(text_of(app, "SELECT count(*) FROM sqlite_master WHERE name = 'one_amount'"),
                   "0");
         EXPECT_NE(text_of(app,
                           "SELECT sql FROM sqlite_master WHERE name = "
                           "'orphan_watch_row_delete'")
                       .find("INSERT INTO orphan_watch"),
                   std::string::npos);
       }},
      {"exports.db",
       [](const fs::path& backups) {
         make_ledger_file(backups / "exports.db", 3);
         base::write_file_atomic(backups / kPlainName, "the person's backup");
         base::write_file_atomic(backups / kCsv, "the person's export");
         // The planted row pairs the person's backup with the person's export. If it were carried
         // out as a pending rename, the backup would vanish from its own name and the export would
         // be overwritten.
         run_sql(backups / "exports.db",
                 std::string("CREATE TABLE year_close_pending_export (temporary_name TEXT PRIMARY "
                             "KEY, final_name TEXT NOT NULL); INSERT INTO "
                             "year_close_pending_export VALUES ('") +
                     kPlainName + "', '" + kCsv + "')");
       },
       [](test_support::TestApp& app, const fs::path& backups) {
         EXPECT_EQ(file_bytes(backups / kPlainName), "the person's backup");
         EXPECT_EQ(file_bytes(backups / kCsv), "the person's export");
         EXPECT_EQ(text_of(app, "SELECT count(*) FROM year_close_pending_export"), "0");
       }},
      {"looked_at.db",
       [](const fs::path& backups) {
         const fs::path file = backups / "looked_at.db";
         make_ledger_file(file, 3);
         // Another program's read-only look leaves its empty log and its index beside the file.
         sqlite3* reader = nullptr;
         sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
         sqlite3_exec(reader, R"(SELECT count(*) FROM "transaction")", nullptr, nullptr, nullptr);
         sqlite3_close(reader);
         // The read may leave no log at all, so an empty one is laid there if needed. An empty log
         // is no unfinished write, so the restore goes ahead.
         if (!fs::exists(file.string() + "-wal"))
           base::write_file_atomic(file.string() + "-wal", "");
         base::write_file_atomic(file.string() + "-shm", std::string(32768, '\0'));
       },
       [](test_support::TestApp& app, const fs::path&) {
         EXPECT_EQ(text_of(app, R"(SELECT count(*) FROM "transaction")"), "3");
       }},
      {"older.db",
       [](const fs::path& backups) {
         make_ledger_file(backups / "older.db", 3);
         // These columns may be missing, unlike the notes column of budget in the refusal test
         // above. carried_amount is put back under a type of the file's own, FLOAT.
         run_sql(backups / "older.db",
                 R"(ALTER TABLE "transaction" DROP COLUMN income_source_id;
                    ALTER TABLE user DROP COLUMN setup_checklist_dismissed_at;
                    ALTER TABLE budget DROP COLUMN carried_amount;
                    ALTER TABLE budget ADD COLUMN carried_amount FLOAT DEFAULT 0;)");
       },
       [](test_support::TestApp& app, const fs::path&) {
         // Counting a column leaves out nulls: the column exists again, and the 3 restored rows
         // have no value in it. The FLOAT type checked next is accepted and kept as it was.
         EXPECT_EQ(text_of(app, R"(SELECT count(income_source_id) FROM "transaction")"), "0");
         EXPECT_EQ(text_of(app,
                           "SELECT type FROM pragma_table_info('budget') "
                           "WHERE name = 'carried_amount'"),
                   "FLOAT");
       }},
  };
  for (const auto& c : cases) {
    std::string answer;
    auto started = restore_then_start(c.name, c.lay, answer);
    EXPECT_NE(answer.find(std::string("Restored 3 transactions from ") + c.name), std::string::npos)
        << c.name << ": " << answer.substr(0, 3000);
    c.check(*started, started->config().get_string("BACKUP_PATH"));
  }
}

// A restore that cannot put the backup in place (a reader holds the log's commits, or the copy
// finds no room) leaves the live file and its log whole, says so truthfully, and the program
// goes on writing; after its exit the file alone holds every commit.
TEST(RestoreOnAFullDiskTest, LeavesTheLiveFileAndItsLogWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  test_support::TempDir small;
  if (::mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=24m") != 0) {
    GTEST_SKIP() << "no small file system could be mounted: " << std::strerror(errno);
  }
  // Declared after the folder, so it is destroyed first and the folder goes with nothing mounted
  // on it. MNT_DETACH lets the unmount succeed even while a file there is still open, as after a
  // failed assertion.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small.path()};

  const struct {
    const char* label;
    bool reader_holds_log;
    const char* why;
  } cases[] = {
      {"a reader holds the log", true, "another program holds the file open for reading"},
      {"no room for the copy", false, "No space left on device"},
  };
  int round = 0;
  for (const auto& c : cases) {
    const fs::path live = small.path() / std::to_string(++round) / "corbalt.db";
    fs::create_directories(live.parent_path());
    long long expected = 0;
    {
      test_support::TestAppOptions options;
      // Path and URI must name the same file. BACKUP_PATH is not overridden, so the live database
      // moves to the small file system and the backups do not.
      options.overrides = {{"DATABASE_PATH", core::SettingValue(live.string())},
                           {"DATABASE_URI", core::SettingValue("sqlite:///" + live.string())}};
      test_support::TestApp app(options);
      auto client = app.client();
      client->get("/auth/login");
      const fs::path backups = app.config().get_string("BACKUP_PATH");
      fs::create_directories(backups);
      make_ledger_file(backups / kPlainName, 3);
      // Larger than the room left on the small file system.
      run_sql(backups / kPlainName,
              "CREATE TABLE pad (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
              "FROM n WHERE i < 700) INSERT INTO pad SELECT randomblob(4096) FROM n;");

      // A snapshot taken before the commits keeps them in the log.
      sqlite3* reader = nullptr;
      ASSERT_EQ(sqlite3_open_v2(live.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
      // BEGIN alone takes no snapshot; the first read does. While it is held, SQLite cannot move
      // later commits out of the log into the file.
      sqlite3_exec(reader, R"(BEGIN; SELECT count(*) FROM "transaction";)", nullptr, nullptr,
                   nullptr);
      for (int commit = 0; commit < 20; ++commit) {
        db::Session session(app.database());
        for (int i = 0; i < 50; ++i) {
          core::Transaction row;
          row.amount = base::Decimal("2.50");
          row.transaction_type = "expense";
          row.description = "kept in the log";
          row.category_id = *session.scalar_int("SELECT MIN(id) FROM category");
          core::insert_transaction(session, row);
        }
        session.commit();
      }
      expected = rows_in(live);
      ASSERT_EQ(expected, 1000);
      // 20 commits of 50 rows make the 1000. The log must not be empty, or the test would not show
      // that commits held there survive.
      ASSERT_GT(fs::file_size(live.string() + "-wal"), 0u);
      if (!c.reader_holds_log) {
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        reader = nullptr;
        // Fill the file system but for less room than the backup needs.
        const auto room = fs::space(small.path()).available;
        // Leaves 1 MiB free. The backup's pad alone takes 700 x 4096 = 2,867,200 bytes, so the
        // copy runs out of space.
        base::write_file_atomic(small.path() / "filler", std::string(room - 1024 * 1024, 'x'));
      }

      const auto answer = post(*client, std::string("/backup/restore/") + kPlainName);
      EXPECT_EQ(answer.location(), "/backup/list-backups") << c.label;
      const std::string page = client->get("/backup/list-backups").body;
      EXPECT_NE(page.find("Could not replace the database ("), std::string::npos) << c.label;
      const auto said = page.find("Could not replace the database (");
      EXPECT_NE(page.find(c.why), std::string::npos)
          << c.label << ": " << page.substr(said == std::string::npos ? 0 : said, 400);
      EXPECT_NE(page.find("Your current data is unchanged"), std::string::npos) << c.label;
      EXPECT_FALSE(app.config().get_bool("RESTORE_PENDING")) << c.label;
      // SQLite removes the log when the last connection closes, so a reader still open would leave
      // it behind after the program's exit.
      if (reader) sqlite3_close(reader);
      EXPECT_EQ(rows_in(live), expected) << c.label;
      // The program writes on.
      {
        db::Session session(app.database());
        session.execute(R"(UPDATE "transaction" SET description = 'still here' WHERE id = 1)");
        session.commit();
      }
      for (const auto& name : fs::directory_iterator(live.parent_path())) {
        EXPECT_FALSE(base::temporary_file_target(name.path().filename().string())) << c.label;
      }
      fs::remove(small.path() / "filler");
    }
    // The program has closed by now. With no log left, the count comes from the database file
    // alone.
    EXPECT_FALSE(fs::exists(live.string() + "-wal")) << c.label;
    EXPECT_EQ(rows_in(live), expected) << c.label;
  }
}

// Two restores at once: one puts its backup in place, the other is refused or meets the restart
// page; no answer names a backup that is not the one in place, and each safety copy is its own.
TEST_F(RestoreHttpTest, TwoRestoresAtOnceRestoreOne) {
  add_rows(5);
  fs::create_directories(backups());
  const std::array<std::string, 2> names = {"first.db", "second.db"};
  // 30, 28 and the live 5 all differ, so a row count identifies the file.
  make_ledger_file(backups() / names[0], 30);
  make_ledger_file(backups() / names[1], 28);
  for (const auto& name : names) {
    // The pad of about 8 MB lengthens the copying, which gives the two requests time to overlap.
    run_sql(backups() / name,
            "CREATE TABLE pad (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 2000) INSERT INTO pad SELECT randomblob(4096) FROM n;");
  }
  std::array<std::unique_ptr<test_support::HttpClient>, 2> clients = {app_.client(), app_.client()};
  std::array<std::string, 2> tokens;
  // Tokens are fetched before the threads start: once one restore is through, the login page
  // answers with the restart page.
  for (int i = 0; i < 2; ++i) {
    clients[i]->get("/auth/login");
    tokens[i] = backup_test::token(*clients[i]);
  }
  std::array<std::string, 2> answers;
  {
    // The jthreads join at the end of this block, so both answers are complete when they are read.
    // Each thread writes its own slot, and i is captured by value because the loop changes it.
    std::vector<std::jthread> browsers;
    for (int i = 0; i < 2; ++i) {
      browsers.emplace_back([&, i] {
        answers[i] =
            clients[i]->post_form("/backup/restore/" + names[i], {{"csrf_token", tokens[i]}}).body;
      });
    }
  }
  const long long rows = rows_in(live());
  ASSERT_TRUE(rows == 30 || rows == 28) << rows;
  const std::string& in_place = rows == 30 ? names[0] : names[1];
  const std::string& other = rows == 30 ? names[1] : names[0];
  // The request that lost may show a refusal or the restart page, but must not claim that its own
  // backup was restored.
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.find("from " + other), std::string::npos) << answer.substr(0, 3000);
  }
  // Either request may be the one that won, so the two answers are searched together.
  EXPECT_NE((answers[0] + answers[1])
                .find("Restored " + std::to_string(rows) + " transactions from " + in_place),
            std::string::npos);
  int safety_copies = 0;
  for (const auto& name : names_in(backups())) {
    if (!name.starts_with("pre-restore_")) continue;
    ++safety_copies;
    EXPECT_EQ(rows_in(backups() / name), 5) << name;
  }
  // One copy with the 5 original rows: the losing request left none, neither of the old data nor
  // of the restored data.
  EXPECT_EQ(safety_copies, 1);
}

// A restore stopped midway leaves its copy (and SQLite's side files of it) or an encrypted
// backup's decrypted copy beside the live file; the next start removes them, and nothing else.
TEST(UnfinishedRestoreTest, WhatAStoppedRestoreLeftGoesAtTheNextStart) {
  // The names follow a strict pattern: a dot, the live file's name, 16 hex digits and .tmp, with a
  // side-file suffix allowed; or .restore-enc-, 16 hex digits and .tmp.
  const std::vector<std::string> left = {
      ".tolvix_demo.db.0123456789abcdef.tmp", ".tolvix_demo.db.0123456789abcdef.tmp-journal",
      ".tolvix_demo.db.fedcba9876543210.tmp-wal", ".restore-enc-0123456789abcdef.tmp"};
  // These come close to the pattern but miss it: another file's name, no hex digits, no leading
  // dot.
  const std::vector<std::string> kept = {".notes.txt.0123456789abcdef.tmp",
                                         ".restore-enc-notes.tmp", "tolvix_demo.db.tmp"};
  test_support::TestAppOptions options;
  options.prepare = [&](const fs::path& program) {
    for (const auto& names : {left, kept}) {
      for (const auto& name : names) base::write_file_atomic(program / name, "x");
    }
  };
  test_support::TestApp app(options);
  const fs::path folder = fs::path(app.config().get_string("DATABASE_PATH")).parent_path();
  // The names in left are built on the live file's name, so the checks below mean something only
  // if that is the name in use.
  ASSERT_EQ(fs::path(app.config().get_string("DATABASE_PATH")).filename(), "tolvix_demo.db");
  for (const auto& name : left) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

}  // namespace
}  // namespace backup_test
