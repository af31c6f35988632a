#pragma once

#include <optional>
#include <string>

#include "base/dates.h"
#include "base/decimal.h"
#include "core/pages/filters.h"
#include "db/session.h"
#include "ledger/transaction_writes.h"

// Bringing an account's ledger balance (or the whole ledger's) on a statement's closing day
// in line with the statement, by one adjustment transaction.
namespace ledger {

inline constexpr std::string_view kAdjustmentsCategory = "Adjustments";

// Income adds and every other type subtracts, as in the running balance, over every row
// (archived ones and excluded categories included) dated up to the end of `as_of`;
// only rows carrying exactly `label` when one is given.
base::Decimal balance_as_of(db::Session& session, const std::optional<std::string>& label,
                            const base::Date& as_of);

bool year_is_archived(db::Session& session, int year);

struct Reconciliation {
  std::optional<std::string> label;  // none: the whole ledger
  std::optional<std::string> kind;   // the account's kind ("credit": a card)
  base::Date as_of;
  base::Decimal ledger_balance;  // in ledger terms, cents
  base::Decimal actual;          // the typed figure in statement terms, cents
  std::string description = "Balance reconciliation";

  bool is_card() const;
  // Actual balance in ledger terms minus the ledger balance.
  base::Decimal adjustment() const;
  // "increase" or "decrease", seen from the statement.
  std::string change_word() const;
};

// The "Adjustments" category, created in the session's unit when there is none.
std::int64_t adjustments_category(db::Session& session);
// Writes the adjustment transaction of a non-zero adjustment, its note's figures in `money`,
// in the session's unit; the gate's refusals when it would not.
[[nodiscard]] RowRefusals write_adjustment(db::Session& session,
                                           const Reconciliation& reconciliation,
                                           const core::MoneyFormat& money);
// The success message of a written adjustment.
std::string reconciled_message(const Reconciliation& reconciliation,
                               const core::MoneyFormat& money);

}  // namespace ledger
