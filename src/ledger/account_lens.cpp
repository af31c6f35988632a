/*
 * Decodes the account values that pages and forms send (`l:` plus a label, `n:` for unlabeled) and
 * answers questions about accounts from the transaction rows. account_filter yields a condition
 * whose SQL a caller adds to its own query, while balance_scope goes on to ask the database
 * whether labels exist. The roster is counted through the session's kept figures, and the picker's
 * labels are read off it.
 */
#include "ledger/account_lens.h"

#include <algorithm>

#include "base/text.h"
#include "core/records/ledger_sums.h"

namespace ledger {

std::string AccountCondition::sql(std::string_view column) const {
  switch (kind) {
    case Kind::None:
      return {};
    case Kind::Unlabeled:
      return std::string(column) + " IS NULL";
    case Kind::Label:
      return std::string(column) + " = ?";
  }
  return {};
}

// An empty value is recognized and means no condition; "l:Cash" gives the label "Cash". Text of
// another shape comes back unrecognized with no condition, so a caller that ignores the flag shows
// every account.
AccountFilter account_filter(std::string_view raw) {
  if (raw.empty()) return {true, {}};
  if (raw == ACCOUNT_UNLABELED_TOKEN) return {true, {AccountCondition::Kind::Unlabeled, {}}};
  if (raw.starts_with(ACCOUNT_LABEL_PREFIX)) {
    return {true,
            {AccountCondition::Kind::Label, std::string(raw.substr(ACCOUNT_LABEL_PREFIX.size()))}};
  }
  return {false, {}};
}

std::optional<std::string> account_label(std::string_view raw) {
  if (!raw.starts_with(ACCOUNT_LABEL_PREFIX)) return std::nullopt;
  return std::string(raw.substr(ACCOUNT_LABEL_PREFIX.size()));
}

NewAccount resolve_new_account(const std::optional<std::string>& typed,
                               const std::vector<std::string>& existing_labels) {
  // Runs of whitespace become one space and the ends are trimmed: "  My   Bank " gives "My Bank".
  const std::string name = base::join(base::split_whitespace(typed.value_or("")), " ");
  if (name.empty()) return {std::nullopt, false};
  const std::string folded = base::case_fold(name);
  for (const auto& label : existing_labels) {
    // The existing spelling is returned, not the typed one, so that new rows join the same
    // account.
    if (base::case_fold(label) == folded) return {label, true};
  }
  return {name, false};
}

std::optional<std::string> account_kind_value(std::string_view raw) {
  for (const auto kind : ACCOUNT_KINDS) {
    if (raw == kind) return std::string(kind);
  }
  return std::nullopt;
}

base::Decimal as_statement(const base::Decimal& amount, const std::optional<std::string>& kind) {
  return kind == ACCOUNT_KIND_CREDIT ? amount.negate() : amount;
}

// The row with the highest id among those that have a kind decides; rows without one are passed
// over.
std::optional<std::string> account_kind_for(db::Session& session,
                                            const std::optional<std::string>& label) {
  if (!label || label->empty()) return std::nullopt;
  db::Statement row = session.query(
      "SELECT account_kind FROM \"transaction\" WHERE account_name = ? AND account_kind IS NOT "
      "NULL ORDER BY id DESC LIMIT 1",
      *label);
  if (!row.step()) return std::nullopt;
  return row.get_optional_text(0);
}

bool ledger_has_labels(db::Session& session) {
  return session
             .scalar_int(
                 "SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE account_name IS NOT NULL)")
             .value_or(0) != 0;
}

// A label shows its own balance. The empty and unlabeled choices show one only while no
// transaction has a label, and an unrecognized value shows none.
BalanceScope balance_scope(db::Session& session, std::string_view raw) {
  if (auto label = account_label(raw)) return {true, std::move(label)};
  if (!raw.empty() && raw != ACCOUNT_UNLABELED_TOKEN) return {false, std::nullopt};
  return {!ledger_has_labels(session), std::nullopt};
}

namespace {

AccountRoster count_roster(db::Session& session, bool show_archived) {
  AccountRoster roster;
  std::vector<std::pair<std::string, std::pair<std::string, std::int64_t>>> keyed;
  for (auto& [label, count] :
       core::counts_by_account(session, show_archived ? core::SumScope::Archived::any
                                                      : core::SumScope::Archived::open)) {
    if (!label) {
      roster.unlabeled_count = count;
      continue;
    }
    if (count == 0) continue;  // every row of this account is archived
    // The lowercased copy is only a sort key; the pair beside it keeps the label as stored. Labels
    // that differ only in case keep the order they were read in.
    keyed.emplace_back(base::to_lower(*label), std::pair{*label, count});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& entry : keyed) roster.labeled.push_back(std::move(entry.second));
  return roster;
}

}  // namespace

// The two views have separate keys, since one kept under the other's key would give wrong counts.
AccountRoster account_roster(db::Session& session, bool show_archived) {
  // Every ledger page shows these counts: read from the kept sums once per write generation.
  return session.kept_figure<AccountRoster>(
      show_archived ? "ledger.account_roster.all" : "ledger.account_roster.open",
      [&] { return count_roster(session, show_archived); });
}

// Archived rows have to be counted here: the roster drops labels with a count of zero, and a fully
// archived account would vanish from the picker.
std::vector<std::string> roster_labels(db::Session& session) {
  std::vector<std::string> labels;
  for (auto& [label, count] : account_roster(session, true).labeled) labels.push_back(label);
  return labels;
}

}  // namespace ledger
