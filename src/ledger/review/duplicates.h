// ledger/review: the duplicate finder and reconciliation against a statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "db/session.h"

// Pairs of transactions that look like one movement entered twice, and their resolution.
namespace ledger {

inline constexpr std::string_view kReviewedDuplicateTag = "#reviewed_duplicate";
// The rows marked reviewed, in SQL. The start-up index of those rows has this very condition, so
// the finder reads them from that index alone, which a ledger without marks keeps empty.
inline constexpr std::string_view kReviewedRowsCondition = "instr(tags, '#reviewed_duplicate') > 0";

struct DuplicateTolerances {
  int date_days = 7;
  base::Decimal amount{"0.01"};  // relative difference of the two magnitudes
  double description = 0.7;      // similarity ratio of the descriptions
};

struct DuplicatePair {
  std::int64_t first = 0;  // the newer one (first in newest-first order)
  std::int64_t second = 0;
  double similarity = 0;
};

// The description with every "(mobile capture)" marker (any letter case) and the blanks
// around it removed, trimmed.
std::string strip_mobile(std::string_view description);

// |a - b| / max(|a|, |b|) <= tolerance, decided exactly; two zeros differ by nothing.
bool amounts_within(const base::Decimal& a, const base::Decimal& b, const base::Decimal& tolerance);

// Every pair of the same type, not both marked reviewed, at most `date_days` whole days
// apart, within the amount tolerance and similar enough in description, in the order of a
// walk over all pairs of the ledger taken newest first (date, then id, descending). Only rows
// near in both date and amount are compared, so the ratio runs on few pairs. Only ids and
// ratios are handed on, one pair at a time: a large ledger can give millions of pairs.
void find_duplicates(db::Session& session, const DuplicateTolerances& tolerances,
                     const std::function<void(const DuplicatePair&)>& found);
// The same pairs, all kept.
std::vector<DuplicatePair> find_duplicates(db::Session& session,
                                           const DuplicateTolerances& tolerances);

// The tags text with the reviewed marker added once.
std::string with_reviewed_mark(const std::optional<std::string>& tags);

}  // namespace ledger
