#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Unicode helpers over UTF-8 text (ICU underneath). Ill-formed input bytes become U+FFFD.

// Full case mapping in the root locale: "ß" -> "SS", "ﬁ" -> "FI".
std::string to_upper_full(std::string_view text);
std::string to_lower(std::string_view text);
// Case folding for caseless comparison ("Straße" and "STRASSE" fold alike).
std::string case_fold(std::string_view text);
std::string nfc(std::string_view text);
std::string nfkd(std::string_view text);
// NFKD with the combining marks removed: "Crème" -> "Creme".
std::string strip_accents(std::string_view text);

// ASCII case mapping, for protocol and file syntax (header names, methods, schemes, tags, file
// extensions): A-Z and a-z change, every other byte stays as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
// Equal but for ASCII case ("Content-Type" and "content-type").
bool ascii_iequals(std::string_view a, std::string_view b);

// Unicode white space at both ends (the set str.strip() removes).
std::string_view trim(std::string_view text);
// ASCII white space only (space, \t, \n, \v, \f, \r) at both ends: for protocol and file
// syntax, where a no-break space or other Unicode space is part of the value.
std::string_view trim_ascii(std::string_view text);
// Pieces between runs of Unicode white space; no empty pieces.
std::vector<std::string> split_whitespace(std::string_view text);
bool is_unicode_space(char32_t c);

// `word` occurs in `text` between word boundaries (\b, Unicode word characters).
bool contains_word(std::string_view text, std::string_view word, bool ignore_case = false);

// Byte-wise search, case and accents counting: `part` occurs in `text` as written.
bool contains(std::string_view text, std::string_view part);
// Byte-wise, like contains: one of `parts` (any range of text) occurs in `text`.
template <class Parts>
bool contains_any(std::string_view text, const Parts& parts) {
  for (const std::string_view part : parts) {
    if (contains(text, part)) return true;
  }
  return false;
}

// The items with `separator` between each two (empty items included).
std::string join(std::span<const std::string> items, std::string_view separator);
// As join, each item turned into text by `text_of` first: join(bills, ", ", name_of).
template <class Items, class TextOf>
std::string join(const Items& items, std::string_view separator, TextOf text_of) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += separator;
    first = false;
    out += text_of(item);
  }
  return out;
}
// The items each between two `quote` marks, with ", " between: {a, b} -> "'a', 'b'".
template <class Items>
std::string quoted_list(const Items& items, char quote) {
  return join(items, ", ",
              [quote](std::string_view item) { return quote + std::string(item) + quote; });
}
// As join, but a separator follows only some text: leading empty items leave no trace
// ({"", "a", "", "b"} -> "a, , b").
std::string join_dropping_leading_empty(std::span<const std::string> items,
                                        std::string_view separator);

std::u32string code_points(std::string_view text);
std::string from_code_points(std::u32string_view points);
bool is_valid_utf8(std::string_view text);
// Number of code points.
std::size_t utf8_length(std::string_view text);
// The first `count` code points (the whole text when it is shorter): a character limit that
// never cuts a character in two.
std::string_view utf8_prefix(std::string_view text, std::size_t count);
// Escapes every ASCII punctuation character so the text matches literally in a Regex.
std::string regex_escape(std::string_view text);

struct RegexFlags {
  bool ignore_case = false;
  bool multiline = false;  // ^ and $ at line ends
  bool dot_all = false;    // . matches a line end
};

// One match: byte offsets into the searched UTF-8 text and the captured groups
// (group 0 is the whole match; a group that did not take part is nullopt).
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::string>> groups;

  const std::string& str() const { return *groups[0]; }
  // The group's text, or "" when it did not take part.
  std::string group(std::size_t index) const;
};

// ICU regular expression, compiled once and safe to use from many threads at once.
// Syntax is ICU's (close to Perl's): \w, \d and \b are Unicode-aware.
class Regex {
 public:
  // Throws std::invalid_argument for a bad pattern.
  explicit Regex(std::string_view pattern, RegexFlags flags = {});
  static std::optional<Regex> compile(std::string_view pattern, RegexFlags flags = {});

  // First match anywhere (re.search).
  std::optional<RegexMatch> search(std::string_view text) const;
  bool contains(std::string_view text) const { return search(text).has_value(); }
  // Match anchored at the start (re.match).
  std::optional<RegexMatch> match(std::string_view text) const;
  // Match of the whole text (re.fullmatch).
  std::optional<RegexMatch> full_match(std::string_view text) const;
  std::vector<RegexMatch> find_all(std::string_view text) const;
  // Every match replaced; "$1" in `replacement` is a group, "\$" a literal dollar.
  std::string replace(std::string_view text, std::string_view replacement) const;
  // Every match replaced by `replacement` taken literally.
  std::string replace_literal(std::string_view text, std::string_view replacement) const;
  // Like re.split: the pieces between matches, with captured groups in between;
  // max_split > 0 limits the number of splits.
  std::vector<std::string> split(std::string_view text, int max_split = 0) const;

  const std::string& pattern() const;

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace base
