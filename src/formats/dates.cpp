/*
 * Turns text into date-times in two ways: against an explicit strptime format, or by working out
 * the parts of a freely written date. The first way compiles the format into items, matches them
 * against the text with backtracking, and converts the captured pieces to numbers only once the
 * whole text has matched. The second splits the text into numbers, a month name and a time, then
 * decides from digit counts and ranges which number is the year, month or day. Both finish in
 * make_date_time, which refuses impossible dates and times, and both answer nullopt for text they
 * cannot read. The state that outlives a call is a per-thread store of compiled formats.
 */
#include "formats/dates.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace formats {
namespace {

using namespace std::chrono;

// Calendar order matters: index + 1 is the month number. Names are in lower case because they are
// compared with lowered text, and their first three letters serve as the abbreviations.
constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
// Weekday names are only recognised, not checked against the date, so a wrong weekday does not
// make a text fail.
constexpr std::array<std::string_view, 7> kWeekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// ASCII digits only, whatever the locale, so `c - '0'` in to_int stays within 0-9.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// The cast is needed because std::isspace is undefined for negative values, which bytes above 0x7F
// become where char is signed. The same holds for is_alpha.
bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool is_alpha(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// `word` must already be in lower case, since only the text's side is lowered. `pos` must not
// exceed text.size(), or the unsigned subtraction would wrap round.
bool iequals_prefix(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (base::ascii_lower(text[pos + i]) != word[i]) return false;
  }
  return true;
}

// Expects digits only and has no overflow check, so callers bound the length: tokenize stops at 8
// digits, the format patterns at 6. An empty view gives 0.
int to_int(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Two-digit years: 69-99 are 19xx, 00-68 are 20xx (the C library's rule).
int expand_two_digit_year(int year) {
  return year < 69 ? 2000 + year : 1900 + year;
}

// The common last check of both readers. Hours, minutes and seconds need only upper bounds because
// they come from unsigned digits.
std::optional<DateTime> make_date_time(int year, int month, int day, int hour, int minute,
                                       int second, int micro) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  // date.ok() knows month lengths and leap years, so 30 February is refused. A second of 60 or 61,
  // which the %S patterns let through, ends here as nullopt.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return DateTime{local_days{date}} + hours{hour} + minutes{minute} + seconds{second} +
         microseconds{micro};
}

// ---- strptime ----

// One alternative of a directive's pattern: "3[01]", "\d\d", " [1-9]".
bool matches_pattern(std::string_view text, std::size_t pos, std::string_view pattern,
                     std::size_t& length) {
  // Each pattern element (an escape, a bracket set or a plain character) consumes exactly one
  // character of text. `length` is written only on success.
  std::size_t at = pos;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (at >= text.size()) return false;
    const char c = text[at];
    if (pattern[i] == '\\') {  // \d
      if (!is_digit(c)) return false;
      ++i;
    } else if (pattern[i] == '[') {  // [01] or [1-9]
      const std::size_t close = pattern.find(']', i);
      const std::string_view set = pattern.substr(i + 1, close - i - 1);
      // A three-character set with "-" in the middle is a range, as in [1-9]; any other set lists
      // its characters, so [12] means 1 or 2.
      const bool ok = set.size() == 3 && set[1] == '-' ? (c >= set[0] && c <= set[2])
                                                       : set.find(c) != std::string_view::npos;
      if (!ok) return false;
      i = close;
    } else if (pattern[i] != c) {
      return false;
    }
    ++at;
  }
  length = at - pos;
  return true;
}

// Order is priority: the matcher takes the first alternative that lets the rest of the format
// match, so longer forms come before shorter ones. For %d, "31" is taken whole by "3[01]", while
// "32" gives only "3" by "[1-9]" and leaves the "2" to the next item. Name directives get an empty
// list.
std::vector<std::string_view> numeric_alternatives(char directive) {
  switch (directive) {
    case 'd':
      return {"3[01]", "[12]\\d", "0[1-9]", "[1-9]", " [1-9]"};
    case 'm':
    case 'I':
      return {"1[0-2]", "0[1-9]", "[1-9]"};
    case 'y':
      return {"\\d\\d"};
    case 'Y':
      return {"\\d\\d\\d\\d"};
    case 'H':
      return {"2[0-3]", "[0-1]\\d", "\\d"};
    case 'M':
      return {"[0-5]\\d", "\\d"};
    case 'S':
      return {"6[0-1]", "[0-5]\\d", "\\d"};
    case 'f':
      return {"\\d\\d\\d\\d\\d\\d", "\\d\\d\\d\\d\\d", "\\d\\d\\d\\d",
              "\\d\\d\\d",          "\\d\\d",          "\\d"};
    case 'j':
      return {"36[0-6]", "3[0-5]\\d", "[12]\\d\\d", "0[1-9]\\d",
              "00[1-9]", "[1-9]\\d",  "0[1-9]",     "[1-9]"};
    default:
      return {};
  }
}

// Names a directive accepts, longest first like the reference matcher.
std::vector<std::string> name_alternatives(char directive) {
  std::vector<std::string> names;
  if (directive == 'B' || directive == 'b') {
    for (const auto month : kMonths) {
      names.emplace_back(directive == 'B' ? month : month.substr(0, 3));
    }
  } else if (directive == 'A' || directive == 'a') {
    for (const auto day : kWeekdays) names.emplace_back(directive == 'A' ? day : day.substr(0, 3));
  } else if (directive == 'p') {
    names = {"am", "pm"};
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return names;
}

// One step of a compiled format. `value` is the character to match for a Literal and the directive
// letter for a Directive; a Space does not use it.
struct FormatItem {
  enum class Kind { Literal, Space, Directive } kind;
  char value;
};

// The fields are views into the text being matched, so they must not outlive it. Directive letters
// are ASCII, which keeps the index below 128.
struct Captures {
  std::array<std::string_view, 128> fields{};  // by directive letter
};

// Recursive backtracking matcher: each item tries its choices in order and calls match for the
// item after it, so a choice stands only if everything behind it fits too. With "%m%d" on "12",
// the month first takes "12", the day finds nothing, and the month falls back to "1", leaving "2"
// for the day. The items are held by reference and must outlive the matcher.
class StrptimeMatcher {
 public:
  StrptimeMatcher(std::string_view text, const std::vector<FormatItem>& items)
      : text_(text), items_(items) {}

  // The first match in pattern priority order, not anchored at the end.
  bool match(std::size_t item, std::size_t pos, Captures& captures) {
    // All items are used up. Text may still remain, so the caller compares end() with the text's
    // length.
    if (item == items_.size()) {
      end_ = pos;
      return true;
    }
    const FormatItem& it = items_[item];
    switch (it.kind) {
      case FormatItem::Kind::Literal:
        return pos < text_.size() && base::ascii_lower(text_[pos]) == base::ascii_lower(it.value) &&
               match(item + 1, pos + 1, captures);
      case FormatItem::Kind::Space: {
        std::size_t end = pos;
        while (end < text_.size() && is_space(text_[end])) ++end;
        // Takes the longest run of blanks first and gives them back one at a time, but keeps at
        // least one: a blank in the format needs a blank in the text.
        for (; end > pos; --end) {
          if (match(item + 1, end, captures)) return true;
        }
        return false;
      }
      case FormatItem::Kind::Directive:
        return match_directive(item, it.value, pos, captures);
    }
    return false;
  }

  std::size_t end() const { return end_; }

 private:
  // Stores the capture before going on and puts the old value back when the rest fails, so an
  // abandoned attempt leaves no trace in `captures`.
  bool try_capture(std::size_t item, char directive, std::size_t pos, std::size_t length,
                   Captures& captures) {
    auto& slot = captures.fields[static_cast<unsigned char>(directive)];
    const auto saved = slot;
    slot = text_.substr(pos, length);
    if (match(item + 1, pos + length, captures)) return true;
    slot = saved;
    return false;
  }

  // A directive has either numeric or name alternatives, so one of the two loops has nothing to
  // try.
  bool match_directive(std::size_t item, char directive, std::size_t pos, Captures& captures) {
    for (const auto pattern : numeric_alternatives(directive)) {
      std::size_t length = 0;
      if (matches_pattern(text_, pos, pattern, length) &&
          try_capture(item, directive, pos, length, captures)) {
        return true;
      }
    }
    for (const auto& name : name_alternatives(directive)) {
      if (iequals_prefix(text_, pos, name) &&
          try_capture(item, directive, pos, name.size(), captures)) {
        return true;
      }
    }
    return false;
  }

  std::string_view text_;
  const std::vector<FormatItem>& items_;
  std::size_t end_ = 0;
};

// Gives nullopt for an unusable format. A letter added to kDirectives also needs its alternatives
// in numeric_alternatives or name_alternatives, and a case in build_strptime_result if it affects
// the value.
std::optional<std::vector<FormatItem>> compile_format(std::string_view format) {
  static constexpr std::string_view kDirectives = "dmyYbBaAHIMSfpj";
  std::vector<FormatItem> items;
  std::string seen;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (is_space(c)) {
      while (i + 1 < format.size() && is_space(format[i + 1])) ++i;
      // A whole run of blanks becomes one item, since a Space item itself matches a run of any
      // length.
      items.push_back({FormatItem::Kind::Space, ' '});
    } else if (c != '%') {
      items.push_back({FormatItem::Kind::Literal, c});
    } else {
      if (++i == format.size()) return std::nullopt;  // a lone "%" at the end
      const char d = format[i];
      if (d == '%') {
        items.push_back({FormatItem::Kind::Literal, '%'});
        continue;
      }
      // An unknown directive, or one given twice, makes the format unusable.
      if (kDirectives.find(d) == std::string_view::npos || seen.find(d) != std::string::npos) {
        return std::nullopt;
      }
      seen += d;
      items.push_back({FormatItem::Kind::Directive, d});
    }
  }
  return items;
}

// 1-12 for an English month name, full or in three letters (any letter case), else 0.
int month_from_name(std::string_view name) {
  const std::string word = base::ascii_lower(name);
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (word == kMonths[i] || word == kMonths[i].substr(0, 3)) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Runs only after a full match, so each directive in `items` has a non-empty capture. Parts the
// format does not name keep the defaults, 1 January 1900 at midnight. Where two directives set the
// same part, such as %Y and %y, the later one in the format wins.
std::optional<DateTime> build_strptime_result(const Captures& captures,
                                              const std::vector<FormatItem>& items) {
  const auto field = [&](char d) { return captures.fields[static_cast<unsigned char>(d)]; };
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, micro = 0;
  std::optional<int> julian;
  for (const auto& item : items) {
    if (item.kind != FormatItem::Kind::Directive) continue;
    const std::string_view value = field(item.value);
    switch (item.value) {
      case 'Y':
        year = to_int(value);
        break;
      case 'y':
        year = expand_two_digit_year(to_int(value));
        break;
      case 'm':
        month = to_int(value);
        break;
      case 'b':
      case 'B':
        month = month_from_name(value);
        break;
      case 'd':
        // The " [1-9]" alternative captures its leading blank, which to_int would take for a
        // digit.
        day = to_int(value.front() == ' ' ? value.substr(1) : value);
        break;
      case 'H':
        hour = to_int(value);
        break;
      case 'I': {
        hour = to_int(value);
        // %p is looked up here rather than in its own case, so it may stand before or after %I.
        // Without it the hour counts as am: 12 becomes 0, while with pm 12 stays 12 and 1 becomes
        // 13.
        const std::string_view ampm = field('p');
        const bool pm = !ampm.empty() && base::ascii_lower(ampm[0]) == 'p';
        if (pm && hour != 12) hour += 12;
        if (!pm && hour == 12) hour = 0;
        break;
      }
      case 'M':
        minute = to_int(value);
        break;
      case 'S':
        second = to_int(value);
        break;
      case 'f':
        // Digits are a decimal fraction, so they are padded on the right: "5" becomes "500000",
        // half a second.
        micro = to_int(std::string(value) + std::string(6 - value.size(), '0'));
        break;
      case 'j':
        julian = to_int(value);
        break;
      default:
        break;  // weekday names and %p alone change nothing
    }
  }
  auto result = make_date_time(year, month, day, hour, minute, second, micro);
  // A day of the year replaces month and day, counted from 1 January: 60 is 29 February in 2024
  // and 1 March in 2023. Day 366 of a 365-day year falls on 1 January of the next, which is why
  // the year is checked again below.
  if (result && julian) {
    const auto start = local_days{std::chrono::year{year} / January / 1};
    const auto time_of_day = *result - floor<days>(*result);
    const DateTime shifted = DateTime{start + days{*julian - 1}} + time_of_day;
    if (int(year_month_day{floor<days>(shifted)}.year()) > 9999) return std::nullopt;
    return shifted;
  }
  return result;
}

// ---- general date reader ----

struct Number {
  int value;
  std::size_t digits;
};

// What tokenize found, before any number is given a meaning. `numbers` keeps the order of the
// text, on which resolve_date relies.
struct Pieces {
  std::vector<Number> numbers;
  int month_name = 0;
  bool has_time = false;
  int hour = 0, minute = 0, second = 0, micro = 0;
  int ampm = 0;  // 0 none, 1 am, 2 pm
};

// Filler that may stand in a date without changing it. "t" and "z" cover ISO forms such as
// "2024-02-01T10:00Z"; the zone words are dropped without shifting the time.
bool is_jump_word(std::string_view word) {
  static constexpr std::array<std::string_view, 8> kJump = {"at",  "on", "of", "the",
                                                            "and", "t",  "z",  "utc"};
  return std::find(kJump.begin(), kJump.end(), word) != kJump.end() || word == "gmt";
}

// Returns the month number, or 0 with `weekday` telling whether the word names a day. `word` must
// be in lower case. "sept" needs its own line, being neither the full name nor three letters.
int weekday_or_month(std::string_view word, bool& weekday) {
  weekday = false;
  if (const int month = month_from_name(word)) return month;
  if (word == "sept") return 9;
  for (const auto day : kWeekdays) {
    if (word == day || word == day.substr(0, 3)) weekday = true;
  }
  return 0;
}

// Reads "H:MM[:SS[.ffffff]]" at `pos`; advances past it.
bool read_time(std::string_view text, std::size_t& pos, Pieces& pieces) {
  std::size_t i = pos;
  const auto digits = [&](std::size_t max) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i]) && i - start < max) ++i;
    return text.substr(start, i - start);
  };
  const auto hour = digits(2);
  if (hour.empty() || i >= text.size() || text[i] != ':') return false;
  ++i;
  const auto minute = digits(2);
  if (minute.size() != 2) return false;
  pieces.hour = to_int(hour);
  pieces.minute = to_int(minute);
  if (i < text.size() && text[i] == ':') {
    ++i;
    const auto second = digits(2);
    if (second.size() != 2) return false;
    pieces.second = to_int(second);
    if (i < text.size() && text[i] == '.') {
      ++i;
      const auto fraction = digits(6);
      if (fraction.empty()) return false;
      // Padded on the right to microseconds: ".25" gives 250000. Further digits are dropped, not
      // rounded.
      pieces.micro = to_int(std::string(fraction) + std::string(6 - fraction.size(), '0'));
      while (i < text.size() && is_digit(text[i])) ++i;  // beyond microseconds
    }
  }
  if (pieces.has_time) return false;
  pieces.has_time = true;
  pos = i;
  return true;
}

// A zone offset right after the time ("+01:00", "-0500"): read and ignored.
void skip_zone_offset(std::string_view text, std::size_t& pos) {
  std::size_t i = pos;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return;
  std::size_t j = i + 1, count = 0;
  while (j < text.size() && (is_digit(text[j]) || text[j] == ':')) {
    count += is_digit(text[j]) ? 1 : 0;
    ++j;
  }
  // Only two or four digits count as an offset ("+01", "+01:00"). Otherwise `pos` stays put and
  // tokenize meets the sign itself: "-" is a separator there, "+" makes the text unreadable.
  if (count == 2 || count == 4) pos = j;
}

// Walks the text once, sorting it into numbers, words and a time. Any character or word it does
// not know makes the whole text nullopt, so prose with a number in it is not taken for a date.
std::optional<Pieces> tokenize(std::string_view text) {
  Pieces pieces;
  std::size_t pos = 0;
  bool after_time = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_space(c) || c == ',' || c == '/' || c == '-' || c == '.') {
      ++pos;
      continue;
    }
    if (is_digit(c)) {
      std::size_t save = pos;
      // A time is tried before a plain number, since both begin with digits and only the colon
      // tells them apart.
      if (read_time(text, pos, pieces)) {
        skip_zone_offset(text, pos);
        after_time = true;
        continue;
      }
      pos = save;
      while (pos < text.size() && is_digit(text[pos])) ++pos;
      const auto digits = text.substr(save, pos - save);
      // Eight digits are the longest useful number (a compact date such as 20240201), and the
      // limit keeps to_int from overflowing.
      if (digits.size() > 8) return std::nullopt;
      // Ordinal suffixes: "2nd", "31st".
      for (const auto suffix : {"st", "nd", "rd", "th"}) {
        // The suffix must end the word: in "4thu" the "th" is followed by a letter, so "thu" is
        // left whole and read as a weekday.
        if (iequals_prefix(text, pos, suffix) &&
            (pos + 2 == text.size() || !is_alpha(text[pos + 2]))) {
          pos += 2;
          break;
        }
      }
      pieces.numbers.push_back({to_int(digits), digits.size()});
      after_time = false;
      continue;
    }
    if (is_alpha(c)) {
      std::string word;
      while (pos < text.size() && is_alpha(text[pos])) word += base::ascii_lower(text[pos++]);
      // am and pm count only after a time with no number in between. Elsewhere they are unknown
      // words, so "10 am" without minutes is refused.
      if ((word == "am" || word == "pm") && pieces.has_time && after_time) {
        pieces.ampm = word == "am" ? 1 : 2;
        continue;
      }
      bool weekday = false;
      const int month = weekday_or_month(word, weekday);
      if (month != 0) {
        if (pieces.month_name != 0) return std::nullopt;
        pieces.month_name = month;
      } else if (!weekday && !is_jump_word(word)) {
        return std::nullopt;  // free text is no date
      }
      continue;
    }
    return std::nullopt;
  }
  return pieces;
}

// Three digits, or more than four, are no year: the -1 fails the `year < 1` check in resolve_date.
int full_year(const Number& n) {
  if (n.digits <= 2) return expand_two_digit_year(n.value);
  return n.digits == 4 ? n.value : -1;
}

// A number that cannot be a day must be a year, so "99" counts as one but "24" does not.
bool is_year(const Number& n) {
  return n.digits == 4 || n.value > 31;
}

// Gives each number its role by count, width and range; `day_first` is consulted only when three
// numbers end in the year.
std::optional<year_month_day> resolve_date(const Pieces& p, bool day_first) {
  const auto& n = p.numbers;
  int year = 0, month = 0, day = 0;
  if (p.month_name != 0) {
    month = p.month_name;
    // Month and year alone mean the first of the month: "March 2024" is 1 March 2024. "March 5"
    // has no year and is refused.
    if (n.size() == 1 && is_year(n[0])) {
      year = full_year(n[0]);
      day = 1;
    } else if (n.size() == 2) {
      // The last number is the year unless only the first looks like one: "5 March 24" is in 2024
      // with day 5, and so is "2024 March 5".
      const bool first_is_year = is_year(n[0]) && !is_year(n[1]);
      year = full_year(first_is_year ? n[0] : n[1]);
      day = (first_is_year ? n[1] : n[0]).value;
    } else {
      return std::nullopt;
    }
  } else if (n.size() == 1 && n[0].digits == 8) {
    // Compact year-month-day: 20240201 splits into 2024, 2 and 1.
    year = n[0].value / 10000;
    month = n[0].value / 100 % 100;
    day = n[0].value % 100;
  } else if (n.size() == 3) {
    if (is_year(n[0])) {
      // Year first: year-month-day, unless the middle number cannot be a month.
      year = full_year(n[0]);
      // "2024-13-02" is read as 13 February, because 13 cannot be a month and 2 can.
      const bool swapped = n[1].value > 12 && n[2].value <= 12;
      month = (swapped ? n[2] : n[1]).value;
      day = (swapped ? n[1] : n[2]).value;
    } else {
      year = full_year(n[2]);
      // `day_first` settles only the ambiguous case: "03/04/2024" is 3 April with it and 4 March
      // without. A number above 12 decides for itself, so "04/13/2024" is 13 April even with
      // day_first.
      const bool day_month = n[0].value > 12 || (day_first && n[1].value <= 12);
      day = (day_month ? n[0] : n[1]).value;
      month = (day_month ? n[1] : n[0]).value;
    }
  } else {
    return std::nullopt;  // a bare number, or a date without a year
  }
  if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

// is_transparent, together with std::equal_to<>, lets the store be searched by string_view, so a
// hit builds no std::string.
struct FormatHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// An import reads every row of a file through the same few formats, so each thread keeps
// them compiled; the store starts again should a caller pass many different ones.
const std::optional<std::vector<FormatItem>>& compiled_format(std::string_view format) {
  constexpr std::size_t kKeptFormats = 64;
  thread_local std::unordered_map<std::string, std::optional<std::vector<FormatItem>>, FormatHash,
                                  std::equal_to<>>
      kept;
  if (const auto found = kept.find(format); found != kept.end()) return found->second;
  if (kept.size() >= kKeptFormats) kept.clear();
  return kept.emplace(std::string(format), compile_format(format)).first->second;
}

// Chinese, Japanese and Korean dates mark the year and the month after their numbers and
// may end with the day's mark ("2024年2月1日", "2024년 2월 1일"): read as "2024-2-1".
constexpr std::pair<std::string_view, std::string_view> kDateMarks[] = {
    {"\u5e74", "-"}, {"\u6708", "-"}, {"\u65e5", ""},   // 年 月 日
    {"\ub144", "-"}, {"\uc6d4", "-"}, {"\uc77c", ""}};  // 년 월 일

// None when the text holds no such mark.
std::optional<std::string> without_date_marks(std::string_view text) {
  // Plain ASCII text cannot hold a mark, so the usual case returns without building a string.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::nullopt;
  std::string plain;
  bool marked = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto mark =
        std::find_if(std::begin(kDateMarks), std::end(kDateMarks),
                     [&](const auto& m) { return text.substr(at).starts_with(m.first); });
    if (mark == std::end(kDateMarks)) {
      // Copying byte by byte is sound in UTF-8: a mark starts with a lead byte, so it cannot be
      // found in the middle of another character.
      plain += text[at++];
      continue;
    }
    plain += mark->second;
    marked = true;
    at += mark->first.size();
    while (at < text.size() && text[at] == ' ') ++at;  // "2024년 2월 1일"
  }
  if (!marked) return std::nullopt;
  return plain;
}

}  // namespace

std::optional<DateTime> strptime_match(std::string_view text, std::string_view format) {
  const auto& items = compiled_format(format);
  if (!items) return std::nullopt;
  Captures captures;
  StrptimeMatcher matcher(text, *items);
  // The format must account for the whole text; a match that stops early is refused, as with "%d"
  // on "32".
  if (!matcher.match(0, 0, captures) || matcher.end() != text.size()) return std::nullopt;
  return build_strptime_result(captures, *items);
}

std::optional<DateTime> parse_date(std::string_view text, bool day_first) {
  // The length limit comes first, so long free text costs no scanning.
  if (text.size() > 200) return std::nullopt;
  // Once: the plain text holds no mark.
  if (const auto plain = without_date_marks(text)) return parse_date(*plain, day_first);
  const auto pieces = tokenize(text);
  if (!pieces) return std::nullopt;
  const auto date = resolve_date(*pieces, day_first);
  if (!date) return std::nullopt;
  // Without a time in the text the hour, minute and second are still 0, so the result is midnight.
  int hour = pieces->hour;
  if (pieces->ampm != 0) {
    // With am or pm the hour must be 1 to 12, so "13:00 pm" is refused. "12:30 am" becomes 0:30
    // and "12:30 pm" stays as it is.
    if (hour < 1 || hour > 12) return std::nullopt;
    if (pieces->ampm == 2 && hour != 12) hour += 12;
    if (pieces->ampm == 1 && hour == 12) hour = 0;
  }
  return make_date_time(int(date->year()), int(unsigned(date->month())), int(unsigned(date->day())),
                        hour, pieces->minute, pieces->second, pieces->micro);
}

}  // namespace formats
