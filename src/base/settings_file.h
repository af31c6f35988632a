#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// KEY=value settings files (".env" style).
//
// Reading: one setting a line; blank lines, lines starting with "#" and lines without "=" or
// with a key that is not [A-Za-z_][A-Za-z0-9_]* are skipped; an "export " prefix is allowed.
// A value in single or double quotes loses the quotes; inside them "\'" (or "\"") stands for
// the quote and "\\" for a backslash, any other backslash is kept, and text after the closing
// quote is ignored. An unquoted value is trimmed and ends at " #" (a comment).
//
// Writing: KEY='value' with "\" and "'" escaped as above, so whatever the writer accepts
// reads back exactly.
struct Setting {
  std::string key;
  std::string value;
};

// Settings in file order; a key may appear more than once (the later one wins when loaded).
std::vector<Setting> parse_settings(std::string_view text);
// Missing file: empty list. A file that exists but cannot be read throws
// std::filesystem::filesystem_error.
std::vector<Setting> read_settings_file(const std::filesystem::path& path);

bool is_valid_setting_key(std::string_view key);

// Replaces every line of `key` with KEY='value' (or appends one), leaving the other lines as
// they were; creates the folder and the file (mode 0600) when missing; writes atomically and
// keeps an existing file's mode. Throws std::invalid_argument for a bad key or a value with a
// line break or other control character, std::filesystem::filesystem_error when it cannot write.
void set_setting(const std::filesystem::path& path, std::string_view key, std::string_view value);

// The line set_setting writes, without the line end.
std::string format_setting_line(std::string_view key, std::string_view value);

// True for "1", "true", "yes", "on" after trimming white space, in any letter case.
bool parse_env_flag(std::string_view value);
// True only for the word "true" in any letter case (no trimming).
bool is_true_text(std::string_view value);

}  // namespace base
