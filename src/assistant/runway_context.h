#pragma once
// What the assistant knows of the runway planner: a short summary in every snapshot, and on
// runway pages the runway rules followed by a full listing of the active period.

#include <optional>
#include <string>
#include <string_view>

#include "db/session.h"

namespace assistant {

// RUNWAY_RULES, an empty line and the listing of the active period, its items, the active
// credit cards and up to four other periods; money in `currency_symbol`.
std::string build_runway_context(db::Session& session, std::string_view currency_symbol);

// The snapshot's runway lines, each opened by a line break: the current period's Living
// Money and per-day figures, or the most recent period, or "RUNWAY: Not set up yet.".
// `real_balance` (all income minus all expenses) is read from the ledger when not given.
std::string build_runway_summary(db::Session& session, std::string_view currency_symbol,
                                 std::optional<double> real_balance = std::nullopt);

}  // namespace assistant
