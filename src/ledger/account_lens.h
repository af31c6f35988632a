#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "db/session.h"

// Accounts are labels on transactions; this module is the one place that
// decodes account choices and decides when a running balance can be trusted.
namespace ledger {

inline constexpr std::string_view ACCOUNT_LABEL_PREFIX = "l:";
inline constexpr std::string_view ACCOUNT_UNLABELED_TOKEN = "n:";
inline constexpr std::string_view ACCOUNT_NEW_TOKEN = "new:";
inline constexpr std::string_view ACCOUNT_KIND_BANK = "bank";
inline constexpr std::string_view ACCOUNT_KIND_CREDIT = "credit";
inline constexpr std::string_view ACCOUNT_KINDS[] = {ACCOUNT_KIND_BANK, ACCOUNT_KIND_CREDIT};

inline constexpr std::string_view kUnrecognizedAccountWarning =
    "Unrecognized account filter — showing all accounts.";

// A condition a caller adds to its own query of transactions.
struct AccountCondition {
  enum class Kind { None, Unlabeled, Label };
  Kind kind = Kind::None;
  std::string label;

  bool empty() const { return kind == Kind::None; }
  // "" for no condition, "<column> IS NULL", or "<column> = ?" (bind `label`).
  std::string sql(std::string_view column = "\"transaction\".account_name") const;
  bool binds_label() const { return kind == Kind::Label; }
};

struct AccountFilter {
  bool recognized = false;
  AccountCondition condition;
};

struct NewAccount {
  std::optional<std::string> label;
  bool matched = false;
};

struct BalanceScope {
  bool show_balance = false;
  std::optional<std::string> label;
};

struct AccountRoster {
  std::vector<std::pair<std::string, std::int64_t>> labeled;
  std::int64_t unlabeled_count = 0;
};

AccountFilter account_filter(std::string_view raw);
std::optional<std::string> account_label(std::string_view raw);
NewAccount resolve_new_account(const std::optional<std::string>& typed,
                               const std::vector<std::string>& existing_labels);
std::optional<std::string> account_kind_value(std::string_view raw);
// Turns ledger terms into statement terms for credit accounts, and back.
base::Decimal as_statement(const base::Decimal& amount, const std::optional<std::string>& kind);

std::optional<std::string> account_kind_for(db::Session& session,
                                            const std::optional<std::string>& label);
bool ledger_has_labels(db::Session& session);
BalanceScope balance_scope(db::Session& session, std::string_view raw);
// Each label's count of rows (open rows only unless show_archived), counted once per write
// generation of the database and kept for the units that read under it.
AccountRoster account_roster(db::Session& session, bool show_archived);
// The roster's labels, archived accounts included: what a picker may offer.
std::vector<std::string> roster_labels(db::Session& session);

}  // namespace ledger
