/*
 * Works on UTF-8 text held in strings and string views, with ICU supplying case mapping,
 * normalization, character properties and regular expressions. Text bound for an ICU string goes
 * to UTF-16 and back through to_icu and from_icu; the case functions skip that trip for plain
 * ASCII. Trimming, splitting, counting and decoding share next_code_point, so they agree on where
 * a character ends and on what ill-formed bytes become. A Regex shares one compiled pattern, while
 * each search builds its own Matching over the text in place and current() copies the hit into a
 * RegexMatch. Literal replacement and splitting then cut the text at those byte offsets.
 */
#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace base {
namespace {

// The length goes along explicitly, so a view without a terminating zero, or with a zero byte
// inside, is converted whole.
icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// `instance` is one of ICU's getters. The normalizer it returns is a shared object owned by ICU
// and must not be deleted here.
std::string normalize(std::string_view text, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalizer unavailable");
  const icu::UnicodeString result = normalizer->normalize(to_icu(text), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalization failed");
  return from_icu(result);
}

// Decodes one code point at `pos` (advancing it); ill-formed bytes give U+FFFD.
char32_t next_code_point(std::string_view text, size_t& pos) {
  // U8_NEXT wants unsigned bytes and a 32-bit index, hence the conversions in and out.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto i = static_cast<int32_t>(pos);
  UChar32 c = 0;
  // Needs pos < text.size(), because the macro reads the byte at i before any check. It moves i
  // past the whole sequence: for "é" (C3 A9) at 0, i becomes 2 and c 0xE9. Ill-formed input leaves
  // c negative.
  U8_NEXT(bytes, i, length, c);
  pos = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// True for empty text, which therefore takes the ASCII shortcut as well.
bool is_ascii_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII needs no trip through UTF-16: lower-casing and case folding change A-Z alone
// there. None for text with any other byte, which is left to ICU without a copy made here.
std::optional<std::string> ascii_lowered(std::string_view text) {
  if (!is_ascii_text(text)) return std::nullopt;
  return ascii_lower(text);
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The call picks the char overload from the header, so this is no recursion.
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::string to_upper_full(std::string_view text) {
  if (is_ascii_text(text)) return ascii_upper(text);  // A to Z alone change there
  // The root locale keeps the result independent of the machine's settings; under Turkish rules
  // "i" would not become "I".
  return from_icu(to_icu(text).toUpper(icu::Locale::getRoot()));
}

std::string to_lower(std::string_view text) {
  // The string is moved out of the optional explicitly, since returning *ascii alone would copy
  // it.
  if (auto ascii = ascii_lowered(text)) return std::move(*ascii);
  return from_icu(to_icu(text).toLower(icu::Locale::getRoot()));
}

std::string case_fold(std::string_view text) {
  if (auto ascii = ascii_lowered(text)) return std::move(*ascii);
  return from_icu(to_icu(text).foldCase());
}

std::string nfc(std::string_view text) {
  return normalize(text, icu::Normalizer2::getNFCInstance);
}

std::string nfkd(std::string_view text) {
  return normalize(text, icu::Normalizer2::getNFKDInstance);
}

// NFKD splits "è" into "e" and U+0300, and the second, a non-spacing mark, is dropped. Spacing
// marks stay. The result is not composed again, and compatibility forms stay replaced: "ﬁ" comes
// back as "fi".
std::string strip_accents(std::string_view text) {
  std::u32string kept;
  for (const char32_t c : code_points(nfkd(text))) {
    if (u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK) kept.push_back(c);
  }
  return from_code_points(kept);
}

bool is_unicode_space(char32_t c) {
  // White_Space plus the information separators that str.isspace() also counts. Of ASCII,
  // White_Space is the blank and \t to \r: most text is decided without ICU.
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// The result is a view into `text`, so it lives no longer than the caller's bytes. For text that
// is all white space the first loop reaches the end, the second never runs, and the view is empty.
std::string_view trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end) {
    size_t next = begin;
    if (!is_unicode_space(next_code_point(text, next))) break;
    begin = next;
  }
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t probe = start;
    // The character must end exactly at `end`. With the bytes 61 20 80 the step back passes the
    // stray 80 and lands on the blank, whose decoding stops one byte short of `end`; trimming ends
    // there and keeps both.
    if (!is_unicode_space(next_code_point(text, probe)) || probe != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kBlank);
  // All-blank or empty text has no first character to cut at, and `first` must not reach substr as
  // npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string join(std::span<const std::string> items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Decided by position, so empty items still get their separators: {"", "a"} with ", " gives ",
    // a".
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string join_dropping_leading_empty(std::span<const std::string> items,
                                        std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    // Decided by what has been written so far, not by position, which is why leading empty items
    // vanish while later ones still add a separator.
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// `piece_start` is npos between pieces and otherwise the byte where the current piece began. For
// "a  b" the blank at 1 closes the piece 0 to 1, the blank at 2 finds none open, and "b" opens one
// at 3.
std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  size_t piece_start = std::string_view::npos;
  while (pos < text.size()) {
    const size_t here = pos;
    const bool space = is_unicode_space(next_code_point(text, pos));
    if (space && piece_start != std::string_view::npos) {
      pieces.emplace_back(text.substr(piece_start, here - piece_start));
      piece_start = std::string_view::npos;
    } else if (!space && piece_start == std::string_view::npos) {
      piece_start = here;
    }
  }
  // No white space follows the last piece, so the loop has not closed it.
  if (piece_start != std::string_view::npos) pieces.emplace_back(text.substr(piece_start));
  return pieces;
}

std::string regex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The range test keeps backslashes out of multi-byte characters, and ispunct needs the
    // unsigned value. "a.b" becomes "a\.b".
    if (u < 0x80 && std::ispunct(u)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool contains_word(std::string_view text, std::string_view word, bool ignore_case) {
  // An empty word would leave only the two \b, which match at any word boundary. The pattern below
  // is compiled on every call, so repeated tests for one word are cheaper with a Regex kept by the
  // caller.
  if (word.empty()) return false;
  const Regex regex("\\b" + regex_escape(word) + "\\b", RegexFlags{.ignore_case = ignore_case});
  return regex.contains(text);
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  // Every code point takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
  return out;
}

std::string from_code_points(std::u32string_view points) {
  std::string out;
  out.reserve(points.size());
  for (const char32_t c : points) {
    uint8_t buffer[4];
    int32_t length = 0;
    [[maybe_unused]] UBool error = false;
    // Surrogates and values above 0x10FFFF have no UTF-8 form. Replacing them first means
    // U8_APPEND gets only values it can write.
    const UChar32 value = (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? 0xFFFD : UChar32(c);
    U8_APPEND(buffer, length, 4, value, error);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  }
  return out;
}

// Decodes directly instead of through next_code_point, which turns an error into U+FFFD and so
// could not be told from a genuine U+FFFD in the text.
bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Equals code_points(text).size() without building the string; ill-formed bytes count as the
// U+FFFD they would become.
std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
  return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    // Called only to advance `pos`: with "aéb" and a count of 2 it goes to 1, then 3, and three
    // bytes are returned.
    next_code_point(text, pos);
  }
  return text.substr(0, pos);
}

std::string RegexMatch::group(std::size_t index) const {
  // An index past the last group also gives "", so the caller need not know how many groups the
  // pattern has.
  if (index >= groups.size() || !groups[index]) return {};
  return *groups[index];
}

// ---------------------------------------------------------------------------------------

struct Regex::Impl {
  std::string pattern;
  std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

// A UText opened with a null first argument is allocated by ICU and has to be released by
// utext_close, not by delete.
struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

// A matcher reading the UTF-8 text in place, so offsets are byte offsets.
class Matching {
 public:
  Matching(const icu::RegexPattern& pattern, std::string_view text) : text_(text) {
    UErrorCode status = U_ZERO_ERROR;
    utext_.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    matcher_.reset(pattern.matcher(status));
    // One check covers both calls, as ICU functions do nothing once the status holds a failure. It
    // must precede the reset, which needs a matcher.
    if (U_FAILURE(status)) throw std::runtime_error("ICU regex matcher failed");
    matcher_->reset(utext_.get());
  }

  icu::RegexMatcher& matcher() { return *matcher_; }

  // Call only after a successful find, lookingAt or matches. The offsets are read with one running
  // status, checked at the end before anything is returned.
  RegexMatch current() {
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    match.begin = static_cast<size_t>(matcher_->start64(status));
    match.end = static_cast<size_t>(matcher_->end64(status));
    const int32_t count = matcher_->groupCount();
    match.groups.reserve(static_cast<size_t>(count) + 1);
    // groupCount leaves out group 0, the whole match, so the loop runs one further.
    for (int32_t g = 0; g <= count; ++g) {
      const int64_t start = matcher_->start64(g, status);
      // A negative start marks a group that took no part. It still gets an entry, so later groups
      // keep their numbers; a group that matched nothing is "" instead.
      if (start < 0) {
        match.groups.emplace_back(std::nullopt);
        continue;
      }
      const int64_t end = matcher_->end64(g, status);
      match.groups.emplace_back(
          std::string(text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))));
    }
    if (U_FAILURE(status)) throw std::runtime_error("ICU regex group failed");
    return match;
  }

 private:
  std::string_view text_;
  // Declared before the matcher, so it is destroyed after the matcher that reads through it.
  std::unique_ptr<UText, UTextCloser> utext_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, RegexFlags flags) {
  uint32_t icu_flags = 0;
  if (flags.ignore_case) icu_flags |= UREGEX_CASE_INSENSITIVE;
  if (flags.multiline) icu_flags |= UREGEX_MULTILINE;
  if (flags.dot_all) icu_flags |= UREGEX_DOTALL;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::string(pattern);
  impl->compiled.reset(icu::RegexPattern::compile(to_icu(pattern), icu_flags, parse_error, status));
  if (U_FAILURE(status) || !impl->compiled) return std::nullopt;
  return Regex(std::shared_ptr<const Impl>(std::move(impl)));
}

Regex::Regex(std::string_view pattern, RegexFlags flags) {
  auto compiled = compile(pattern, flags);
  if (!compiled) throw std::invalid_argument("bad regular expression: " + std::string(pattern));
  impl_ = std::move(compiled->impl_);
}

const std::string& Regex::pattern() const {
  return impl_->pattern;
}

std::optional<RegexMatch> Regex::search(std::string_view text) const {
  Matching m(*impl_->compiled, text);
  UErrorCode status = U_ZERO_ERROR;
  // An ICU error during matching is reported as no match, not as an exception.
  if (!m.matcher().find(0, status) || U_FAILURE(status)) return std::nullopt;
  return m.current();
}

std::optional<RegexMatch> Regex::match(std::string_view text) const {
  Matching m(*impl_->compiled, text);
  UErrorCode status = U_ZERO_ERROR;
  if (!m.matcher().lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  return m.current();
}

std::optional<RegexMatch> Regex::full_match(std::string_view text) const {
  Matching m(*impl_->compiled, text);
  UErrorCode status = U_ZERO_ERROR;
  if (!m.matcher().matches(status) || U_FAILURE(status)) return std::nullopt;
  return m.current();
}

// Matches do not overlap. ICU moves on by itself after an empty match, so a pattern such as "x*"
// also comes to an end.
std::vector<RegexMatch> Regex::find_all(std::string_view text) const {
  Matching m(*impl_->compiled, text);
  std::vector<RegexMatch> matches;
  while (m.matcher().find()) matches.push_back(m.current());
  return matches;
}

std::string Regex::replace(std::string_view text, std::string_view replacement) const {
  Matching m(*impl_->compiled, text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString result = m.matcher().replaceAll(to_icu(replacement), status);
  if (U_FAILURE(status)) throw std::invalid_argument("bad regex replacement");
  return from_icu(result);
}

// Bytes outside the matches are copied as they are. For "a1b2", \d and "-": "a" and "-" are
// written and `last` becomes 2, then "b" and "-", giving "a-b-".
std::string Regex::replace_literal(std::string_view text, std::string_view replacement) const {
  std::string out;
  size_t last = 0;
  for (const RegexMatch& match : find_all(text)) {
    out.append(text.substr(last, match.begin - last));
    out.append(replacement);
    last = match.end;
  }
  out.append(text.substr(last));
  return out;
}

// Zero or a negative `max_split` sets no limit. "a,b,c" split at "," with a limit of 1 gives "a"
// and "b,c". Groups that took no part appear as "".
std::vector<std::string> Regex::split(std::string_view text, int max_split) const {
  std::vector<std::string> pieces;
  size_t last = 0;
  int splits = 0;
  for (const RegexMatch& match : find_all(text)) {
    if (max_split > 0 && splits == max_split) break;
    pieces.emplace_back(text.substr(last, match.begin - last));
    for (size_t g = 1; g < match.groups.size(); ++g) pieces.push_back(match.group(g));
    last = match.end;
    ++splits;
  }
  pieces.emplace_back(text.substr(last));
  return pieces;
}

}  // namespace base
