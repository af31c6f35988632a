/*
 * Works out which day, month and year the dates printed on a statement mean. read_statement_dates
 * studies the page texts: the year printed most often on the first page, then the order of day and
 * month that all pages together prove, then the period and the latest date on the first page,
 * which need both earlier answers. settle_years takes that result and gives year-less row dates
 * their year, from the period when there is one, otherwise from today's date and the months seen.
 * iso_date stands apart and converts one date printed with its year.
 */
#include "statements/readers/pdf/statement_dates.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/dates.h"
#include "statements/readers/pdf/patterns.h"

namespace statements {
namespace {

namespace pt = patterns;

// A row date more than this many days ahead of today is moved to the previous year; one exactly 60
// days ahead keeps its year.
constexpr int kFutureDaysLimit = 60;
// Two dates on a line make a statement period only up to this distance, so a date from years ago
// beside a recent one does not.
constexpr int kLongestPeriodDays = 100;

// Checks nothing: the text must be digits only and short enough for an int. An empty text gives 0.
int to_int(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Two-digit years: below 50 in this century, else the last.
int full_year(std::string_view digits) {
  // "49" gives 2049 and "50" gives 1950. Any other length is returned as printed, so a three-digit
  // year such as "202" falls outside the range that infer_statement_year counts.
  const int year = to_int(digits);
  if (digits.size() != 2) return year;
  return year < 50 ? 2000 + year : 1900 + year;
}

// Matches that do not start inside a longer run of digits.
std::vector<pt::Match> standalone(const pt::Pattern& pattern, std::string_view text) {
  // A pattern can match from the middle of a number: in "115/12/2019" the match "15/12/2019" has a
  // digit before it and is dropped.
  std::vector<pt::Match> found = pattern.find_all(text);
  std::erase_if(found,
                [&](const pt::Match& m) { return m.begin > 0 && is_digit(text[m.begin - 1]); });
  return found;
}

// A numeric date with its year, "/" or "." twice: "15/12/2019", "1.2.24".
struct NumericDate {
  std::size_t begin;  // in the text searched
  std::string_view text;
  std::string_view first;
  std::string_view second;
  std::string_view year;
  char separator;
};

// The match must hold a separator, which the calling patterns ensure. Both separators have to be
// the same character, so "1/2.24" gives nothing.
std::optional<NumericDate> split_numeric(const pt::Match& m, std::string_view separators) {
  const std::string_view text = m.text;
  const std::size_t first_end = text.find_first_of(separators);
  const std::size_t second_end = text.find_first_of(separators, first_end + 1);
  if (second_end == std::string_view::npos || text[first_end] != text[second_end]) {
    return std::nullopt;
  }
  return NumericDate{m.begin,
                     text,
                     text.substr(0, first_end),
                     text.substr(first_end + 1, second_end - first_end - 1),
                     text.substr(second_end + 1),
                     text[first_end]};
}

std::vector<NumericDate> numeric_dates(std::string_view text) {
  static const pt::Pattern kNumeric{pt::digits(1, 2), pt::one_of("/."), pt::digits(1, 2),
                                    pt::one_of("/."), pt::digits(2, 4), pt::word_boundary()};
  std::vector<NumericDate> dates;
  for (const pt::Match& m : standalone(kNumeric, text)) {
    if (const auto date = split_numeric(m, "/.")) dates.push_back(*date);
  }
  return dates;
}

// "15-01-2020": dashes only with a four-digit year, so sort codes ("12-34-56") stay no dates.
const pt::Pattern& dashed_date_pattern() {
  static const pt::Pattern pattern{pt::digits(1, 2), pt::literal('-'), pt::digits(1, 2),
                                   pt::literal('-'), pt::digits(4, 4), pt::word_boundary()};
  return pattern;
}

std::vector<NumericDate> dashed_dates(std::string_view text) {
  std::vector<NumericDate> dates;
  for (const pt::Match& m : standalone(dashed_date_pattern(), text)) {
    if (const auto date = split_numeric(m, "-")) dates.push_back(*date);
  }
  return dates;
}

// The numeric dates with a year that can tell the order of day and month, in any separator.
std::vector<NumericDate> dates_with_order(std::string_view text) {
  // The result is not in text order: the dashed dates follow all the others. The callers don't
  // depend on it, as one only gathers evidence and the other accepts a single date.
  std::vector<NumericDate> dates = numeric_dates(text);
  const std::vector<NumericDate> dashed = dashed_dates(text);
  dates.insert(dates.end(), dashed.begin(), dashed.end());
  return dates;
}

// What the numeric dates of the pages prove about the order of day and month. Only pairs
// that make a date in some order count.
struct OrderEvidence {
  bool day_first = false;    // a first number above 12
  bool month_first = false;  // a second number above 12
  bool dotted = false;

  void add(std::string_view first_text, std::string_view second_text) {
    const int first = to_int(first_text);
    const int second = to_int(second_text);
    // "25/12" proves day first and "12/25" month first; "05/04" passes but proves nothing; "13/14"
    // is dropped because neither number can be a month.
    if (first < 1 || second < 1 || first > 31 || second > 31 || std::min(first, second) > 12) {
      return;
    }
    day_first = day_first || first > 12;
    month_first = month_first || second > 12;
  }
};

bool reads_day_first(const std::vector<std::string>& page_texts) {
  static const pt::Pattern kLineStart{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2)};
  static const pt::Pattern kAmount{pt::digits_or_commas(1), pt::literal('.'), pt::digits(2, 2)};
  OrderEvidence evidence;
  for (const std::string& text : page_texts) {
    for (const NumericDate& date : dates_with_order(text)) {
      evidence.add(date.first, date.second);
      evidence.dotted = evidence.dotted || date.separator == '.';
    }
    // Year-less dates count only where they start a line with an amount, as rows do:
    // "24/7 service" is no date.
    for (const std::string_view line : pt::lines_of(text)) {
      const auto m = kLineStart.match_prefix(line);
      // Requiring a space or the line's end after the match keeps out "12/15/24", whose next
      // character is a slash; dates with a year were counted above.
      if (!m || (m->end < line.size() && !pt::is_space(line[m->end]))) continue;
      if (!kAmount.search(line.substr(m->end))) continue;
      const std::size_t slash = m->text.find('/');
      evidence.add(m->text.substr(0, slash), m->text.substr(slash + 1));
    }
  }
  // Month first wins when the pages prove both orders, and is also the answer when they prove
  // neither and no date is dotted. A dotted date such as "05.04.2024" is enough for day first if
  // nothing speaks for month first.
  if (evidence.month_first) return false;
  return evidence.day_first || evidence.dotted;
}

// Every date a line holds with its year, numeric or written out, in line order.
std::vector<base::Date> dates_in_line(std::string_view line, bool day_first) {
  static const std::array<pt::Pattern, 4> kOtherForms = {
      dashed_date_pattern(),
      pt::Pattern{pt::digits(4, 4), pt::literal('-'), pt::digits(2, 2), pt::literal('-'),
                  pt::digits(2, 2)},
      pt::Pattern{pt::digits(1, 2), pt::spaces(1), pt::letters(3, 9), pt::optional('.'),
                  pt::spaces(1), pt::digits(4, 4)},
      pt::Pattern{pt::letters(3, 9), pt::optional('.'), pt::spaces(1), pt::digits(1, 2),
                  pt::optional(','), pt::spaces(1), pt::digits(4, 4)},
  };
  // The forms are searched one after another, so each date keeps its offset and the sort restores
  // the line's order. read_first_page relies on it when it takes the first two dates of a line.
  std::vector<std::pair<std::size_t, base::Date>> found;
  const auto take = [&](std::size_t begin, std::string_view text) {
    // The patterns accept any word of 3 to 9 letters where a month belongs, so what parse_date
    // cannot read is left out here.
    if (const auto read = formats::parse_date(text, day_first)) {
      found.emplace_back(begin, base::date_of(*read));
    }
  };
  for (const NumericDate& date : numeric_dates(line)) take(date.begin, date.text);
  for (const pt::Pattern& pattern : kOtherForms) {
    for (const pt::Match& m : standalone(pattern, line)) take(m.begin, m.text);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<base::Date> dates;
  for (const auto& [at, date] : found) dates.push_back(date);
  return dates;
}

// The period and the last date in the statement year, from the first page.
void read_first_page(std::string_view first_page, StatementDates& statement) {
  for (const std::string_view line : pt::lines_of(first_page)) {
    const std::vector<base::Date> dates = dates_in_line(line, statement.day_first);
    for (const base::Date& date : dates) {
      // Dates of other years are passed over, so the statement's year must be inferred before this
      // runs. The search for the latest date goes on to the end of the page, even after the period
      // is found.
      if (int(date.year()) == statement.year &&
          (!statement.last_printed || date > *statement.last_printed)) {
        statement.last_printed = date;
      }
    }
    // The first line that qualifies sets the period for good. "01/15/2024 - 02/14/2024" spans 30
    // days and does; a line whose first two dates lie years apart is passed over and the search
    // continues.
    if (dates.size() < 2 || statement.period_start) continue;
    const auto [start, end] = std::minmax(dates[0], dates[1]);
    if (base::days_between(start, end) > kLongestPeriodDays) continue;
    statement.period_start = start;
    statement.period_end = end;
  }
}

// The year that puts the day in the period, or nearest to it.
std::optional<int> year_near_period(const YearlessDate& d, const base::Date& start,
                                    const base::Date& end) {
  std::optional<int> best;
  int best_distance = 0;
  // One year more on each side covers rows just outside the period. For 2023-12-15 to 2024-01-14,
  // "12/20" is at distance 0 in 2023 and "01/05" at distance 0 in 2024, so each gets its own year.
  for (int year = int(start.year()) - 1; year <= int(end.year()) + 1; ++year) {
    const auto date =
        base::make_date(year, unsigned(to_int(d.month_text)), unsigned(to_int(d.day_text)));
    // 29 February is tried only in the years that have it; if none of them does, the result is
    // empty.
    if (!date) continue;
    const int distance = *date < start ? base::days_between(*date, start)
                         : *date > end ? base::days_between(end, *date)
                                       : 0;
    // The strict comparison leaves the earlier year in place when two are equally near.
    if (!best || distance < best_distance) {
      best = year;
      best_distance = distance;
    }
  }
  return best;
}

// A date far in the future was printed in the previous year; a statement that runs
// from autumn into the new year puts its January and February rows in the next year.
void correct_years(std::vector<YearlessDate>& dates, const std::vector<int>& seen_months,
                   const std::optional<base::Date>& last_printed) {
  const base::Clock::LocalTime now = base::Clock::now_local();
  for (YearlessDate& d : dates) {
    const auto date = d.date();
    if (!date) continue;
    const auto ahead = std::chrono::floor<std::chrono::days>(base::midnight(*date) - now);
    // The second test keeps a 29 February where it is when the year before has no such day.
    if (ahead.count() > kFutureDaysLimit &&
        base::make_date(d.year - 1, unsigned(date->month()), unsigned(date->day()))) {
      base::log::info(fmt::format("[PDF] Date {}/{}/{} is in the future, using {}", d.month_text,
                                  d.day_text, d.year, d.year - 1));
      --d.year;
    }
  }
  const auto late = [](int month) { return month >= 10; };
  const auto early = [](int month) { return month <= 2; };
  // seen_months decides whether the statement crosses the new year: it needs a month from October
  // on as well as a January or February.
  if (std::none_of(seen_months.begin(), seen_months.end(), late) ||
      std::none_of(seen_months.begin(), seen_months.end(), early)) {
    return;
  }
  base::log::info("[PDF] Detected Dec\u2192Jan rollover statement");
  const auto first_with = [&](auto&& test) {
    return std::find_if(dates.begin(), dates.end(),
                        [&](const YearlessDate& d) { return test(to_int(d.month_text)); });
  };
  const auto first_late = first_with(late);
  const auto first_early = first_with(early);
  // Different years mean the turn of the year is already settled. Read in January 2025, "12/28"
  // and "01/03" both start as 2025; the loop above moves the first to 2024, and a second shift
  // here would be wrong.
  if (first_late == dates.end() || first_early == dates.end() ||
      first_late->year != first_early->year) {
    return;
  }
  // A statement dated in the new year printed its autumn rows in the year before.
  const bool dated_early = last_printed && unsigned(last_printed->month()) < 10;
  base::log::info(dated_early ? "[PDF] Adjusting Oct-Dec dates to previous year"
                              : "[PDF] Adjusting Jan/Feb dates to next year");
  // Only one side moves. With both rows at 2024 and a last printed date of 2024-01-31, "12/28"
  // becomes 2023; with both at 2023 and a last printed date of 2023-12-31, or none at all, "01/03"
  // becomes 2024.
  for (YearlessDate& d : dates) {
    const int month = to_int(d.month_text);
    if (dated_early ? !late(month) : !early(month)) continue;
    const int year = dated_early ? d.year - 1 : d.year + 1;
    const auto date = d.date();
    if (date && base::make_date(year, unsigned(date->month()), unsigned(date->day()))) {
      d.year = year;
    }
  }
}

}  // namespace

std::optional<base::Date> YearlessDate::date() const {
  // Empty when the month lacks that day in the current `year`, as with 29 February in 2023, so the
  // answer can change once the year is settled.
  return base::make_date(year, static_cast<unsigned>(to_int(month_text)),
                         static_cast<unsigned>(to_int(day_text)));
}

StatementDates read_statement_dates(const std::vector<std::string>& page_texts) {
  StatementDates statement;
  statement.year = infer_statement_year(
      page_texts.empty() ? std::nullopt : std::optional<std::string>(page_texts.front()));
  // All pages are asked, since the first may hold only dates that read either way. This has to be
  // set before read_first_page, which parses numeric dates by it.
  statement.day_first = reads_day_first(page_texts);
  if (!page_texts.empty()) read_first_page(page_texts.front(), statement);
  if (statement.day_first) base::log::info("[PDF] Dates print the day first");
  if (statement.period_start) {
    base::log::info(fmt::format("[PDF] Statement period {} to {}",
                                base::format_date(*statement.period_start),
                                base::format_date(*statement.period_end)));
  }
  return statement;
}

int infer_statement_year(const std::optional<std::string>& first_page_text) {
  static const pt::Pattern kWritten{pt::letters(1, pt::kMany), pt::spaces(1), pt::digits(1, 2),
                                    pt::optional(','),         pt::spaces(1), pt::digits(4, 4)};
  static const pt::Pattern kDayMonthYear{pt::digits(1, 2),  pt::spaces(1), pt::letters(3, 9),
                                         pt::optional('.'), pt::spaces(1), pt::digits(4, 4)};
  static const pt::Pattern kIso{pt::digits(4, 4), pt::literal('-'), pt::digits(2, 2),
                                pt::literal('-'), pt::digits(2, 2), pt::word_boundary()};
  const int current = static_cast<int>(base::Clock::today_local().year());
  // The current year stands in when there is no first page or when no year on it can be counted.
  if (!first_page_text) return current;
  std::map<int, int> counts;
  const auto count = [&](int year) {
    // The range keeps out years that a long number or an old date would bring in.
    if (year >= 2000 && year <= 2100) ++counts[year];
  };
  for (const NumericDate& date : numeric_dates(*first_page_text)) count(full_year(date.year));
  for (const pt::Match& m : kWritten.find_all(*first_page_text)) {
    count(to_int(m.text.substr(m.text.size() - 4)));
  }
  for (const pt::Match& m : kDayMonthYear.find_all(*first_page_text)) {
    // The word between day and year can be anything of fitting length, so the text has to read as
    // a real date before its year counts.
    if (formats::parse_date(m.text)) count(to_int(m.text.substr(m.text.size() - 4)));
  }
  for (const pt::Match& m : standalone(kIso, *first_page_text)) count(to_int(m.text.substr(0, 4)));
  for (const pt::Match& m : standalone(dashed_date_pattern(), *first_page_text)) {
    count(to_int(m.text.substr(m.text.size() - 4)));
  }
  if (counts.empty()) return current;
  // Most frequent; the later year among equals (the map runs in ascending order).
  int best = current, best_count = 0;
  for (const auto& [year, n] : counts) {
    if (n >= best_count) {
      best = year;
      best_count = n;
    }
  }
  return best;
}

void settle_years(std::vector<YearlessDate>& dates, const std::vector<int>& seen_months,
                  const StatementDates& statement) {
  // A known period decides alone: neither today's date nor the months seen play a part then.
  // Without one, the years already in `dates` are the starting point and are shifted by one where
  // needed.
  if (!statement.period_start) {
    correct_years(dates, seen_months, statement.last_printed);
    return;
  }
  for (YearlessDate& d : dates) {
    // A day that exists in none of the years tried keeps the year it came with.
    if (const auto year = year_near_period(d, *statement.period_start, *statement.period_end)) {
      d.year = *year;
    }
  }
}

std::optional<std::string> iso_date(std::string_view printed, bool day_first) {
  const std::vector<NumericDate> dates = dates_with_order(printed);
  // The whole text must be one date with its year. Surrounding spaces, a second date or a missing
  // year give nullopt, and so does "12-34-56", as dashes need a four-digit year.
  if (dates.size() != 1 || dates[0].text != printed) return std::nullopt;
  const NumericDate& date = dates[0];
  // "03/04/24" is 3 April 2024 with the day first and 4 March 2024 otherwise. The order is not
  // swapped when it fails: "25/12/2024" read month first gives nullopt.
  const auto [month, day] =
      day_first ? std::pair(date.second, date.first) : std::pair(date.first, date.second);
  const auto read =
      base::make_date(full_year(date.year), unsigned(to_int(month)), unsigned(to_int(day)));
  if (!read) return std::nullopt;
  return base::format_date(*read);
}

}  // namespace statements
