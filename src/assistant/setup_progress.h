#pragma once
// How far the person has come in setting the program up: seven areas that hold data or not,
// an overall percentage and the step to recommend next. Kept for 300 s in a process-wide
// cache; records are never changed after they are made, so callers share them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/session.h"

namespace assistant {

enum class AreaState { missing, partial, done };

struct SetupArea {
  AreaState done = AreaState::missing;
  std::int64_t count = 0;
  std::string note;
  // Budgets only: spending categories that neither a budget nor a bill covers.
  std::vector<std::string> missing;
};

struct SetupProgress {
  SetupArea transactions;
  SetupArea categories;
  SetupArea budgets;
  SetupArea subscriptions;
  SetupArea income_sources;
  SetupArea goals;
  SetupArea receipts;
  int overall_pct = 0;
  // "transactions", "budgets", "subscriptions", "income_sources" or "goals"; none when all
  // five are done.
  std::optional<std::string> next_recommended;

  // The overall percentage as the setup fraction the prompt loader takes.
  double fraction() const { return overall_pct / 100.0; }
};

inline constexpr std::chrono::seconds SETUP_CACHE_TTL{300};

// The cached record when it is younger than 300 s, else a fresh one (stored in the cache).
std::shared_ptr<const SetupProgress> get_setup_progress(db::Session& session,
                                                        bool force_refresh = false);
// Computes a record from the database, bypassing the cache.
SetupProgress compute_setup_progress(db::Session& session);

}  // namespace assistant
