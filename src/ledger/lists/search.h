#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/lists/row_filter.h"

// Finding transactions by any mix of criteria, and by one amount within a cent.
namespace ledger {

// Rows archived in `archived_year` when given; otherwise open rows unless `show_archived`.
void search_scope(RowFilter& filter, bool show_archived, std::optional<std::int64_t> archived_year);

// Amount criteria, compared with the sign. Stored amounts are binary floating point, so a
// bound one cent away also admits the nearest neighbours of that cent.
void amount_near(RowFilter& filter, const base::Decimal& x, const base::Decimal& distance);
// Every tag must be contained in the tags text (letter case ignored), literally.
void tags_contain(RowFilter& filter, const std::vector<std::string>& tags);
// The description, apostrophes removed on both sides, contains the term; "%" and "_" in it
// keep their wildcard meaning. It applies search_scope's scope itself, to the kept search text
// and to the row, so rows out of scope are turned away before their row is read: a search by
// description calls this in place of search_scope. A term with three characters between its
// wildcards is looked up in the trigram index, whose candidates are then matched as any other
// term's texts are.
void description_contains(db::Session& session, RowFilter& filter, std::string_view term,
                          bool show_archived, std::optional<std::int64_t> archived_year);
// The tags of the form: split at commas, trimmed, empty pieces dropped, "#" in front.
std::vector<std::string> search_tags(std::string_view text);

struct SearchResult {
  std::vector<core::Transaction> rows;
  // For rows with shares in the searched categories: the sum of those shares.
  std::map<std::int64_t, base::Decimal> split_amounts;
  std::map<std::int64_t, std::string> split_category_names;

  base::Decimal effective_amount(const core::Transaction& row) const;
};

// The rows of the filter, in no particular order: sort_results puts them in order.
SearchResult plain_search(db::Session& session, const RowFilter& filter);
// The rows of the filter whose own category is one of `category_ids`, followed by those with
// a share in them; the split sums and names are filled in. The share lookup runs over the
// filter as a subquery, so any number of rows works.
SearchResult split_aware_category_search(db::Session& session, const RowFilter& filter,
                                         const std::vector<std::int64_t>& category_ids);

// "amount_asc", "amount_desc", "date_asc", anything else newest first.
void sort_results(SearchResult& result, std::string_view sort);

struct SearchTotals {
  base::Decimal income;
  base::Decimal expenses;  // every type but "income"
};
// Effective amounts of the rows whose own category counts toward totals.
SearchTotals search_totals(db::Session& session, const SearchResult& result);

// The quick amount search: rows equal to x, then within a millionth, then within a cent,
// each stage in id order, no row twice.
std::vector<core::Transaction> amount_search(db::Session& session, const RowFilter& scope,
                                             const base::Decimal& x);

// --- diagnostics of how stored amounts compare with a number ------------------------------
// Plain SQL comparisons without the slack of the searches above: they show how the stored
// binary amounts meet an exact number. Every row counts, archived or not.

// amount = x
RowFilter amount_equal(const base::Decimal& x);
// Both sides cast to DECIMAL(10,2) (numeric affinity in SQLite), then compared.
RowFilter amount_cast_equal(const base::Decimal& x);
// x - distance <= amount <= x + distance, the bounds worked out exactly.
RowFilter amount_within(const base::Decimal& x, const base::Decimal& distance);
// ABS(amount - x) <= distance, worked out by SQLite.
RowFilter amount_distance_at_most(const base::Decimal& x, const base::Decimal& distance);

using StoredAmount = std::pair<std::int64_t, base::Decimal>;  // id, amount as stored

struct AmountProbe {
  std::string name;
  std::string condition;  // the SQL that ran, placeholders for the values
  std::vector<StoredAmount> matches;
  std::optional<std::string> error;  // the database's message when the query failed
};
// The rows the condition finds, in id order; a failing query gives its error instead.
AmountProbe probe_amounts(db::Session& session, std::string name, const RowFilter& condition);

// Every transaction's stored amount, in id order.
std::vector<StoredAmount> stored_amounts(db::Session& session);

}  // namespace ledger
