#include "statements/readers/pdf/line_amounts.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "base/number_text.h"
#include "base/text.h"
#include "statements/plan/amount_marks.h"
#include "statements/readers/pdf/patterns.h"

namespace statements {
namespace {

namespace pt = patterns;

constexpr std::string_view kUnicodeMinus = "\u2212";
// "$" may follow a code of capitals ("S$22.00", "US$5.00").
constexpr std::array<std::string_view, 4> kCurrencySigns = {"$", "\u00a3", "\u20ac", "\u00a5"};
constexpr std::size_t kLongestCurrencyCode = 3;

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_letter(char c) {
  return is_upper(c) || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Where the currency sign before position `at` starts; `at` when there is none.
std::size_t currency_start(std::string_view line, std::size_t at) {
  for (const std::string_view sign : kCurrencySigns) {
    if (!line.substr(0, at).ends_with(sign)) continue;
    const std::size_t start = at - sign.size();
    if (sign != "$") return start;
    std::size_t code = 0;
    while (code < kLongestCurrencyCode && code < start && is_upper(line[start - code - 1])) ++code;
    const std::size_t with_code = start - code;
    return with_code == 0 || !is_letter(line[with_code - 1]) ? with_code : start;
  }
  return at;
}

struct Sign {
  std::size_t start;
  bool negative;
};

// A sign right before position `at`, apart from the word before it.
std::optional<Sign> sign_before(std::string_view line, std::size_t at) {
  for (const std::string_view sign :
       {std::string_view("-"), kUnicodeMinus, std::string_view("+")}) {
    if (!line.substr(0, at).ends_with(sign)) continue;
    const std::size_t start = at - sign.size();
    if (start == 0 || pt::is_space(line[start - 1]) || line[start - 1] == '(') {
      return Sign{start, sign != "+"};
    }
  }
  return std::nullopt;
}

// A minus printed right after the figure, "42.10-", as some statements sign their debits.
bool trailing_minus(std::string_view line, std::size_t end) {
  return end < line.size() && line[end] == '-' &&
         (end + 1 == line.size() || pt::is_space(line[end + 1]));
}

bool is_figure_char(char c) {
  return is_digit(c) || c == ',' || c == '.' || c == ')' || c == '-' || c == '/';
}

// "S$22,800", "-$5": a figure behind a currency sign.
bool is_currency_figure(std::string_view token) {
  for (const std::string_view sign : kCurrencySigns) {
    const std::size_t at = token.find(sign);
    if (at == std::string_view::npos) continue;
    std::string_view code = token.substr(0, at);
    if (code.starts_with(kUnicodeMinus)) code.remove_prefix(kUnicodeMinus.size());
    while (!code.empty() && (code.front() == '-' || code.front() == '+' || code.front() == '(')) {
      code.remove_prefix(1);
    }
    const std::string_view figure = token.substr(at + sign.size());
    if (code.size() <= kLongestCurrencyCode && std::all_of(code.begin(), code.end(), is_upper) &&
        std::all_of(figure.begin(), figure.end(), is_figure_char)) {
      return true;
    }
  }
  return false;
}

bool is_descriptive_word(std::string_view token) {
  if (token.empty() || token == kUnicodeMinus || is_currency_figure(token)) return false;
  const bool wordlike = std::any_of(token.begin(), token.end(), [](char c) {
    return is_letter(c) || static_cast<unsigned char>(c) >= 0x80;
  });
  return wordlike || std::all_of(token.begin(), token.end(), is_digit);
}

// ---- whole units ----------------------------------------------------------------

bool is_mark(char c) {
  return c == '.' || c == ',';
}

// A currency written as a word beside a figure: a symbol or abbreviation ("kr.", "$"), or an
// ISO code in capitals ("CLP"; a word like "top" in a description is none).
bool is_currency_word(std::string_view word) {
  const bool code = word.size() == 3 && std::all_of(word.begin(), word.end(), is_letter);
  return base::is_currency_mark(word) && (!code || std::all_of(word.begin(), word.end(), is_upper));
}

// A word of figures as a statement prints it: a sign, a currency sign joined before the
// figure, the figure (digits and marks), a minus or a currency sign joined after it; the
// whole in parentheses, which stay outside [begin, end).
struct FigureWord {
  std::size_t begin;
  std::size_t end;
  std::string_view figure;
  bool negative = false;
};

std::optional<FigureWord> figure_word(std::string_view line, std::size_t begin, std::size_t end) {
  if (line[begin] == '(' && line[end - 1] == ')' && end - begin > 2) {
    ++begin;
    --end;
  }
  FigureWord word{begin, end, {}};
  std::string_view text = line.substr(begin, end - begin);
  for (const std::string_view sign :
       {std::string_view("-"), kUnicodeMinus, std::string_view("+")}) {
    if (!text.starts_with(sign)) continue;
    word.negative = sign != "+";
    text.remove_prefix(sign.size());
    break;
  }
  const std::size_t first = text.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_of("0123456789");
  const std::string_view before = text.substr(0, first);
  const std::string_view after = text.substr(last + 1);
  if (!before.empty() && !is_currency_word(before)) return std::nullopt;
  if (after == "-" && !word.negative) {
    word.negative = true;
  } else if (!after.empty() && !is_currency_word(after)) {
    return std::nullopt;
  }
  word.figure = text.substr(first, last + 1 - first);
  const auto figure_char = [](char c) { return is_digit(c) || is_mark(c); };
  if (!std::all_of(word.figure.begin(), word.figure.end(), figure_char)) return std::nullopt;
  return word;
}

// The digit groups of a figure between its marks ("1", "234", "56" of "1.234,56"); none
// for two marks side by side.
std::optional<std::vector<std::string_view>> digit_groups(std::string_view figure) {
  std::vector<std::string_view> groups;
  std::size_t start = 0;
  while (true) {
    std::size_t mark = start;
    while (mark < figure.size() && !is_mark(figure[mark])) ++mark;
    if (mark == start) return std::nullopt;
    groups.push_back(figure.substr(start, mark - start));
    if (mark == figure.size()) return groups;
    start = mark + 1;
  }
}

// A figure that may be an amount: no date ("15.01.2024", "12.01.24"), whose groups after the
// first, where one mark repeats, hold three digits each, and whose last group holds at most
// three where it has more than one.
bool is_amount_figure(std::string_view figure) {
  const auto groups = digit_groups(figure);
  if (!groups) return false;
  if (groups->size() > 1 && groups->back().size() > 3) return false;
  const std::size_t marks = groups->size() - 1;
  const bool one_mark = marks >= 2 && std::all_of(figure.begin(), figure.end(), [&](char c) {
                          return !is_mark(c) || c == figure[groups->front().size()];
                        });
  return !one_mark || std::all_of(groups->begin() + 1, groups->end(),
                                  [](std::string_view group) { return group.size() == 3; });
}

// A whole figure: one to three digits, then threes after the `grouping` mark ("23.990",
// "1.824.510", "700"); no leading zero but in "0".
bool is_whole_figure(std::string_view figure, char grouping) {
  if (figure.size() > 1 && figure.front() == '0') return false;
  const auto groups = digit_groups(figure);
  if (!groups || groups->front().size() > 3) return false;
  for (std::size_t at = groups->front().size(); at < figure.size(); at += 4) {
    if (figure[at] != grouping) return false;
  }
  return std::all_of(groups->begin() + 1, groups->end(),
                     [](std::string_view group) { return group.size() == 3; });
}

// Every mark of the figure groups thousands when read with `marks`.
bool reads_whole(std::string_view figure, const base::AmountMarks& marks) {
  const auto groups = digit_groups(figure);
  if (!groups) return false;
  std::size_t at = 0;
  for (std::size_t group = 0; group + 1 < groups->size(); ++group) {
    at += (*groups)[group].size();
    if ((*groups)[group + 1].size() != 3) return false;
    if (!marks.group_either_way && marks.decimal == figure[at]) return false;
    ++at;
  }
  return true;
}

// The figures a line ends with, left to right, and the first currency code written beside
// them. A currency word before a figure ("kr. -4.590") is the amount's; one after it
// ("850.000 CLP") stands between amounts.
struct EndingFigures {
  std::vector<FigureWord> figures;
  std::optional<std::string> currency;
};

template <class Accept>
EndingFigures ending_figures(std::string_view line, Accept accept) {
  EndingFigures found;
  bool after_figure = false;  // the word just looked at (the next one on the line) is a figure
  std::size_t end = line.size();
  while (end > 0) {
    while (end > 0 && pt::is_space(line[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !pt::is_space(line[begin - 1])) --begin;
    if (begin == end) break;
    const std::string_view word = line.substr(begin, end - begin);
    if (const auto figure = figure_word(line, begin, end); figure && accept(figure->figure)) {
      found.figures.push_back(*figure);
      after_figure = true;
    } else if (is_currency_word(word)) {
      if (!found.currency) found.currency = base::currency_code_of(word);
      if (after_figure) found.figures.back().begin = begin;
      after_figure = false;
    } else {
      break;
    }
    end = begin;
  }
  std::reverse(found.figures.begin(), found.figures.end());
  return found;
}

// A number without sign, mark or currency, as a description may end with ("CUOTA 3").
bool is_bare_number(std::string_view line, const FigureWord& word) {
  return !word.negative && word.figure.data() == line.data() + word.begin &&
         word.figure.find_first_of(".,") == std::string_view::npos &&
         word.figure.find_first_not_of('0') != std::string_view::npos;
}

std::vector<LineAmount> whole_amounts(std::string_view line, const base::AmountMarks& marks) {
  const char grouping = marks.decimal == '.' ? ',' : '.';
  EndingFigures found = ending_figures(
      line, [grouping](std::string_view figure) { return is_whole_figure(figure, grouping); });
  std::vector<FigureWord>& figures = found.figures;
  // An amount and its balance end the line; a number before them is the description's.
  while (figures.size() > 2 && is_bare_number(line, figures.front()))
    figures.erase(figures.begin());
  std::vector<LineAmount> amounts;
  for (const FigureWord& word : figures)
    amounts.push_back({word.begin, word.end, word.figure, word.negative, marks});
  return amounts;
}

}  // namespace

std::optional<base::Decimal> LineAmount::magnitude() const {
  // The program's one amount reader: "1,234.56", and the Indian "1,23,456.78".
  const auto read = base::read_amount(figure, marks);
  if (!read) return std::nullopt;
  return read->value;
}

std::optional<base::Decimal> LineAmount::value() const {
  const auto read = magnitude();
  if (!read || !negative) return read;
  return -*read;
}

LineMarks statement_line_marks(const std::vector<std::string_view>& endings,
                               const std::optional<std::string>& named_currency,
                               std::optional<bool> chosen_thousands) {
  std::vector<std::string_view> figures;
  std::optional<std::string> currency;
  for (const std::string_view ending : endings) {
    EndingFigures found = ending_figures(ending, is_amount_figure);
    for (const FigureWord& word : found.figures) figures.push_back(word.figure);
    if (!currency) currency = std::move(found.currency);
  }
  const MoneyMarks decided =
      decide_figure_marks(figures, currency ? currency : named_currency, chosen_thousands);
  const std::optional<char> either_way =
      decided.either_way ? std::optional(decided.either_mark) : std::nullopt;
  if (either_way && !decided.marks.group_either_way) return {{*either_way}, false, 3, either_way};
  const bool marked = std::any_of(figures.begin(), figures.end(), [](std::string_view figure) {
    return figure.find_first_of(".,") != std::string_view::npos;
  });
  const bool whole = !figures.empty() && (marked || decided.marks.group_either_way) &&
                     std::all_of(figures.begin(), figures.end(), [&](std::string_view figure) {
                       return reads_whole(figure, decided.marks);
                     });
  if (whole) return {decided.marks, true, 2, either_way};
  if (decided.currency && base::currency_fraction_digits(*decided.currency) == 3)
    return {{decided.marks.decimal.value_or('.')}, false, 3};
  return {};
}

std::vector<LineAmount> line_amounts(std::string_view line, const LineMarks& marks) {
  if (marks.whole) return whole_amounts(line, marks.marks);
  // "1,234.56", and "1.234,56" as the statements of the decimal comma print it; with three
  // decimals, by the statement's decimal mark alone, as "1,234" would read either way.
  static const pt::Pattern kFigures[] = {
      {pt::digits_or_commas(1), pt::literal('.'), pt::digits(2, 2)},
      {pt::one_of("0123456789.", 1, pt::kMany), pt::literal(','), pt::digits(2, 2)}};
  static const pt::Pattern kPointThousandths[] = {
      {pt::digits_or_commas(1), pt::literal('.'), pt::digits(3, 3)}};
  static const pt::Pattern kCommaThousandths[] = {
      {pt::one_of("0123456789.", 1, pt::kMany), pt::literal(','), pt::digits(3, 3)}};
  const std::span<const pt::Pattern> patterns =
      marks.decimals != 3          ? std::span<const pt::Pattern>(kFigures)
      : marks.marks.decimal == ',' ? std::span<const pt::Pattern>(kCommaThousandths)
                                   : std::span<const pt::Pattern>(kPointThousandths);
  std::vector<pt::Match> figures;
  for (const pt::Pattern& figure : patterns) {
    for (const pt::Match& m : figure.find_all(line)) {
      // Part of a longer figure ("23.99" of "23.990", "1,23" of "1,234.56") is none.
      if (m.end == line.size() || !is_digit(line[m.end])) figures.push_back(m);
    }
  }
  std::sort(figures.begin(), figures.end(),
            [](const pt::Match& a, const pt::Match& b) { return a.begin < b.begin; });
  std::vector<LineAmount> amounts;
  for (const pt::Match& m : figures) {
    if (!amounts.empty() && m.begin < amounts.back().end) continue;
    LineAmount amount{currency_start(line, m.begin), m.end, m.text, false, marks.marks};
    if (const auto sign = sign_before(line, amount.begin)) {
      amount.begin = sign->start;
      amount.negative = sign->negative;
    } else if (trailing_minus(line, m.end)) {
      amount.end = m.end + 1;
      amount.negative = true;
    }
    amounts.push_back(amount);
  }
  return amounts;
}

bool has_descriptive_word(std::string_view description) {
  std::size_t start = 0;
  while (start < description.size()) {
    std::size_t end = description.find(' ', start);
    if (end == std::string_view::npos) end = description.size();
    if (is_descriptive_word(description.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> named_statement_currency(const std::vector<std::string>& page_texts) {
  for (const std::string& text : page_texts) {
    std::string_view previous;
    for (const std::string& word : base::split_whitespace(text)) {
      const bool bracketed = word.size() == 5 && word.front() == '(' && word.back() == ')';
      const std::string_view code = std::string_view(word).substr(bracketed ? 1 : 0, 3);
      if ((bracketed || previous.ends_with(':')) && (bracketed || word.size() == 3) &&
          is_currency_word(code)) {
        if (auto found = base::currency_code_of(code)) return found;
      }
      previous = word;
    }
  }
  return std::nullopt;
}

}  // namespace statements
