// The boundary between what the model claims and the database: proposal envelopes from the
// cloud proxy are tested against the ledger, the survivors stored and shown; and a stored
// proposal is tested again when the person confirms it, applied, dismissed or undone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assistant/proposals/agent_proposal.h"
#include "db/session.h"

namespace core {
struct User;
}

namespace assistant {

inline constexpr std::size_t MAX_PROPOSALS_PER_RESPONSE = 3;
inline constexpr std::size_t MAX_TAG_CHARS = 50;
inline constexpr std::chrono::seconds UNDO_WINDOW_SECONDS{10};

struct ValidatedProposal {
  std::string verb;
  nlohmann::json payload;          // stored
  nlohmann::json display_payload;  // shown
};

// A boolean is no integer; 412.0 is 412; text, fractions and null are none.
std::optional<std::int64_t> coerce_int(const nlohmann::json& value);

// None when the envelope fails any check.
std::optional<ValidatedProposal> validate_envelope(db::Session& session,
                                                   const nlohmann::json& envelope);

// Validates the first three envelopes, stores the survivors for the user, expires every
// proposal older than an hour and commits once. The display proposals, in envelope order;
// empty when proposals are switched off for the user, none came, or the commit failed.
nlohmann::json parse_and_persist_proposals(db::Session& session, const core::User& user,
                                           const std::optional<nlohmann::json>& proposals);

// What a proposal route answers.
struct ProposalOutcome {
  int status = 200;
  nlohmann::json body;
};

ProposalOutcome confirm_proposal(db::Session& session, std::int64_t user_id,
                                 std::string_view proposal_id);
ProposalOutcome dismiss_proposal(db::Session& session, std::int64_t user_id,
                                 std::string_view proposal_id);
ProposalOutcome undo_proposal(db::Session& session, std::int64_t user_id,
                              std::string_view proposal_id);

}  // namespace assistant
