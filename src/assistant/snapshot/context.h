#pragma once
// What every section builder of one snapshot build shares: the session, today, the money
// form, the signed-in person, and the figures several sections read (the category tree and
// the current and prior month's totals), each worked out once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/snapshot/period_totals.h"
#include "assistant/text_forms.h"
#include "base/dates.h"
#include "db/session.h"

namespace core {
struct User;
}

namespace assistant::snapshot {

// "INDEXED BY <index>" when the start-up maintenance made the index, else nothing. The planner
// has no figures for the partial indexes made after its statistics and, left to itself, reads a
// covering index whole.
std::string indexed_by(db::Session& session, std::string_view index);

class Context {
 public:
  Context(db::Session& session, const base::Date& today, Money money, const core::User* user,
          std::filesystem::path guide_file);

  db::Session& session;
  const base::Date today;
  const Money money;
  const core::User* const user;
  const std::filesystem::path guide_file;

  base::Date month_start() const;
  base::Date prior_month_start() const;
  base::Date prior_month_end() const;

  const CategoryTree& tree();
  // Whether the spending figures may come from the kept sums: kept_sums_exact holds and every
  // row marked split has shares.
  bool kept_spending();
  // The totals of the whole months from `first`'s to `last`'s, up to today, for any run of
  // months from five months back (or 1 January, when earlier) to this month.
  PeriodTotals months(const base::Date& first, const base::Date& last);
  const PeriodTotals& current_month();
  const PeriodTotals& prior_month();
  const std::vector<YearGroup>& year_groups();

 private:
  // The first day of the months the month groups hold.
  base::Date months_start() const;
  // The year groups and, where the kept sums serve, their one scan.
  void read_sums();

  bool sums_read_ = false;
  std::optional<KeptScan> kept_;
  std::optional<bool> kept_spending_;
  std::optional<std::vector<YearGroup>> year_groups_;
  std::optional<CategoryTree> tree_;
  std::optional<MonthGroups> months_;
  std::optional<PeriodTotals> current_month_;
  std::optional<PeriodTotals> prior_month_;
};

}  // namespace assistant::snapshot
