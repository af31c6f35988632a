/*
 * Matches expense rows to recurring bills, to tell whether a bill is paid and to move its next
 * date on. The checks take a list of payments gathered beforehand, from the database or from rows
 * in memory, with descriptions already case-folded; it has to cover the days a check looks at. A
 * move changes both the Subscription passed in and its stored row, so later checks on it use the
 * next window. The search for a likely payment not yet linked reads the database itself and writes
 * nothing.
 */
#include "planning/bills/bill_payments.h"

#include <algorithm>
#include <chrono>

#include "base/log.h"
#include "base/text.h"
#include "core/records/totals.h"
#include "db/statement.h"

namespace planning {
namespace {

using std::chrono::days;

constexpr std::string_view kPaymentColumns =
    "id, date, amount, description, account_name, category_id, subscription_id";

BillPayment payment_of(const db::Statement& row, std::string folded_description) {
  BillPayment payment;
  payment.id = row.get_int(0);
  payment.date = row.get_datetime(1).value_or(core::DateTime{});
  payment.amount = row.get_money(2);
  payment.folded_description = std::move(folded_description);
  payment.account_name = row.get_optional_text(4);
  payment.category_id = row.get_int(5);
  payment.subscription_id = row.get_optional_int(6);
  return payment;
}

BillPayment payment_of(const db::Statement& row) {
  return payment_of(row, base::case_fold(row.get_text(3)));
}

// Only two different, non-empty account names turn a payment away: a bill without an account takes
// any payment, and a payment without one suits any bill.
bool account_accepts(const Subscription& bill, const BillPayment& payment) {
  if (!bill.account_name || bill.account_name->empty()) return true;
  return !payment.account_name || payment.account_name->empty() ||
         *payment.account_name == *bill.account_name;
}

bool in_window(const BillPayment& payment, const core::Window& window) {
  return payment.date >= window.first && payment.date < window.second;
}

// `folded_name` must already be folded. A plain substring counts, so City Water is named by CITY
// WATER MARCH, and an empty name by every text.
bool names(const BillPayment& payment, const std::string& folded_name) {
  return payment.folded_description.find(folded_name) != std::string::npos;
}

}  // namespace

BillNamings::BillNamings(const std::vector<Subscription>& bills) {
  for (const auto& bill : bills) names_.push_back(base::case_fold(bill.name));
}

// Repeated descriptions are folded and searched once. A description naming no bill is remembered
// too, as std::nullopt. A text saying payment for a bill contains the bill's name, so this one
// test serves both name checks.
const std::optional<std::string>& BillNamings::of(std::string_view description) {
  const auto known = folded_.find(description);
  if (known != folded_.end()) return known->second;
  std::string folded = base::case_fold(description);
  const bool named = std::any_of(names_.begin(), names_.end(), [&](const std::string& name) {
    return folded.find(name) != std::string::npos;
  });
  return folded_
      .emplace(std::string(description),
               named ? std::optional<std::string>(std::move(folded)) : std::nullopt)
      .first->second;
}

std::vector<BillPayment> load_bill_payments(db::Session& session, const base::Date& first,
                                            const base::Date& last,
                                            const std::vector<Subscription>& bills) {
  const core::Window window = core::inclusive_date_window(first, last);
  // Every check looks only at rows of some bill's exact amount, or that say "payment for " (the
  // words of the check at any amount, which no other text folds to): the rows' kept cents and a
  // LIKE, which ignores the case of ASCII letters, turn the others away before they are read.
  std::vector<std::int64_t> cents;
  for (const auto& bill : bills) cents.push_back(core::half_up_cents(bill.amount));
  db::Statement rows = session.query(
      "SELECT " + std::string(kPaymentColumns) +
          " FROM \"transaction\" WHERE transaction_type = 'expense' AND date >= ? AND date < ? "
          "AND (cents IN (SELECT value FROM json_each(?)) OR cents IS NULL OR description LIKE "
          "'%payment for %') ORDER BY date, id",
      window.first, window.second, db::id_list(cents));
  BillNamings namings(bills);
  std::vector<BillPayment> payments;
  while (rows.step()) {
    const auto& folded = namings.of(rows.get_optional_text_view(3).value_or(""));
    if (folded) payments.push_back(payment_of(rows, *folded));
  }
  return payments;
}

std::vector<BillPayment> bill_payments_of(const std::vector<core::Transaction>& rows) {
  std::vector<BillPayment> payments;
  for (const auto& row : rows) {
    if (row.transaction_type != "expense") continue;
    payments.push_back({row.id, row.date, row.amount, base::case_fold(row.description.value_or("")),
                        row.account_name, row.category_id, row.subscription_id});
  }
  return payments;
}

// The range holds the whole current month, for is_bill_paid_any_date, and widens to every bill's
// due window. On 15 April, bills due 3 April and 28 April stretch it to 27 March through 8 May.
// The 7 and 10 days must stay at least as wide as those of due_window, or payments it would accept
// are not loaded.
std::pair<base::Date, base::Date> payment_days_for(const std::vector<Subscription>& bills,
                                                   const base::Date& today) {
  const base::Date month_first = today.year() / today.month() / std::chrono::day(1);
  base::Date first = month_first;
  base::Date last = base::add_days(base::add_months(month_first, 1), -1);
  for (const auto& bill : bills) {
    const base::Date due = core::day_of(bill.next_payment_date);
    first = std::min(first, base::add_days(due, -7));
    last = std::max(last, base::add_days(due, 10));
  }
  return {first, last};
}

// Starts 7 days before the due date but never on or before the previous one, so the last cycle's
// payment is not counted again. Due on the 15th with the previous date on the 8th, the window runs
// from the 9th through the 25th.
core::Window due_window(const Subscription& bill) {
  const base::Date due = core::day_of(bill.next_payment_date);
  const base::Date after_previous = base::add_days(core::day_of(previous_payment_date(bill)), 1);
  const base::Date first = std::max(base::add_days(due, -7), after_previous);
  return core::inclusive_date_window(first, base::add_days(due, 10));
}

// Exact matches, with the bill's amount and name, come ahead of those that say payment for the
// bill at another amount. Each payment lands in one list at most.
std::vector<std::int64_t> due_window_matches(const Subscription& bill,
                                             const std::vector<BillPayment>& payments) {
  const core::Window window = due_window(bill);
  const std::string name = base::case_fold(bill.name);
  const std::string payment_for = base::case_fold("payment for " + bill.name);
  std::vector<std::int64_t> exact, labelled;
  for (const auto& payment : payments) {
    if (!in_window(payment, window) || !account_accepts(bill, payment)) continue;
    if (payment.amount == bill.amount && names(payment, name)) {
      exact.push_back(payment.id);
    } else if (names(payment, payment_for)) {
      labelled.push_back(payment.id);
    }
  }
  exact.insert(exact.end(), labelled.begin(), labelled.end());
  return exact;
}

bool is_bill_paid(const Subscription& bill, const std::vector<BillPayment>& payments) {
  const auto matches = due_window_matches(bill, payments);
  base::log::info("Bill " + std::to_string(bill.id) + ": " + std::to_string(matches.size()) +
                  " payment(s) in the window around " +
                  base::format_date(core::day_of(bill.next_payment_date)));
  return !matches.empty();
}

bool update_next_payment_date_if_paid(db::Session& session, Subscription& bill,
                                      const std::vector<BillPayment>& payments,
                                      const base::Date& today) {
  // A payment made early leaves the date alone until the due day arrives; on that day itself the
  // date can move.
  if (core::day_of(bill.next_payment_date) > today) return false;
  if (!is_bill_paid(bill, payments)) return false;
  bill.next_payment_date = advance_next_payment_date(bill);
  session.execute("UPDATE subscription SET next_payment_date = ? WHERE id = ?",
                  bill.next_payment_date, bill.id);
  return true;
}

// Asks about today's calendar month instead of the due window, and wants the exact amount: a
// payment for text at another amount does not count here.
bool is_bill_paid_any_date(db::Session& session, Subscription& bill,
                           const std::vector<BillPayment>& payments, const base::Date& today) {
  const core::Window month =
      core::month_window(int(today.year()), static_cast<int>(unsigned(today.month())));
  const std::string name = base::case_fold(bill.name);
  const auto matches = std::count_if(payments.begin(), payments.end(), [&](const auto& payment) {
    return in_window(payment, month) && payment.amount == bill.amount && names(payment, name) &&
           account_accepts(bill, payment);
  });
  base::log::info("Bill " + std::to_string(bill.id) + ": " + std::to_string(matches) +
                  " payment(s) this month");
  if (matches == 0) return false;
  // The date moves only if the due window holds a payment too, so the answer is true even when
  // this changes nothing.
  update_next_payment_date_if_paid(session, bill, payments, today);
  return true;
}

// std::nullopt means paid. Otherwise a date after today is pending, and today's or an earlier one
// is due.
std::optional<std::string> check_bill_payment_status(db::Session& session, Subscription& bill,
                                                     const std::vector<BillPayment>& payments,
                                                     const base::Date& today) {
  if (is_bill_paid(bill, payments)) {
    update_next_payment_date_if_paid(session, bill, payments, today);
    return std::nullopt;
  }
  return core::day_of(bill.next_payment_date) > today ? "pending" : "due";
}

// Picks the closest unlinked expense from the start of the current cycle up to `now`. A bill of
// 100.00 takes amounts from 95.00 to 105.00, both included. In the query ?1 is the category, used
// several times but bound once, followed by `start` and `now`.
std::optional<BillPayment> find_matching_transaction(db::Session& session, const Subscription& bill,
                                                     const core::DateTime& now) {
  const base::Decimal tolerance = bill.amount * base::Decimal("0.05");
  const base::Decimal low = (bill.amount - tolerance).quantize_cents();
  const base::Decimal high = (bill.amount + tolerance).quantize_cents();

  const std::string cycle = billing_cycle_of(bill);
  const base::Date today = core::day_of(now);
  core::DateTime start;
  if (cycle == "weekly") {
    start = now - days(7);
  } else if (cycle == "bi-weekly") {
    start = now - days(14);
  } else {
    const unsigned month = unsigned(today.month());
    // The division drops the remainder: August gives (8 - 1) / 3 = 2, so its quarter starts in
    // month 7. A cycle not named here runs from the first of the current month.
    const unsigned first_month = cycle == "yearly"      ? 1
                                 : cycle == "quarterly" ? (month - 1) / 3 * 3 + 1
                                                        : month;
    start =
        core::start_of_day(today.year() / std::chrono::month(first_month) / std::chrono::day(1));
  }
  // The bill's category, its parent and its direct subcategories.
  db::Statement rows = session.query(
      "SELECT " + std::string(kPaymentColumns) +
          " FROM \"transaction\" WHERE transaction_type = 'expense' AND subscription_id IS NULL "
          "AND date >= ?2 AND date < ?3 AND category_id IN (SELECT ?1 UNION "
          "SELECT parent_category_id FROM category WHERE id = ?1 AND parent_category_id IS NOT "
          "NULL "
          "UNION SELECT id FROM category WHERE parent_category_id = ?1) ORDER BY date, id",
      bill.category_id, start, now);
  std::optional<BillPayment> best;
  while (rows.step()) {
    BillPayment candidate = payment_of(rows);
    if (candidate.amount < low || candidate.amount > high || !account_accepts(bill, candidate)) {
      continue;
    }
    // Strictly closer wins, so on a tie the earlier row in date and id order stays: for 100.00,
    // 98.00 on the 3rd beats 102.00 on the 5th.
    if (!best || (candidate.amount - bill.amount).abs() < (best->amount - bill.amount).abs()) {
      best = std::move(candidate);
    }
  }
  return best;
}

}  // namespace planning
