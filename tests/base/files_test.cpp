#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;

TEST(Files, SecureFilename) {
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
  fs::create_symlink(folder / "outside", uploads / "link");
  EXPECT_TRUE(is_inside(uploads, uploads / "receipts" / "a.png"));
  EXPECT_TRUE(is_inside(uploads, uploads / "not-yet-there.png"));
  EXPECT_FALSE(is_inside(uploads, uploads / ".." / "outside" / "x"));
  EXPECT_FALSE(is_inside(uploads, uploads / "link" / "x"));
  EXPECT_FALSE(is_inside(uploads, uploads));
  EXPECT_FALSE(is_inside(uploads, folder / "uploads-other" / "x"));
  EXPECT_FALSE(is_inside(uploads, "/etc/passwd"));
}

TEST(Files, AtomicWriteReplacesWholeFile) {
  const testing::TempFolder folder;
  const fs::path path = folder / "data.txt";
  write_file_atomic(path, "first", 0600);
  write_file_atomic(path, std::string("second\0binary", 13));
  EXPECT_EQ(*read_file(path), std::string("second\0binary", 13));
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(read_file(folder / "missing"));
  EXPECT_THROW(write_file_atomic(folder / "no" / "such" / "dir.txt", "x"), fs::filesystem_error);
}

TEST(Files, ExclusiveCreationTempFilesAndLinks) {
  const testing::TempFolder folder;
  const fs::path key = folder / "secret.key";
  EXPECT_EQ(create_exclusive(key, "abc"), CreateResult::Created);
  EXPECT_EQ(create_exclusive(key, "other"), CreateResult::AlreadyExists);
  EXPECT_EQ(*read_file(key), "abc");
  struct stat info {};
  ::stat(key.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(create_exclusive(folder / "no" / "file", "x"), CreateResult::Failed);

  const auto temp = create_temp_file(folder.path(), ".secret-", ".tmp", "key2");
  ASSERT_TRUE(temp);
  EXPECT_TRUE(temp->filename().string().starts_with(".secret-"));
  EXPECT_TRUE(temp->filename().string().ends_with(".tmp"));
  EXPECT_EQ(hard_link(*temp, key), CreateResult::AlreadyExists);  // never replaces
  EXPECT_EQ(*read_file(key), "abc");
  EXPECT_EQ(hard_link(*temp, folder / "linked"), CreateResult::Created);
  EXPECT_EQ(*read_file(folder / "linked"), "key2");
  EXPECT_EQ(hard_link(folder / "missing", folder / "x"), CreateResult::Failed);
}

}  // namespace
}  // namespace base
