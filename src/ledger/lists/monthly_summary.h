#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "db/session.h"

// One year of the ledger month by month: counted income and spending, row counts and the
// spending per category (split rows by their shares).
namespace ledger {

struct MonthSummary {
  unsigned month = 0;
  std::string month_name;
  base::Decimal income;
  base::Decimal expenses;
  std::int64_t transaction_count = 0;  // every open row of the month
  // Largest first; equal amounts in the order their categories were first met.
  std::vector<std::pair<std::string, base::Decimal>> categories;
  int last_day = 0;

  base::Decimal net() const { return income - expenses; }
};

struct YearSummary {
  std::vector<MonthSummary> months;  // January first, always twelve
  base::Decimal income;
  base::Decimal expenses;
  std::int64_t transaction_count = 0;
  std::vector<std::pair<std::string, base::Decimal>> top_categories;  // at most five
};

// Open rows only, every account.
YearSummary monthly_summary(db::Session& session, int year);
// Years with any row, archived ones included, newest first; `current` alone when none.
std::vector<int> available_years(db::Session& session, int current);

}  // namespace ledger
