#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

// How much money went into a set of categories over whole days, counting a
// split transaction by its shares: its own rows through the category index, the shares from
// the kept sums and the window's rows.
namespace ledger {

template <core::DayLike First, core::DayLike Last>
core::Window spending_window(const First& start, const Last& end) {
  return core::inclusive_date_window(start, end);
}

base::Decimal category_spending(db::Session& session, std::span<const std::int64_t> category_ids,
                                const core::Window& window, std::string_view txn_type = "expense");
std::map<std::int64_t, base::Decimal> category_spending_breakdown(
    db::Session& session, std::span<const std::int64_t> category_ids, const core::Window& window,
    std::string_view txn_type = "expense");

template <core::DayLike First, core::DayLike Last>
base::Decimal get_category_spending(db::Session& session,
                                    std::span<const std::int64_t> category_ids, const First& start,
                                    const Last& end, std::string_view txn_type = "expense") {
  return category_spending(session, category_ids, spending_window(start, end), txn_type);
}

template <core::DayLike First, core::DayLike Last>
std::map<std::int64_t, base::Decimal> get_category_spending_breakdown(
    db::Session& session, std::span<const std::int64_t> category_ids, const First& start,
    const Last& end, std::string_view txn_type = "expense") {
  return category_spending_breakdown(session, category_ids, spending_window(start, end), txn_type);
}

}  // namespace ledger
