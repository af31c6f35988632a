// A tiny pattern matcher for the ASCII shapes that statement text is scanned for
// (dates, amounts, month names). Patterns are sequences of character classes with
// repeat counts, matched greedily with backtracking, like the equivalent regular
// expressions, but with no way for outside text to change what is matched.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace statements::patterns {

enum class Kind {
  Digit,         // 0-9
  Letter,        // A-Z a-z
  Space,         // blank, tab, line break and the other ASCII white space
  Word,          // letter, digit or underscore
  DigitOrComma,  // 0-9 or ","
  AnyOf,         // one of `chars`
  WordBoundary,  // zero width: a word character on exactly one side
  End,           // zero width: the end of the text
};

struct Element {
  Kind kind;
  std::size_t min = 1;
  std::size_t max = 1;
  std::string chars;  // AnyOf
};

constexpr std::size_t kMany = static_cast<std::size_t>(-1);

inline Element digits(std::size_t min, std::size_t max) {
  return {Kind::Digit, min, max, {}};
}
inline Element letters(std::size_t min, std::size_t max) {
  return {Kind::Letter, min, max, {}};
}
inline Element spaces(std::size_t min, std::size_t max = kMany) {
  return {Kind::Space, min, max, {}};
}
inline Element word_chars(std::size_t min, std::size_t max) {
  return {Kind::Word, min, max, {}};
}
inline Element digits_or_commas(std::size_t min, std::size_t max = kMany) {
  return {Kind::DigitOrComma, min, max, {}};
}
inline Element one_of(std::string chars, std::size_t min = 1, std::size_t max = 1) {
  return {Kind::AnyOf, min, max, std::move(chars)};
}
inline Element literal(char c) {
  return one_of(std::string(1, c));
}
inline Element optional(char c) {
  return one_of(std::string(1, c), 0, 1);
}
inline Element word_boundary() {
  return {Kind::WordBoundary, 0, 0, {}};
}
inline Element end_of_text() {
  return {Kind::End, 0, 0, {}};
}

struct Match {
  std::size_t begin;
  std::size_t end;
  std::string_view text;
};

class Pattern {
 public:
  Pattern(std::initializer_list<Element> elements) : elements_(elements) {}

  // Match starting exactly at `pos`; gives the end position.
  std::optional<std::size_t> match_at(std::string_view text, std::size_t pos) const;
  // Match at the start of the text.
  std::optional<Match> match_prefix(std::string_view text) const;
  // The whole text matches.
  bool full_match(std::string_view text) const;
  // First match anywhere.
  std::optional<Match> search(std::string_view text, std::size_t from = 0) const;
  // Every non-overlapping match, left to right.
  std::vector<Match> find_all(std::string_view text) const;

 private:
  std::optional<std::size_t> match_from(std::string_view text, std::size_t pos, std::size_t element,
                                        bool to_end) const;
  std::vector<Element> elements_;
};

bool is_space(char c);
// Whitespace runs collapsed to one blank, ends trimmed.
std::string collapse_spaces(std::string_view text);
// The text's lines, trimmed, less the blank ones.
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace statements::patterns
