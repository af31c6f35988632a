/*
 * Reads and writes the rows of agent_proposal. After the insert, the updates here touch only
 * status and confirmed_at, so the verb and payload stay as first stored. Both updates name the
 * status they expect in their WHERE clause, which keeps them from overwriting a proposal that has
 * already moved on. Committing is left to the caller, so a status move can share a transaction
 * with the edit it confirms.
 */
#include "assistant/proposals/agent_proposal.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "db/schema.h"

namespace assistant {

namespace {

// The order is binding: find_for_user reads these by position 0 to 6 and insert binds its seven
// values in the same order.
constexpr const char* kColumns = "id, user_id, verb, payload, status, created_at, confirmed_at";

}  // namespace

bool AgentProposal::is_stale(std::chrono::seconds ttl) const {
  if (status != "proposed") return false;
  // Strictly older: a proposal exactly as old as the limit can still be confirmed.
  return base::Clock::now_utc() - created_at > ttl;
}

nlohmann::json AgentProposal::payload_dict() const {
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // becomes {}. Arrays and plain values end the same way.
  nlohmann::json parsed = nlohmann::json::parse(payload, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

std::optional<AgentProposal> AgentProposal::find_for_user(db::Session& session, std::string_view id,
                                                          std::int64_t user_id) {
  db::Statement row = session.query(
      std::string("SELECT ") + kColumns + " FROM agent_proposal WHERE id = ? AND user_id = ?",
      std::string(id), user_id);
  if (!row.step()) return std::nullopt;
  AgentProposal proposal;
  proposal.id = row.get_text(0);
  proposal.user_id = row.get_int(1);
  proposal.verb = row.get_text(2);
  proposal.payload = row.get_text(3);
  proposal.status = row.get_text(4);
  // A row without a time gets the clock's epoch, so while proposed it counts as stale.
  proposal.created_at = row.get_datetime(5).value_or(base::Clock::TimePoint{});
  proposal.confirmed_at = row.get_datetime(6);
  return proposal;
}

void AgentProposal::insert(db::Session& session) const {
  session.execute(
      std::string("INSERT INTO agent_proposal (") + kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?)", id,
      user_id, verb, payload, status, created_at, confirmed_at);
}

bool AgentProposal::move_status(db::Session& session, std::string_view from, std::string_view to,
                                std::optional<base::Clock::TimePoint> confirmed) {
  // The check and the change are one statement, so two requests cannot both succeed. COALESCE
  // keeps the stored confirmation time when none is passed, as when undoing.
  const auto changed = session.execute(
      "UPDATE agent_proposal SET status = ?, confirmed_at = COALESCE(?, confirmed_at) "
      "WHERE id = ? AND status = ?",
      std::string(to), confirmed, id, std::string(from));
  // On false the object keeps its old status; read the row again to learn the current one.
  if (changed == 0) return false;
  status = to;
  if (confirmed) confirmed_at = confirmed;
  return true;
}

void expire_proposals_before(db::Session& session, base::Clock::TimePoint cutoff) {
  session.execute(
      "UPDATE agent_proposal SET status = 'expired' WHERE status = 'proposed' AND created_at < ?",
      cutoff);
}

const std::vector<db::TableDefinition>& tables() {
  static const std::vector<db::TableDefinition> tables = {
      {"agent_proposal",
       R"(CREATE TABLE agent_proposal (
  id VARCHAR(36) NOT NULL,
  user_id INTEGER NOT NULL REFERENCES "user" (id),
  verb VARCHAR(64) NOT NULL,
  payload TEXT NOT NULL,
  status VARCHAR(16) NOT NULL DEFAULT 'proposed',
  created_at DATETIME NOT NULL,
  confirmed_at DATETIME,
  PRIMARY KEY (id)
))",
       {"CREATE INDEX ix_agent_proposal_user_id ON agent_proposal (user_id)",
        "CREATE INDEX ix_agent_proposal_status ON agent_proposal (status)"}},
  };
  return tables;
}

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, tables());
}

}  // namespace assistant
