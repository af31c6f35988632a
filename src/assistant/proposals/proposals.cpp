/*
 * Turns edits suggested by the model into stored proposals and later applies, drops or reverses
 * them. Each suggestion is validated against the current data and split into a payload of ids or a
 * tag, which is stored, and a display copy with names, which goes to the chat. Confirming reloads
 * the row, checks that the transaction still fits the payload, writes the edit and then claims the
 * status, so that both commit together; undoing follows the same steps in reverse. The functions
 * that store, confirm, dismiss and undo end the database transaction, while the helpers leave that
 * to them.
 */
#include "assistant/proposals/proposals.h"

#include <cmath>
#include <vector>

#include "base/crypto.h"
#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "core/records/transaction.h"
#include "core/records/user.h"
#include "ledger/categories/tags.h"
#include "ledger/transaction_writes.h"

namespace assistant {

namespace {

using Json = nlohmann::json;

struct CategoryRef {
  std::int64_t id = 0;
  std::string name;
};

std::optional<CategoryRef> category_by_id(db::Session& session, std::int64_t id) {
  db::Statement row = session.query("SELECT id, name FROM category WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return CategoryRef{row.get_int(0), row.get_text(1)};
}

// The first category, in id order, whose name is the given one ignoring letter case.
std::optional<CategoryRef> category_by_name(db::Session& session, std::string_view name) {
  // Both sides are trimmed and folded here, so " groceries " finds "Groceries". The price is
  // reading the table row by row until a match.
  const std::string wanted = base::case_fold(base::trim(name));
  db::Statement row = session.query("SELECT id, name FROM category ORDER BY id");
  while (row.step()) {
    if (base::case_fold(base::trim(row.get_text(1))) == wanted) {
      return CategoryRef{row.get_int(0), row.get_text(1)};
    }
  }
  return std::nullopt;
}

std::string rationale_of(const Json& args) {
  const auto found = args.find("rationale");
  return found != args.end() && found->is_string() ? found->get<std::string>() : "";
}

// These values go only into the display copy. Confirming works from the stored payload, so it does
// not matter if they are outdated by then.
Json transaction_display(const core::Transaction& t) {
  return {{"txn_id", t.id},
          {"txn_description", t.description.value_or("")},
          {"txn_date", base::format_datetime(t.date).substr(0, 10)},
          {"txn_amount", t.amount.to_double()}};
}

bool carries_tag(const core::Transaction& t, std::string_view hashed_tag) {
  for (const std::string& piece : core::split_tags(t.tags.value_or(""))) {
    // Whole pieces are compared, hash and letter case included: "#food" matches neither "#foodie"
    // nor "#Food".
    if (piece == hashed_tag) return true;
  }
  return false;
}

std::optional<ValidatedProposal> validate_recategorize(db::Session& session, const Json& args) {
  const auto txn_id = coerce_int(args.value("subject_id", Json()));
  if (!txn_id) return std::nullopt;
  const auto transaction = core::Transaction::find(session, *txn_id);
  if (!transaction || transaction->is_split) return std::nullopt;

  std::optional<CategoryRef> target;
  const Json name = args.value("proposed_category_name", Json());
  if (name.is_string() && !base::trim(name.get<std::string>()).empty()) {
    target = category_by_name(session, name.get<std::string>());
  }
  // The name wins over the id. The id is tried only when the name is missing, blank or unknown, so
  // a known name paired with a different id resolves to the name's category.
  if (!target) {
    if (const auto id = coerce_int(args.value("proposed_category_id", Json()))) {
      target = category_by_id(session, *id);
    }
  }
  // A move to the category the transaction already has would change nothing, so it is not offered.
  if (!target || target->id == transaction->category_id) return std::nullopt;

  const auto current = category_by_id(session, transaction->category_id);
  ValidatedProposal out;
  out.verb = VERB_RECATEGORIZE;
  // from_category_id records the state seen now. apply_recategorize compares it with the
  // transaction before writing, and reverse_recategorize puts it back.
  out.payload = {{"txn_id", *txn_id},
                 {"from_category_id", transaction->category_id},
                 {"to_category_id", target->id},
                 {"rationale", rationale_of(args)}};
  out.display_payload = transaction_display(*transaction);
  // The category row may be absent; the label is then a stand-alone text while the payload keeps
  // the id.
  out.display_payload["from_category_name"] = current ? current->name : "Uncategorized";
  out.display_payload["to_category_name"] = target->name;
  return out;
}

std::optional<ValidatedProposal> validate_add_tag(db::Session& session, const Json& args) {
  const auto txn_id = coerce_int(args.value("subject_id", Json()));
  const Json proposed = args.value("proposed_tag", Json());
  if (!txn_id || !proposed.is_string()) return std::nullopt;
  // A view into proposed, which must therefore outlive it. "##trip " becomes "trip": the payload
  // holds it without a hash, and one "#" is added for display and storage.
  std::string_view tag = proposed.get_ref<const std::string&>();
  while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
  tag = base::trim(tag);
  // A comma would split the tag in two in the stored tags text.
  if (tag.empty() || base::utf8_length(tag) > MAX_TAG_CHARS ||
      tag.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  const auto transaction = core::Transaction::find(session, *txn_id);
  if (!transaction || carries_tag(*transaction, "#" + std::string(tag))) return std::nullopt;

  ValidatedProposal out;
  out.verb = VERB_ADD_TAG;
  out.payload = {{"txn_id", *txn_id}, {"tag", tag}, {"rationale", rationale_of(args)}};
  out.display_payload = transaction_display(*transaction);
  out.display_payload["tag"] = "#" + std::string(tag);
  return out;
}

// The result codes of applying and reversing; none on success.
using Step = std::optional<std::string>;

// A missing key turns into null and then into no value, so callers handle absent and unusable
// numbers alike.
std::optional<std::int64_t> payload_int(const Json& payload, const char* key) {
  return coerce_int(payload.value(key, Json()));
}

// When the last tag is removed, no value is passed on instead of an empty text.
void set_tags(db::Session& session, std::int64_t txn_id, const std::vector<std::string>& tags) {
  const std::optional<std::string> text =
      tags.empty() ? std::nullopt : std::optional<std::string>(core::join_tags(tags));
  ledger::set_tags(session, txn_id, text);
}

Step apply_recategorize(db::Session& session, const Json& payload) {
  const auto txn_id = payload_int(payload, "txn_id");
  const auto transaction = txn_id ? core::Transaction::find(session, *txn_id) : std::nullopt;
  if (!transaction) return "transaction_not_found";
  if (transaction->is_split) return "split_transaction_protected";
  // Refuses when the category was changed after the proposal was made. An absent number equals no
  // id, so a payload without from_category_id stops here too.
  if (payload_int(payload, "from_category_id") != transaction->category_id) {
    return "transaction_state_changed";
  }
  const auto to = payload_int(payload, "to_category_id");
  if (!to || !category_by_id(session, *to)) return "target_category_not_found";
  // A non-empty result counts as failure; the caller rolls back.
  if (!ledger::set_category(session, *txn_id, *to).empty()) return "transaction_state_changed";
  return std::nullopt;
}

std::string payload_tag(const Json& payload) {
  const Json tag = payload.value("tag", Json());
  return tag.is_string() ? tag.get<std::string>() : "";
}

Step apply_add_tag(db::Session& session, const Json& payload) {
  const auto txn_id = payload_int(payload, "txn_id");
  const auto transaction = txn_id ? core::Transaction::find(session, *txn_id) : std::nullopt;
  if (!transaction) return "transaction_not_found";
  const std::string tag = payload_tag(payload);
  // Stored rows from before the comma check are refused here as well.
  if (tag.empty() || tag.find(',') != std::string::npos) return "invalid_tag";
  const std::string hashed = "#" + tag;
  // The tag may have been added since the proposal was made. Adding it again would store it twice,
  // and an undo would then remove only one of the two.
  if (carries_tag(*transaction, hashed)) return "tag_already_present";
  std::vector<std::string> tags = core::split_tags(transaction->tags.value_or(""));
  tags.push_back(hashed);
  set_tags(session, *txn_id, tags);
  return std::nullopt;
}

Step reverse_recategorize(db::Session& session, const Json& payload) {
  const auto txn_id = payload_int(payload, "txn_id");
  const auto transaction = txn_id ? core::Transaction::find(session, *txn_id) : std::nullopt;
  if (!transaction) return "transaction_not_found";
  // Undo applies only while the transaction is still where the confirmation put it, so a later
  // change by the person is kept.
  if (payload_int(payload, "to_category_id") != transaction->category_id) return "state_diverged";
  const auto from = payload_int(payload, "from_category_id");
  // The category it came from may be gone since, or the row split.
  if (!from || !ledger::set_category(session, *txn_id, *from).empty()) return "state_diverged";
  return std::nullopt;
}

Step reverse_add_tag(db::Session& session, const Json& payload) {
  const auto txn_id = payload_int(payload, "txn_id");
  const auto transaction = txn_id ? core::Transaction::find(session, *txn_id) : std::nullopt;
  if (!transaction) return "transaction_not_found";
  const std::string hashed = "#" + payload_tag(payload);
  std::vector<std::string> tags = core::split_tags(transaction->tags.value_or(""));
  // Removes the first exact match and leaves the other tags in their order, including those added
  // after the confirmation.
  const auto found = std::find(tags.begin(), tags.end(), hashed);
  if (found == tags.end()) return "tag_not_present";
  tags.erase(found);
  set_tags(session, *txn_id, tags);
  return std::nullopt;
}

ProposalOutcome answer(int status, Json body) {
  return {status, std::move(body)};
}

ProposalOutcome not_found() {
  return answer(404, {{"error", "not_found"}});
}

ProposalOutcome already_resolved(const std::string& status) {
  return answer(409, {{"error", "already_resolved"}, {"status", status}});
}

}  // namespace

// Accepts whole numbers in either JSON form: 12 and 12.0 give 12, while 12.5, "12" and true give
// none. The bound 9e15 lies just under 2^53, up to which a double holds each whole number exactly,
// and it also keeps the cast within range.
std::optional<std::int64_t> coerce_int(const Json& value) {
  if (value.is_boolean()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9e15) {
      return static_cast<std::int64_t>(number);
    }
  }
  return std::nullopt;
}

std::optional<ValidatedProposal> validate_envelope(db::Session& session, const Json& envelope) {
  // Must come first, as value() throws on anything but an object. A missing verb or args becomes
  // null and fails the type checks that follow.
  if (!envelope.is_object()) return std::nullopt;
  const Json verb = envelope.value("verb", Json());
  const Json args = envelope.value("args", Json());
  if (!verb.is_string() || !args.is_object()) return std::nullopt;
  if (verb == VERB_RECATEGORIZE) return validate_recategorize(session, args);
  if (verb == VERB_ADD_TAG) return validate_add_tag(session, args);
  return std::nullopt;
}

Json parse_and_persist_proposals(db::Session& session, const core::User& user,
                                 const std::optional<Json>& proposals) {
  Json shown = Json::array();
  if (!user.agent_proposals_enabled) return shown;
  if (!proposals || proposals->is_null() || (proposals->is_array() && proposals->empty())) {
    return shown;
  }
  if (!proposals->is_array()) {
    base::log::warning(std::string("Proposal field was not a list: ") + proposals->type_name() +
                       "; dropping");
    return shown;
  }
  // One time for the whole batch. It also sets the cutoff further down, so the rows just inserted
  // are not expired by their own sweep.
  const auto now = base::Clock::now_utc();
  std::size_t taken = 0;
  for (const Json& envelope : *proposals) {
    // Counts suggestions looked at, not those accepted, so invalid ones use up the limit as well.
    if (taken++ == MAX_PROPOSALS_PER_RESPONSE) break;
    auto valid = validate_envelope(session, envelope);
    if (!valid) continue;
    AgentProposal row;
    row.id = base::uuid4();
    row.user_id = user.id;
    row.verb = valid->verb;
    row.payload = valid->payload.dump();
    row.created_at = now;
    row.insert(session);
    // Reading envelope["args"] on a const value requires the key to exist, which validate_envelope
    // has established by now.
    shown.push_back({{"proposal_id", row.id},
                     {"verb", row.verb},
                     {"payload", std::move(valid->display_payload)},
                     {"rationale", rationale_of(envelope["args"])}});
  }
  if (shown.empty()) return shown;
  try {
    // Old proposals are swept whenever new ones are stored: at 15:00, those still proposed from
    // before 14:00 expire.
    expire_proposals_before(session, now - AgentProposal::STALE_TTL_HOURS);
    session.commit();
  } catch (const std::exception& error) {
    base::log::warning(std::string("Failed to persist proposals: ") + error.what());
    session.rollback();
    // The ids collected in shown name rows that were just rolled back, so an empty list is
    // returned in their place.
    return Json::array();
  }
  return shown;
}

ProposalOutcome confirm_proposal(db::Session& session, std::int64_t user_id,
                                 std::string_view proposal_id) {
  auto proposal = AgentProposal::find_for_user(session, proposal_id, user_id);
  if (!proposal) return not_found();
  if (proposal->status != "proposed") return already_resolved(proposal->status);
  // The sweep runs only when new proposals are stored, so an old one can still read as proposed
  // and its age is checked again here.
  if (proposal->is_stale()) {
    proposal->move_status(session, "proposed", "expired");
    session.commit();
    return answer(410, {{"error", "expired"}});
  }
  const Json payload = proposal->payload_dict();
  // An empty Step means the edit was written, though not yet committed.
  Step failed = proposal->verb == VERB_RECATEGORIZE ? apply_recategorize(session, payload)
                : proposal->verb == VERB_ADD_TAG    ? apply_add_tag(session, payload)
                                                    : Step("unknown_verb");
  if (failed) {
    // Rolling back first drops any partial edit, so the commit below saves nothing but the stale
    // status.
    session.rollback();
    // On a double click the second request may fail because the first has already moved the
    // transaction. The status is then no longer proposed, and the answer reports the stored status
    // instead of the failure.
    if (!proposal->move_status(session, "proposed", "stale")) {
      const auto now_stored = AgentProposal::find_for_user(session, proposal_id, user_id);
      return already_resolved(now_stored ? now_stored->status : "stale");
    }
    session.commit();
    return answer(409, {{"error", *failed}});
  }
  // The claim and the change commit together: of two confirmations at once, exactly one
  // finds the proposal still proposed.
  if (!proposal->move_status(session, "proposed", "confirmed", base::Clock::now_utc())) {
    // Undoes the edit of the request that lost. The row is read again because the object in memory
    // still says proposed.
    session.rollback();
    const auto now_stored = AgentProposal::find_for_user(session, proposal_id, user_id);
    return already_resolved(now_stored ? now_stored->status : "confirmed");
  }
  session.commit();
  if (proposal->verb == VERB_ADD_TAG) {
    // Best effort, after the tag and the status are safe.
    if (const auto txn = core::Transaction::find(session, *payload_int(payload, "txn_id"))) {
      ledger::learn_after_change(session.database(), *txn, {"#" + payload_tag(payload)});
    }
  }
  return answer(200,
                {{"status", "confirmed"}, {"undo_window_seconds", UNDO_WINDOW_SECONDS.count()}});
}

ProposalOutcome dismiss_proposal(db::Session& session, std::int64_t user_id,
                                 std::string_view proposal_id) {
  auto proposal = AgentProposal::find_for_user(session, proposal_id, user_id);
  if (!proposal) return not_found();
  const std::string& status = proposal->status;
  // Repeating a dismissal, or dismissing something already expired or stale, succeeds and reports
  // the status as it stands. Confirmed and undone proposals get the conflict answer below.
  if (status == "dismissed" || status == "expired" || status == "stale") {
    return answer(200, {{"status", status}});
  }
  if (status != "proposed" || !proposal->move_status(session, "proposed", "dismissed")) {
    return already_resolved(proposal->status);
  }
  session.commit();
  return answer(200, {{"status", "dismissed"}});
}

ProposalOutcome undo_proposal(db::Session& session, std::int64_t user_id,
                              std::string_view proposal_id) {
  auto proposal = AgentProposal::find_for_user(session, proposal_id, user_id);
  if (!proposal) return not_found();
  // The confirmation time is required as well, since the undo window is measured from it.
  if (proposal->status != "confirmed" || !proposal->confirmed_at) {
    return answer(409, {{"error", "not_confirmed"}, {"status", proposal->status}});
  }
  // Strictly later, so an undo at exactly the end of the window is still accepted.
  if (base::Clock::now_utc() - *proposal->confirmed_at > UNDO_WINDOW_SECONDS) {
    return answer(410, {{"error", "window_expired"}});
  }
  const Json payload = proposal->payload_dict();
  Step failed = proposal->verb == VERB_RECATEGORIZE ? reverse_recategorize(session, payload)
                : proposal->verb == VERB_ADD_TAG    ? reverse_add_tag(session, payload)
                                                    : Step("unknown_verb");
  // Unlike a failed confirmation, this leaves the status at confirmed, so the undo can be tried
  // again while the window lasts.
  if (failed) {
    session.rollback();
    return answer(409, {{"error", *failed}});
  }
  // Of two undo requests, only the one that still finds the proposal confirmed commits; the other
  // takes its edit back.
  if (!proposal->move_status(session, "confirmed", "undone")) {
    session.rollback();
    return answer(409, {{"error", "not_confirmed"}, {"status", "undone"}});
  }
  session.commit();
  return answer(200, {{"status", "undone"}});
}

}  // namespace assistant
