#include "base/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include "base/text.h"

namespace base {
namespace {

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Digits with single underscores between them; advances `pos`; the count of digits.
int scan_digits(std::string_view text, std::size_t& pos, std::string& out) {
  int digits = 0;
  while (pos < text.size()) {
    if (is_digit(text[pos])) {
      out += text[pos++];
      ++digits;
    } else if (text[pos] == '_' && digits > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return digits;
}

// Checks the number grammar and gives the text in the form from_chars and
// Decimal::parse both take (no underscores, no leading plus); none when it is no number.
std::optional<std::string> canonical_number(std::string_view text) {
  text = trim(text);
  std::string out;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') out += '-';
    ++pos;
  }
  const std::string_view word = text.substr(pos);
  for (const std::string_view special : {"inf", "infinity", "nan"}) {
    if (ascii_iequals(word, special)) return out + std::string(special);
  }
  int digits = scan_digits(text, pos, out);
  if (pos < text.size() && text[pos] == '.') {
    out += text[pos++];
    digits += scan_digits(text, pos, out);
  }
  if (digits == 0) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    out += 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) out += text[pos++];
    if (scan_digits(text, pos, out) == 0) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

// The world's currency symbols and local abbreviations, as banks write them beside an
// amount; ISO 4217 codes come from ICU. Longer marks first where one begins another.
constexpr std::string_view kCurrencySymbols[] = {
    "US$",
    "CA$",
    "C$",
    "A$",
    "AU$",
    "NZ$",
    "HK$",
    "S$",
    "NT$",
    "MX$",
    "R$",
    "$",
    "\xE2\x82\xAC" /* € */,
    "\xC2\xA3" /* £ */,
    "\xC2\xA5" /* ¥ */,
    "\xEF\xBF\xA5" /* ￥ */,
    "\xE5\x86\x86" /* 円 */,
    "\xE5\x85\x83" /* 元 */,
    "\xE2\x82\xB9" /* ₹ */,
    "\xE2\x82\xA8" /* ₨ */,
    "Rs.",
    "Rs",
    "Rp",
    "RM",
    "\xE2\x82\xB1" /* ₱ */,
    "\xE0\xB8\xBF" /* ฿ */,
    "\xE2\x82\xAB" /* ₫ */,
    "\xE2\x82\xA9" /* ₩ */,
    "\xEC\x9B\x90" /* 원 */,
    "\xE2\x82\xAA" /* ₪ */,
    "\xE2\x82\xBA" /* ₺ */,
    "TL",
    "\xE2\x82\xA6" /* ₦ */,
    "\xE2\x82\xBD" /* ₽ */,
    "\xD1\x80\xD1\x83\xD0\xB1." /* руб. */,
    "\xD1\x80\xD1\x83\xD0\xB1" /* руб */,
    "\xD1\x80." /* р. */,
    "\xE2\x82\xB4" /* ₴ */,
    "\xD0\xB3\xD1\x80\xD0\xBD" /* грн */,
    "\xE2\x82\xB8" /* ₸ */,
    "\xD0\xBB\xD0\xB2." /* лв. */,
    "\xD0\xBB\xD0\xB2" /* лв */,
    "z\xC5\x82" /* zł */,
    "zl",
    "K\xC4\x8D" /* Kč */,
    "Kc",
    "Ft",
    "lei",
    "kn",
    "din.",
    "FCFA",
    "kr.",
    "kr",
    "SFr.",
    "sFr.",
    "Fr.",
    "Fr",
    "CHF",
    "\xC2\xA2" /* ¢ */,
};

bool is_ascii_letter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Every ISO 4217 code ICU knows, in upper case.
const std::unordered_set<std::string>& iso_currency_codes() {
  static const std::unordered_set<std::string> codes = [] {
    std::unordered_set<std::string> found;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* all = ucurr_openISOCurrencies(UCURR_ALL, &status);
    if (U_FAILURE(status)) return found;
    int32_t length = 0;
    while (const char* code = uenum_next(all, &length, &status)) {
      if (U_FAILURE(status)) break;
      found.emplace(code, static_cast<std::size_t>(length));
    }
    uenum_close(all);
    return found;
  }();
  return codes;
}

bool is_iso_currency_code(std::string_view text) {
  if (text.size() != 3 || !std::all_of(text.begin(), text.end(), is_ascii_letter)) return false;
  return iso_currency_codes().contains(ascii_upper(text));
}

// A mark that ends in a letter must not run on into a word: "kr 5" but not "krone".
bool letter_bounded(std::string_view text, std::size_t begin, std::size_t end) {
  const bool before = begin > 0 && is_ascii_letter(text[begin - 1]) && is_ascii_letter(text[begin]);
  const bool after =
      end < text.size() && is_ascii_letter(text[end]) && is_ascii_letter(text[end - 1]);
  return !before && !after;
}

// The length of the currency mark at the start (or, with `at_end`, the end) of `text`; 0
// when none stands there. `symbols` limits the marks to those a grammar takes.
std::size_t currency_mark_length(std::string_view text, bool at_end, AmountGrammar grammar) {
  // No mark begins or ends with a digit, and most cells end in one: spare the table.
  if (text.empty() || is_digit(at_end ? text.back() : text.front())) return 0;
  if (grammar == AmountGrammar::Statement && text.size() >= 3) {
    const std::size_t begin = at_end ? text.size() - 3 : 0;
    if (is_iso_currency_code(text.substr(begin, 3)) && letter_bounded(text, begin, begin + 3))
      return 3;
  }
  constexpr std::string_view kTypedSymbols[] = {"$", "\xE2\x82\xAC", "\xC2\xA3"};
  const std::span<const std::string_view> symbols =
      grammar == AmountGrammar::Statement ? std::span<const std::string_view>(kCurrencySymbols)
                                          : std::span<const std::string_view>(kTypedSymbols);
  for (const std::string_view symbol : symbols) {
    if (symbol.size() > text.size()) continue;
    const std::size_t begin = at_end ? text.size() - symbol.size() : 0;
    if (text.substr(begin, symbol.size()) == symbol &&
        letter_bounded(text, begin, begin + symbol.size())) {
      return symbol.size();
    }
  }
  return 0;
}

constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";

// The figure of an amount text with its signs, parentheses, currency marks and direction
// mark taken off both ends.
struct Figure {
  std::string_view digits;
  bool negative = false;
  AmountMark mark = AmountMark::None;
};

// A trailing "CR", "DR", "DB" (as Indonesian banks write debits), "C" or "D" after a figure
// (a digit or a blank before it).
AmountMark trailing_mark(std::string_view& text) {
  struct Named {
    std::string_view lower;
    AmountMark mark;
  };
  static constexpr Named kMarks[] = {{"cr", AmountMark::Credit},
                                     {"dr", AmountMark::Debit},
                                     {"db", AmountMark::Debit},
                                     {"c", AmountMark::Credit},
                                     {"d", AmountMark::Debit}};
  for (const Named& named : kMarks) {
    if (text.size() <= named.lower.size()) continue;
    const std::string_view tail = text.substr(text.size() - named.lower.size());
    const char before = text[text.size() - named.lower.size() - 1];
    if (ascii_iequals(tail, named.lower) &&
        (is_digit(before) || before == ' ' || before == '.' || before == ')')) {
      text.remove_suffix(named.lower.size());
      return named.mark;
    }
  }
  return AmountMark::None;
}

// The dashes that end "50,-", "2.500,--" or "CHF 50.–": whole units, the dash standing for
// no cents rather than for a minus. Their length; 0 when the text does not end so.
std::size_t no_cents_dashes(std::string_view text) {
  static constexpr std::string_view kDashes[] = {"-", "\xE2\x80\x93"};  // and the en dash
  std::size_t length = 0;
  for (bool more = true; more;) {
    more = false;
    for (const std::string_view dash : kDashes) {
      if (text.substr(0, text.size() - length).ends_with(dash)) {
        length += dash.size();
        more = true;
      }
    }
  }
  const std::string_view rest = text.substr(0, text.size() - length);
  const bool after_mark = rest.size() >= 2 && (rest.back() == ',' || rest.back() == '.') &&
                          is_digit(rest[rest.size() - 2]);
  return length > 0 && after_mark ? length : 0;
}

// The marks around a figure that may stand once on each side; signs may repeat ("--5" stays
// negative).
enum Affix { kParentheses, kCurrencyBefore, kCurrencyAfter, kAffixes };

// A figure whose parentheses or currency marks repeat ("(((1.00)))", "$$1.00") has no digits:
// it is no amount, and refusing it costs no more than its length.
Figure strip_affixes(std::string_view text, AmountGrammar grammar) {
  Figure figure;
  std::array<bool, kAffixes> seen{};
  for (;;) {
    text = trim(text);
    if (text.empty()) break;
    Affix affix;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
      affix = kParentheses;
      figure.negative = true;
      text = text.substr(1, text.size() - 2);
    } else if (const std::size_t dashes = no_cents_dashes(text)) {
      text.remove_suffix(dashes);
      continue;
    } else if (text.front() == '-' || text.back() == '-') {
      figure.negative = true;
      text = text.front() == '-' ? text.substr(1) : text.substr(0, text.size() - 1);
      continue;
    } else if (text.front() == '+') {
      text.remove_prefix(1);
      continue;
    } else if (text.back() == '+') {
      text.remove_suffix(1);
      continue;
    } else if (text.starts_with(kUnicodeMinus) || text.ends_with(kUnicodeMinus)) {
      figure.negative = true;
      text = text.starts_with(kUnicodeMinus) ? text.substr(kUnicodeMinus.size())
                                             : text.substr(0, text.size() - kUnicodeMinus.size());
      continue;
    } else if (const std::size_t lead = currency_mark_length(text, false, grammar)) {
      affix = kCurrencyBefore;
      text.remove_prefix(lead);
    } else if (const std::size_t tail = currency_mark_length(text, true, grammar)) {
      affix = kCurrencyAfter;
      text.remove_suffix(tail);
    } else if (grammar == AmountGrammar::Statement && figure.mark == AmountMark::None &&
               (figure.mark = trailing_mark(text)) != AmountMark::None) {
      continue;
    } else {
      break;
    }
    if (std::exchange(seen[affix], true)) return {};
  }
  figure.digits = text;
  return figure;
}

// The marks that group thousands in a figure: one byte or one UTF-8 sequence each.
constexpr std::string_view kGroupBlanks[] = {" ", "\xC2\xA0", "\xE2\x80\xAF"};
constexpr std::string_view kApostrophes[] = {"'", "\xE2\x80\x99"};

// A figure as digits and the separators between them; none when it holds anything else.
struct Pieces {
  std::vector<std::string> groups;      // runs of digits
  std::vector<std::string_view> marks;  // the separator after each group but the last
};

std::optional<Pieces> split_figure(std::string_view text) {
  Pieces pieces;
  pieces.groups.emplace_back();
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_digit(text[pos])) {
      pieces.groups.back() += text[pos++];
      continue;
    }
    std::string_view mark;
    const std::string_view rest = text.substr(pos);
    if (text[pos] == '.' || text[pos] == ',') mark = rest.substr(0, 1);
    for (const auto blank : kGroupBlanks) {
      if (rest.starts_with(blank)) mark = blank;
    }
    for (const auto apostrophe : kApostrophes) {
      if (rest.starts_with(apostrophe)) mark = apostrophe;
    }
    if (mark.empty()) return std::nullopt;
    pieces.marks.push_back(mark);
    pieces.groups.emplace_back();
    pos += mark.size();
  }
  return pieces;
}

// Groups of a whole part: threes after a first of one to three digits, or the Indian
// form (threes last, twos before, a first of one or two digits).
bool well_grouped(std::span<const std::string> groups, bool indian_too) {
  if (groups.size() < 2) return true;
  const auto size = [&](std::size_t i) { return groups[i].size(); };
  if (size(groups.size() - 1) != 3 || size(0) == 0) return false;
  bool western = size(0) <= 3;
  bool indian = indian_too && size(0) <= 2;
  for (std::size_t i = 1; i + 1 < groups.size(); ++i) {
    western = western && size(i) == 3;
    indian = indian && size(i) == 2;
  }
  return western || indian;
}

// The evidence one figure gives on its decimal mark.
std::optional<char> figure_decimal_mark(const Pieces& pieces) {
  std::optional<std::size_t> last_point;  // index into marks of the last '.' or ','
  std::size_t dots = 0, commas = 0;
  for (std::size_t i = 0; i < pieces.marks.size(); ++i) {
    if (pieces.marks[i] == ".") ++dots;
    if (pieces.marks[i] == ",") ++commas;
    if (pieces.marks[i] == "." || pieces.marks[i] == ",") last_point = i;
  }
  if (!last_point) return std::nullopt;
  const char mark = pieces.marks[*last_point][0];
  const char other = mark == '.' ? ',' : '.';
  if (dots > 0 && commas > 0) return mark;
  if ((mark == '.' ? dots : commas) > 1) return other;
  const std::size_t after = pieces.groups[*last_point + 1].size();
  if (after == 3) {
    // "0,125", ",125" and "1234,567" cannot be thousands: a group follows one to three digits.
    const bool other_groups = *last_point > 0;
    const std::size_t before = pieces.groups[*last_point].size();
    const bool leads_with_zero = pieces.groups[*last_point] == "0";
    if (!other_groups && (before == 0 || before > 3 || leads_with_zero)) return mark;
    return std::nullopt;
  }
  // A decimal comma has one or two digits; four or more after a single comma read no way.
  if (mark == ',' && after > 2) return std::nullopt;
  return mark;
}

// The one '.' or ',' of a figure that reads either way: three digits follow it and a group
// of one to three digits that is not a lone zero stands before it ("1,234", "23.990").
std::optional<char> either_way_mark(const Pieces& pieces) {
  if (pieces.marks.size() != 1 || figure_decimal_mark(pieces)) return std::nullopt;
  const std::string_view mark = pieces.marks[0];
  if (mark != "." && mark != ",") return std::nullopt;
  return mark[0];
}

// The decimal mark a statement figure is read with: its own where it reads one way only,
// else the column's.
char statement_decimal_mark(const Pieces& pieces, const AmountMarks& marks) {
  if (const auto own = figure_decimal_mark(pieces)) return *own;
  if (marks.group_either_way) {
    if (const auto either = either_way_mark(pieces)) return *either == '.' ? ',' : '.';
  }
  return marks.decimal.value_or('.');
}

// A figure of digits, one point and exactly three digits after it, the point not after a
// lone zero: it reads either way ("23.990"), unlike "0.125" or "1234.567".
bool point_reads_either_way(std::string_view digits) {
  const std::size_t point = digits.find('.');
  if (point == std::string_view::npos || digits.size() - point != 4) return false;
  if (point == 0 || point > 3 || digits.substr(0, point) == "0") return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return is_digit(c) || c == '.'; });
}

// Typed amounts keep their own rule: a comma with one or two digits after it, and no
// other comma, is a decimal comma; else the point is.
char typed_decimal_mark(const Pieces& pieces) {
  std::size_t commas = 0;
  for (const auto mark : pieces.marks) commas += mark == ",";
  const bool last_is_comma = !pieces.marks.empty() && pieces.marks.back() == ",";
  const std::size_t after = pieces.groups.back().size();
  return commas == 1 && last_is_comma && after >= 1 && after <= 2 ? ',' : '.';
}

std::optional<Decimal> figure_value(const Pieces& pieces, char decimal, AmountGrammar grammar) {
  // Where the fraction begins: after the one decimal mark, if any.
  std::optional<std::size_t> point;
  for (std::size_t i = 0; i < pieces.marks.size(); ++i) {
    if (pieces.marks[i].size() == 1 && pieces.marks[i][0] == decimal) {
      if (point) return std::nullopt;
      point = i;
    }
  }
  const std::size_t whole_groups = point ? *point + 1 : pieces.groups.size();
  const std::span<const std::string> whole(pieces.groups.data(), whole_groups);
  // One kind of group mark throughout the whole part, and one a grammar allows.
  for (std::size_t i = 0; i + 1 < whole_groups; ++i) {
    const std::string_view mark = pieces.marks[i];
    if (mark != pieces.marks[0]) return std::nullopt;
    if (grammar == AmountGrammar::Typed && mark != (decimal == '.' ? "," : "."))
      return std::nullopt;
  }
  if (point && *point + 2 != pieces.groups.size()) return std::nullopt;  // marks in the fraction
  // A decimal comma has at most three digits ("1,234" in a comma column): "1,2345" is no amount.
  if (point && decimal == ',' && pieces.groups.back().size() > 3) return std::nullopt;
  if (whole_groups > 1 && !well_grouped(whole, grammar == AmountGrammar::Statement))
    return std::nullopt;
  std::string number;
  for (const auto& group : whole) number += group;
  const std::string fraction = point ? pieces.groups.back() : std::string();
  if (number.empty() && fraction.empty()) return std::nullopt;
  if (number.empty() && whole_groups > 1) return std::nullopt;
  return Decimal::parse((number.empty() ? "0" : number) + (fraction.empty() ? "" : "." + fraction));
}

std::string without_blanks(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t skip = 0;
    for (const auto blank : kGroupBlanks) {
      if (text.substr(pos).starts_with(blank)) skip = blank.size();
    }
    if (skip == 0) out += text[pos++];
    pos += skip;
  }
  return out;
}

// Digits with a point between digits or none, as most cells write a figure: such a text is in the
// canonical form already, and short enough to be finite and to fit a Decimal.
bool is_plain_figure(std::string_view text) {
  constexpr std::size_t kLongest = 18;
  if (text.empty() || text.size() > kLongest) return false;
  const std::size_t point = text.find('.');
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), is_digit);
  };
  if (point == std::string_view::npos) return digits(text);
  return digits(text.substr(0, point)) && digits(text.substr(point + 1));
}

}  // namespace

std::optional<double> read_float(std::string_view text) {
  const auto canonical = canonical_number(text);
  if (!canonical) return std::nullopt;
  const std::string& number = *canonical;
  const bool negative = number.starts_with('-');
  const std::string_view magnitude = std::string_view(number).substr(negative ? 1 : 0);
  double value = 0.0;
  if (magnitude.starts_with("inf")) {
    value = std::numeric_limits<double>::infinity();
  } else if (magnitude == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    const auto [end, error] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(),
                                              value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
      // Too large becomes an infinity, too small a zero, as float conversion does.
      const bool tiny = magnitude.find("e-") != std::string_view::npos ||
                        magnitude.starts_with("0.") || magnitude.starts_with('.');
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc() || end != magnitude.data() + magnitude.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

std::optional<Decimal> read_decimal(std::string_view text) {
  if (is_plain_figure(text)) return Decimal::parse(text);
  const auto value = read_float(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return Decimal::parse(*canonical_number(text));
}

bool is_currency_mark(std::string_view text) {
  text = trim(text);
  if (is_iso_currency_code(text)) return true;
  return std::find(std::begin(kCurrencySymbols), std::end(kCurrencySymbols), text) !=
         std::end(kCurrencySymbols);
}

FigureMarks figure_marks_of(std::string_view text) {
  const Figure figure = strip_affixes(text, AmountGrammar::Statement);
  const auto pieces = split_figure(figure.digits);
  if (!pieces) return {};
  return {figure_decimal_mark(*pieces), either_way_mark(*pieces)};
}

std::optional<char> decimal_mark_of(std::string_view text) {
  return figure_marks_of(text).only;
}

std::optional<char> decimal_mark_of_column(std::span<const std::string_view> texts) {
  std::size_t points = 0, commas = 0;
  for (const std::string_view text : texts) {
    const auto mark = decimal_mark_of(text);
    points += mark == '.';
    commas += mark == ',';
  }
  if (points == commas) return std::nullopt;
  return points > commas ? '.' : ',';
}

std::optional<AmountText> read_amount(std::string_view text, const AmountMarks& marks,
                                      AmountGrammar grammar) {
  const std::string typed = grammar == AmountGrammar::Typed ? without_blanks(text) : std::string();
  const Figure figure = strip_affixes(grammar == AmountGrammar::Typed ? typed : text, grammar);
  std::optional<Decimal> value;
  const bool plain = figure.digits.find_first_of(",' \xC2\xE2") == std::string_view::npos &&
                     std::count(figure.digits.begin(), figure.digits.end(), '.') <= 1;
  const bool point_is_decimal = grammar == AmountGrammar::Typed ||
                                !point_reads_either_way(figure.digits) ||
                                (!marks.group_either_way && marks.decimal.value_or('.') == '.');
  if (plain && point_is_decimal) {
    // Digits with at most a point (and an exponent): the shared number grammar.
    if (figure.digits.starts_with('+') || figure.digits.starts_with('-')) return std::nullopt;
    value = read_decimal(figure.digits);
  } else if (const auto pieces = split_figure(figure.digits)) {
    const char mark = grammar == AmountGrammar::Typed ? typed_decimal_mark(*pieces)
                                                      : statement_decimal_mark(*pieces, marks);
    value = figure_value(*pieces, mark, grammar);
  }
  if (!value) return std::nullopt;
  // A second minus sign never turns the amount positive again.
  return AmountText{figure.negative ? -value->abs() : *value, figure.mark};
}

std::optional<std::string> currency_code_of(std::string_view text) {
  text = trim(text);
  for (const std::string_view end :
       {text.substr(0, std::min<std::size_t>(3, text.size())),
        text.substr(text.size() - std::min<std::size_t>(3, text.size()))}) {
    const std::size_t begin = static_cast<std::size_t>(end.data() - text.data());
    if (is_iso_currency_code(end) && letter_bounded(text, begin, begin + 3))
      return ascii_upper(end);
  }
  return std::nullopt;
}

std::optional<int> currency_fraction_digits(std::string_view code) {
  if (!is_iso_currency_code(code)) return std::nullopt;
  const std::string upper = ascii_upper(code);
  const UChar iso[4] = {static_cast<UChar>(upper[0]), static_cast<UChar>(upper[1]),
                        static_cast<UChar>(upper[2]), 0};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t digits = ucurr_getDefaultFractionDigits(iso, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return digits;
}

}  // namespace base
