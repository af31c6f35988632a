/*
 * Exercises helpers for upload names, path containment, whole-file writes, exclusive creation and
 * temporary names. The cases that touch the disk each work in a TempFolder of their own, so they
 * share no files. Failure is reported in different ways: write_file_atomic throws,
 * create_exclusive and hard_link return a CreateResult, and the temporary-file creators return an
 * empty optional. Temporary names work in both directions, since the final name can be recovered
 * from them.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(Files, SecureFilename) {
  // Folders are cut off at either kind of slash, a run of blanks becomes one underscore, and
  // leading dots and underscores go. Accented letters keep their base letter, while Cyrillic ones
  // vanish, which leaves just pdf of that name. The result can be empty, so a caller needs a name
  // to fall back on.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"receipt.pdf", "receipt.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\My Scan.PNG", "My_Scan.PNG"},
      {"/abs/path/file name  here.jpg", "file_name_here.jpg"},
      {".bashrc", "bashrc"},
      {"..", ""},
      {"../", ""},
      {"", ""},
      {"Crème brûlée.pdf", "Creme_brulee.pdf"},
      {"статья.pdf", "pdf"},
      {"a<b>|c?.txt", "abc.txt"},
      {"__init__.py", "init__.py"},
  };
  for (const auto& c : cases) EXPECT_EQ(secure_filename(c.in), c.out) << c.in;
}

TEST(Files, IsInsideResolvesDotsAndSymlinks) {
  const testing::TempFolder folder;
  const fs::path uploads = folder / "uploads";
  fs::create_directories(uploads / "receipts");
  fs::create_directories(folder / "outside");
  // The link lies inside uploads but leads out of it, so comparing path text alone would accept
  // uploads/link/x.
  fs::create_symlink(folder / "outside", uploads / "link");
  EXPECT_TRUE(is_inside(uploads, uploads / "receipts" / "a.png"));
  // The file need not exist yet, so a target can be checked before it is written.
  EXPECT_TRUE(is_inside(uploads, uploads / "not-yet-there.png"));
  EXPECT_FALSE(is_inside(uploads, uploads / ".." / "outside" / "x"));
  EXPECT_FALSE(is_inside(uploads, uploads / "link" / "x"));
  EXPECT_FALSE(is_inside(uploads, uploads));
  // Sharing the leading text "uploads" is not containment; whole path components have to match.
  EXPECT_FALSE(is_inside(uploads, folder / "uploads-other" / "x"));
  EXPECT_FALSE(is_inside(uploads, "/etc/passwd"));
}

TEST(Files, AtomicWriteReplacesWholeFile) {
  const testing::TempFolder folder;
  const fs::path path = folder / "data.txt";
  write_file_atomic(path, "first", 0600);
  // This write names no mode, yet the file must still end up as 0600. The length 13 carries the
  // zero byte in the middle.
  write_file_atomic(path, std::string("second\0binary", 13));
  EXPECT_EQ(*read_file(path), std::string("second\0binary", 13));
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A count of one shows that the writer left no temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(read_file(folder / "missing"));
  EXPECT_THROW(write_file_atomic(folder / "no" / "such" / "dir.txt", "x"), fs::filesystem_error);
}

TEST(Files, ExclusiveCreationTempFilesAndLinks) {
  const testing::TempFolder folder;
  const fs::path key = folder / "secret.key";
  EXPECT_EQ(create_exclusive(key, "abc"), CreateResult::Created);
  // The second call must leave the first content alone, so whoever creates the file first decides
  // what it holds.
  EXPECT_EQ(create_exclusive(key, "other"), CreateResult::AlreadyExists);
  EXPECT_EQ(*read_file(key), "abc");
  struct stat info {};
  ::stat(key.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A missing parent folder is told apart from a name already taken.
  EXPECT_EQ(create_exclusive(folder / "no" / "file", "x"), CreateResult::Failed);

  // Made in the same folder as the key because a hard link needs both names on one file system.
  const auto temp = create_temp_file(folder.path(), ".secret-", ".tmp", "key2");
  ASSERT_TRUE(temp);
  EXPECT_TRUE(temp->filename().string().starts_with(".secret-"));
  EXPECT_TRUE(temp->filename().string().ends_with(".tmp"));
  EXPECT_EQ(hard_link(*temp, key), CreateResult::AlreadyExists);  // never replaces
  EXPECT_EQ(*read_file(key), "abc");
  // The new name appears with its content already complete, so no reader can find it half written.
  EXPECT_EQ(hard_link(*temp, folder / "linked"), CreateResult::Created);
  EXPECT_EQ(*read_file(folder / "linked"), "key2");
  EXPECT_EQ(hard_link(folder / "missing", folder / "x"), CreateResult::Failed);
}

// The one form of a writer's temporary file, as the writers make it and the clean-up reads
// it back.
TEST(Files, TemporaryNamesGiveBackTheirFinalName) {
  const testing::TempFolder folder;
  const fs::path final_path = folder / "year_close_2024_20250301_101010.csv";
  const fs::path temporary = temporary_path(final_path);
  EXPECT_EQ(temporary.parent_path(), folder.path());
  EXPECT_NE(temporary, temporary_path(final_path));  // a random part of its own each time
  EXPECT_EQ(temporary_file_target(temporary.filename().string()), final_path.filename());
  const auto made = create_temporary_for(final_path, "x", 0600, true);
  ASSERT_TRUE(made);
  EXPECT_EQ(temporary_file_target(made->filename().string()), final_path.filename());

  // A temporary name is a dot, the final name, a dot, sixteen lowercase hex digits and .tmp, with
  // one more suffix allowed. Layers are peeled until none is left: the third row loses its outer
  // digits and .tmp first, then the inner ones, and gives a.csv. In the fourth row the inner .tmp
  // has no digits before it, so it stays part of the final name.
  const struct {
    std::string name;
    std::optional<std::string> target;
  } cases[] = {
      {".a.csv.0123456789abcdef.tmp", "a.csv"},
      {".a.csv.0123456789abcdef.tmp.Xy12Zq", "a.csv"},                 // libzip's own
      {"..a.csv.0123456789abcdef.tmp.fedcba9876543210.tmp", "a.csv"},  // one inside another
      {".a.csv.tmp.0123456789abcdef.tmp", "a.csv.tmp"},
      {".a.csv.0123456789ABCDEF.tmp", std::nullopt},  // not our digits
      {".a.csv.0123456789abcde.tmp", std::nullopt},   // one digit short
      {"a.csv.0123456789abcdef.tmp", std::nullopt},   // no leading dot
      {"..0123456789abcdef.tmp", std::nullopt},       // no final name
      {".a.csv.0123456789abcdef.tmpx", std::nullopt},
      {"notes.tmp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(temporary_file_target(c.name), c.target) << c.name;
}

}  // namespace
}  // namespace base
