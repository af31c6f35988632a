// ledger/lists: the monthly ledger, all transactions, the year summary, search, their row filters.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "db/session.h"

// The monthly ledger: its row filters, totals, recent months and the
// running-balance walk that every balance-after-row comes from.
namespace ledger {

inline constexpr std::string_view SORT_DATE_DESC = "date_desc";
inline constexpr std::string_view SORT_DATE_ASC = "date_asc";
inline constexpr std::string_view VALID_DATE_SORTS[] = {SORT_DATE_DESC, SORT_DATE_ASC};

std::string resolve_date_sort(std::string_view raw);
// " ORDER BY date ..., id ..." for the display order of a sort.
std::string date_order_sql(std::string_view sort);

// Balance after each walked row, rounded half-up to cents; the running total
// itself keeps full precision. Hidden archived rows are pre-rolled into the
// opening balance by one sum.
// With a window, only the rows inside it are walked; the rows before it enter as one sum.
std::map<std::int64_t, base::Decimal> compute_running_balances(
    db::Session& session, bool show_archived, const std::optional<std::string>& label,
    const std::optional<core::Window>& window = std::nullopt);

bool archived_rows_exist(db::Session& session);
std::vector<std::int64_t> archived_years(db::Session& session);

struct MonthEntry {
  int year = 0;
  unsigned month = 0;
  std::string month_name;
  std::string display;
};
// Up to twelve most recent months with open rows, oldest first.
std::vector<MonthEntry> recent_months(db::Session& session);
// Six calendar months back from `today`'s month, newest first: the list shown when the
// recent months cannot be read.
std::vector<MonthEntry> fallback_months(const base::Date& today);
std::string month_name(unsigned month);

}  // namespace ledger
