// The reconcile page: the ledger balance on a statement's closing day and the adjustment
// that makes it agree with the statement.
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/signin/login_manager.h"
#include "ledger/account_lens.h"
#include "ledger/lists/list_pages.h"
#include "ledger/review/reconciliation.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace ledger {

namespace {

// Flashed by read_account for a filter value that is recognized but selects rows by having no
// label, so it can't name one account to compare with a statement.
constexpr std::string_view kUnassignedWarning =
    "\"No account\" is the rows not yet assigned to an account, not an account itself \u2014 "
    "there is no statement to reconcile it against. Select those rows on the Transactions page "
    "and use \"Assign to Account\" to move them into one first.";

struct ReconcileInputs {
  std::string account;  // "" for the whole ledger
  base::Date as_of;
  bool corrected = false;  // a value was replaced (a POST then writes nothing)
};

// The account: anything but a label becomes the whole ledger, with a warning.
std::string read_account(web::Request& request, const std::string& raw, bool& corrected) {
  const AccountFilter decoded = account_filter(raw);
  if (!decoded.recognized) {
    web::flash(request, "Unrecognized account \u2014 showing the whole ledger.", "warning");
    corrected = true;
    return "";
  }
  if (decoded.condition.kind == AccountCondition::Kind::Unlabeled) {
    web::flash(request, std::string(kUnassignedWarning), "warning");
    corrected = true;
    return "";
  }
  // The raw filter value goes back, not a decoded label: the caller passes it to account_label,
  // puts it in the redirect URL and selects the page's option with it.
  return raw;
}

// An empty value means today and is no correction. An unreadable or future date becomes today with
// a warning and sets `corrected`. The test is strict, so with today at 2024-05-10 that date
// passes, while 2024-05-11 falls back to 2024-05-10.
base::Date read_as_of(web::Request& request, const std::string& raw, const base::Date& today,
                      bool& corrected) {
  if (raw.empty()) return today;
  const auto date = base::parse_date(raw);
  if (!date) {
    web::flash(request, "Unrecognized date \u2014 showing the balance as of today.", "warning");
    corrected = true;
    return today;
  }
  if (*date > today) {
    web::flash(request,
               "A statement can't be dated in the future \u2014 showing the balance as of today.",
               "warning");
    corrected = true;
    return today;
  }
  return *date;
}

// The date isn't carried over, so the redirected page opens on today's balance. The whole ledger
// is expressed by leaving the parameter out.
std::string reconcile_url(web::Request& request, const std::string& account) {
  if (account.empty()) return request.url_for("reconcile.reconcile");
  return request.url_for("reconcile.reconcile", {{"account", account}});
}

// The page for the account and date in force; `typed` and `description` keep what a refused
// post sent, and a refused balance is marked.
web::Response reconcile_page(core::AppContext& context, web::Request& request, db::Session& session,
                             const Reconciliation& r, const std::string& account,
                             const base::Date& today, const std::optional<std::string>& typed,
                             int status = 200, bool balance_refused = false) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  const base::Decimal shown = as_statement(r.ledger_balance, r.kind);
  // Without a typed value the actual balance starts as the app's own figure, so posting it
  // unchanged gives a zero adjustment. A null reconciled_account stands for the whole ledger.
  nlohmann::json view = {
      {"title", "Reconcile"},
      {"app_balance", shown.to_cents_string()},
      {"app_balance_display", money(shown)},
      {"actual_balance", typed.value_or(shown.to_cents_string())},
      {"adjustment_description", r.description},
      {"is_card", r.is_card()},
      {"account", account},
      {"account_options", account_options_json(account_roster(session, true), account)},
      {"reconciled_account", r.label ? nlohmann::json(*r.label) : nlohmann::json(nullptr)},
      {"as_of", base::format_date(r.as_of)},
      {"today", base::format_date(today)},
      {"as_of_is_today", r.as_of == today}};
  if (balance_refused) core::mark_refused(view, "actual_balance");
  return context.web.render(request, "reconcile.html", view, status);
}

// GET and POST read the same fields and load the same balance, so a refused post can render the
// page from what is already in `r`. GET stops at the page, while POST goes on to check the typed
// balance, write the adjustment and redirect.
web::Response reconcile(core::AppContext& context, web::Request& request) {
  const bool posted = request.method == "POST";
  const web::Params& input = posted ? request.form : request.args;
  const base::Date today = base::Clock::today_local();
  bool bad_account = false;
  bool bad_date = false;
  const std::string account = read_account(request, input.get("account"), bad_account);
  const base::Date as_of = read_as_of(request, input.get("as_of"), today, bad_date);
  // A corrected account or day is one the user didn't choose, so a post must stop here before it
  // writes against the fallback. The account is tested first because a bad one can't be kept in
  // the URL; with only the date bad, the account survives the redirect. A GET ignores both flags
  // and shows the fallback.
  if (posted && bad_account) return web::Response::redirect(request.url_for("reconcile.reconcile"));
  if (posted && bad_date) return web::Response::redirect(reconcile_url(request, account));

  db::Session session(context.database);
  Reconciliation r;
  r.label = account_label(account);
  // The kind has to be set before anything calls as_statement or adjustment(), since both the
  // figures shown and the sign of the adjustment depend on it.
  r.kind = account_kind_for(session, r.label);
  r.as_of = as_of;
  r.ledger_balance = balance_as_of(session, r.label, as_of);
  const int year = static_cast<int>(as_of.year());
  if (year_is_archived(session, year)) {
    web::flash(request,
               std::to_string(year) +
                   " is an archived year. The adjustment will be dated inside it but is not itself "
                   "archived, so it will show in the normal view of that month alongside archived "
                   "rows.",
               "warning");
  }
  if (!posted) return reconcile_page(context, request, session, r, account, today, std::nullopt);

  // When the field isn't posted, the default description of Reconciliation stays.
  if (const auto description = request.form.find("adjustment_description")) {
    r.description = *description;
  }
  const std::string typed = request.form.get("actual_balance");
  // A refused post comes back at once on the same account and date, with what was typed.
  const auto refuse = [&](const std::string& reason, int status, bool balance_refused) {
    return core::refuse_form(request, core::RefusalAnswer::form_again([&] {
                               return reconcile_page(context, request, session, r, account, today,
                                                     typed, status, balance_refused);
                             }),
                             "Error reconciling balance: " + reason);
  };
  const auto actual = core::read_money_input(typed);
  if (!actual) return refuse(actual.error, 400, true);
  // adjustment() is computed from this field on each call, so it means nothing before this line.
  r.actual = *actual;
  const std::string home = request.url_for("main.index");
  // write_adjustment expects a non-zero difference; a zero one would be written as an expense of
  // 0.00.
  if (r.adjustment().is_zero()) {
    return core::flash_redirect(request,
                                "No adjustment needed. The app balance as of " +
                                    base::format_date(as_of) +
                                    " already matches your actual balance.",
                                "info", home);
  }
  // The difference is checked as well as the typed figure because it can be larger than either
  // balance: a ledger at -600.00 against a typed 600.00 needs 1200.00.
  if (!core::amount_in_range(r.adjustment())) {
    return refuse("the adjustment would be " + core::format_number(r.adjustment()) + ". " +
                      std::string(core::AMOUNT_RANGE_ERROR),
                  400, true);
  }
  const core::MoneyFormat money = core::money_format(context.login, request);
  // Nothing of the adjustment is kept.
  const auto refuse_write = [&](const std::string& reason, int status) {
    session.rollback();
    base::log::error("Error reconciling balance: " + reason);
    return refuse(reason, status, false);
  };
  // Refusals come back as a return value and answer 400 with the first message only; exceptions,
  // including one from the commit, answer 500. The category and the transaction are committed
  // together or not at all.
  try {
    const auto refused = write_adjustment(session, r, money);
    if (!refused.empty()) return refuse_write(refused.front().message, 400);
    session.commit();
  } catch (const std::exception& error) {
    return refuse_write(error.what(), 500);
  }
  return core::flash_redirect(request, reconciled_message(r, money), "success", home);
}

}  // namespace

// The handler keeps a reference to `context`, which must outlive the routes. The url_for calls
// above depend on this endpoint name, so change them together.
void register_reconcile_routes(core::AppContext& context, web::RouteGroup& group) {
  group.add("/reconcile", {"GET", "POST"}, "reconcile",
            context.login.conditional_login_required(
                [&context](web::Request& request) { return reconcile(context, request); }));
}

}  // namespace ledger
