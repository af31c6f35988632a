#pragma once
// Whether a bill's current payment was made, decided from the ledger alone, the automatic
// advance of a paid bill, and the search for an existing expense that pays a bill.
//
// Account rule: a bill without an account label accepts any row; one with a label accepts
// rows with exactly that label or none. Name rule: the description, case-folded, contains
// the case-folded name as plain text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "base/text_map.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "planning/bills/bills.h"

namespace planning {

// An expense as the checks read it.
struct BillPayment {
  std::int64_t id = 0;
  core::DateTime date{};
  base::Decimal amount;
  std::string folded_description;  // case-folded; "" without a description
  std::optional<std::string> account_name;
  std::int64_t category_id = 0;
  std::optional<std::int64_t> subscription_id;
};

// Each distinct description case-folded once, kept only where it names one of the bills (holds
// one's case-folded name): a window's rows repeat a few hundred payees, and a row that names no
// bill can pay none.
class BillNamings {
 public:
  explicit BillNamings(const std::vector<Subscription>& bills);
  // The folded description when it names a bill.
  const std::optional<std::string>& of(std::string_view description);

 private:
  std::vector<std::string> names_;
  base::TextMap<std::optional<std::string>> folded_;
};

// Every expense dated in [first, last] (whole days) whose description names one of `bills`, in
// one query, for checking those bills: a row that names none of them can pay none.
std::vector<BillPayment> load_bill_payments(db::Session& session, const base::Date& first,
                                            const base::Date& last,
                                            const std::vector<Subscription>& bills);
// The expenses among rows already read, in their order, as load_bill_payments reads them.
std::vector<BillPayment> bill_payments_of(const std::vector<core::Transaction>& rows);
// The days a list of bills needs for both checks: their due windows and the current month.
std::pair<base::Date, base::Date> payment_days_for(const std::vector<Subscription>& bills,
                                                   const base::Date& today);

// The due window: 7 days before the next payment date to 10 days after, both included. A
// row counts for one cycle only, so the window never reaches back to the previous cycle's
// date (a weekly bill's window starts 6 days before).
core::Window due_window(const Subscription& bill);

// A matching expense in the due window: exact amount plus name, or "payment for <name>" at
// any amount. The ids of the matches, name-and-amount matches first.
std::vector<std::int64_t> due_window_matches(const Subscription& bill,
                                             const std::vector<BillPayment>& payments);
bool is_bill_paid(const Subscription& bill, const std::vector<BillPayment>& payments);

// The automatic advance: a bill due today or earlier and paid in its due window moves on
// one cycle; commits and answers true when it did.
bool update_next_payment_date_if_paid(db::Session& session, Subscription& bill,
                                      const std::vector<BillPayment>& payments,
                                      const base::Date& today);

// The current-month check (exact amount plus name, no "payment for" rule); when paid it
// runs the automatic advance.
bool is_bill_paid_any_date(db::Session& session, Subscription& bill,
                           const std::vector<BillPayment>& payments, const base::Date& today);

// Paid (none, after the automatic advance), "pending" (due after today) or "due".
std::optional<std::string> check_bill_payment_status(db::Session& session, Subscription& bill,
                                                     const std::vector<BillPayment>& payments,
                                                     const base::Date& today);

// An unlinked expense within 5 % of the bill's amount, in the bill's category, its parent or
// its direct subcategories, since the start of the bill's cycle window up to `now`; the
// closest amount first.
std::optional<BillPayment> find_matching_transaction(db::Session& session, const Subscription& bill,
                                                     const core::DateTime& now);

}  // namespace planning
