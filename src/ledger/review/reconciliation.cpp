/*
 * Computes the gap between the ledger and a statement and writes it as one ordinary transaction.
 * The caller fills a Reconciliation with label, kind, day and both balances; the adjustment, its
 * wording and its direction are then derived from those fields on each call. Nothing here commits,
 * so the caller decides whether the category and the transaction are kept.
 */
#include "ledger/review/reconciliation.h"

#include <chrono>

#include "core/records/category.h"
#include "core/records/date_bounds.h"
#include "core/records/ledger_sums.h"
#include "core/records/transaction.h"
#include "ledger/account_lens.h"
#include "ledger/transaction_writes.h"

namespace ledger {

base::Decimal balance_as_of(db::Session& session, const std::optional<std::string>& label,
                            const base::Date& as_of) {
  // Whole months from the kept sums, the rest of the last one from its rows.
  return base::Decimal::from_cents(core::sums_between(session, core::account_scope(label),
                                                      std::nullopt, core::exclusive_end(as_of))
                                       .balance_cents());
}

// EXISTS stops at the first matching row, so one archived row is enough to count the whole year as
// archived.
bool year_is_archived(db::Session& session, int year) {
  return session
             .scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\" WHERE archived_year = ?)",
                         year)
             .value_or(0) != 0;
}

bool Reconciliation::is_card() const {
  return kind == ACCOUNT_KIND_CREDIT;
}

// The typed figure is turned into ledger terms before subtracting. A card owing 120.00 stands at
// -120.00 in the ledger; if the statement says 100.00, the result is -100.00 - (-120.00) = 20.00,
// an income.
base::Decimal Reconciliation::adjustment() const {
  return as_statement(actual, kind) - ledger_balance.quantize_cents();
}

// For that card, income is true and is_card() is true, so the word is "decrease"; the same income
// on another account gives "increase".
std::string Reconciliation::change_word() const {
  const bool income = adjustment() > 0;
  // What a card owes goes down when money comes in.
  return income != is_card() ? "increase" : "decrease";
}

std::int64_t adjustments_category(db::Session& session) {
  if (const auto existing =
          core::Category::find_by_name(session, std::string(kAdjustmentsCategory))) {
    return existing->id;
  }
  core::Category category;
  category.name = std::string(kAdjustmentsCategory);
  category.description = "Balance adjustments and reconciliations";
  category.icon = "fa-balance-scale";
  category.color = "#6c757d";
  category.insert(session);
  return category.id;
}

RowRefusals write_adjustment(db::Session& session, const Reconciliation& r,
                             const core::MoneyFormat& money) {
  const base::Decimal adjustment = r.adjustment();
  const std::string day = base::format_date(r.as_of);
  core::Transaction t;
  // The amount is stored without a sign; transaction_type below carries the direction.
  t.amount = adjustment.abs();
  t.description = "Adjustment (" + r.change_word() + "): " + r.description;
  // Noon lies inside the closing day, so balance_as_of for the same day counts the adjustment.
  t.date = std::chrono::sys_days{r.as_of} + std::chrono::hours(12);
  t.category_id = adjustments_category(session);
  t.transaction_type = adjustment > 0 ? "income" : "expense";
  t.account_name = r.label;
  t.tags = "#adjustment,#reconciliation";
  t.notes = (r.label ? "Account: " + *r.label + ". " : std::string()) +
            "Reconciliation adjustment as of " + day +
            ". App balance: " + money(as_statement(r.ledger_balance, r.kind)) +
            ", Actual balance: " + money(r.actual);
  return add_transaction(session, t);
}

std::string reconciled_message(const Reconciliation& r, const core::MoneyFormat& money) {
  const base::Decimal adjustment = r.adjustment();
  const std::string day = base::format_date(r.as_of);
  const std::string amount = money(adjustment.abs());
  if (r.is_card()) {
    return "Successfully reconciled " + r.label.value_or("") + " as of " + day + " \u2014 " +
           (adjustment > 0 ? "reduced" : "increased") + " what you owe by " + amount;
  }
  return "Successfully reconciled balance as of " + day + " with an " +
         (adjustment > 0 ? "income" : "expense") + " adjustment of " + amount;
}

}  // namespace ledger
