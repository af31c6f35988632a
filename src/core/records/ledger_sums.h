#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace core {

// Sums of the ledger kept beside it, per account, archived year, month and type (and per
// category in a second table, with split rows and their shares told apart), written by
// triggers in the same transaction as every change to a transaction or a split share. Whatever
// program writes the file keeps them right; a file without them gets them built once, at start.
// Balances, counts and totals over months are then a read of a few hundred rows instead of the
// ledger. The tables and their triggers are kept by core/records/ledger_sums_upkeep.h; what
// follows reads them.

// The number of transaction rows, from the kept sums where they exist (a count over the
// ledger reads a whole index).
std::int64_t ledger_row_count(db::Session& session);

// The number of rows filed under the months of `first` to `last`, from the kept sums (none when
// they are not kept): an estimate of the rows a window of those days holds.
std::optional<std::int64_t> rows_filed_between(db::Session& session, const base::Date& first,
                                               const base::Date& last);

// Whether every row's date sorts on or after the first day of the month it is filed under; the
// readers by month give the exact answer only then (a row dated "2024-03" or "2024-03-01"
// without a time sorts before "2024-03-01 00:00:00").
bool ledger_sums_by_month(db::Session& session);

// Which rows a sum reads.
struct SumScope {
  enum class Archived { any, open, archived };
  enum class Account { any, unlabeled, label };
  Archived archived = Archived::any;
  Account account = Account::any;
  std::string label;
};

// The rows of account `label` (every account's when none) in the given archive state.
SumScope account_scope(const std::optional<std::string>& label,
                       SumScope::Archived archived = SumScope::Archived::any);

// The sums of one transaction type: the rows' whole cents (core/records/row_cents.h), the totals
// every page shows, and the exact sum (whole units and millionths apart, as
// core::micro_sum) that the running balance carries on from; `flagged_cents` holds the part of
// rows whose category is flagged exclude_from_totals.
struct TypeSums {
  std::int64_t count = 0;
  std::int64_t units = 0, micros = 0, cents = 0;
  std::int64_t flagged_cents = 0;

  std::int64_t counted_cents() const { return cents - flagged_cents; }  // rows that count
  void add(const TypeSums& other);
};

// The sums by type of one stretch of rows.
struct LedgerSums {
  std::map<std::string, TypeSums> by_type;

  const TypeSums& of(const std::string& type) const;
  std::int64_t count() const;
  // Income adds, every other type subtracts: the ledger's balance, exact and in cents.
  base::Decimal balance() const;
  std::int64_t balance_cents() const;
  void add(const LedgerSums& other);
};

// The rows of the scope dated in [start, end) (either end open): whole months from the kept
// sums, the rest of a month at either end from the ledger's indexes.
LedgerSums sums_between(db::Session& session, const SumScope& scope,
                        const std::optional<DateTime>& start, const std::optional<DateTime>& end);

// The sums of each month in [first, end) (both "YYYY-MM") of the scope's rows, in month order,
// each with its month as filed ("YYYY-MM", the date's first seven characters) and that
// month's number as SQLite reads it. Exact only where ledger_sums_by_month holds.
struct MonthSums {
  std::string month;
  std::int64_t number = 0;
  LedgerSums sums;
};
std::vector<MonthSums> sums_by_month(db::Session& session, const SumScope& scope,
                                     const std::string& first, const std::string& end);

// The count of rows of each account of the scope (nullopt: the rows without an account), in the
// account names' byte order.
std::vector<std::pair<std::optional<std::string>, std::int64_t>> counts_by_account(
    db::Session& session, SumScope::Archived archived);

// Spending that counts toward totals, per month and category name ("Uncategorized" for none),
// of open rows in months [first, end) ("YYYY-MM"): a split row by its counted shares, any other by
// its own category. Exact only where ledger_sums_by_month holds.
struct MonthSpending {
  std::int64_t month = 0;  // the month's number
  std::string category;
  base::Decimal amount;
};
std::vector<MonthSpending> open_spending_by_month(db::Session& session, const std::string& first,
                                                  const std::string& end);

// The key ("YYYY-MM") under which the kept sums file the month of `day`.
std::string month_key(const base::Date& day);

// The kept sums file a row under its month from "YYYY-MM-01 00:00:00" on, while windows start
// at the stored form of midnight, "YYYY-MM-01 00:00:00.000000": whole months of the kept sums
// are a window's rows only when no row is dated between the two at either of its month starts.
bool month_start_clear(db::Session& session, const base::Date& month_start);

// The kept category keys that `keys` selects (its WHERE left open after an AND) of the open rows,
// then of each archived year the months [first, end) hold (SQL parameters `first` and `end`): the
// years named, so that the index led by type is searched, not read through.
std::string open_then_archived_keys(const std::string& keys, std::string_view first,
                                    std::string_view end);

// The split shares of rows of `type` dated in [start, end), per share category among
// `category_ids` (a JSON array of ids), of the shares that count toward totals; sums of the
// shares' cents. Whole months from the kept sums where ledger_sums_by_month holds, the rest from
// the ledger's rows of the window (never from every share of those categories).
std::map<std::int64_t, base::Decimal> counted_shares_between(db::Session& session,
                                                             const std::string& category_ids,
                                                             const std::string& type,
                                                             const DateTime& start,
                                                             const DateTime& end);

// Per month of [first, end) ("YYYY-MM") and category (0 for none), the whole cents (each row
// rounded) of the rows of `type` that count toward totals, each under its own category, split
// or not, archived rows included; in no set order. Only that type's keys are read. Exact only
// where ledger_sums_by_month holds.
struct CategoryMonthTotals {
  std::string month;
  std::int64_t category_id = 0;
  std::int64_t cents = 0;
};
std::vector<CategoryMonthTotals> counted_totals_of_type(db::Session& session,
                                                        const std::string& type,
                                                        const std::string& first,
                                                        const std::string& end);
// The kept keys of expense and income rows filed under a month of [first, end) ("YYYY-MM"),
// each with a category, that count toward totals: a row not split (or split without shares)
// under its own category, a split row's shares under theirs; archived rows included, keys of
// the same month and category not added up, sums of the rows' cents. Exact only where
// ledger_sums_by_month holds.
struct CategoryMonthSpending {
  std::string month;
  std::int64_t category_id = 0;
  bool income = false;
  std::int64_t cents = 0;
};
std::vector<CategoryMonthSpending> counted_spending_by_month(db::Session& session,
                                                             const std::string& first,
                                                             const std::string& end);
// Whether some row filed under a month of [first, end) ("YYYY-MM") counts toward totals. Exact
// only where ledger_sums_by_month holds.
bool any_counted_row(db::Session& session, const std::string& first, const std::string& end);

// A window [start, end) as the whole months it holds, [first_month, last_month) ("YYYY-MM";
// none when both ends fall in one month), and the parts of a month before or after them
// ("edges", as stored date-time texts).
struct MonthSplit {
  std::optional<std::string> first_month, last_month;
  std::vector<std::pair<std::string, std::string>> edges;
};
MonthSplit split_by_month(const DateTime& start, const DateTime& end);

// Whether some row dated in [start, end) (stored texts) is marked split (is_split neither 0 nor
// null) without being a split row with shares. Kind 0 of the category sums holds such a row
// under its own category, where the readers of rows not split leave it out.
bool marked_split_without_shares(db::Session& session, const std::string& start,
                                 const std::string& end);

}  // namespace core
