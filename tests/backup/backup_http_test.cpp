#include <zip.h>

#include <set>

#include "backup/encrypted_backup.h"
#include "backup_files_fixture.h"
#include "backup_http_fixture.h"
#include "base/files.h"
#include "base/settings_file.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlainName = "corbalt_backup_20250315_120000.db";
constexpr const char* kEncryptedName = "corbalt_backup_20250315_120000.enc";

void write(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  base::write_file_atomic(path, content);
}

std::set<std::string> zip_entries(const fs::path& path) {
  std::set<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.insert(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(archive);
  return names;
}

using BackupFilesHttpTest = BackupHttpTest;

TEST_F(BackupFilesHttpTest, PlainBackupIsListedDownloadedAndDeletedWithItsTwin) {
  add_rows(3);
  test_support::TempDir secondary;
  app_.config().set("SECONDARY_BACKUP_PATH", secondary.path().string());

  const auto made = post("/backup/backup-database");
  EXPECT_EQ(made.location(), "/backup/list-backups");
  const std::string page = list_page();
  EXPECT_NE(page.find("Database backup created successfully in primary location: " +
                      std::string(kPlainName)),
            std::string::npos);
  EXPECT_NE(page.find("Backup also created in secondary location: " + secondary.path().string()),
            std::string::npos);
  EXPECT_NE(page.find("3 transactions"), std::string::npos);
  EXPECT_EQ(rows_in(backups() / kPlainName), 3);
  EXPECT_EQ(file_bytes(secondary.path() / kPlainName), file_bytes(backups() / kPlainName));

  const auto download = client_->get(std::string("/backup/download-backup/") + kPlainName);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, file_bytes(backups() / kPlainName));
  EXPECT_EQ(download.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(
      download.header("Content-Disposition"),
      std::string("attachment; filename=\"") + kPlainName + "\"; filename*=UTF-8''" + kPlainName);

  EXPECT_EQ(post(std::string("/backup/delete-backup/") + kPlainName).location(),
            "/backup/list-backups");
  EXPECT_NE(list_page().find("Backup file deleted successfully: " + std::string(kPlainName)),
            std::string::npos);
  EXPECT_FALSE(fs::exists(backups() / kPlainName));
  EXPECT_FALSE(fs::exists(secondary.path() / kPlainName));
}

TEST_F(BackupFilesHttpTest, NamesOutsideTheFolderAreNotFound) {
  base::write_file_atomic(backups().parent_path() / "secret.db", "private");
  fs::create_directories(backups());
  fs::create_symlink(backups().parent_path() / "secret.db", backups() / "link.db");
  for (const std::string name : {"a%5Csecret.db", "link.db", "gone.db"}) {
    const auto answer = client_->get("/backup/download-backup/" + name);
    EXPECT_EQ(answer.location(), "/backup/list-backups") << name;
    EXPECT_NE(list_page().find("Backup file not found: "), std::string::npos) << name;
    post("/backup/delete-backup/" + name);
  }
  // A slash, even encoded, never reaches the handler; nor does a dot segment.
  EXPECT_EQ(client_->get("/backup/download-backup/%2E%2E%2Fsecret.db").status, 404);
  EXPECT_EQ(client_->get("/backup/download-backup/..").status, 404);
  EXPECT_TRUE(fs::exists(backups().parent_path() / "secret.db"));
  EXPECT_TRUE(fs::is_symlink(backups() / "link.db"));
}

TEST_F(BackupFilesHttpTest, FormsWithoutTheirTokenChangeNothing) {
  fs::create_directories(backups());
  base::write_file_atomic(backups() / "keep.db", "x");
  client_->post_form("/backup/backup-database", {});
  client_->post_form("/backup/backup-full", {{"csrf_token", "stale"}});
  client_->post_form("/backup/delete-backup/keep.db", {});
  client_->post_form("/backup/settings", {{"secondary_backup_path", "/tmp"}});
  EXPECT_EQ(names_in(backups()), std::vector<std::string>{"keep.db"});
  EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), "");
}

TEST_F(BackupFilesHttpTest, EncryptedBackupIsRefusedBeforeWritingOrListedWithItsHint) {
  add_rows(2);
  post("/backup/backup-database",
       {{"encrypt", "1"}, {"password", "short"}, {"password_confirm", "short"}});
  EXPECT_NE(list_page().find("No backup was made. The password must be at least 8 characters."),
            std::string::npos);
  EXPECT_TRUE(names_in(backups()).empty());

  post("/backup/backup-database", {{"encrypt", "1"},
                                   {"password", "correct horse"},
                                   {"password_confirm", "correct horse"},
                                   {"hint", "  <b>stable</b>  "}});
  EXPECT_EQ(names_in(backups()), std::vector<std::string>{kEncryptedName});
  const std::string page = list_page();
  EXPECT_NE(page.find("Encrypted backup created successfully in primary location: " +
                      std::string(kEncryptedName)),
            std::string::npos);
  EXPECT_NE(page.find("Hint: &lt;b&gt;stable&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(backup::read_header(backups() / kEncryptedName).hint, "<b>stable</b>");
  // The clear image never reaches the disk: the file decrypts to a database of the two rows.
  const std::string image = backup::decrypt_file(backups() / kEncryptedName, "correct horse");
  base::write_file_atomic(backups().parent_path() / "check.db", image);
  EXPECT_EQ(rows_in(backups().parent_path() / "check.db"), 2);
}

TEST_F(BackupFilesHttpTest, PasswordFieldsWithoutEncryptMakeAPlainCopy) {
  post("/backup/backup-database", {{"password", "correct horse"}, {"password_confirm", "x"}});
  EXPECT_EQ(names_in(backups()), std::vector<std::string>{kPlainName});
}

TEST_F(BackupFilesHttpTest, SecondaryFolderThatCannotBeWrittenOnlyWarns) {
  test_support::TempDir place;
  const auto blocker = place.write("a-file", "x");
  app_.config().set("SECONDARY_BACKUP_PATH", (blocker / "sub").string());
  post("/backup/backup-database");
  // The folder cannot be made, so the plain backup fails as a whole; the full backup warns.
  post("/backup/backup-full");
  const std::string page = list_page();
  EXPECT_NE(page.find("Warning: Could not create secondary backup directory: "), std::string::npos);
  EXPECT_NE(page.find("Full application backup created successfully in primary location: "),
            std::string::npos);
}

TEST_F(BackupFilesHttpTest, FullBackupLeavesOutSecretsDataAndEveryBackupFolder) {
  const fs::path program = app_.folder();
  test_support::TempDir scratch;
  write(program / ".env", "SECRET_KEY=x\n");
  write(program / "secret.key", "k");
  write(program / "config" / "working_key.json", "{}");
  write(program / "notes" / "readme.txt", "hello");
  write(program / "notes" / "sheet.gsheet", "{}");
  write(program / "backups" / "old.db", "x");
  write(program / ".git" / "HEAD", "ref");
  // A backups folder under another name inside the program folder.
  const fs::path kept = program / "kept";
  app_.config().set("BACKUP_PATH", kept.string());
  write(kept / "older.db", "x");

  post("/backup/backup-full");
  const fs::path zip = kept / "corbalt_full_backup_20250315_120000.zip";
  ASSERT_TRUE(fs::exists(zip)) << list_page();
  const auto entries = zip_entries(zip);
  EXPECT_TRUE(entries.contains("notes/readme.txt"));
  for (const std::string name :
       {".env", "secret.key", "config/working_key.json", "notes/sheet.gsheet", "backups/old.db",
        ".git/HEAD", "kept/older.db", "tolvix_demo.db",
        "kept/corbalt_full_backup_20250315_120000.zip"}) {
    EXPECT_FALSE(entries.contains(name)) << name;
  }
}

TEST_F(BackupFilesHttpTest, SettingsSaveClearAndRefuse) {
  const fs::path settings_file = app_.config().load_time().user_settings_file;
  test_support::TempDir place;
  const fs::path target = place.path() / "mirror";

  post("/backup/settings", {{"secondary_backup_path", "  " + target.string() + " "}});
  EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), target.string());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(names_in(target).empty());  // the write probe left nothing behind
  const auto saved = base::read_settings_file(settings_file);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back().key, "SECONDARY_BACKUP_PATH");
  EXPECT_EQ(saved.back().value, target.string());
  EXPECT_NE(client_->get("/backup/settings")
                .body.find("Secondary backup path set to: " + target.string()),
            std::string::npos);

  const struct {
    std::string value;
    std::string message;
  } refused[] = {
      {target.string() + "\nALLOW_LAN_ACCESS=True", "cannot contain line breaks"},
      {place.write("plain-file", "x").string(), "Unable to create secondary backup directory: "},
  };
  for (const auto& c : refused) {
    post("/backup/settings", {{"secondary_backup_path", c.value}});
    EXPECT_NE(client_->get("/backup/settings").body.find(c.message), std::string::npos) << c.value;
    EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), target.string());
  }

  post("/backup/settings", {{"secondary_backup_path", ""}});
  EXPECT_NE(client_->get("/backup/settings").body.find("Secondary backup path cleared"),
            std::string::npos);
  EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), "");
  EXPECT_EQ(base::read_settings_file(settings_file).back().value, "");
}

}  // namespace
}  // namespace backup_test
