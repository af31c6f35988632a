/*
 * Checks where the signing key comes from: the environment first, then the stored secret.key, then
 * a newly made key that is stored for the next start. When the stored file is unusable or the
 * folder cannot be written, the caller still gets a key, but it lives in memory alone. The last
 * tests cover several processes racing to create the file, and the placing method used where hard
 * links are not available.
 */
#include "core/signin/secret_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "core_test_temp_dir.h"

namespace core {
namespace {

using core_test::read_file;
using core_test::TempDir;
using core_test::write_file;

// A generated key is 64 lowercase hex digits, which is 32 bytes written out.
bool is_lower_hex_key(const std::string& key) {
  return key.size() == 64 && key.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Looks for temporary files named .secret-*, which must be gone once a key has been placed.
bool has_temp_leftovers(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".secret-")) return true;
  }
  return false;
}

TEST(SecretKey, EnvironmentKeyWinsAndNoFileIsWritten) {
  const TempDir dir;
  const MapEnvironment env({{"SECRET_KEY", "from-env"}});
  EXPECT_EQ(load_or_create_secret_key(env, dir.path()), "from-env");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "secret.key"));
}

TEST(SecretKey, NewKeyIsStoredOwnerOnlyAndReadBack) {
  const TempDir dir;
  const MapEnvironment env({{"SECRET_KEY", ""}});  // empty counts as unset
  const std::string key = load_or_create_secret_key(env, dir.path());
  EXPECT_TRUE(is_lower_hex_key(key)) << key;
  EXPECT_EQ(read_file(dir.path() / "secret.key"), key);  // no line end
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "secret.key").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_FALSE(has_temp_leftovers(dir.path()));
  EXPECT_EQ(load_or_create_secret_key(env, dir.path()), key);
}

TEST(SecretKey, StoredKeyIsTrimmed) {
  const TempDir dir;
  write_file(dir.path() / "secret.key", "  abc123\n");
  EXPECT_EQ(load_or_create_secret_key(MapEnvironment(), dir.path()), "abc123");
}

TEST(SecretKey, UnusableStoredFileGivesAnInMemoryKey) {
  // Covers an empty file, one with just white space, and one with a non-ASCII letter. Each content
  // gets its own folder, and two calls must give two different keys because neither is written
  // down.
  for (const std::string& content :
       {std::string(""), std::string(" \n"), std::string("k\xc3\xa9y")}) {
    const TempDir dir;
    write_file(dir.path() / "secret.key", content);
    const std::string first = load_or_create_secret_key(MapEnvironment(), dir.path());
    const std::string second = load_or_create_secret_key(MapEnvironment(), dir.path());
    EXPECT_TRUE(is_lower_hex_key(first));
    EXPECT_NE(first, second) << "a key that cannot be stored must not be shared";
    EXPECT_EQ(read_file(dir.path() / "secret.key"), content) << "the file is never replaced";
    EXPECT_FALSE(has_temp_leftovers(dir.path()));
  }
}

TEST(SecretKey, UnwritableFolderStillGivesAKey) {
  const TempDir dir;
  EXPECT_TRUE(
      is_lower_hex_key(load_or_create_secret_key(MapEnvironment(), dir.path() / "missing")));
}

TEST(SecretKey, SecretKeyDirFollowsTheEnvironment) {
  EXPECT_EQ(secret_key_dir(MapEnvironment({{"TOLVIX_SECRET_KEY_DIR", "/k"}}), "/data"), "/k");
  EXPECT_EQ(secret_key_dir(MapEnvironment({{"TOLVIX_SECRET_KEY_DIR", ""}}), "/data"), "/data");
}

// Processes starting together on one folder all end with the one stored key.
TEST(SecretKey, ConcurrentProcessesAgreeOnOneKey) {
  const TempDir dir;
  constexpr int kProcesses = 8;
  // This pipe is the starting gate. Nothing is ever written to it: a child's read returns at end
  // of file, which comes once every copy of the write end is closed. That is why each child closes
  // its inherited start[1] before reading; otherwise it would wait on itself.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<std::pair<pid_t, int>> children;
  for (int i = 0; i < kProcesses; ++i) {
    // Each child reports through a pipe of its own. The parent closes its write end before the
    // next fork, so later children do not inherit it and a child that dies early gives end of file
    // instead of a hang.
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char go = 0;
      (void)!::read(start[0], &go, 1);  // returns when the parent closes the pipe
      // The child leaves through _exit after this, which skips destructors and exit handlers that
      // belong to the parent, such as that of the shared folder.
      const std::string key = load_or_create_secret_key(MapEnvironment(), dir.path());
      (void)!::write(result[1], key.data(), key.size());
      ::_exit(0);
    }
    ::close(result[1]);
    children.emplace_back(pid, result[0]);
  }
  ::close(start[0]);
  ::close(start[1]);  // all children start at once

  std::set<std::string> keys;
  for (const auto& [pid, fd] : children) {
    std::string key(64, '\0');
    EXPECT_EQ(::read(fd, key.data(), key.size()), 64);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The set folds equal keys together, so a size of one means that all eight processes agree.
    keys.insert(key);
  }
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(read_file(dir.path() / "secret.key"), *keys.begin());
  EXPECT_FALSE(has_temp_leftovers(dir.path()));
}

// The first caller creates the file with its own key; a later caller finds it there and returns
// the stored key instead of its own.
TEST(SecretKey, DirectPlacingWithoutHardLinks) {
  const TempDir dir;
  const auto file = dir.path() / "secret.key";
  EXPECT_EQ(detail::place_key_directly(file, "mine"), "mine");
  EXPECT_EQ(read_file(file), "mine");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  EXPECT_EQ(detail::place_key_directly(file, "other"), "mine") << "the loser reads the winner";

  // An empty file looks like a winner that has not written its key yet. As nothing ever arrives,
  // the caller ends up with its own key.
  write_file(file, "");
  EXPECT_EQ(detail::place_key_directly(file, "other"), "other") << "gives up after the reads";
}

}  // namespace
}  // namespace core
