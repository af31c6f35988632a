/*
 * Drives the backup pages over HTTP against a running test program and checks both what the pages
 * say and what ends up on disk. The fixture fixes the clock at noon on 15 March 2025, so the tests
 * know the name of a new backup beforehand. Its post helper first loads the backup list for a form
 * token and then sends the form; the outcome is read from the next page, the folder listing, a row
 * count or the entries of the zip. The test of leftover temporary files starts a program of its
 * own, because those files must be in place before the start.
 */
#include <zip.h>

#include <sys/stat.h>

#include <map>

#include "backup/encrypted_backup.h"
#include "backup_files_fixture.h"
#include "backup_http_fixture.h"
#include "base/files.h"
#include "base/settings_file.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders first, so a test can name a nested file such as
// config/working_key.json in one call. Content already at the path is replaced.
void write(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  base::write_file_atomic(path, content);
}

// What the tests compare for one zip entry. For a symbolic link the content is the path it points
// to, so link must be checked as well to tell it from a small text file.
struct ZipEntry {
  std::string content;
  bool link = false;
};

// Every entry of the zip by name, with its content (a link's is its target).
std::map<std::string, ZipEntry> zip_entries(const fs::path& path) {
  std::map<std::string, ZipEntry> entries;
  int error = 0;
  // An archive that cannot be opened gives an empty map rather than an error, so callers first
  // assert that an expected name is present; checks for absent names alone would pass on a missing
  // zip.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return entries;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0)); ++i) {
    // The map copies the name into its own key, which keeps it usable after the archive is closed.
    // Two entries of one name would share a slot, the later one overwriting the earlier.
    ZipEntry& entry = entries[zip_get_name(archive, i, 0)];
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, i, 0, &system, &attributes);
    // The high 16 bits hold a Unix file mode only when the entry says it was made on Unix, hence
    // the first test. A link of mode 0120777, masked with S_IFMT, leaves 0120000, which is
    // S_IFLNK; a regular file leaves 0100000.
    entry.link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    // The string is sized to the uncompressed length first, because zip_fread writes straight into
    // its buffer and does not grow it.
    entry.content.resize(stat.size);
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, entry.content.data(), stat.size);
    zip_fclose(file);
  }
  // Closes the archive without writing anything back, which is all a reader needs.
  zip_discard(archive);
  return entries;
}

using BackupFilesHttpTest = BackupHttpTest;

// Follows one plain backup through its whole life: made, listed, downloaded and deleted. The
// secondary folder is set directly in the configuration, so this test does not depend on the
// settings form.
TEST_F(BackupFilesHttpTest, PlainBackupIsListedDownloadedAndDeletedWithItsTwin) {
  add_rows(3);
  test_support::TempDir secondary;
  app_.config().set("SECONDARY_BACKUP_PATH", secondary.path().string());

  const auto made = post("/backup/backup-database");
  EXPECT_EQ(made.location(), "/backup/list-backups");
  // One copy of the page serves all the message checks below, since they concern the outcome of
  // the same request.
  const std::string page = list_page();
  EXPECT_NE(page.find("Database backup created successfully in primary location: " +
                      std::string(kPlainName)),
            std::string::npos);
  EXPECT_NE(page.find("Backup also created in secondary location: " + secondary.path().string()),
            std::string::npos);
  EXPECT_NE(page.find("3 transactions"), std::string::npos);
  // The three rows are counted through a separate read-only connection, so the check does not rest
  // on the count shown on the page. The twin is then compared byte for byte.
  EXPECT_EQ(rows_in(backups() / kPlainName), 3);
  EXPECT_EQ(file_bytes(secondary.path() / kPlainName), file_bytes(backups() / kPlainName));

  const auto download = client_->get(std::string("/backup/download-backup/") + kPlainName);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, file_bytes(backups() / kPlainName));
  EXPECT_EQ(download.header("Content-Type"), "application/octet-stream");
  // The name is sent twice, as a plain filename and in the UTF-8 form filename*. For this ASCII
  // name both carry the same text, with nothing percent-encoded.
  EXPECT_EQ(
      download.header("Content-Disposition"),
      std::string("attachment; filename=\"") + kPlainName + "\"; filename*=UTF-8''" + kPlainName);

  // The request names the file once, yet the copies in both folders must go.
  EXPECT_EQ(post(std::string("/backup/delete-backup/") + kPlainName).location(),
            "/backup/list-backups");
  EXPECT_NE(list_page().find("Backup file deleted successfully: " + std::string(kPlainName)),
            std::string::npos);
  EXPECT_FALSE(fs::exists(backups() / kPlainName));
  EXPECT_FALSE(fs::exists(secondary.path() / kPlainName));
}

// Download and delete accept only real files directly in the backups folder. The private file lies
// one level above it and is also the target of a link inside it, so following the link would
// expose it.
TEST_F(BackupFilesHttpTest, NamesOutsideTheFolderAreNotFound) {
  base::write_file_atomic(backups().parent_path() / "secret.db", "private");
  fs::create_directories(backups());
  fs::create_symlink(backups().parent_path() / "secret.db", backups() / "link.db");
  // The names cover an encoded backslash, a link leading out of the folder and a file that does
  // not exist. All get the same redirect and message.
  for (const std::string name : {"a%5Csecret.db", "link.db", "gone.db"}) {
    const auto answer = client_->get("/backup/download-backup/" + name);
    EXPECT_EQ(answer.location(), "/backup/list-backups") << name;
    EXPECT_NE(list_page().find("Backup file not found: "), std::string::npos) << name;
    // The answer to the delete is not looked at; its effect is checked after the loop, where both
    // the private file and the link must still be there.
    post("/backup/delete-backup/" + name);
  }
  // A slash, even encoded, never reaches the handler; nor does a dot segment.
  EXPECT_EQ(client_->get("/backup/download-backup/%2E%2E%2Fsecret.db").status, 404);
  EXPECT_EQ(client_->get("/backup/download-backup/..").status, 404);
  EXPECT_TRUE(fs::exists(backups().parent_path() / "secret.db"));
  // is_symlink looks at the link itself, while exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(backups() / "link.db"));
}

// These requests go through the client directly, because the fixture's post would add a valid
// token. One form carries a stale token and the others none; keep.db gives the delete something it
// could remove.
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

// Goes through two refusals and then a success, in that order, so that the folder can be seen to
// stay empty until a valid form arrives. The first password has 5 characters, below the minimum of
// 8.
TEST_F(BackupFilesHttpTest, EncryptedBackupIsRefusedBeforeWritingOrListedWithItsHint) {
  add_rows(2);
  post("/backup/backup-database",
       {{"encrypt", "1"}, {"password", "short"}, {"password_confirm", "short"}});
  EXPECT_NE(list_page().find("No backup was made. The password must be at least 8 characters."),
            std::string::npos);
  // Holds both for an empty folder and for one not made yet, since names_in returns no names when
  // the folder cannot be read.
  EXPECT_TRUE(names_in(backups()).empty());
  // A mismatched confirmation keeps the typed hint (never the passwords) for the next try.
  post("/backup/backup-database", {{"encrypt", "1"},
                                   {"password", "correct horse"},
                                   {"password_confirm", "correct hose"},
                                   {"hint", "the stable"}});
  const std::string refused = list_page();
  EXPECT_NE(refused.find("name=\"hint\" maxlength=\"200\" value=\"the stable\""),
            std::string::npos);
  EXPECT_EQ(refused.find("correct horse"), std::string::npos);
  EXPECT_TRUE(names_in(backups()).empty());

  post("/backup/backup-database", {{"encrypt", "1"},
                                   {"password", "correct horse"},
                                   {"password_confirm", "correct horse"},
                                   {"hint", "  <b>stable</b>  "}});
  // Comparing the whole listing also shows that no plain .db and no temporary file was left beside
  // the encrypted one.
  EXPECT_EQ(names_in(backups()), std::vector<std::string>{kEncryptedName});
  const std::string page = list_page();
  EXPECT_NE(page.find("Encrypted backup created successfully in primary location: " +
                      std::string(kEncryptedName)),
            std::string::npos);
  // The hint is trimmed when stored but keeps its markup; escaping happens when the page is drawn.
  // The header can be read without the password, which is how the list can show the hint at all.
  EXPECT_NE(page.find("Hint: &lt;b&gt;stable&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(backup::read_header(backups() / kEncryptedName).hint, "<b>stable</b>");
  // The clear image never reaches the disk: the file decrypts to a database of the two rows.
  const std::string image = backup::decrypt_file(backups() / kEncryptedName, "correct horse");
  // The decrypted image is written to a file because rows_in opens a path, and outside the backups
  // folder so that it does not count as a backup.
  base::write_file_atomic(backups().parent_path() / "check.db", image);
  EXPECT_EQ(rows_in(backups().parent_path() / "check.db"), 2);
}

// The encrypt field alone decides. Without it the passwords are not even compared: these two
// differ and a plain backup is still made.
TEST_F(BackupFilesHttpTest, PasswordFieldsWithoutEncryptMakeAPlainCopy) {
  post("/backup/backup-database", {{"password", "correct horse"}, {"password_confirm", "x"}});
  EXPECT_EQ(names_in(backups()), std::vector<std::string>{kPlainName});
}

// The configured folder lies beneath a regular file, so creating it must fail whatever the
// permissions. Setting it in the configuration skips the form, which would have refused it.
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

// Plants one file for many of the exclusion rules, beside an ordinary notes/readme.txt that must
// be included. That one file proves the zip was really filled, without which the absence checks
// would mean little.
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
  write(program / "remember_keys.json", "{}");
  write(program / "build" / "release" / "corbalt", "program");
  write(program / "node_modules" / "chart.js" / "chart.js", "script");
  // A backups folder under another name inside the program folder.
  const fs::path kept = program / "kept";
  // From here the configured folder is kept, yet the folder named backups must stay out of the zip
  // too.
  app_.config().set("BACKUP_PATH", kept.string());
  write(kept / "older.db", "x");

  post("/backup/backup-full");
  const fs::path zip = kept / "corbalt_full_backup_20250315_120000.zip";
  // Stops here if no zip was made, and prints the list page, whose messages tell why.
  ASSERT_TRUE(fs::exists(zip)) << list_page();
  const auto entries = zip_entries(zip);
  EXPECT_TRUE(entries.contains("notes/readme.txt"));
  for (const std::string name :
       {".env", "secret.key", "config/working_key.json", "notes/sheet.gsheet", "backups/old.db",
        ".git/HEAD", "kept/older.db", "tolvix_demo.db", "remember_keys.json",
        "build/release/corbalt", "node_modules/chart.js/chart.js",
        "kept/corbalt_full_backup_20250315_120000.zip"}) {
    EXPECT_FALSE(entries.contains(name)) << name;
  }
  // The zip is written into a folder the program folder contains, so it must neither pack itself
  // nor leave a temporary file behind.
  EXPECT_EQ(names_in(kept),
            (std::vector<std::string>{"corbalt_full_backup_20250315_120000.zip", "older.db"}));
}

// Covers a relative link inside the program, an absolute link to a file outside it and a link to a
// whole outside folder.
TEST_F(BackupFilesHttpTest, FullBackupStoresLinksAsLinksAndNeverReadsThroughThem) {
  const fs::path program = app_.folder();
  test_support::TempDir outside;
  const fs::path private_file = outside.write("private.txt", "not for the zip");
  write(program / "notes" / "readme.txt", "hello");
  // A link and its target once got one entry name, which failed the whole zip.
  fs::create_symlink("readme.txt", program / "notes" / "inside.txt");
  fs::create_symlink(private_file, program / "notes" / "outside.txt");
  fs::create_directory_symlink(outside.path(), program / "elsewhere");

  post("/backup/backup-full");
  const auto entries = zip_entries(backups() / "corbalt_full_backup_20250315_120000.zip");
  ASSERT_TRUE(entries.contains("notes/readme.txt")) << list_page();
  EXPECT_EQ(entries.at("notes/readme.txt").content, "hello");
  EXPECT_FALSE(entries.at("notes/readme.txt").link);
  // The target is the link's text as stored, not the resolved path: the relative link must still
  // read readme.txt, so that it works wherever the zip is unpacked.
  const struct {
    std::string name;
    std::string target;
  } links[] = {{"notes/inside.txt", "readme.txt"},
               {"notes/outside.txt", private_file.string()},
               {"elsewhere", outside.path().string()}};
  for (const auto& l : links) {
    ASSERT_TRUE(entries.contains(l.name)) << l.name;
    EXPECT_TRUE(entries.at(l.name).link) << l.name;
    EXPECT_EQ(entries.at(l.name).content, l.target) << l.name;
  }
  // Looks over every entry, not just the expected ones: no name may climb out of the unpacking
  // folder, nothing may come from inside the linked folder, and the private text may not appear
  // under another name.
  for (const auto& [name, entry] : entries) {
    EXPECT_FALSE(name.starts_with("..") || name.starts_with("/")) << name;
    EXPECT_FALSE(name.starts_with("elsewhere/")) << name;
    EXPECT_NE(entry.content, "not for the zip") << name;
  }
}

// Has two halves: leftovers present before the start are removed by it, while files of the same
// names that appear during the run stay on disk but are neither listed nor downloadable.
TEST(UnfinishedBackupTest, WhatAStoppedWriterLeftIsNeverListedAndGoesAtTheNextStart) {
  const std::vector<std::string> unfinished = {
      "corbalt_backup_20250301_101010.db.tmp",
      "corbalt_backup_20250301_101010.enc.tmp",
      "pre-restore_20250301_101010_2.db.tmp",
      "corbalt_full_backup_20250301_101010.zip.tmp",
      "corbalt_full_backup_20250301_101010.zip.tmp.Ab12Cd",
      "year_close_2024_20250301_101010.csv.tmp",
      "year_summary_2024_20250301_101010.pdf.tmp",
      ".year_close_2024_20250301_101010.csv.tmp.Ab12Cd.tmp",
      ".year_close_2025_20260105_093000.csv.tmp.0f1e2d3c4b5a6978.tmp",
      ".year_summary_2024_20250301_101010.pdf.0f1e2d3c4b5a6978.tmp",
      "..year_close_2024_20250301_101010.csv.0f1e2d3c4b5a6978.tmp.8899aabbccddeeff.tmp",
      ".corbalt_backup_20250301_101010.enc.0f1e2d3c4b5a6978.tmp",
      ".corbalt_full_backup_20250301_101010.zip.0f1e2d3c4b5a6978.tmp.Ab12Cd",
      "corbalt_backup_20250301_101010.db.Ab12Cd.tmp"};
  // Temporary files of names not ours, and names only like a temporary file's, stay.
  const std::vector<std::string> kept = {
      "corbalt_backup_20250301_101010.db",
      "corbalt_backup_20250301_101010.db.bak",
      "notes.tmp",
      "year_close_2024_20250301_101010.csv",
      ".notes.txt.0f1e2d3c4b5a6978.tmp",
      "year_close_2024_20250301_101010.csv.0f1e2d3c4b5a6978.tmp"};
  test_support::TempDir secondary;
  test_support::TestAppOptions options;
  options.env["SECONDARY_BACKUP_PATH"] = secondary.path().string();
  // Fills the folders before the program starts. It captures by reference, so the lists and the
  // secondary folder must outlive the call.
  options.prepare = [&](const fs::path& program) {
    fs::create_directories(program / "backups");
    make_ledger_file(program / "backups" / kept[0], 2);
    // The head of a real copy, as a writer killed midway leaves it.
    const std::string head = file_bytes(program / "backups" / kept[0]).substr(0, 1024);
    for (const auto& name : unfinished) write(program / "backups" / name, head);
    // Starts at 1 because kept[0] is already a real database, which the later check of the list
    // page needs; an x would overwrite it.
    for (std::size_t i = 1; i < kept.size(); ++i) write(program / "backups" / kept[i], "x");
    // One leftover goes into the secondary folder, to show that the start cleans that folder as
    // well.
    write(secondary.path() / unfinished.back(), head);
  };
  test_support::TestApp app(options);
  const fs::path backups = app.config().get_string("BACKUP_PATH");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(backups)) {
    left.push_back(entry.path().filename().string());
  }
  // A directory is read in no fixed order, so both lists are sorted. Their equality then shows
  // that nothing unfinished stayed and nothing else was removed.
  std::sort(left.begin(), left.end());
  std::vector<std::string> sorted_kept = kept;
  std::sort(sorted_kept.begin(), sorted_kept.end());
  EXPECT_EQ(left, sorted_kept);
  EXPECT_TRUE(fs::is_empty(secondary.path()));

  // Ones being written now are left alone, but not offered.
  for (const auto& name : unfinished) write(backups / name, "partial");
  auto client = app.client();
  client->get("/auth/login");
  const std::string page = client->get("/backup/list-backups").body;
  // The closing quote matters: without it the name would also match the start of the same name
  // followed by .db.tmp or .db.bak.
  EXPECT_NE(page.find("data-name=\"" + kept[0] + "\""), std::string::npos);
  EXPECT_NE(page.find("data-name=\"" + kept[3] + "\""), std::string::npos);
  for (const auto& name : unfinished) {
    EXPECT_EQ(page.find(name), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(backups / name)) << name;
    // Nor handed out by name.
    const auto download = client->get("/backup/download-backup/" + name);
    EXPECT_EQ(download.status, 302) << name;
    EXPECT_EQ(download.body.find("partial"), std::string::npos) << name;
  }
}

// A secondary folder is judged by where it really leads, not by how it is spelled, and before
// anything is created.
TEST_F(BackupFilesHttpTest, SecondaryFolderInsideTheProgramServedOrASystemFolderIsRefused) {
  const fs::path program = app_.folder();
  const fs::path uploads = app_.config().get_string("UPLOAD_FOLDER");
  test_support::TempDir outside;
  // Its path lies outside the program, but the link points into it, so only resolving the link
  // reveals the place.
  fs::create_directory_symlink(program / "app", outside.path() / "into-program");
  // The static and templates folders lie inside the program too, yet the expected reason is the
  // one about served folders, so that reason takes precedence. Some paths do not exist, and one
  // uses a .. segment.
  const struct {
    std::string value;
    std::string reason;
  } refused[] = {
      {program.string(), "inside the program folder"},
      {(program / "mirror").string(), "inside the program folder"},
      {program.string() + "/app/../mirror", "inside the program folder"},
      {(outside.path() / "into-program" / "copies").string(), "inside the program folder"},
      {(program / "static").string(), "inside a folder the server serves"},
      {(program / "static" / "never-made").string(), "inside a folder the server serves"},
      {(program / "templates").string(), "inside a folder the server serves"},
      {uploads.string(), "inside a folder the server serves"},
      {(uploads / "receipts").string(), "inside a folder the server serves"},
      {"/", "a system folder"},
      {"/usr", "a system folder"},
      {"/etc/", "a system folder"},
  };
  for (const auto& c : refused) {
    post("/backup/settings", {{"secondary_backup_path", c.value}});
    const std::string page = client_->get("/backup/settings").body;
    EXPECT_NE(page.find("The secondary backup folder cannot be " + c.reason), std::string::npos)
        << c.value;
    EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), "") << c.value;
  }
  // A refusal must not leave the folder behind, so the check has to come before the folder is
  // made.
  EXPECT_FALSE(fs::exists(program / "mirror"));
  EXPECT_FALSE(fs::exists(program / "static" / "never-made"));
  EXPECT_FALSE(fs::exists(uploads / "receipts"));

  // A folder saved before it was refused gets no copy either.
  app_.config().set("SECONDARY_BACKUP_PATH", uploads.string());
  post("/backup/backup-database");
  EXPECT_NE(list_page().find("Warning: Could not create backup in secondary location: The "
                             "secondary backup folder cannot be inside a folder the server serves"),
            std::string::npos);
  post("/backup/backup-full");
  EXPECT_NE(list_page().find("Warning: Could not copy backup to " +
                             (uploads / "corbalt_full_backup_20250315_120000.zip").string()),
            std::string::npos);
  // Covers both backups above: each warned in its own words, and neither put a file in the uploads
  // folder.
  EXPECT_TRUE(names_in(uploads).empty());
}

// Saves a folder, tries two bad values and then clears the setting. The order matters, as the
// refusals must leave the saved value standing.
TEST_F(BackupFilesHttpTest, SettingsSaveClearAndRefuse) {
  const fs::path settings_file = app_.config().load_time().user_settings_file;
  test_support::TempDir place;
  const fs::path target = place.path() / "mirror";

  // The spaces around the path are trimmed before it is used, and the missing folder is created.
  post("/backup/settings", {{"secondary_backup_path", "  " + target.string() + " "}});
  EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), target.string());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(names_in(target).empty());  // the write probe left nothing behind
  const auto saved = base::read_settings_file(settings_file);
  ASSERT_FALSE(saved.empty());
  // The setting must reach the user's settings file as well as the running configuration; the test
  // expects it as the last entry there.
  EXPECT_EQ(saved.back().key, "SECONDARY_BACKUP_PATH");
  EXPECT_EQ(saved.back().value, target.string());
  EXPECT_NE(client_->get("/backup/settings")
                .body.find("Secondary backup path set to: " + target.string()),
            std::string::npos);

  // The text after the line break has the form of a second setting, which must not get into the
  // settings file through this field. The other value names an existing regular file, which cannot
  // serve as a folder.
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

  // Clearing uses the same form as saving and must also reach both places, the running
  // configuration and the settings file.
  post("/backup/settings", {{"secondary_backup_path", ""}});
  EXPECT_NE(client_->get("/backup/settings").body.find("Secondary backup path cleared"),
            std::string::npos);
  EXPECT_EQ(app_.config().get_string("SECONDARY_BACKUP_PATH"), "");
  EXPECT_EQ(base::read_settings_file(settings_file).back().value, "");
}

}  // namespace
}  // namespace backup_test
