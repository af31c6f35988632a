#include "statements/readers/pdf/extraction.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "base/clock.h"
#include "base/dates.h"
#include "base/decimal.h"
#include "base/log.h"
#include "base/text.h"
#include "core/pages/filters.h"
#include "formats/dates.h"
#include "statements/plan/balance_lines.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/date_order.h"
#include "statements/readers/pdf/line_amounts.h"
#include "statements/readers/pdf/patterns.h"
#include "statements/readers/pdf/quality.h"
#include "statements/readers/pdf/region_lines.h"

namespace statements {
namespace {

namespace pt = patterns;
using formats::pdf::Word;

constexpr std::size_t kMinTableRows = 5;
constexpr int kMinPositionalRows = 5;
constexpr double kLineKeySpan = 12;
constexpr double kDescriptionMargin = 10;
constexpr double kNoBalanceOffset = 80;

// "[PDF] ..." progress lines.
template <typename... Args>
void progress(fmt::format_string<Args...> format, Args&&... args) {
  base::log::info(fmt::format(format, std::forward<Args>(args)...));
}

int to_int(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::vector<std::string> statement_headers() {
  return {kPdfStatementHeaders.begin(), kPdfStatementHeaders.end()};
}

PdfMethodResult rows_result(std::vector<PdfRow> rows, std::vector<std::string> headers) {
  PdfMethodResult result;
  result.success = !rows.empty();
  result.row_count = static_cast<int>(rows.size());
  result.tables = std::move(rows);
  result.headers = std::move(headers);
  return result;
}

// ---- summary lines and dates ------------------------------------------------------

// Why a line of a statement is no row.
constexpr std::string_view kNoDate;  // placed by where the line stands
constexpr std::string_view kNoAmount = "a dated line without an amount";
constexpr std::string_view kBalanceLine = "a balance line";
constexpr std::string_view kHeadingFigures = "dates and figures under the statement's headings";
constexpr std::string_view kSummaryLine = "a summary of the statement";
constexpr std::string_view kTotalLine = "a total";
constexpr std::string_view kUnreadFigures = "figures that do not read as a transaction's amount";

// Why a line that sums up others is no row: a balance brought or carried forward, or a total
// (of purchases, or a turnover); none for a line that sums up nothing.
std::optional<std::string_view> summary_reason(std::string_view text) {
  const auto kind = summary_line(text);
  if (!kind) return std::nullopt;
  const bool balance = kind == SummaryLine::OpeningBalance || kind == SummaryLine::Balance;
  return balance ? kBalanceLine : kTotalLine;
}

// A line that does not begin with a date: a total or a balance is named, any other line is
// placed by where it stands.
void add_undated_line(RegionLines& region, std::string_view text) {
  if (const auto summary = summary_reason(base::ascii_lower(text))) {
    region.skipped(text, *summary);
  } else {
    region.other(text);
  }
}

// How a row's date is written: in a statement that prints the day first, as "YYYY-MM-DD",
// so the importer cannot read it month-first; otherwise as printed.
std::string written_date(std::string printed, const StatementDates& statement) {
  if (!statement.day_first) return printed;
  return iso_date(printed, true).value_or(std::move(printed));
}

// A year-less date once its year is settled: as "YYYY-MM-DD" in a day-first statement,
// else month/day/year with the month and day as `shown`.
std::string written_date(const YearlessDate& d, const StatementDates& statement,
                         const std::string& shown) {
  if (statement.day_first) {
    if (const auto date = d.date()) return base::format_date(*date);
  }
  return shown + "/" + std::to_string(d.year);
}

YearlessDate yearless_date(std::size_t row, std::string first, std::string second,
                           const StatementDates& statement) {
  if (statement.day_first) std::swap(first, second);
  return {row, std::move(first), std::move(second), statement.year};
}

// The two dates a statement prints on each row as its header names them, and the one its rows
// take: the transaction's or operation's before the booking date, that before the value date.
struct PrintedDates {
  std::vector<std::string> names;  // the two, in print order
  std::size_t taken = 0;
};

// The dates a line of column names names; none unless it names two.
std::optional<PrintedDates> printed_dates_of_line(std::string_view line) {
  std::vector<std::string> names = date_phrases(line);
  if (names.size() < 2) return std::nullopt;
  names.resize(2);
  const auto preferred = preferred_date_column(names);
  return PrintedDates{names, preferred == names[1] ? std::size_t{1} : std::size_t{0}};
}

// The method's headers: the date column named as the statement names it where it prints two
// dates, the other date then last.
std::vector<std::string> statement_headers(const std::optional<PrintedDates>& printed) {
  std::vector<std::string> headers = statement_headers();
  if (!printed) return headers;
  headers.front() = printed->names[printed->taken];
  headers.push_back(printed->names[1 - printed->taken]);
  return headers;
}

// ---- money -----------------------------------------------------------------------

// A figure read from the page, written back as the cell text the statement readers take:
// "$1,234.56".
std::string money_cell(const base::Decimal& value) {
  return core::format_money(value, "$");
}

// ---- positional method -----------------------------------------------------------

using Lines = std::map<double, std::vector<const Word*>>;

// Words grouped by their top edge rounded to an even number (half to even, like the
// rounding of the statement producers' own tools), each line sorted by left edge.
Lines group_lines(const std::vector<Word>& words) {
  Lines lines;
  for (const Word& w : words) lines[std::nearbyint(w.top / 2) * 2].push_back(&w);
  for (auto& [key, line] : lines) {
    std::stable_sort(line.begin(), line.end(),
                     [](const Word* a, const Word* b) { return a->x0 < b->x0; });
  }
  return lines;
}

// A line's words joined by single blanks.
std::string line_text(const std::vector<const Word*>& line) {
  std::string text;
  for (const Word* w : line) {
    if (!text.empty()) text += ' ';
    text += w->text;
  }
  return text;
}

// Where a column's header stands on the line, from the left edge of its first word to the
// right edge of its last.
struct HeaderSpan {
  double x0 = 0;
  double x1 = 0;
  double centre() const { return (x0 + x1) / 2; }
};

struct ColumnPositions {
  HeaderSpan deposit;
  HeaderSpan withdrawal;
  std::optional<HeaderSpan> balance;
  double leftmost() const {
    return std::min({deposit.x0, withdrawal.x0, balance ? balance->x0 : deposit.x0});
  }
};

enum class MoneyColumn { Deposit, Withdrawal, Balance };

// A header word without the "/" or ":" after it ("Deposits/").
std::string_view header_word(std::string_view text) {
  while (!text.empty() && (text.back() == '/' || text.back() == ':' || text.back() == '.'))
    text.remove_suffix(1);
  return text;
}

// The column a header phrase names: a debit or credit word in any language (side_of_word),
// a balance word, or the "Daily" of a "Daily Balance".
std::optional<MoneyColumn> money_column(std::string_view phrase) {
  if (const auto side = side_of_word(phrase)) {
    return *side == ColumnKind::Credit ? MoneyColumn::Deposit : MoneyColumn::Withdrawal;
  }
  static const std::vector<std::string> kBalanceKeys = [] {
    std::vector<std::string> keys{"daily"};
    for (const std::string_view word : column_synonyms(ColumnKind::Balance))
      keys.push_back(column_word_key(word));
    return keys;
  }();
  const std::string key = column_word_key(phrase);
  if (std::find(kBalanceKeys.begin(), kBalanceKeys.end(), key) != kBalanceKeys.end())
    return MoneyColumn::Balance;
  return std::nullopt;
}

// A word that fills an amount column: "1,234.56", "1.234,56", "12,50" or "1'234.56", with a
// currency sign or a sign before it or a currency sign after it. Its magnitude.
std::optional<base::Decimal> column_amount(std::string_view word) {
  static constexpr std::string_view kMarks[] = {"-",      "+",      "\u2212", "$", "\u20ac",
                                                "\u00a3", "\u00a5", "(",      ")"};
  bool trimmed = true;
  while (trimmed && !word.empty()) {
    trimmed = false;
    for (const std::string_view mark : kMarks) {
      if (word.starts_with(mark)) word.remove_prefix(mark.size()), trimmed = true;
      if (word.ends_with(mark)) word.remove_suffix(mark.size()), trimmed = true;
    }
  }
  if (word.size() < 4) return std::nullopt;
  const char decimal = word[word.size() - 3];
  if (decimal != '.' && decimal != ',') return std::nullopt;
  std::string digits;
  std::size_t group = 0;  // digits since the last thousands mark
  bool grouped = false;
  for (std::size_t i = 0; i + 3 < word.size(); ++i) {
    const char c = word[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      ++group;
    } else if ((c == ',' || c == '.' || c == '\'') && c != decimal && group >= 1 &&
               (grouped ? group == 3 : group <= 3)) {
      grouped = true;
      group = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty() || (grouped && group != 3)) return std::nullopt;
  const std::string_view cents = word.substr(word.size() - 2);
  if (!pt::Pattern{pt::digits(2, 2)}.full_match(cents)) return std::nullopt;
  return base::Decimal::parse(digits + "." + std::string(cents));
}

// The money columns a header line names, by the words' positions; none unless it names
// both a debit and a credit column and holds no amount.
std::optional<ColumnPositions> header_columns(const std::vector<const Word*>& line) {
  std::optional<HeaderSpan> spans[3];
  int previous = -1;  // the column of the word before, -1 for none
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (column_amount(line[i]->text)) return std::nullopt;
    std::optional<MoneyColumn> column;
    std::size_t last = i;
    if (i + 1 < line.size()) {
      column = money_column(std::string(header_word(line[i]->text)) + " " +
                            std::string(header_word(line[i + 1]->text)));
      if (column) last = i + 1;
    }
    if (!column) column = money_column(header_word(line[i]->text));
    if (!column) {
      previous = -1;
      continue;
    }
    const int index = static_cast<int>(*column);
    auto& span = spans[index];
    if (!span) {
      span = HeaderSpan{line[i]->x0, line[last]->x1};
    } else if (previous == index) {
      span->x1 = line[last]->x1;  // "Daily Balance": one column under two words
    }
    previous = index;
    i = last;
  }
  if (!spans[0] || !spans[1]) return std::nullopt;
  return ColumnPositions{*spans[0], *spans[1], spans[2]};
}

// The next line below `line` when it stands close enough to continue a header.
constexpr double kStackedHeaderSpan = 2 * kLineKeySpan;

bool overlap(const Word& a, const Word& b) {
  return a.x0 < b.x1 && b.x0 < a.x1;
}

// A header standing on two lines ("Money" over "Out"): each word of the lower line joined
// after the upper words that stand over it, and the upper words over none, left to right.
std::vector<Word> stacked_header(const std::vector<const Word*>& upper,
                                 const std::vector<const Word*>& lower) {
  std::vector<Word> words;
  std::vector<bool> joined(upper.size(), false);
  for (const Word* below : lower) {
    Word word = *below;
    std::string above;
    for (std::size_t i = 0; i < upper.size(); ++i) {
      if (!overlap(*upper[i], *below)) continue;
      above += (above.empty() ? "" : " ") + upper[i]->text;
      word.x0 = std::min(word.x0, upper[i]->x0);
      word.x1 = std::max(word.x1, upper[i]->x1);
      joined[i] = true;
    }
    if (!above.empty()) word.text = above + " " + below->text;
    words.push_back(std::move(word));
  }
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (!joined[i]) words.push_back(*upper[i]);
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const Word& a, const Word& b) { return a.x0 < b.x0; });
  return words;
}

bool holds_digit(const std::vector<const Word*>& line) {
  return std::any_of(line.begin(), line.end(), [](const Word* w) {
    return std::any_of(w->text.begin(), w->text.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}

// The money columns named by the header on the line at `at` and the line below it; a line of
// dates or figures ("Statement period 03/01/2024 ...") tops no header.
std::optional<ColumnPositions> stacked_header_at(const Lines& lines, Lines::const_iterator at) {
  const auto below = std::next(at);
  if (below == lines.end() || below->first - at->first > kStackedHeaderSpan ||
      holds_digit(at->second))
    return std::nullopt;
  const std::vector<Word> stacked = stacked_header(at->second, below->second);
  std::vector<const Word*> words;
  for (const Word& word : stacked) words.push_back(&word);
  return header_columns(words);
}

// The first header of the page naming the money columns: on one line, else on two.
std::optional<std::pair<double, ColumnPositions>> page_header(const Lines& lines) {
  for (const auto& [key, line] : lines) {
    if (auto columns = header_columns(line)) return std::pair{key, *columns};
  }
  for (auto at = lines.begin(); at != lines.end(); ++at) {
    if (auto columns = stacked_header_at(lines, at)) return std::pair{at->first, *columns};
  }
  return std::nullopt;
}

// The money columns of each page: its own header, else the last page's.
std::vector<std::optional<ColumnPositions>> find_columns(const std::vector<Lines>& pages) {
  std::vector<std::optional<ColumnPositions>> found;
  std::optional<ColumnPositions> current;
  for (const Lines& lines : pages) {
    if (auto header = page_header(lines)) {
      auto& [key, columns] = *header;
      // A balance header may stand a line above or below the others, on a line of words
      // (a row's "BALANCE TRANSFER" is no header).
      for (auto it = lines.lower_bound(key - kStackedHeaderSpan);
           it != lines.end() && it->first <= key + kStackedHeaderSpan && !columns.balance; ++it) {
        if (std::any_of(it->second.begin(), it->second.end(),
                        [](const Word* w) { return column_amount(w->text).has_value(); }))
          continue;
        for (const Word* w : it->second) {
          if (money_column(header_word(w->text)) == MoneyColumn::Balance)
            columns.balance = HeaderSpan{w->x0, w->x1};
        }
      }
      current = columns;
    }
    found.push_back(current);
  }
  return found;
}

// The column whose header stands nearest above the amount.
MoneyColumn nearest_column(const Word& amount, const ColumnPositions& columns) {
  const double centre = (amount.x0 + amount.x1) / 2;
  MoneyColumn best = MoneyColumn::Deposit;
  double distance = std::abs(centre - columns.deposit.centre());
  if (const double d = std::abs(centre - columns.withdrawal.centre()); d < distance) {
    best = MoneyColumn::Withdrawal;
    distance = d;
  }
  if (columns.balance && std::abs(centre - columns.balance->centre()) < distance)
    best = MoneyColumn::Balance;
  return best;
}

constexpr std::array<std::string_view, 8> kPositionalSkips = {
    "previous balance", "new balance", "credit limit",      "minimum payment",
    "payment due",      "total fees",  "average collected", "statement period"};

struct PositionalLine {
  std::string description;
  std::string deposit;
  std::string withdrawal;
  std::string balance;
};

// The words after the date: amounts go to the column whose header stands nearest above
// them ("0.00" is an empty cell), words left of the money columns make the description.
PositionalLine read_positional_line(const std::vector<const Word*>& line, std::size_t first,
                                    const ColumnPositions& columns) {
  const double money_starts = columns.leftmost() - kDescriptionMargin;
  PositionalLine out;
  std::vector<std::string_view> description;
  for (std::size_t i = first; i < line.size(); ++i) {
    const Word& w = *line[i];
    const auto amount = column_amount(w.text);
    if (amount && w.x1 >= money_starts) {
      if (amount->is_zero()) continue;
      std::string& cell = [&]() -> std::string& {
        switch (nearest_column(w, columns)) {
          case MoneyColumn::Deposit:
            return out.deposit;
          case MoneyColumn::Withdrawal:
            return out.withdrawal;
          case MoneyColumn::Balance:
            break;
        }
        return out.balance;
      }();
      cell = money_cell(*amount);
    } else if (w.x0 < money_starts) {
      description.push_back(w.text);
    }
  }
  for (const std::string_view part : description) {
    if (!out.description.empty()) out.description += ' ';
    out.description += part;
  }
  return out;
}

// Why a dated line is no row; none for a row.
std::optional<std::string_view> positional_skip(const PositionalLine& line) {
  const std::string lower = base::ascii_lower(line.description);
  if (lower.empty()) return "a dated line without a description";
  if (lower == "beginning balance" || lower == "ending balance") return kBalanceLine;
  if (base::contains_any(lower, kPositionalSkips)) return kSummaryLine;
  if (const auto summary = summary_reason(lower)) return summary;
  if (line.deposit.empty() && line.withdrawal.empty())
    return "no amount in the deposit or withdrawal columns";
  return std::nullopt;
}

// ---- text-line method ------------------------------------------------------------

struct LineDate {
  std::string text;  // the printed date
  std::size_t end;   // where the rest of the line starts
  bool yearless = false;
  std::string first;  // a year-less date's two numbers as printed
  std::string second;
};

std::optional<LineDate> match_line_date(std::string_view line) {
  static const std::array<pt::Pattern, 6> kFullDates = {
      pt::Pattern{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2), pt::literal('/'),
                  pt::digits(2, 4)},
      pt::Pattern{pt::digits(1, 2), pt::literal('.'), pt::digits(1, 2), pt::literal('.'),
                  pt::digits(2, 4)},
      pt::Pattern{pt::digits(4, 4), pt::literal('-'), pt::digits(2, 2), pt::literal('-'),
                  pt::digits(2, 2)},
      pt::Pattern{pt::digits(1, 2), pt::literal('-'), pt::digits(1, 2), pt::literal('-'),
                  pt::digits(2, 4)},
      pt::Pattern{pt::letters(3, 9), pt::spaces(1), pt::digits(1, 2), pt::optional(','),
                  pt::spaces(1), pt::digits(4, 4)},
      pt::Pattern{pt::digits(1, 2), pt::spaces(1), pt::letters(3, 9), pt::spaces(1),
                  pt::digits(4, 4)},
  };
  static const pt::Pattern kYearless{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2)};
  const auto followed_by_space = [&](std::size_t end) {
    return end < line.size() && pt::is_space(line[end]);
  };
  for (const pt::Pattern& pattern : kFullDates) {
    // Each shape must be followed by white space; try every length the shape allows.
    const auto m = pattern.match_prefix(line);
    if (m && followed_by_space(m->end))
      return LineDate{std::string(m->text), m->end, false, {}, {}};
  }
  const auto m = kYearless.match_prefix(line);
  if (!m || !(m->end == line.size() || followed_by_space(m->end))) return std::nullopt;
  const std::size_t slash = m->text.find('/');
  LineDate date{std::string(m->text), m->end, true, std::string(m->text.substr(0, slash)),
                std::string(m->text.substr(slash + 1))};
  return date;
}

// Rows may begin with up to this many reference words before their date.
constexpr std::size_t kReferenceWords = 2;

// A reference holds a digit and is no amount ("000123", "FT24061ABC").
bool is_reference_word(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         !column_amount(word);
}

// The date a line begins with, or the one after a reference number or two printed before it;
// its end counted from the line's start.
std::optional<LineDate> line_date_after_reference(std::string_view line) {
  std::size_t at = 0;
  for (std::size_t words = 0;; ++words) {
    if (auto date = match_line_date(line.substr(at))) {
      date->end += at;
      return date;
    }
    std::size_t end = at;
    while (end < line.size() && !pt::is_space(line[end])) ++end;
    if (words == kReferenceWords || end == line.size() ||
        !is_reference_word(line.substr(at, end - at))) {
      return std::nullopt;
    }
    at = end;
    while (at < line.size() && pt::is_space(line[at])) ++at;
  }
}

constexpr std::array<std::string_view, 13> kTextSkips = {
    "previous balance", "new balance",         "credit limit",         "available credit",
    "minimum payment",  "payment due",         "total fees",           "total interest",
    "interest charge",  "advances and debits", "payments and credits", "past due amount",
    "fees charged"};

const pt::Pattern& full_date_pattern() {
  static const pt::Pattern pattern{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2),
                                   pt::literal('/'), pt::digits(2, 4)};
  return pattern;
}

// A card statement prints the transaction date and the posting date side by side; a
// second date of the same kind this close to the first is taken for that pair.
constexpr int kPostingDaysApart = 31;

// The day a line's date stands for; a year-less one in the leap year 2000, where every
// printed day exists.
std::optional<base::Date> line_day(const LineDate& date, const StatementDates& statement) {
  if (!date.yearless) {
    const auto read = formats::parse_date(date.text, statement.day_first);
    if (!read) return std::nullopt;
    return base::date_of(*read);
  }
  const auto& [month, day] =
      statement.day_first ? std::pair(date.second, date.first) : std::pair(date.first, date.second);
  return base::make_date(2000, unsigned(to_int(month)), unsigned(to_int(day)));
}

// Days from `a` to `b`; year-less days half a year apart or more lie across the turn of
// the year ("12/30" before "01/02").
std::optional<int> days_apart(const LineDate& a, const LineDate& b,
                              const StatementDates& statement) {
  const auto from = line_day(a, statement);
  const auto to = line_day(b, statement);
  if (!from || !to) return std::nullopt;
  int days = base::days_between(*from, *to);
  if (a.yearless && days > 183) days -= 366;
  if (a.yearless && days < -183) days += 366;
  return days;
}

// Takes a posting date printed after the line's date: the row keeps the earlier of the
// two (the transaction's), and its description starts after both.
void take_posting_date(std::string_view line, LineDate& date, const StatementDates& statement) {
  std::size_t at = date.end;
  while (at < line.size() && pt::is_space(line[at])) ++at;
  auto second = match_line_date(line.substr(at));
  if (!second || second->yearless != date.yearless) return;
  const auto days = days_apart(date, *second, statement);
  if (!days || std::abs(*days) > kPostingDaysApart) return;
  const std::size_t end = at + second->end;
  if (*days < 0) date = std::move(*second);
  date.end = end;
}

// The two dates named by the first text line of the pages that names two.
std::optional<PrintedDates> printed_dates(const std::vector<std::string>& page_texts) {
  for (const std::string& text : page_texts) {
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      auto printed = printed_dates_of_line(std::string_view(text).substr(start, end - start));
      if (printed) return printed;
      start = end + 1;
    }
  }
  return std::nullopt;
}

// Of two dates printed side by side under named columns, the one the header takes; the other
// kept as printed.
void take_named_date(std::string_view line, LineDate& date, const PrintedDates& printed,
                     std::string& other) {
  std::size_t at = date.end;
  while (at < line.size() && pt::is_space(line[at])) ++at;
  auto second = match_line_date(line.substr(at));
  if (!second) return;
  const std::size_t end = at + second->end;
  if (printed.taken == 1) {
    other = std::move(date.text);
    date = std::move(*second);
  } else {
    other = std::move(second->text);
  }
  date.end = end;
}

struct TextRow {
  std::string date;
  std::optional<std::size_t> yearless;  // index into the year-less dates
  std::string description;
  base::Decimal amount;  // as printed, without its sign
  std::optional<base::Decimal> balance;
  bool credit_marked = false;  // the amount printed in parentheses
  bool undescribed = false;    // a date and amounts only
  bool negative = false;       // the amount printed with a minus
  std::string other_date;      // the date the row does not take, where it prints two
  // A line of two figures, one of them 0.00, may print a debit and a credit column without
  // a balance: the side of the amount's column (true for the credit's), settled once the
  // whole statement is read.
  std::optional<bool> column_credit = std::nullopt;
};

// "(12.50)": a card statement's way of printing a credit.
bool in_parentheses(std::string_view line, const LineAmount& amount) {
  return amount.begin > 0 && line[amount.begin - 1] == '(' && amount.end < line.size() &&
         line[amount.end] == ')';
}

// The description before an amount, without the "(" that opens a parenthesised amount.
std::string description_before(std::string_view rest, const LineAmount& amount) {
  std::string_view text = rest.substr(0, amount.begin);
  if (in_parentheses(rest, amount)) text.remove_suffix(1);
  return pt::collapse_spaces(text);
}

struct TextScan {
  LineMarks marks;  // how the statement writes its amounts
  std::vector<TextRow> rows;
  std::vector<YearlessDate> yearless;
  std::vector<int> seen_months;
  std::optional<base::Decimal> opening_balance;
};

// Adds the line's row to the scan, or says why the line is none (kNoDate for a line that
// does not begin with a date).
std::optional<std::string_view> scan_text_line(std::string_view line,
                                               const StatementDates& statement,
                                               const std::optional<PrintedDates>& printed,
                                               TextScan& scan) {
  static const pt::Pattern kDateThenSpace{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2),
                                          pt::literal('/'), pt::digits(2, 4), pt::spaces(1, 1)};
  auto date = line_date_after_reference(line);
  if (!date) return kNoDate;
  const std::string_view after_first_date = line.substr(date->end);
  std::string other_date;
  if (printed) {
    take_named_date(line, *date, *printed, other_date);
  } else {
    take_posting_date(line, *date, statement);
  }
  std::optional<YearlessDate> yearless;
  if (date->yearless) {
    yearless = yearless_date(scan.rows.size(), date->first, date->second, statement);
    scan.seen_months.push_back(to_int(yearless->month_text));
  }

  const std::string_view rest = line.substr(date->end);
  const std::vector<LineAmount> amounts = line_amounts(rest, scan.marks);
  if (amounts.empty()) return kNoAmount;
  std::string description = description_before(rest, amounts.front());
  const std::string lower = base::ascii_lower(description);
  if (lower == "ending balance" || summary_line(description) == SummaryLine::OpeningBalance) {
    if (!scan.opening_balance) scan.opening_balance = amounts.back().value();
    return kBalanceLine;
  }
  const bool undescribed = description.empty();
  if (undescribed) {
    if (full_date_pattern().search(after_first_date)) return kHeadingFigures;
    description = "Transaction";
  } else if (!has_descriptive_word(description)) {
    return kHeadingFigures;
  }
  if (base::contains_any(lower, kTextSkips)) return kSummaryLine;
  if (const auto summary = summary_reason(lower)) return summary;
  if (kDateThenSpace.match_prefix(description)) return kHeadingFigures;
  if (amounts.size() > 3) return kSummaryLine;
  // Debit and credit columns that print 0.00 on the side a row leaves unused: its amount is
  // the one beside that 0.00, the balance chain tells the side; without a balance, the
  // amount's column does.
  const auto is_zero = [](const LineAmount& figure) {
    const auto magnitude = figure.magnitude();
    return magnitude && magnitude->is_zero();
  };
  const bool zero_side = amounts.size() >= 2 && amounts.size() <= 3 && is_zero(amounts.front());
  const LineAmount& printed_amount = amounts[zero_side ? 1 : 0];
  const auto amount = printed_amount.magnitude();
  if (!amount) return kUnreadFigures;
  std::optional<base::Decimal> balance;
  std::optional<bool> column_credit;
  if (amounts.size() == 2 && (zero_side || is_zero(amounts.back()))) column_credit = zero_side;
  if (amounts.size() >= 2 && !(zero_side && column_credit)) {
    balance = amounts.back().value();
    if (!balance) return kUnreadFigures;
  }
  TextRow row{written_date(date->text, statement),
              std::nullopt,
              std::move(description),
              *amount,
              balance,
              in_parentheses(rest, printed_amount),
              undescribed && !date->yearless,
              printed_amount.negative,
              std::move(other_date),
              column_credit};
  if (yearless) {
    row.yearless = scan.yearless.size();
    scan.yearless.push_back(std::move(*yearless));
  }
  scan.rows.push_back(std::move(row));
  return std::nullopt;
}

// Words only a card statement prints.
constexpr std::array<std::string_view, 6> kCardWords = {"credit limit", "minimum payment",
                                                        "payment due",  "available credit",
                                                        "credit card",  "card statement"};

bool is_card_statement(const std::vector<std::string>& page_texts) {
  return std::any_of(page_texts.begin(), page_texts.end(), [](const std::string& text) {
    return base::contains_any(base::ascii_lower(text), kCardWords);
  });
}

// What a row's minus says where no running balance tells. A card statement that signs no
// more than half of its rows marks its payments and credits so; any other statement that
// signs amounts writes its debits with a minus, and an amount without one is a credit.
PdfSides sign_convention(const std::vector<TextRow>& rows, bool card) {
  const auto negative =
      std::count_if(rows.begin(), rows.end(), [](const TextRow& r) { return r.negative; });
  if (negative == 0) return PdfSides::Unsigned;
  const bool minus_marks_credits = card && static_cast<std::size_t>(negative) * 2 <= rows.size();
  return minus_marks_credits ? PdfSides::SignedCredits : PdfSides::SignedDebits;
}

// The balance chain's word on a row: credit when the balance rose by the amount, debit
// when it fell by it, none when it did neither or no balance is known.
std::optional<bool> balance_says_credit(const std::optional<base::Decimal>& previous,
                                        const TextRow& row) {
  static const base::Decimal kTolerance("0.02");
  if (!previous || !row.balance) return std::nullopt;
  if ((*previous + row.amount - *row.balance).abs() < kTolerance) return true;
  if ((*previous - row.amount - *row.balance).abs() < kTolerance) return false;
  return std::nullopt;
}

struct SidedRows {
  std::vector<PdfRow> rows;
  PdfSides sides;
};

// Credit when the balance rose by the amount, debit when it fell; otherwise the amount's
// printed marks decide (parentheses, the statement's use of the minus), and an unmarked
// amount is a debit.
// A statement that prints a line "0.00 amount" prints a debit and a credit column without a
// balance: each line of two figures with a 0.00 has its amount on its column's side, and the
// 0.00 after a debit is no balance. Elsewhere such a line is an amount and its balance.
void settle_zero_columns(std::vector<TextRow>& rows) {
  const bool columns = std::any_of(rows.begin(), rows.end(), [](const TextRow& row) {
    return row.column_credit.value_or(false);
  });
  for (TextRow& row : rows) {
    if (!row.column_credit) continue;
    if (!columns) {
      row.column_credit.reset();
    } else if (!*row.column_credit) {
      row.balance.reset();
    }
  }
}

SidedRows text_rows_with_sides(const TextScan& scan, bool card, bool two_dates) {
  const PdfSides signs = sign_convention(scan.rows, card);
  std::vector<PdfRow> rows;
  std::size_t by_balance = 0;
  std::size_t by_column = 0;
  std::optional<base::Decimal> previous = scan.opening_balance;
  for (const TextRow& row : scan.rows) {
    bool credit = row.credit_marked;
    if (row.column_credit) {
      credit = *row.column_credit;
      ++by_column;
    } else if (!credit) {
      const auto chain = balance_says_credit(previous, row);
      by_balance += chain.has_value();
      if (chain) {
        credit = *chain;
      } else if (signs != PdfSides::Unsigned) {
        credit = row.negative == (signs == PdfSides::SignedCredits);
      }
    }
    if (row.balance) previous = row.balance;
    const std::string amount = money_cell(row.amount);
    rows.push_back({row.date, row.description, credit ? "" : amount, credit ? amount : "",
                    row.balance ? money_cell(*row.balance) : ""});
    if (two_dates) rows.back().push_back(row.other_date);
  }
  if (by_column * 2 >= scan.rows.size()) return {std::move(rows), PdfSides::Columns};
  const bool balanced = by_balance > 0 && by_balance * 2 >= scan.rows.size();
  return {std::move(rows), balanced ? PdfSides::Balance : signs};
}

// ---- the driver ------------------------------------------------------------------

// Page content, read once and shared by the methods.
class Pages {
 public:
  explicit Pages(const formats::pdf::Document& doc) : doc_(doc) {}

  const std::vector<std::vector<Word>>& words() {
    if (!words_) {
      words_.emplace();
      for (int p = 0; p < doc_.page_count(); ++p) words_->push_back(doc_.page_words(p));
    }
    return *words_;
  }
  std::vector<std::vector<RuledTable>> tables() {
    std::vector<std::vector<RuledTable>> out;
    for (int p = 0; p < doc_.page_count(); ++p) {
      out.push_back(find_ruled_tables(words()[static_cast<std::size_t>(p)], doc_.page_graphics(p)));
    }
    return out;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int p = 0; p < doc_.page_count(); ++p) out.push_back(doc_.page_text(p));
    return out;
  }

 private:
  const formats::pdf::Document& doc_;
  std::optional<std::vector<std::vector<Word>>> words_;
};

PdfExtraction finish(PdfMethodResult method, int page_count) {
  PdfExtraction result;
  result.success = method.success;
  result.tables = std::move(method.tables);
  result.headers = std::move(method.headers);
  result.row_count = method.row_count;
  result.page_count = page_count;
  result.error = std::move(method.error);
  result.sides = method.sides;
  result.lines = std::move(method.lines);
  result.figures_either_way = method.figures_either_way;
  return std::move(add_quality_metrics(result));
}

PdfExtraction failure(std::string error, int page_count) {
  PdfMethodResult method;
  method.error = std::move(error);
  return finish(std::move(method), page_count);
}

std::string read_error_text(std::string_view message) {
  const std::string lower = base::ascii_lower(message);
  if (base::contains(lower, "password") || base::contains(lower, "encrypted")) {
    return std::string(kPdfProtectedError);
  }
  return "Error reading PDF: " + std::string(message);
}

std::string join_headers(const std::vector<std::string>& headers) {
  std::string out;
  for (const std::string& h : headers) out += (out.empty() ? "" : ", ") + h;
  return "[" + out + "]";
}

PdfExtraction extract_opened(const formats::pdf::Document& doc,
                             std::optional<bool> chosen_thousands) {
  const int page_count = doc.page_count();
  progress("[PDF] Opened PDF with {} pages", page_count);
  Pages pages(doc);

  PdfMethodResult table = extract_tables_method(pages.tables(), pages.words());
  const bool table_ok = has_transaction_data(table);
  progress("[PDF] Table extraction: success={}, rows={}, headers={}", table.success,
           table.row_count, join_headers(table.headers));
  progress("[PDF] Table headers contain transaction data: {}", table_ok);
  if (table.success && table_ok) {
    progress("[PDF] Using table extraction result");
    return finish(std::move(table), page_count);
  }

  progress("[PDF] Trying position-aware extraction...");
  const std::vector<std::string> texts = pages.texts();
  const StatementDates statement = read_statement_dates(texts);
  PdfMethodResult positional = extract_positional(pages.words(), statement);
  progress("[PDF] Position-aware extraction: success={}, rows={}", positional.success,
           positional.row_count);
  if (positional.success && positional.row_count >= kMinPositionalRows) {
    progress("[PDF] Using position-aware extraction result");
    return finish(std::move(positional), page_count);
  }

  progress("[PDF] Falling back to text extraction...");
  PdfMethodResult text = extract_from_text(texts, statement, chosen_thousands);
  progress("[PDF] Text extraction: success={}, rows={}", text.success, text.row_count);
  const int table_rows = table.success ? table.row_count : 0;
  if (text.success && text.row_count > table_rows) return finish(std::move(text), page_count);
  if (table.success) return finish(std::move(table), page_count);
  if (text.success) return finish(std::move(text), page_count);
  return failure(std::string(kPdfNoDataError), page_count);
}

}  // namespace

// ---- public steps ----------------------------------------------------------------

std::string clean_cell(const PdfCell& cell) {
  return cell ? pt::collapse_spaces(*cell) : "";
}

bool is_valid_data_row(const PdfRow& row) {
  const auto filled = std::count_if(
      row.begin(), row.end(), [](const PdfCell& c) { return c && !base::trim_ascii(*c).empty(); });
  return filled >= 2;
}

bool is_header_row(const PdfRow& row, const std::vector<std::string>& headers) {
  if (row.empty() || headers.empty()) return false;
  std::size_t same = 0;
  for (std::size_t i = 0; i < std::min(row.size(), headers.size()); ++i) {
    same += base::ascii_lower(clean_cell(row[i])) == base::ascii_lower(headers[i]);
  }
  return same * 2 >= headers.size();
}

bool has_transaction_data(const PdfMethodResult& result) {
  static constexpr std::array<std::string_view, 5> kSummary = {"total", "period", "year-to-date",
                                                               "ytd", "summary"};
  static constexpr std::array<std::string_view, 3> kDateStarts = {"post date", "transaction date",
                                                                  "date"};
  static constexpr std::array<std::string_view, 4> kAmount = {"amount", "debit", "credit",
                                                              "balance"};
  static constexpr std::array<std::string_view, 3> kDescription = {"description", "memo", "payee"};
  if (!result.success || result.headers.empty()) return false;
  std::vector<std::string> headers;
  for (const std::string& h : result.headers) {
    if (!h.empty()) headers.push_back(base::ascii_lower(h));
  }
  if (headers.size() < 3) return false;
  const auto summaries = std::count_if(headers.begin(), headers.end(), [](const std::string& h) {
    return base::contains_any(h, kSummary);
  });
  if (static_cast<std::size_t>(summaries) * 2 >= headers.size()) return false;
  const auto any = [&](auto&& test) { return std::any_of(headers.begin(), headers.end(), test); };
  const bool date = any([](const std::string& h) {
    return !base::contains(h, "year") && !base::contains(h, "period") &&
           std::any_of(kDateStarts.begin(), kDateStarts.end(),
                       [&](std::string_view s) { return h.starts_with(s); });
  });
  const bool amount = any([](const std::string& h) {
    return !base::contains(h, "total") && base::contains_any(h, kAmount);
  });
  const bool description =
      any([](const std::string& h) { return base::contains_any(h, kDescription); });
  return date && (amount || description);
}

namespace {

// What the table method made of one row of a ruled table.
struct RuledRowUse {
  enum Kind { Row, Header, Sparse, Unused } kind = Unused;  // Unused: a table too small
  std::size_t row = 0;                                      // Row: among the method's rows
};

// Each text line of the page by the row of a ruled table it stands in: the first line of a row
// carries what became of the row, the lines after it continue it, and lines outside every
// table stand above, between or below the rows.
void account_ruled_page(const std::vector<RuledTable>& tables,
                        const std::vector<std::vector<RuledRowUse>>& uses,
                        const std::vector<Word>& words, RegionLines& region) {
  region.next_page();
  std::vector<std::vector<bool>> told(tables.size());
  for (std::size_t t = 0; t < tables.size(); ++t) told[t].resize(tables[t].rows.size());
  for (const auto& [key, line] : group_lines(words)) {
    const std::string text = line_text(line);
    const double middle = (line.front()->top + line.front()->bottom) / 2;
    std::optional<std::pair<std::size_t, std::size_t>> place;  // table and row
    for (std::size_t t = 0; t < tables.size() && !place; ++t) {
      const std::vector<double>& edges = tables[t].row_edges;
      const auto below = std::upper_bound(edges.begin(), edges.end(), middle);
      if (below == edges.begin() || below == edges.end()) continue;
      place = {t, static_cast<std::size_t>(below - edges.begin()) - 1};
    }
    if (!place || told[place->first][place->second]) {
      region.other(text);
      continue;
    }
    told[place->first][place->second] = true;
    const RuledRowUse& use = uses[place->first][place->second];
    switch (use.kind) {
      case RuledRowUse::Row:
        region.row(use.row, text);
        break;
      case RuledRowUse::Header:
        region.header(text);
        break;
      case RuledRowUse::Sparse:
        region.skipped(text, "a row with fewer than two filled cells");
        break;
      case RuledRowUse::Unused:
        region.other(text);
        break;
    }
  }
}

// The rows of the first table of five rows or more, under its first row's headers, and of the
// tables after it less their repeated headers; with the lines of each page when its words are
// given.
PdfMethodResult ruled_rows(const std::vector<std::vector<RuledTable>>& page_tables,
                           const std::vector<std::vector<Word>>* page_words) {
  std::vector<PdfRow> rows;
  std::optional<std::vector<std::string>> headers;
  RegionLines region;
  for (std::size_t page = 0; page < page_tables.size(); ++page) {
    const std::vector<RuledTable>& tables = page_tables[page];
    std::vector<std::vector<RuledRowUse>> uses;
    for (const RuledTable& table : tables) {
      std::vector<RuledRowUse>& use = uses.emplace_back(table.rows.size());
      if (table.rows.size() < kMinTableRows) continue;
      const bool heads = !headers && !table.rows.front().empty();
      if (heads) {
        headers.emplace();
        for (const PdfCell& cell : table.rows.front()) headers->push_back(clean_cell(cell));
      }
      for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const PdfRow& row = table.rows[r];
        if (heads ? r == 0 : is_header_row(row, headers.value_or(std::vector<std::string>{}))) {
          use[r].kind = RuledRowUse::Header;
        } else if (is_valid_data_row(row)) {
          use[r] = {RuledRowUse::Row, rows.size()};
          rows.push_back(row);
        } else {
          use[r].kind = RuledRowUse::Sparse;
        }
      }
    }
    if (page_words && page < page_words->size())
      account_ruled_page(tables, uses, (*page_words)[page], region);
  }
  PdfMethodResult result =
      rows_result(std::move(rows), headers.value_or(std::vector<std::string>{}));
  if (page_words) result.lines = region.finish();
  return result;
}

}  // namespace

PdfMethodResult extract_tables_method(const std::vector<std::vector<PdfTable>>& page_tables) {
  std::vector<std::vector<RuledTable>> ruled;
  for (const auto& tables : page_tables) {
    std::vector<RuledTable>& page = ruled.emplace_back();
    for (const PdfTable& table : tables) page.push_back({table, {}});
  }
  return ruled_rows(ruled, nullptr);
}

PdfMethodResult extract_tables_method(const std::vector<std::vector<RuledTable>>& page_tables,
                                      const std::vector<std::vector<Word>>& words) {
  return ruled_rows(page_tables, &words);
}

namespace {

// A word that is a date of a positional row ("03/02", "03.02.2024", "2024-03-02").
bool is_positional_date(std::string_view text) {
  static const pt::Pattern kDates[] = {
      {pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2)},
      {pt::digits(1, 2), pt::one_of("/.-"), pt::digits(1, 2), pt::one_of("/.-"), pt::digits(2, 4)},
      {pt::digits(4, 4), pt::literal('-'), pt::digits(2, 2), pt::literal('-'), pt::digits(2, 2)}};
  return std::any_of(std::begin(kDates), std::end(kDates),
                     [&](const pt::Pattern& date) { return date.full_match(text); });
}

// The word that holds a positional row's date: the first word, or one after a reference
// number printed before it; none for a line that starts otherwise.
std::optional<std::size_t> positional_date(const std::vector<const Word*>& line) {
  for (std::size_t i = 0; i < line.size() && i <= kReferenceWords; ++i) {
    const std::string& text = line[i]->text;
    if (is_positional_date(text)) return i;
    if (!is_reference_word(text)) return std::nullopt;
  }
  return std::nullopt;
}

// The two dates named by the first line of words of the pages that names two.
std::optional<PrintedDates> printed_dates(const std::vector<Lines>& pages) {
  for (const Lines& lines : pages) {
    for (const auto& [key, line] : lines) {
      if (auto printed = printed_dates_of_line(line_text(line))) return printed;
    }
  }
  return std::nullopt;
}

// A positional row's dates: the one it takes and, where the statement prints two, the other;
// and the word its description may start at.
struct PositionalDates {
  std::string taken;
  std::string other;
  std::size_t after = 0;
};

PositionalDates positional_dates(const std::vector<const Word*>& line, std::size_t date_word,
                                 const std::optional<PrintedDates>& printed) {
  PositionalDates dates{line[date_word]->text, {}, date_word + 1};
  if (!printed || dates.after == line.size() || !is_positional_date(line[dates.after]->text))
    return dates;
  dates.other = line[dates.after++]->text;
  if (printed->taken == 1) std::swap(dates.taken, dates.other);
  return dates;
}

}  // namespace

PdfMethodResult extract_positional(const std::vector<std::vector<Word>>& page_words,
                                   const StatementDates& statement) {
  static const pt::Pattern kYearless{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2)};
  std::vector<Lines> pages;
  for (const auto& words : page_words) pages.push_back(group_lines(words));
  const auto page_columns = find_columns(pages);
  const auto found = std::find_if(page_columns.begin(), page_columns.end(),
                                  [](const auto& columns) { return columns.has_value(); });
  if (found == page_columns.end()) {
    PdfMethodResult failed;
    failed.error = "No deposit and withdrawal columns found";
    return failed;
  }
  progress("[PDF] Column positions: deposits={:.1f}, withdrawals={:.1f}, balance={}",
           (*found)->deposit.x0, (*found)->withdrawal.x0,
           (*found)->balance ? std::to_string((*found)->balance->x0) : "none");
  progress("[PDF] Inferred statement year: {}", statement.year);

  const std::optional<PrintedDates> printed = printed_dates(pages);
  std::vector<PdfRow> rows;
  std::vector<YearlessDate> yearless;
  std::vector<int> seen_months;
  RegionLines region;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    region.next_page();
    if (!page_columns[page]) continue;
    for (const auto& [key, line] : pages[page]) {
      const std::string text = line_text(line);
      const auto date_word = positional_date(line);
      if (!date_word) {
        if (header_columns(line)) {
          region.header(text);
        } else {
          add_undated_line(region, text);
        }
        continue;
      }
      const PositionalDates dates = positional_dates(line, *date_word, printed);
      const std::string& first = dates.taken;
      const PositionalLine read = read_positional_line(line, dates.after, *page_columns[page]);
      if (const auto skip = positional_skip(read)) {
        region.skipped(text, *skip);
        continue;
      }
      region.row(rows.size(), text);
      if (kYearless.full_match(first)) {
        const std::size_t slash = first.find('/');
        yearless.push_back(
            yearless_date(rows.size(), first.substr(0, slash), first.substr(slash + 1), statement));
        seen_months.push_back(to_int(yearless.back().month_text));
      }
      rows.push_back({written_date(first, statement), read.description, read.withdrawal,
                      read.deposit, read.balance});
      if (printed) rows.back().push_back(dates.other);
    }
  }
  // Year-less dates get the same corrections as in the text-line method, so a
  // December-January statement keeps its dates in order.
  settle_years(yearless, seen_months, statement);
  for (const YearlessDate& d : yearless) {
    rows[d.row][0] = written_date(d, statement, d.month_text + "/" + d.day_text);
  }
  PdfMethodResult result = rows_result(std::move(rows), statement_headers(printed));
  result.sides = PdfSides::Columns;
  result.lines = region.finish();
  return result;
}

namespace {

// How the statement writes its amounts, from the figures every dated line ends with.
LineMarks text_line_marks(const std::vector<std::string>& page_texts,
                          std::optional<bool> chosen_thousands) {
  std::vector<std::string_view> endings;
  for (const std::string& text : page_texts) {
    for (const std::string_view line : pt::lines_of(text)) {
      if (const auto date = line_date_after_reference(line))
        endings.push_back(line.substr(date->end));
    }
  }
  return statement_line_marks(endings, named_statement_currency(page_texts), chosen_thousands);
}

}  // namespace

PdfMethodResult extract_from_text(const std::vector<std::string>& page_texts,
                                  const StatementDates& statement,
                                  std::optional<bool> chosen_thousands) {
  progress("[PDF] Inferred statement year: {}", statement.year);
  const std::optional<PrintedDates> printed = printed_dates(page_texts);
  TextScan scan;
  scan.marks = text_line_marks(page_texts, chosen_thousands);
  RegionLines region;
  for (const std::string& text : page_texts) {
    region.next_page();
    for (const std::string_view line : pt::lines_of(text)) {
      const std::size_t row = scan.rows.size();
      const auto reason = scan_text_line(line, statement, printed, scan);
      if (!reason) {
        region.row(row, line);
      } else if (*reason != kNoDate) {
        region.skipped(line, *reason);
      } else {
        add_undated_line(region, line);
      }
    }
  }
  settle_years(scan.yearless, scan.seen_months, statement);
  for (const YearlessDate& d : scan.yearless) {
    scan.rows[d.row].date = written_date(
        d, statement,
        std::to_string(to_int(d.month_text)) + "/" + std::to_string(to_int(d.day_text)));
  }
  // Where the rows print no year, a dated line of amounts alone is the statement's header
  // (its date, credit limit and balance under their labels), not a transaction. The place of
  // each scanned row among those kept:
  std::vector<std::optional<std::size_t>> kept;
  std::size_t place = 0;
  for (const TextRow& row : scan.rows) {
    const bool dropped = !scan.yearless.empty() && row.undescribed;
    kept.push_back(dropped ? std::nullopt : std::optional(place++));
  }
  if (!scan.yearless.empty())
    std::erase_if(scan.rows, [](const TextRow& row) { return row.undescribed; });
  progress("[PDF] Text extraction found {} rows", scan.rows.size());
  if (scan.rows.empty()) {
    PdfMethodResult failed;
    failed.error = "No transactions found in text";
    return failed;
  }
  settle_zero_columns(scan.rows);
  SidedRows sided = text_rows_with_sides(scan, is_card_statement(page_texts), printed.has_value());
  PdfMethodResult result = rows_result(std::move(sided.rows), statement_headers(printed));
  result.sides = sided.sides;
  result.lines = region.finish(kept, kHeadingFigures);
  result.figures_either_way = scan.marks.either_way;
  return result;
}

std::string sides_note(PdfSides sides) {
  constexpr std::string_view kTail =
      " Nothing is pre-selected; tick the flip box if the directions below are reversed.";
  std::string_view note;
  switch (sides) {
    case PdfSides::Columns:
      note =
          "This statement prints its deposits and withdrawals in columns of their own, so "
          "each row's direction comes from its column.";
      break;
    case PdfSides::Balance:
      note =
          "This statement prints a running balance, so each row's direction comes from "
          "whether the balance rose or fell.";
      break;
    case PdfSides::SignedDebits:
      note =
          "This statement writes its debits with a minus, so an amount without one is read "
          "as a credit.";
      break;
    case PdfSides::SignedCredits:
      note =
          "This card statement writes its payments and credits with a minus, so an amount "
          "without one is read as a charge.";
      break;
    case PdfSides::Unsigned:
      note =
          "This statement prints its amounts without signs or a running balance, so each is "
          "read as a debit (a charge) unless it stands in parentheses.";
      break;
  }
  return std::string(note) + std::string(kTail);
}

formats::Table tables_to_dataframe(const std::vector<PdfRow>& rows,
                                   const std::vector<std::string>& headers) {
  formats::Table table;
  if (rows.empty() || headers.empty()) return table;
  table.columns = headers;
  for (const PdfRow& row : rows) {
    std::vector<formats::Cell>& cells = table.rows.emplace_back();
    for (std::size_t i = 0; i < headers.size(); ++i) {
      cells.push_back(formats::Cell::text_cell(i < row.size() ? clean_cell(row[i]) : ""));
    }
  }
  return table;
}

formats::Table extraction_table(const PdfExtraction& extraction) {
  formats::Table table = tables_to_dataframe(extraction.tables, extraction.headers);
  if (!extraction.lines || table.row_count() != extraction.lines->row_lines.size()) return table;
  table.line_count = extraction.lines->count;
  table.row_lines = extraction.lines->row_lines;
  table.passed_lines = extraction.lines->layout;
  table.skipped_lines = extraction.lines->skipped;
  return table;
}

PdfExtraction extract_tables_from_pdf(const std::filesystem::path& file,
                                      std::optional<bool> chosen_thousands) {
  try {
    const formats::pdf::Document doc(file);
    return extract_opened(doc, chosen_thousands);
  } catch (const std::exception& e) {
    return failure(read_error_text(e.what()), 0);
  }
}

}  // namespace statements
