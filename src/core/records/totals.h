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

// Exact sums in SQL: amounts are stored as REAL, so a sum is taken over whole micro-units
// and turned back into a Decimal. A row's amount is held to the column range first and a sum
// adds whole units and the remaining millionths apart, so no stored value (an earlier
// version's file may hold anything) and no count of rows can overflow it.
std::string micro_units(std::string_view amount_sql);
// A row's amount in whole cents, rounded half-up (away from zero) from its decimal text: an
// older program's 1.005 is 1.01, as Decimal reads it, where rounding the binary value (a hair
// below) would give 1.00. The micro-units hold that text exactly, so the cents come from them.
std::string half_up_cents(std::string_view amount_sql);
// A row's amount as it moves a balance, in micro-units: income adds, every other type subtracts.
std::string signed_micro_units();
// Two result columns that together hold the sum of a micro-unit expression (0 when no row).
std::string micro_sum(std::string_view micros_sql);
// The sum, as two columns, of the rows of one type that count toward totals.
std::string counted_micro_total(std::string_view transaction_type);
// The Decimal of a micro_sum read from columns `first` and `first + 1`.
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
