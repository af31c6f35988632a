#pragma once
// The sums the accounting reports and the money flow share: counted totals, the category
// roll-up and income by source, read together in one pass over the rows of a scope.

#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"
#include "ledger/account_lens.h"

namespace reports::accounting {

inline constexpr std::string_view kUncategorized = "Uncategorized";
inline constexpr std::string_view kOtherIncome = "Other Income";

// Which rows a report reads: a half-open date window, archived rows or not, one account or all.
struct RowScope {
  core::Window window;
  bool include_archived = true;
  ledger::AccountCondition account;
};

struct Totals {
  base::Decimal income = base::Decimal::from_cents(0);
  base::Decimal expenses = base::Decimal::from_cents(0);
};

// A named amount; lists of them keep the order in which each name is first met when the rows
// are read by date and then id.
struct NamedAmount {
  std::string name;
  base::Decimal amount;
};

// A counted income row under no income source (none named, or one no longer there).
struct UnsourcedIncome {
  std::string description;
  base::Decimal amount;
};

// What the sums read beyond the figures: nothing, or the rows making up "Other Income".
enum class Listing { none, unsourced_income };

struct ScopeSums {
  // Whole amounts of the counted income and expense rows, and how many rows each holds.
  Totals totals;
  std::size_t income_rows = 0;
  std::size_t expense_rows = 0;
  // Counted expense rows under their category's parent name (one level up), their own name,
  // or "Uncategorized"; a split row through its counted shares instead of its whole amount.
  std::vector<NamedAmount> expenses_by_category;
  // Counted income rows under their income source's name, "Other Income" without one.
  std::vector<NamedAmount> income_by_source;
  // Those of "Other Income" one by one, by date and then id: only when asked for.
  std::vector<UnsourcedIncome> unsourced_income;
};

ScopeSums scope_sums(db::Session& session, const RowScope& scope, Listing listing = Listing::none);
// The same sums with the expenses' amounts and counts from the kept sums, so that only the
// scope's income and split rows and the first row of each category are read: none unless the
// scope is of every account, its window runs from a month's start to another's and every row is
// filed under its month (then the figures are scope_sums' to the cent, in the same order).
std::optional<ScopeSums> kept_scope_sums(db::Session& session, const RowScope& scope,
                                         Listing listing = Listing::none);
// kept_scope_sums where it answers, else scope_sums.
ScopeSums scope_sums_kept_first(db::Session& session, const RowScope& scope,
                                Listing listing = Listing::none);

// The counted totals of the rows dated before `end`, or of every row without one: from the kept
// sums where they hold exactly those rows, else from the rows.
Totals counted_totals(db::Session& session, const std::optional<core::DateTime>& end);
Totals counted_totals_from_rows(db::Session& session, const std::optional<core::DateTime>& end);

// The scope's condition on "transaction" with ?1 and ?2 for the window and ?3 for an account
// label, and binding its values into a statement built from it.
std::string scope_condition(const RowScope& scope);
void bind_scope(db::Statement& statement, const RowScope& scope);

}  // namespace reports::accounting
