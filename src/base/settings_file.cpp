/*
 * Turns KEY=value text into settings and rewrites a single key in such a file. Text is cut into
 * lines, each line is split at its first "=", and only then is the raw value stripped of quotes or
 * comment. The writer finds its lines with the same splitter as the reader, so both agree on which
 * lines set a key. No state is kept between calls: each one works from the file as it stands on
 * disk.
 */
#include "base/settings_file.h"

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/files.h"
#include "base/text.h"

namespace base {
namespace fs = std::filesystem;
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A backslash is dropped only before the enclosing quote or another backslash: it\'s in single
// quotes gives it's, while C:\dir keeps its backslash because "d" is neither.
std::string unquote(std::string_view body, char quote) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\' && i + 1 < body.size() && (body[i + 1] == quote || body[i + 1] == '\\')) {
      out.push_back(body[++i]);
    } else {
      out.push_back(body[i]);
    }
  }
  return out;
}

std::string read_value(std::string_view raw) {
  raw = trim_blanks(raw);
  if (!raw.empty() && (raw.front() == '\'' || raw.front() == '"')) {
    const char quote = raw.front();
    for (size_t i = 1; i < raw.size(); ++i) {
      // Skipping whatever follows a backslash keeps an escaped quote from ending the value, and
      // takes a doubled backslash as a pair so that a quote right after it still closes.
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        ++i;
      } else if (raw[i] == quote) {
        return unquote(raw.substr(1, i - 1), quote);
      }
    }
    // No closing quote: take the text as it stands.
    return std::string(raw);
  }
  // Starts at 1 because the character before is inspected: "a #b" gives "a", "a#b" stays whole,
  // and a value that begins with "#" is kept.
  for (size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '#' && is_blank(raw[i - 1])) return std::string(trim_blanks(raw.substr(0, i)));
  }
  return std::string(raw);
}

// The value is still raw, with its quotes or comment, and points into the text that was split, so
// it must not outlive that text.
struct LineParts {
  std::string key;
  std::string_view value;
};

std::optional<LineParts> split_line(std::string_view line) {
  line = trim_blanks(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (line.starts_with("export ")) line = trim_blanks(line.substr(7));
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim_blanks(line.substr(0, equals));
  if (!is_valid_setting_key(key)) return std::nullopt;
  return LineParts{std::string(key), line.substr(equals + 1)};
}

// A final line end adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three. The views point
// into the given text.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void check_value(std::string_view value) {
  for (const char c : value) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative numbers below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      throw std::invalid_argument("setting value holds a control character");
  }
}

}  // namespace

bool is_valid_setting_key(std::string_view key) {
  if (key.empty()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::vector<Setting> parse_settings(std::string_view text) {
  std::vector<Setting> settings;
  for (const std::string_view line : split_lines(text)) {
    if (auto parts = split_line(line)) {
      settings.push_back(Setting{std::move(parts->key), read_value(parts->value)});
    }
  }
  return settings;
}

std::vector<Setting> read_settings_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  const auto content = read_file(path);
  if (!content) {
    throw fs::filesystem_error("cannot read settings file", path,
                               std::make_error_code(std::errc::io_error));
  }
  return parse_settings(*content);
}

std::string format_setting_line(std::string_view key, std::string_view value) {
  if (!is_valid_setting_key(key)) throw std::invalid_argument("bad setting key");
  check_value(value);
  std::string line(key);
  line += "='";
  for (const char c : value) {
    if (c == '\\' || c == '\'') line.push_back('\\');
    line.push_back(c);
  }
  line += "'";
  return line;
}

void set_setting(const fs::path& path, std::string_view key, std::string_view value) {
  // Built before the disk is touched, so a bad key or value throws without creating a folder or
  // file.
  const std::string new_line = format_setting_line(key, value);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::string old_content;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    auto content = read_file(path);
    if (!content) {
      throw fs::filesystem_error("cannot read settings file", path,
                                 std::make_error_code(std::errc::io_error));
    }
    old_content = std::move(*content);
  }
  std::string output;
  bool replaced = false;
  for (const std::string_view line : split_lines(old_content)) {
    const auto parts = split_line(line);
    // No stop at the first match: with A=1, B=2, A=3, setting A rewrites both its lines, so a
    // later duplicate cannot override the new value.
    if (parts && parts->key == key) {
      output += new_line;
      replaced = true;
    } else {
      output += line;
    }
    // Splitting removed the line ends; this also ends a last line that had none, so an appended
    // setting starts on its own line.
    output += '\n';
  }
  if (!replaced) output += new_line + "\n";
  write_file_atomic(path, output, 0600);
}

bool parse_env_flag(std::string_view value) {
  const std::string_view trimmed = trim_blanks(value);
  for (const std::string_view word : {"1", "true", "yes", "on"}) {
    if (ascii_iequals(trimmed, word)) return true;
  }
  return false;
}

bool is_true_text(std::string_view value) {
  return ascii_iequals(value, "true");
}

}  // namespace base
