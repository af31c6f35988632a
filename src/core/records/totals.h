#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "core/records/transaction.h"
#include "db/session.h"

namespace core {

// The totals rule: rows of a category flagged exclude_from_totals (transfers, card
// payments) stay in every list and balance but out of every income and spending total.
// The flagged set is read at each call; nothing is cached.

// A condition (no join) for queries of transactions that feed a total: no category, or a
// category that is not flagged. `table` is the name or alias the query uses.
std::string counts_toward_totals(std::string_view table = "\"transaction\"");
// The same for transaction_splits rows, on the share's own category (never null).
std::string split_counts_toward_totals(std::string_view table = "transaction_splits");

// A row's amount in whole cents, rounded half-up (away from zero) from its decimal value: the
// shortest text that gives the stored double back, as db::Statement::get_money reads a row. So an
// older program's 1.005 is 1.01, where the binary value (a hair below) would give 1.00, and its
// 0.6649999999999999 is 0.66, where rounding to micro-units first would give 0.67. The amount is
// held to the column's range first, so no stored value (an earlier version's file may hold
// anything) and no count of rows can overflow a sum of cents. Each row keeps these in its
// `cents` column (core/records/row_cents.h), and every sum of amounts adds that column.
std::string half_up_cents(std::string_view amount_sql);
// The same cents for an amount as the gate stores it (the double nearest its text): what the
// rows' stored `cents` column holds, worked out once as a row is written.
std::int64_t half_up_cents(const base::Decimal& amount);
// The sum of rows' stored cents (0 when no row), and that of the rows of one type that count
// toward totals: a sum of whole cents stays far inside 64 bits over any number of rows a file
// can hold. Read it with read_cents. Half-up rounding is symmetric, so a row's negated cents are
// its negated amount's.
std::string stored_cents_sum(std::string_view cents_sql = "cents");
std::string counted_stored_cents(std::string_view transaction_type);
// The Decimal of a sum of cents read from column `column`.
base::Decimal read_cents(const db::Statement& row, int column);
// Exact sums, for the running balance, which keeps every digit of the rows: a row's amount in
// whole micro-units (a row holds a fraction of a cent where these are not whole cents), held to
// the column's range, and two result columns that together hold the sum of a micro-unit
// expression (whole units and the remaining millionths apart, so no count of rows overflows it;
// 0 when no row), read back as a Decimal from columns `first` and `first + 1`.
std::string micro_units(std::string_view amount_sql);
std::string micro_sum(std::string_view micros_sql);
base::Decimal read_micro_sum(const db::Statement& row, int first);
base::Decimal from_micro_units(std::int64_t micros);

std::set<std::int64_t> excluded_category_ids(db::Session& session);
// Names of the flagged categories in the database's text order.
std::vector<std::string> excluded_category_names(db::Session& session);

// The given rows whose category is not flagged, in their order; `excluded` is read from
// the database when not given, so a page filtering several lists reads it once and passes it.
std::vector<Transaction> counted(db::Session& session, const std::vector<Transaction>& transactions,
                                 const std::optional<std::set<std::int64_t>>& excluded = {});
std::vector<TransactionSplit> counted_splits(
    db::Session& session, const std::vector<TransactionSplit>& splits,
    const std::optional<std::set<std::int64_t>>& excluded = {});

}  // namespace core
