/*
 * Covers reading and writing settings files made of KEY=value lines. The reader is lenient: it
 * skips lines it cannot use and treats a missing file as empty. The writer is strict: it refuses a
 * bad key or value before it touches the disk, then rewrites the file with the value in single
 * quotes. The round-trip test ties the two together, since what set_setting accepts must come back
 * unchanged from read_settings_file.
 */
#include "base/settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "base/files.h"
#include "temp_folder.h"

namespace base {
namespace {

using ::testing::ElementsAre;

MATCHER_P2(IsSetting, key, value, "") {
  return arg.key == key && arg.value == value;
}

// Only the permission bits are kept, without the file type. If stat fails, the zeroed struct gives
// 0, which no test here expects.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(SettingsFile, ReaderHandlesQuotesCommentsAndExport) {
  // A "#" starts a comment only after white space, so "abc#def" stays whole. Inside quotes a
  // backslash escapes a quote or another backslash and is otherwise kept, as in "\x". A quote that
  // never closes is taken as part of the value.
  const auto settings = parse_settings(
      "# comment\n"
      "\n"
      "ALLOW_LAN_ACCESS='True'\n"
      "NAME=\"Joe's Card\"\n"
      "PLAIN = some value  # trailing comment\n"
      "export EXPORTED=1\n"
      "HASH=abc#def\n"
      "EMPTY=\n"
      "ESCAPED='it\\'s C:\\\\dir\\x'\n"
      "not a setting line\n"
      "1BAD=x\n"
      "WINDOWS=yes\r\n"
      "UNCLOSED='abc\n"
      "AFTER='v' # note");
  EXPECT_THAT(settings,
              ElementsAre(IsSetting("ALLOW_LAN_ACCESS", "True"), IsSetting("NAME", "Joe's Card"),
                          IsSetting("PLAIN", "some value"), IsSetting("EXPORTED", "1"),
                          IsSetting("HASH", "abc#def"), IsSetting("EMPTY", ""),
                          IsSetting("ESCAPED", "it's C:\\dir\\x"), IsSetting("WINDOWS", "yes"),
                          IsSetting("UNCLOSED", "'abc"), IsSetting("AFTER", "v")));
}

TEST(SettingsFile, WriterReplacesInPlaceOrAppends) {
  const testing::TempFolder folder;
  const auto path = folder / "settings.env";
  // The key stands twice, in two styles, and the last line has no newline. Both places must
  // change, or the stale one could win when the file is read, and the appended key must start on
  // its own line.
  write_file_atomic(path, "# mine\nA=1\nALLOW_LAN_ACCESS=\"False\"\nB='two'\nALLOW_LAN_ACCESS=x",
                    0640);
  set_setting(path, "ALLOW_LAN_ACCESS", "True");
  set_setting(path, "NEW_KEY", "");
  EXPECT_EQ(*read_file(path),
            "# mine\nA=1\nALLOW_LAN_ACCESS='True'\nB='two'\nALLOW_LAN_ACCESS='True'\nNEW_KEY=''\n");
  EXPECT_EQ(mode_of(path), 0640u);  // an existing file keeps its mode

  // Neither the file nor its folders exist yet; set_setting makes them, and a new file is open to
  // its owner only.
  const auto fresh = folder / "sub" / "dir" / ".env";
  set_setting(fresh, "DEFAULT_CAPTURE_ACCOUNT", "Visa");
  EXPECT_EQ(*read_file(fresh), "DEFAULT_CAPTURE_ACCOUNT='Visa'\n");
  EXPECT_EQ(mode_of(fresh), 0600u);
}

TEST(SettingsFile, AcceptedValuesRoundTripExactly) {
  const testing::TempFolder folder;
  const auto path = folder / "settings.env";
  for (const std::string value :
       {"plain", "Joe's \"Card\"", "ends with backslash\\", "\\'", "''", "# not a comment",
        "  padded  ", "x=y", "Crème brûlée €", "$HOME `cmd`"}) {
    set_setting(path, "SECONDARY_BACKUP_PATH", value);
    const auto settings = read_settings_file(path);
    // The key is the same in each round, so the new value must replace the previous one and not
    // join it.
    ASSERT_EQ(settings.size(), 1u) << value;
    EXPECT_EQ(settings[0].value, value);
  }
}

TEST(SettingsFile, WriterRefusesInjection) {
  const testing::TempFolder folder;
  const auto path = folder / "settings.env";
  using namespace std::string_literals;
  // A line break inside a value would start a second setting, here SECRET_KEY. The s suffix keeps
  // the length, without which "a\0b" would end at its zero byte.
  for (const std::string& value : {"a\nSECRET_KEY=x"s, "a\rb"s, "a\0b"s, "tab\there"s, "\x7F"s}) {
    EXPECT_THROW(set_setting(path, "DEFAULT_CAPTURE_ACCOUNT", value), std::invalid_argument);
  }
  for (const char* key : {"", "1ABC", "A B", "A=B", "A-B", "É"}) {
    EXPECT_THROW(set_setting(path, key, "v"), std::invalid_argument) << key;
  }
  // The refusal comes before any write, so not even an empty file is left.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SettingsFile, WriterThrowsWhenItCannotWrite) {
  const testing::TempFolder folder;
  // A plain file stands where the folder should be, so the folder cannot be made.
  write_file_atomic(folder / "plain-file", "x");
  EXPECT_THROW(set_setting(folder / "plain-file" / "settings.env", "A", "1"),
               std::filesystem::filesystem_error);
}

TEST(SettingsFile, MissingFileReadsAsEmpty) {
  const testing::TempFolder folder;
  EXPECT_TRUE(read_settings_file(folder / "absent.env").empty());
}

TEST(SettingsFile, BooleanReadings) {
  // Case and surrounding white space do not matter to parse_env_flag, and whatever it does not
  // know is false. is_true_text is narrower: only the word "true", in any case and without
  // padding.
  for (const char* yes : {"1", "true", "True", " Yes ", "on", "ON\n"})
    EXPECT_TRUE(parse_env_flag(yes)) << yes;
  for (const char* no : {"", "0", "false", "enabled", "y", "2"})
    EXPECT_FALSE(parse_env_flag(no)) << no;
  EXPECT_TRUE(is_true_text("TRUE"));
  EXPECT_TRUE(is_true_text("true"));
  for (const char* no : {"1", "yes", " true", "on"}) EXPECT_FALSE(is_true_text(no)) << no;
}

}  // namespace
}  // namespace base
