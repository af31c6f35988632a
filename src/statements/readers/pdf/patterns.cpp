/*
 * Matches short ASCII shapes by walking a pattern's elements in order and backing off when a later
 * one fails. The matching methods all end in match_from: full_match calls it directly,
 * match_prefix and search go through match_at, and find_all repeats search from where the last
 * match ended. A Match and the lines from lines_of are views of the caller's text, which must
 * outlive them.
 */
#include "statements/readers/pdf/patterns.h"

#include "base/text.h"

namespace statements::patterns {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_word(char c) {
  return is_digit(c) || is_letter(c) || c == '_';
}

bool accepts(const Element& e, char c) {
  switch (e.kind) {
    case Kind::Digit:
      return is_digit(c);
    case Kind::Letter:
      return is_letter(c);
    case Kind::Space:
      return is_space(c);
    case Kind::Word:
      return is_word(c);
    case Kind::DigitOrComma:
      return is_digit(c) || c == ',';
    case Kind::AnyOf:
      return e.chars.find(c) != std::string::npos;
    case Kind::WordBoundary:
    case Kind::End:
      return false;
  }
  return false;
}

// Both ends of the text count as non-word, so a word character at position 0 has a boundary before
// it.
bool at_word_boundary(std::string_view text, std::size_t pos) {
  const bool before = pos > 0 && is_word(text[pos - 1]);
  const bool after = pos < text.size() && is_word(text[pos]);
  return before != after;
}

}  // namespace

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Gives the end of the match for the elements from `element` on. With to_end, stopping short of
// the text's end is a failure inside the recursion, so shorter runs are still tried.
std::optional<std::size_t> Pattern::match_from(std::string_view text, std::size_t pos,
                                               std::size_t element, bool to_end) const {
  if (element == elements_.size()) {
    if (to_end && pos != text.size()) return std::nullopt;
    return pos;
  }
  const Element& e = elements_[element];
  if (e.kind == Kind::WordBoundary) {
    if (!at_word_boundary(text, pos)) return std::nullopt;
    return match_from(text, pos, element + 1, to_end);
  }
  if (e.kind == Kind::End) {
    if (pos != text.size()) return std::nullopt;
    return match_from(text, pos, element + 1, to_end);
  }
  std::size_t count = 0;
  while (count < e.max && pos + count < text.size() && accepts(e, text[pos + count])) ++count;
  // Greedy: the longest run first, then shorter ones.
  for (std::size_t n = count + 1; n-- > e.min;) {
    // Shorter runs give characters back: one or two digits and then exactly two, on "123", first
    // take "12", fail on "3", then take "1" and end at 3. A count below e.min never enters the
    // loop.
    if (auto end = match_from(text, pos + n, element + 1, to_end)) return end;
  }
  return std::nullopt;
}

std::optional<std::size_t> Pattern::match_at(std::string_view text, std::size_t pos) const {
  return match_from(text, pos, 0, false);
}

std::optional<Match> Pattern::match_prefix(std::string_view text) const {
  const auto end = match_at(text, 0);
  if (!end) return std::nullopt;
  return Match{0, *end, text.substr(0, *end)};
}

bool Pattern::full_match(std::string_view text) const {
  return match_from(text, 0, 0, true).has_value();
}

std::optional<Match> Pattern::search(std::string_view text, std::size_t from) const {
  for (std::size_t pos = from; pos <= text.size(); ++pos) {
    if (const auto end = match_at(text, pos)) return Match{pos, *end, text.substr(pos, *end - pos)};
  }
  return std::nullopt;
}

std::vector<Match> Pattern::find_all(std::string_view text) const {
  std::vector<Match> found;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto match = search(text, pos);
    if (!match) break;
    found.push_back(*match);
    // An empty match moves one character on; otherwise the same spot would be found forever.
    pos = match->end > match->begin ? match->end : match->begin + 1;
  }
  return found;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (const char c : text) {
    if (is_space(c)) {
      // The blank is written only before a later character, so leading and trailing runs vanish: "
      // a \t b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = base::trim_ascii(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace statements::patterns
