// The bill pages: the list with cost figures and paid flags, add and edit with the account
// picker, delete, the on/off switch, mark paid, the pay page and the repair of next dates.

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/records/income_links.h"
#include "core/records/transaction.h"
#include "core/signin/csrf.h"
#include "ledger/account_choice.h"
#include "ledger/account_lens.h"
#include "ledger/editing/form_options.h"
#include "ledger/editing/transaction_forms.h"
#include "ledger/transaction_writes.h"
#include "planning/bills/bill_payments.h"
#include "planning/bills/bills.h"
#include "planning/forms.h"
#include "planning/income/income_sources.h"
#include "planning/routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace planning {
namespace {

// Each pair holds the token a bill stores in billing_cycle and the label shown for it; the order
// here is the order of the form's cycle picker. Keep the array size equal to the number of
// entries: a larger size leaves null pointers at the end, which the string comparisons in bill_row
// and form_view must not meet.
constexpr std::array<std::pair<const char*, const char*>, 5> kCycles = {{{"weekly", "Weekly"},
                                                                         {"bi-weekly", "Bi-weekly"},
                                                                         {"monthly", "Monthly"},
                                                                         {"quarterly", "Quarterly"},
                                                                         {"yearly", "Yearly"}}};

// Log lines carry names typed by the user: control characters are written as '?'.
std::string loggable(std::string text) {
  // The loop variable is a reference, so the by-value copy is changed in place. The cast matters
  // where char is signed: the bytes of "é" (0xC3 0xA9) would be negative and count as below 0x20.
  // With it they pass unchanged, while a newline (0x0A) becomes '?' and cannot start a second log
  // line.
  for (auto& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

bool is_web_link(const std::string& url) {
  const std::string lower = base::to_lower(url);
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::string day_text(const core::DateTime& moment) {
  return base::format_date(core::day_of(moment));
}

// The caller decides `paid`, since this function does not look at the ledger. It is shared by the
// list and the pay page, so a key changed here affects both templates.
nlohmann::json bill_row(const Subscription& bill, bool paid, const base::Date& today,
                        const core::MoneyFormat& money) {
  const base::Date due = core::day_of(bill.next_payment_date);
  // Starts as the stored token, so a cycle that is not in kCycles is shown as stored instead of
  // blank.
  std::string cycle_label = bill.billing_cycle;
  for (const auto& [token, label] : kCycles) {
    if (bill.billing_cycle == token) cycle_label = label;
  }
  // At most one of overdue and due_soon is true, and a paid bill has neither. With today at 1
  // March, a bill due 28 February is overdue, one due from 1 to 15 March is due soon, and one due
  // 16 March is neither. payment_due uses base::format_date because payment_already_recorded
  // parses that date when a payment post brings it back.
  return {
      {"id", bill.id},
      {"name", bill.name},
      {"description", core::text_or_absent(bill.description.value_or(""))},
      {"amount_text", money(bill.amount)},
      {"cycle", cycle_label},
      {"next_payment", short_date(due)},
      {"payment_due", base::format_date(due)},
      {"active", bill.active},
      {"paid", paid},
      {"overdue", !paid && due < today},
      {"due_soon", !paid && due >= today && due <= base::add_days(today, 14)},
      {"account_name", core::text_or_absent(bill.account_name.value_or(""))},
      {"vendor_link", core::text_or_absent(is_web_link(bill.vendor_url) ? bill.vendor_url : "")},
      {"vendor_text", core::text_or_absent(is_web_link(bill.vendor_url) ? "" : bill.vendor_url)}};
}

// The checks can move a bill's next date, so the order is fixed: load the bills, check them,
// commit, then load them again for the rows. Rows built from the first load could miss what the
// checks stored.
web::Response index(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  // Read once and passed to every check, so a request that runs over midnight still judges all
  // bills by the same day.
  const base::Date today = base::Clock::today_local();
  auto bills = Subscription::load_all(session);
  // Computed from the bills as first loaded, before a check below can change any of them.
  const BillCosts costs = bill_costs(bills);
  // One read of the ledger for every bill's checks.
  const auto [first, last] = payment_days_for(bills, today);
  const auto payments = load_bill_payments(session, first, last, bills);
  std::map<std::int64_t, bool> paid;
  // A reference, because is_bill_paid_any_date takes the bill as non-const and may advance it.
  for (auto& bill : bills) {
    // Copied before the check, so the log line names the date that was checked and not the one the
    // bill may have moved on to.
    const base::Date due = core::day_of(bill.next_payment_date);
    if (due <= today) {
      paid[bill.id] = is_bill_paid_any_date(session, bill, payments, today);
      base::log::info("Bill " + loggable(bill.name) + " due " + base::format_date(due) +
                      " is paid: " + (paid[bill.id] ? "True" : "False"));
    } else {
      // A bill due after today is only looked up in its due window. This check takes no session
      // and a const bill, so it never moves the date.
      paid[bill.id] = is_bill_paid(bill, payments);
    }
  }
  session.commit();  // the dates the checks above moved on
  nlohmann::json rows = nlohmann::json::array();
  base::Decimal total_amount;
  for (const auto& bill : Subscription::load_all(session)) {
    // The flags are keyed by bill id, so this second load may come in another order. A bill
    // without an entry, such as one added between the two loads, gets false from the map.
    rows.push_back(bill_row(bill, paid[bill.id], today, money));
    // Sums every loaded bill without looking at its active flag.
    total_amount += bill.amount;
  }
  return context.web.render(request, "subscriptions/index.html",
                            {{"title", "Bills"},
                             {"subscriptions", rows},
                             {"has_bills", !rows.empty()},
                             {"monthly_cost", money(costs.monthly_cost)},
                             {"yearly_cost", money(costs.yearly_cost)},
                             {"biweekly_cost", money(costs.biweekly_cost)},
                             {"total_monthly_cost", money(costs.total_monthly_cost)},
                             {"total_amount", money(total_amount)},
                             {"now", short_date(today)},
                             {"future_date", short_date(base::add_days(today, 14))},
                             {"csrf_token", core::csrf_token(request)},
                             {"scripts", {"/static/js/planning.js"}}});
}

// Transaction labels (archived too), bill labels and the current one; exact duplicates
// removed, sorted without regard to letter case.
std::vector<std::string> bill_account_options(db::Session& session,
                                              const std::optional<std::string>& current) {
  // The set compares exact bytes, so "Visa" and "visa" both stay in the list, while a label used
  // by transactions and bills alike appears once.
  std::set<std::string> labels;
  for (const auto& [label, count] : ledger::account_roster(session, true).labeled)
    labels.insert(label);
  db::Statement rows = session.prepare(
      "SELECT DISTINCT account_name FROM subscription WHERE account_name IS NOT NULL AND "
      "account_name != ''");
  while (rows.step()) labels.insert(rows.get_text(0));
  // Keeps the bill's own label among the options, so that form_view has an entry to mark as
  // selected.
  if (current && !current->empty()) labels.insert(*current);
  std::vector<std::string> sorted(labels.begin(), labels.end());
  // The set hands over byte order, for example "Visa", "amex", "visa". Sorting by folded text
  // gives "amex", "Visa", "visa": the two spellings compare equal, and the stable sort keeps them
  // in a fixed order from one page view to the next.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return base::case_fold(a) < base::case_fold(b);
  });
  return sorted;
}

// The fields of the bill form that come back as typed after a refusal.
const std::vector<std::string> kBillFields = {
    "name",           "amount",        "description",
    "start_date",     "end_date",      "next_payment_date",
    "active",         "notes",         "vendor_url",
    "private_info",   "billing_cycle", "category_id",
    "account_choice", "income_sources"};

// The form's values as typed in the refused post, over the bill's own, and its refused field.
void show_typed_bill(nlohmann::json& view, const core::TypedForm& refusal) {
  core::mark_refused(view, refusal.refused);
  const web::Params& typed = refusal.fields;
  // Without typed fields there is no refused post to show, and the values form_view took from the
  // bill stand.
  if (typed.empty()) return;
  core::show_typed(view["subscription"], typed);
  // A browser sends nothing for an unticked checkbox, so a missing field means the user switched
  // it off, not that it is unknown.
  view["subscription"]["active"] = typed.contains("active");
  core::choose_typed(view["cycles"], typed, "billing_cycle");
  ledger::choose_typed_category(view["categories_hierarchical"], typed);
  core::choose_typed(view["account_options"], typed, "account_choice");
  core::choose_typed(view["income_sources"], typed, "income_sources", "id");
  // The same holds for the income sources: if all were unticked the field is missing, and the
  // selections that form_view took from the stored links have to be cleared by hand.
  if (!typed.contains("income_sources")) {
    for (auto& source : view["income_sources"]) source["selected"] = false;
  }
}

// Builds the view for both the add and the edit page. When adding, the bill has no row yet, so no
// links are read, and the amount is left blank rather than showing the zero of a new bill. The
// caller lays the values of a refused post over the result with show_typed_bill.
nlohmann::json form_view(db::Session& session, const Subscription& bill, bool editing) {
  const auto linked = editing ? core::kBillIncomeLinks.income_sources_of(session, bill.id)
                              : std::vector<std::int64_t>{};
  nlohmann::json sources = nlohmann::json::array();
  for (const auto& source : IncomeSource::load_active(session)) {
    sources.push_back(
        {{"id", source.id},
         {"name", source.name},
         {"selected", std::find(linked.begin(), linked.end(), source.id) != linked.end()}});
  }
  nlohmann::json accounts = nlohmann::json::array();
  for (const auto& label : bill_account_options(session, bill.account_name)) {
    // The posted value carries the ledger's label prefix, while the shown text and the comparison
    // use the bare label. A bill without an account equals no label, so none of these entries is
    // selected for it.
    accounts.push_back({{"value", std::string(ledger::ACCOUNT_LABEL_PREFIX) + label},
                        {"label", label},
                        {"selected", bill.account_name == label}});
  }
  nlohmann::json cycles = nlohmann::json::array();
  for (const auto& [token, label] : kCycles) {
    cycles.push_back(
        {{"value", token}, {"label", label}, {"selected", bill.billing_cycle == token}});
  }
  nlohmann::json view = {{"title", editing ? "Edit bill" : "Add bill"},
                         {"subscription",
                          {{"id", bill.id},
                           {"name", bill.name},
                           {"amount", editing ? bill.amount.to_cents_string() : ""},
                           {"description", bill.description.value_or("")},
                           {"start_date", day_text(bill.start_date)},
                           {"end_date", bill.end_date ? day_text(*bill.end_date) : ""},
                           {"next_payment_date", day_text(bill.next_payment_date)},
                           {"active", bill.active},
                           {"notes", bill.notes.value_or("")},
                           {"vendor_url", bill.vendor_url}}},
                         {"categories_hierarchical", ledger::category_options(session, bill.category_id)},
                         {"income_sources", sources},
                         {"account_options", accounts},
                         {"cycles", cycles},
                         {"scripts", {"/static/js/planning.js"}}};
  // Private details appear on the bill's own edit page and nowhere else.
  if (editing) view["subscription"]["private_info"] = bill.private_info.value_or("");
  return view;
}

// Trimming comes first, so text made only of blanks is treated the same as empty text.
std::optional<std::string> trimmed_or_none(const std::string& text) {
  return optional_text(std::string(base::trim(text)));
}

// Reads the post onto `bill`; FormError for values that do not parse.
void read_bill(web::Request& request, db::Session& session, Subscription& bill) {
  const std::string name = std::string(base::trim(required_field(request, "name")));
  // Checked after trimming, so a name of blanks is refused as well. The name rule of the payment
  // checks looks for the name inside the description, and an empty name is contained in every
  // text, so such a bill would match on the name with any expense.
  if (name.empty()) throw FormError("Enter a name for the bill.", "name");
  // Fields are written one by one, and a later value that does not parse leaves the bill half
  // changed. The caller must then drop the object and not store it, as save does.
  bill.name = name;
  bill.amount = positive_money(required_field(request, "amount"), "Amount", "amount");
  bill.description = optional_text(required_field(request, "description"));
  bill.start_date = core::start_of_day(
      date_value(required_field(request, "start_date"), "Start date", "start_date"));
  const auto end = optional_date(request.form.get("end_date"), "End date", "end_date");
  bill.end_date = end ? std::optional(core::start_of_day(*end)) : std::nullopt;
  bill.billing_cycle = required_field(request, "billing_cycle");
  bill.next_payment_date = core::start_of_day(date_value(
      required_field(request, "next_payment_date"), "Next payment date", "next_payment_date"));
  bill.category_id = whole_value(required_field(request, "category_id"), "Category", "category_id");
  // Parsing only shows that the text is a whole number; the category itself is checked here
  // against the database.
  check_category(session, bill.category_id);
  // Presence alone decides, as an unticked box is not posted.
  bill.active = request.form.contains("active");
  bill.notes = trimmed_or_none(request.form.get("notes"));
  bill.private_info = trimmed_or_none(request.form.get("private_info"));
  bill.vendor_url = request.form.get("vendor_url");
  // The option list is built, if chosen_account asks for it, before the assignment takes place. It
  // therefore still includes the label the bill had until now.
  bill.account_name = ledger::chosen_account(
      request, [&] { return bill_account_options(session, bill.account_name); });
}

// The listed income sources that exist; others are skipped.
std::vector<std::int64_t> posted_sources(web::Request& request, db::Session& session) {
  // A value that is not a number is logged and passed over, and a number without a matching source
  // is passed over silently. One bad entry therefore does not refuse the whole form. A repeated id
  // stays repeated in the result.
  std::vector<std::int64_t> ids;
  for (const auto& text : request.form.get_all("income_sources")) {
    try {
      const auto id = whole_value(text, "Income source");
      if (IncomeSource::find(session, id)) ids.push_back(id);
    } catch (const FormError& error) {
      base::log::warning("Error linking income source " + loggable(text) + ": " + error.what());
    }
  }
  return ids;
}

// The bill and its income links are stored under a single commit, so a failure in either leaves
// both as they were. Callers check the form token first, because nothing here does.
web::Response save(core::AppContext&, web::Request& request, db::Session& session,
                   Subscription& bill, bool adding) {
  // When adding, the bill has no id yet, so the address is that of the empty add form. It is
  // worked out before the try block because both handlers need it.
  const std::string back =
      adding ? request.url_for("subscriptions.add")
             : request.url_for("subscriptions.edit", {{"id", std::to_string(bill.id)}});
  const char* verb = adding ? "adding" : "updating";
  try {
    read_bill(request, session, bill);
    const auto sources = posted_sources(request, session);
    if (adding) {
      bill.insert(session);
      // The links below refer to the bill by its id, so an insert that left it at 0 must stop
      // here. The exception goes to the general handler, which rolls the insert back.
      if (bill.id == 0) throw std::runtime_error("Failed to generate ID for the new subscription");
    } else {
      bill.update(session);
    }
    // Has to follow the insert, which is what gives a new bill its id.
    bill.set_income_sources(session, sources);
    session.commit();
  } catch (const FormError& error) {
    // The first handler that fits is the one that runs, so FormError stands before the general
    // one: it names the refused field, which the form then marks.
    session.rollback();
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(back, kBillFields),
                             std::string("Invalid input data: ") + error.what(), error.field());
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error ") + verb + " subscription: " + error.what());
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(back, kBillFields),
                             std::string("Error ") + verb + " account payable: " + error.what());
  }
  return core::flash_redirect(
      request,
      adding ? "Account Payable added successfully!" : "Account Payable updated successfully!",
      "success", request.url_for("subscriptions.index"));
}

web::Response add(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  Subscription bill;
  if (request.method == "GET") {
    const auto today = core::start_of_day(base::Clock::today_local());
    // A new bill starts with today in both date fields; other defaults come from Subscription
    // itself.
    bill.start_date = today;
    bill.next_payment_date = today;
    nlohmann::json view = form_view(session, bill, false);
    // The address is the one save passes to back_to_form when it refuses an added bill. Keep the
    // two the same, or the typed values may not find their way back to this form.
    show_typed_bill(view, core::take_typed_fields(request, request.url_for("subscriptions.add")));
    return context.web.render(request, "subscriptions/add.html", view);
  }
  // An empty result means the post may go on. This runs before save, so a refused post reads no
  // field and stores nothing.
  if (auto stale = core::refuse_stale_form(request, request.url_for("subscriptions.add")))
    return *stale;
  return save(context, request, session, bill, true);
}

web::Response edit(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto id = request.int_arg("id");
  auto bill = Subscription::find(session, id);
  // Looked up before the method is examined, so showing and saving give the same answer for a bill
  // that is gone.
  if (!bill) {
    return core::record_not_found(request, "subscription", "Bill", id,
                                  request.url_for("subscriptions.index"));
  }
  const std::string self = request.url_for("subscriptions.edit", {{"id", std::to_string(id)}});
  if (request.method == "GET") {
    nlohmann::json view = form_view(session, *bill, true);
    show_typed_bill(view, core::take_typed_fields(request, self));
    return context.web.render(request, "subscriptions/edit.html", view);
  }
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  return save(context, request, session, *bill, false);
}

web::Response remove(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::string list = request.url_for("subscriptions.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  const auto id = request.int_arg("id");
  try {
    if (!Subscription::find(session, id)) {
      // Thrown inside the try block so that a missing bill takes the same path as a failed delete:
      // rollback, log line and a message on the list.
      throw std::runtime_error("Bill " + std::to_string(id) + " not found");
    }
    Subscription::remove(session, id);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error deleting subscription: ") + error.what());
    return core::flash_redirect(
        request, std::string("Error deleting account payable: ") + error.what(), "danger", list);
  }
  return core::flash_redirect(request, "Account Payable deleted successfully!", "success", list);
}

// For handlers without a form to return to (toggle and mark_paid). The edit, delete and pay
// handlers look the bill up themselves, because they answer a missing one with a message of their
// own.
Subscription bill_or_404(db::Session& session, std::int64_t id) {
  return core::found_or_404(Subscription::find(session, id));
}

web::Response toggle(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  Subscription bill = bill_or_404(session, request.int_arg("id"));
  const std::string list = request.url_for("subscriptions.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  // Flips the stored state and takes no wanted state from the post, so posting twice brings the
  // bill back to where it was. The message below reads the flag after the flip.
  bill.active = !bill.active;
  bill.update(session);
  session.commit();
  return core::flash_redirect(request,
                              std::string("Account Payable ") +
                                  (bill.active ? "activated" : "deactivated") + " successfully!",
                              "success", list);
}

// A payment row of a bill: an expense in its category from its account, linked to it; the
// gate's refusals when it would not store it (the bill's category deleted meanwhile).
[[nodiscard]] ledger::RowRefusals record_payment(db::Session& session, const Subscription& bill,
                                                 const core::DateTime& date,
                                                 const base::Decimal& amount,
                                                 std::optional<std::string> notes) {
  core::Transaction payment;
  payment.amount = amount;
  // The wording matters: due_window_matches accepts "payment for <name>" at any amount, so a
  // payment that differs from the bill's amount still counts for its cycle. Changing this text
  // would leave such rows unmatched.
  payment.description = "Payment for " + bill.name;
  payment.date = date;
  payment.category_id = bill.category_id;
  payment.transaction_type = "expense";
  // The link also keeps this row out of find_matching_transaction, which looks only at unlinked
  // expenses, so it cannot be taken as the payment of a later cycle.
  payment.subscription_id = bill.id;
  payment.account_name = bill.account_name;
  payment.notes = std::move(notes);
  // Nothing is committed here. The caller must look at the refusals before it advances the bill,
  // or the date would move on without a payment row.
  return ledger::add_transaction(session, payment);
}

// Changes the object and the single column together and leaves the bill's other columns alone. The
// commit is left to the caller, so that the payment and the new date are stored as one step.
void advance(db::Session& session, Subscription& bill, core::DateTime next) {
  bill.next_payment_date = next;
  session.execute("UPDATE subscription SET next_payment_date = ? WHERE id = ?",
                  bill.next_payment_date, bill.id);
}

// A payment post names the payment it records by the due date its page showed
// (`payment_due`). Once that payment is recorded the bill has moved on, so a second post of the
// same page (a double click, a tab left open) is refused here and nothing is stored twice. A
// post without the field (an older page) is taken as it comes.
std::optional<std::string> payment_already_recorded(const web::Request& request,
                                                    const Subscription& bill) {
  const auto named = request.form.find("payment_due");
  if (!named) return std::nullopt;
  const base::Date due = core::day_of(bill.next_payment_date);
  const auto day = base::parse_date(base::trim(*named));
  // For a bill now due 1 April, a post naming 1 April goes on, one naming 1 March is answered as
  // already recorded, and one naming 1 May or an unreadable date gets the "changed" message. An
  // unreadable date is an empty optional, which never equals a day.
  if (day == due) return std::nullopt;
  if (day && *day < due) {
    return "The payment for " + bill.name + " due " + short_date(*day) +
           " was already recorded; nothing was stored twice. Its next payment is due " +
           short_date(due) + ".";
  }
  return "The bill " + bill.name + " changed since the page was shown, so nothing was recorded. " +
         "Its next payment is due " + short_date(due) + ".";
}

web::Response mark_paid(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  Subscription bill = bill_or_404(session, request.int_arg("id"));
  const std::string list = request.url_for("subscriptions.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  // Must come before the search and the insert below, since both would act on the bill's new cycle
  // when the same page is posted again.
  if (const auto refusal = payment_already_recorded(request, bill)) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(list, {}, "warning"),
                             *refusal);
  }
  const auto now = base::Clock::now_local();
  // Takes over the local clock's count as a plain date and time without a zone. The same value
  // limits the search for a match and dates a newly recorded payment.
  const core::DateTime now_naive{now.time_since_epoch()};
  std::string message;
  // An expense already in the ledger is linked instead of adding a second row for the same
  // payment. Its amount may differ a little from the bill's, which is why the message shows the
  // amount of the match.
  if (const auto match = find_matching_transaction(session, bill, now_naive)) {
    // A refusal returns before the advance and the commit, so the bill keeps its due date and can
    // be marked again.
    if (const auto refused = ledger::link_bill(session, match->id, bill.id); !refused.empty()) {
      return core::refuse_form(request, core::RefusalAnswer::back_to_form(list, {}, "error"),
                               refused.front().message);
    }
    message = "Matched with existing transaction from " + day_text(match->date) + " (" +
              core::money_format(context.login, request)(match->amount) +
              "). No duplicate created.";
  } else {
    const auto refused = record_payment(session, bill, now_naive, bill.amount, std::nullopt);
    if (!refused.empty())
      return core::refuse_form(request, core::RefusalAnswer::back_to_form(list, {}, "error"),
                               refused.front().message);
    message = "Payment for " + bill.name + " recorded successfully!";
  }
  // Reached by both branches, once a row has been linked or added. The commit after it stores that
  // row and the new date together; without the advance, payment_already_recorded could not
  // recognise a second post.
  advance(session, bill, advance_next_payment_date(bill));
  session.commit();
  return core::flash_redirect(request, message, "success", list);
}

// The bills due within 30 days, each with its own payment form; a refused payment (its fields
// named by row_field) comes back as typed in its bill's row.
web::Response pay_page(core::AppContext& context, web::Request& request, db::Session& session,
                       const core::TypedForm& refusal = {}) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  const base::Date today = base::Clock::today_local();
  const base::Date horizon = base::add_days(today, 30);
  std::vector<Subscription> due;
  for (auto& bill : Subscription::load_all(session)) {
    // There is no lower limit, so overdue bills are listed too. With today at 1 March, active
    // bills due up to and including 31 March appear.
    if (bill.active && core::day_of(bill.next_payment_date) <= horizon) due.push_back(bill);
  }
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return a.next_payment_date < b.next_payment_date;
  });
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& bill : due) {
    // The page does not check the ledger and passes false for paid, so the overdue and due-soon
    // marks depend on the date alone.
    nlohmann::json row = bill_row(bill, false, today, money);
    row["payment_date"] = base::format_date(today);
    row["payment_amount"] = bill.amount.to_cents_string();
    rows.push_back(row);
  }
  // Runs after the rows are complete, so that typed values replace the defaults of today's date
  // and the bill's full amount.
  core::show_typed_rows(rows, refusal);
  return context.web.render(request, "subscriptions/pay.html",
                            {{"title", "Pay bills"},
                             {"upcoming_bills", rows},
                             {"has_bills", !rows.empty()},
                             {"csrf_token", core::csrf_token(request)}});
}

web::Response pay(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  if (request.method == "GET") return pay_page(context, request, session);
  const std::string self = request.url_for("subscriptions.pay");
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  const std::string bill_id = std::string(base::trim(request.form.get("bill_id")));
  const std::string date = std::string(base::trim(request.form.get("payment_date")));
  const std::string amount_text = std::string(base::trim(request.form.get("payment_amount")));
  // Shows the page again directly instead of redirecting, so the message is flashed before the
  // page is rendered. The date and the amount go back exactly as posted, not trimmed.
  const auto refuse = [&](const std::string& message, std::vector<std::string> fields = {}) {
    web::flash(request, message, "danger");
    core::TypedForm refusal;
    refusal.fields.add("payment_date", request.form.get("payment_date"));
    refusal.fields.add("payment_amount", request.form.get("payment_amount"));
    // The fields are those of the bill's own row.
    if (const auto id = ledger::read_whole(bill_id)) {
      // Every bill has its own form on the page, so a plain field name would not tell which row to
      // mark. If the bill id is not a number there is no such row, and only the message appears.
      for (auto& field : fields) refusal.refused.push_back(core::row_field(field, *id));
    }
    return pay_page(context, request, session, refusal);
  };
  // A missing bill id is refused too, but is not listed among the blank fields, as only the date
  // and the amount are marked in a row.
  if (bill_id.empty() || date.empty() || amount_text.empty()) {
    std::vector<std::string> blank;
    if (date.empty()) blank.push_back("payment_date");
    if (amount_text.empty()) blank.push_back("payment_amount");
    return refuse("All fields are required.", blank);
  }
  std::optional<Subscription> bill;
  try {
    // An id that is not a number leaves the optional empty, so it ends in the same "Bill not
    // found." answer as an id without a bill.
    bill = Subscription::find(session, whole_value(bill_id, "Bill"));
  } catch (const FormError&) {
  }
  if (!bill) return refuse("Bill not found.");
  if (const auto refusal = payment_already_recorded(request, *bill)) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, {}, "warning"),
                             *refusal);
  }
  base::Decimal amount;
  base::Date day;
  try {
    // The amount is read first, so when both values are wrong only the amount is reported.
    amount = positive_money(amount_text, "Payment amount", "payment_amount");
    day = date_value(date, "Payment date", "payment_date");
  } catch (const FormError& error) {
    return refuse(error.what(), {error.field()});
  }
  // Stores the amount and day the user typed, not the bill's own amount and due date.
  const auto refused = record_payment(session, *bill, core::start_of_day(day), amount,
                                      "Automatic payment entry for subscription: " + bill->name);
  if (!refused.empty()) return refuse(refused.front().message);
  // Comes after the refusal check, so a payment that was not stored leaves the due date alone.
  advance(session, *bill, advance_next_payment_date_exact(*bill));
  session.commit();
  return core::flash_redirect(request, "Payment for " + bill->name + " recorded successfully!",
                              "success", self);
}

web::Response update_next_dates(core::AppContext& context, web::Request& request) {
  const std::string list = request.url_for("subscriptions.index");
  // Changing data takes a POST with the form token; a GET changes nothing.
  if (request.method != "POST") return web::Response::redirect(list);
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  db::Session session(context.database);
  const base::Date today = base::Clock::today_local();
  std::vector<Subscription> overdue;
  for (auto& bill : Subscription::load_all(session)) {
    // Only bills due today or earlier can be advanced, so the others are left out before the
    // ledger is read.
    if (bill.active && core::day_of(bill.next_payment_date) <= today) overdue.push_back(bill);
  }
  const auto [first, last] = payment_days_for(overdue, today);
  const auto payments = load_bill_payments(session, first, last, overdue);
  std::string moved;
  for (auto& bill : overdue) {
    // Each bill is visited once and moves on by one cycle at most, so a bill several cycles behind
    // needs this action more than once.
    if (update_next_payment_date_if_paid(session, bill, payments, today)) {
      moved += (moved.empty() ? "" : ", ") + bill.name;
    }
  }
  session.commit();
  // The list of names also serves as the sign that something changed: it stays empty when no bill
  // moved.
  if (moved.empty()) {
    return core::flash_redirect(request, "No subscriptions needed date updates.", "info", list);
  }
  return core::flash_redirect(request, "Updated next payment dates for: " + moved, "success", list);
}

}  // namespace

// The names given here are those url_for looks up after "subscriptions.", so renaming one breaks
// the links and redirects above. Each "<int:id>" part is what the handlers read with
// int_arg("id"). The handler for "delete" is called remove because delete is a C++ keyword.
// update_next_dates also takes GET, so that opening its address leads back to the list.
void register_bill_routes(core::AppContext& context, web::RouteGroup& bills) {
  add_page(context, bills, "/", {"GET"}, "index", index);
  add_page(context, bills, "/add", {"GET", "POST"}, "add", add);
  add_page(context, bills, "/edit/<int:id>", {"GET", "POST"}, "edit", edit);
  add_page(context, bills, "/delete/<int:id>", {"POST"}, "delete", remove);
  add_page(context, bills, "/toggle/<int:id>", {"POST"}, "toggle", toggle);
  add_page(context, bills, "/mark_paid/<int:id>", {"POST"}, "mark_paid", mark_paid);
  add_page(context, bills, "/pay", {"GET", "POST"}, "pay", pay);
  add_page(context, bills, "/update_next_dates", {"GET", "POST"}, "update_next_dates",
           update_next_dates);
}

}  // namespace planning
