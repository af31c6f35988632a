#pragma once
// The financial snapshot: the plain-text picture of the whole ledger that goes with every
// question, in a fixed order of sections, every amount in the person's currency symbol and
// every listed transaction marked "[ID:n]". Built from the database and kept for 60 s; the
// page context for the question's page follows it and is never kept.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/session.h"

namespace core {
class Config;
struct User;
}  // namespace core

namespace assistant {

inline constexpr std::chrono::seconds SNAPSHOT_CACHE_TTL{60};

struct SnapshotRequest {
  // The signed-in person: their currency symbol and profile hint. None: "$", no hint.
  const core::User* user = nullptr;
  // BUDGET-PLANNING-GUIDE.md, whose first 500 characters join the help section when it is
  // there; empty for none.
  std::filesystem::path guide_file = {};
  // The page title the question came from; empty for none.
  std::string_view page_name = {};
  bool force_refresh = false;
};

// The guide's place: "docs" beside the program.
std::filesystem::path budget_guide_path(const core::Config& config);

std::string generate_financial_snapshot(db::Session& session, const SnapshotRequest& request);

// Empties the cache (the data reset calls it after its commit).
void invalidate_snapshot_cache();

}  // namespace assistant
