// The dates a PDF statement prints without a year ("12/28", "02/12"): which number is the
// month, and which year each belongs to, read from the statement's own text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"

namespace statements {

struct StatementDates {
  int year = 0;  // the year year-less dates start from
  // The statement period, from the first line of the first page that holds two dates
  // at most 100 days apart.
  std::optional<base::Date> period_start;
  std::optional<base::Date> period_end;
  // The latest date the first page prints in `year` (usually the statement's own date).
  std::optional<base::Date> last_printed;
  // Numeric dates print the day first: some date on the pages starts with a number above
  // 12 and none has one above 12 second; or, with no such proof, the dates are dotted.
  bool day_first = false;
};

// Everything above from the pages' text; the year by infer_statement_year.
StatementDates read_statement_dates(const std::vector<std::string>& page_texts);

// The year that year-less dates belong to, read from the first page's text (numeric,
// ISO and written-out dates; the most frequent year, the later among equals); the
// current local year when nothing is found.
int infer_statement_year(const std::optional<std::string>& first_page_text);

// A row whose printed date had no year.
struct YearlessDate {
  std::size_t row;
  std::string month_text;  // as printed
  std::string day_text;
  int year;

  std::optional<base::Date> date() const;
};

// Settles the years: with a statement period, the year that puts each date in the period
// or nearest to it. Without one, the statement year, moved back for a date more than 60
// days ahead of today; and for a statement running from autumn into January (by
// `seen_months`, the months of every year-less line) its January and February rows move
// into the next year, or, when the statement's own last date lies before October, its
// autumn rows into the year before.
void settle_years(std::vector<YearlessDate>& dates, const std::vector<int>& seen_months,
                  const StatementDates& statement);

// A numeric date with its year ("15/12/2019", "12/15/24", "24-07-2023") as "YYYY-MM-DD", read in
// the statement's order of day and month; none when it is no real date.
std::optional<std::string> iso_date(std::string_view printed, bool day_first);

}  // namespace statements
