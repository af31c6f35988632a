#pragma once
// Period totals: income, spending and spending per category over whole days, each split
// share counted in its own category, flagged categories left out, and subcategories rolled
// into their parents; and the category lines written from them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/text_forms.h"
#include "base/dates.h"
#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "core/records/ledger_sums.h"
#include "db/session.h"

namespace assistant::snapshot {

using Lines = std::vector<std::string>;

struct CategoryEntry {
  std::string name;
  double total = 0;
  std::int64_t count = 0;
  bool includes_children = false;  // a parent's entry that holds its subcategories' spending
};

// Spending and income over a range of days, split-aware, counted categories only.
struct PeriodTotals {
  double expenses = 0;
  double income = 0;
  std::int64_t expense_count = 0;
  std::int64_t income_count = 0;
  // Spending only, in the order entries were added.
  std::vector<CategoryEntry> categories;

  const CategoryEntry* find(std::string_view name) const;
  CategoryEntry& entry(std::string_view name);
};

// Every subcategory with its parent, by category id.
struct CategoryTree {
  struct Link {
    std::string child;
    std::string parent;
  };
  std::vector<Link> links;

  const std::string* parent_of(std::string_view child) const;
};

// Whether the kept category sums give the ledger's figures to the cent: every row filed under
// its month and holding whole cents.
bool kept_sums_exact(db::Session& session);

// Every transaction's amount grouped by category, transaction type and calendar year: the
// balances sum all of it, the earlier years' section reads the years before this one.
struct YearGroup {
  std::optional<std::int64_t> category_id;
  std::string type;
  int year = 0;
  std::int64_t count = 0;
  std::int64_t cents = 0;  // each row rounded half up to cents first
  double sum = 0;
  std::int64_t first_id = 0;  // 0 when read from the kept sums: see first_row_id

  bool income() const { return type == "income"; }
};

// The kept category sums read once, in index order (a grouped read would sort every kept row
// first): the year groups, the count of split rows with shares, and the unsplit rows' sums of
// the months in [first_month, end_month) ("YYYY-MM"). Read where kept_sums_exact holds.
struct KeptScan {
  struct UnsplitMonth {
    int month = 0;  // year * 12 + month - 1
    std::string type;
    std::int64_t category_id = 0;
    std::int64_t count = 0, cents = 0;
  };
  std::vector<YearGroup> years;
  std::int64_t split_rows = 0;
  std::vector<UnsplitMonth> unsplit;

  static KeptScan read(db::Session& session, const std::string& first_month,
                       const std::string& end_month);
  // Whether every row marked split (any mark but none or 0) is a split row with shares: then the
  // unsplit sums hold exactly the rows the ledger reads as not split.
  bool split_rows_have_shares(db::Session& session) const;
};

// The counted groups (transaction type and category) of every calendar month of a range, from
// which the totals of any run of those months are put together without reading the ledger
// again. The unsplit rows' groups come from `kept` when given (a scan of exactly the range's
// months whose split rows all have shares), else from the rows; the split shares' from the
// split rows of the range.
class MonthGroups {
 public:
  // Both days included; a month cut by either day holds only its days inside.
  static MonthGroups read(db::Session& session, const base::Date& first, const base::Date& last,
                          const KeptScan* kept);

  // The totals of the months from `first`'s to `last`'s, both included, with subcategories
  // rolled into their parents; groups come in the order one read of that range would give.
  PeriodTotals totals(const CategoryTree& tree, const base::Date& first,
                      const base::Date& last) const;

 private:
  struct Group {
    int month = 0;   // year * 12 + month - 1
    int source = 0;  // 0 unsplit rows, 1 split shares
    std::string type;
    std::string name;
    double sum = 0;
    std::int64_t count = 0;
  };
  // The groups of `sql`'s rows in the window, times `sign`.
  void read_rows(db::Session& session, const std::string& sql, const core::Window& window,
                 int source, int sign);
  void read_kept_unsplit(db::Session& session, const KeptScan& kept, const core::Window& window,
                         const base::Date& first_month, const base::Date& end_month);

  std::vector<Group> groups_;
};

// Read from the kept ledger sums where kept_sums_exact holds (then both reads agree to the
// cent), else in one pass over the ledger.
std::vector<YearGroup> read_year_groups(db::Session& session);
// The same groups, read from every row of the ledger.
std::vector<YearGroup> read_year_groups_from_rows(db::Session& session);
// The id of the group's first row.
std::int64_t first_row_id(db::Session& session, const YearGroup& group);

// Expenses less refunds (income rows) of categories over runs of whole months, from one read of
// the kept sums for every budget: rows that are not split by their own category, split rows by
// their shares, flagged categories left out. Exact where kept_sums_exact holds and every split
// row has shares (KeptScan::split_rows_have_shares).
class KeptSpending {
 public:
  // The months from `first`'s to `last`'s, both included.
  static KeptSpending read(db::Session& session, const base::Date& first, const base::Date& last);

  // The categories' spending over whole days [first, last] within the months read, each type's
  // sum to the cent. Nothing unless the days are whole months the kept sums file as the ledger's
  // windows bound them.
  std::optional<base::Decimal> net(db::Session& session, std::span<const std::int64_t> category_ids,
                                   const base::Date& first, const base::Date& last);

 private:
  bool month_start_clear(db::Session& session, const base::Date& month_start);

  std::string first_month_, end_month_;
  std::vector<core::CategoryMonthSpending> keys_;
  std::map<base::Date, bool> clear_starts_;
};

// Whether [first, last] is a run of whole calendar months.
bool whole_months(const base::Date& first, const base::Date& last);

// Calendar months from the first day's month to the last day's, both included.
int count_months(const base::Date& first, const base::Date& last);

// Category name -> budget amount of the budgets running on the first of the month.
std::map<std::string, double> month_budgets(db::Session& session, const base::Date& month_start);

// Largest first, subcategories under their parents; with budgets, each budgeted line says
// what remains or by how much it is over.
Lines format_category_spending(const PeriodTotals& totals, const CategoryTree& tree,
                               const Money& money,
                               const std::map<std::string, double>* budgets = nullptr);

// The entries ranked by total, largest first, ties in table order.
std::vector<const CategoryEntry*> ranked(const PeriodTotals& totals);

}  // namespace assistant::snapshot
