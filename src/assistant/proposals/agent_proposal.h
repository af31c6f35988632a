// A small edit the assistant put forward, stored until the person confirms, dismisses or
// undoes it: move one transaction to another category, or add one tag to one transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.h"
#include "db/schema.h"
#include "db/session.h"

namespace assistant {

inline constexpr std::string_view VERB_RECATEGORIZE = "recategorize_transaction";
inline constexpr std::string_view VERB_ADD_TAG = "add_tag";

// Row of agent_proposal. Statuses: "proposed", "confirmed", "dismissed", "expired", "stale",
// "undone"; only the first two ever change.
struct AgentProposal {
  static constexpr std::chrono::hours STALE_TTL_HOURS{1};

  std::string id;  // a version 4 UUID
  std::int64_t user_id = 0;
  std::string verb;
  std::string payload;  // JSON object, by verb
  std::string status = "proposed";
  base::Clock::TimePoint created_at = base::Clock::now_utc();
  std::optional<base::Clock::TimePoint> confirmed_at;

  // Still proposed and older than the time-to-live.
  bool is_stale(std::chrono::seconds ttl = STALE_TTL_HOURS) const;
  // The payload as an object; empty when it is missing or not readable.
  nlohmann::json payload_dict() const;

  // This user's proposal with that id; another user's reads as none.
  static std::optional<AgentProposal> find_for_user(db::Session& session, std::string_view id,
                                                    std::int64_t user_id);
  // Does not commit.
  void insert(db::Session& session) const;
  // Moves the status on when it still is `from`; false when another request moved it first.
  // Does not commit.
  bool move_status(db::Session& session, std::string_view from, std::string_view to,
                   std::optional<base::Clock::TimePoint> confirmed = std::nullopt);
};

// Every user's proposals still proposed and created before `cutoff` become "expired".
// Does not commit.
void expire_proposals_before(db::Session& session, base::Clock::TimePoint cutoff);

// Creates agent_proposal when it is missing. Does not commit.
void create_tables(db::Session& session);
// Those tables' definitions.
const std::vector<db::TableDefinition>& tables();

}  // namespace assistant
