// The reminder pages: upcoming, overdue and completed lists, add, edit, delete and complete
// (which adds the next occurrence of a recurring reminder).

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/signin/csrf.h"
#include "ledger/editing/form_options.h"
#include "planning/forms.h"
#include "planning/goals/reminders.h"
#include "planning/routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace planning {
namespace {

// The patterns offered in the form. The step function in reminders.cpp has to know each of them,
// since a pattern it does not know gives no next occurrence.
constexpr std::array<const char*, 5> kPatterns = {"daily", "weekly", "biweekly", "monthly",
                                                  "yearly"};

// An amount of zero stands for "no amount" throughout, so has_amount is taken from the value
// itself.
nlohmann::json reminder_json(const Reminder& r, const core::MoneyFormat& money) {
  return {{"id", r.id},
          {"title", r.title},
          {"description", core::text_or_absent(r.description.value_or(""))},
          {"due_date", base::format_date(core::day_of(r.due_date))},
          {"due_text", short_date(core::day_of(r.due_date))},
          // A reminder without an amount shows an empty field, which saves as none again.
          {"amount", r.amount.is_zero() ? "" : r.amount.to_cents_string()},
          {"has_amount", !r.amount.is_zero()},
          {"amount_text", money(r.amount)},
          {"recurring", r.recurring},
          {"pattern", core::text_or_absent(r.recurrence_pattern.value_or(""))},
          {"notification_date",
           r.notification_date ? base::format_date(core::day_of(*r.notification_date)) : ""},
          {"completed", r.completed}};
}

// Used for the empty form, the edit form and the refused form. A reminder without a category asks
// for the options with 0 as the chosen id.
nlohmann::json form_view(db::Session& session, const Reminder& r, const char* title,
                         const core::MoneyFormat& money) {
  nlohmann::json patterns = nlohmann::json::array();
  for (const char* p : kPatterns) {
    // The pattern is optional, and an absent one equals none of the five, so nothing is selected
    // for a reminder that does not repeat.
    patterns.push_back({{"value", p}, {"selected", r.recurrence_pattern == p}});
  }
  return {{"title", title},
          {"reminder", reminder_json(r, money)},
          {"categories_hierarchical", ledger::category_options(session, r.category_id.value_or(0))},
          {"patterns", patterns}};
}

// Fills the reminder from the form and throws at the first value it refuses, possibly leaving it
// half changed. Neither the id nor the completed flag is touched, so an edit keeps a completed
// reminder completed.
void read_reminder(const web::Request& request, Reminder& r) {
  r.title = std::string(base::trim(required_field(request, "title")));
  if (r.title.empty()) throw FormError("Enter a title for the reminder.", "title");
  r.description = optional_text(required_field(request, "description"));
  r.due_date =
      core::start_of_day(date_value(required_field(request, "due_date"), "Due date", "due_date"));
  // An empty amount is none (0.00); one that does not read, or is not above zero, is refused,
  // never stored as 0.00.
  r.amount = optional_positive_money(request.form.get("amount"), "Amount", "amount")
                 .value_or(base::Decimal::from_cents(0));
  // A category that does not read is dropped and the reminder is saved without one. The other
  // values that do not read are refused instead.
  try {
    r.category_id = optional_whole(request.form.get("category_id"), "Category");
  } catch (const FormError&) {
    r.category_id.reset();
  }
  const std::string pattern = std::string(base::trim(request.form.get("recurrence_pattern")));
  // Choosing a pattern is enough to make the reminder recurring, even without the separate field.
  // That field without a pattern is stored as recurring too, but next_occurrence then creates no
  // successor.
  r.recurring = !pattern.empty() || request.form.contains("recurring");
  r.recurrence_pattern = pattern.empty() ? std::nullopt : std::optional(pattern);
  const auto notify = optional_date(request.form.get("notification_date"), "Notification date",
                                    "notification_date");
  r.notification_date = notify ? std::optional(core::start_of_day(*notify)) : std::nullopt;
}

// Sorts the reminders into three lists in one pass. One that is open and due after the horizon
// appears in none of them until its day comes closer.
web::Response index(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  const base::Date today = base::Clock::today_local();
  // The horizon day itself is included: on 1 March it is 31 March, so a reminder due on 31 March
  // is listed and one due on 1 April is not.
  const base::Date horizon = base::add_days(today, 30);
  nlohmann::json upcoming = nlohmann::json::array(), overdue = nlohmann::json::array(),
                 completed = nlohmann::json::array();
  for (const auto& r : Reminder::load_all(session)) {  // by due date
    const base::Date due = core::day_of(r.due_date);
    // Asked before the dates, so a completed reminder with a past due date does not land among the
    // overdue ones.
    if (r.completed) {
      // The rows arrive with the earliest due date first, so putting each at the front turns the
      // order round. The order is by due date, not by the day of completion.
      completed.insert(completed.begin(), reminder_json(r, money));  // latest first
    } else if (due < today) {
      // Whole days are compared, so a reminder due today is upcoming, not overdue, whatever its
      // time of day.
      overdue.push_back(reminder_json(r, money));
    } else if (due <= horizon) {
      upcoming.push_back(reminder_json(r, money));
    }
  }
  return context.web.render(request, "reminders/index.html",
                            {{"title", "Reminders"},
                             {"upcoming_reminders", upcoming},
                             {"overdue_reminders", overdue},
                             {"completed_reminders", completed},
                             {"has_upcoming", !upcoming.empty()},
                             {"has_overdue", !overdue.empty()},
                             {"has_completed", !completed.empty()},
                             {"overdue", {{"items", overdue}}},
                             {"upcoming", {{"items", upcoming}}},
                             {"completed", {{"items", completed}}},
                             {"now", short_date(today)},
                             {"csrf_token", core::csrf_token(request)},
                             {"scripts", {"/static/js/planning.js"}}});
}

// Add and edit: a missing field is a 400; a value that does not read is flashed with the
// form again (nothing stored).
web::Response save(core::AppContext& context, web::Request& request, db::Session& session,
                   Reminder& r, bool adding) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  const char* page = adding ? "reminders/add.html" : "reminders/edit.html";
  const char* title = adding ? "Add reminder" : "Edit reminder";
  // Taken before write runs, because read_reminder changes r in place and may stop halfway.
  const Reminder stored = r;
  const FormSave form{
      .saved = adding ? "Reminder added successfully!" : "Reminder updated successfully!",
      .done = request.url_for("reminders.index"),
      .failure = adding ? "Error adding reminder: " : "Error updating reminder: "};
  // A new reminder always starts open. An update leaves the flag as it was loaded.
  const auto write = [&] {
    read_reminder(request, r);
    if (adding) {
      r.completed = false;
      r.insert(session);
    } else {
      r.update(session);
    }
  };
  const auto refill = [&](const std::exception& error) {
    // A refused edit is rebuilt from the stored reminder, not from the half-read one. A new
    // reminder has no stored state, so r is used. The typed values are then laid over the view,
    // which is why it must be built first.
    nlohmann::json view = form_view(session, adding ? r : stored, title, money);
    core::show_typed(view["reminder"], request.form);
    core::choose_typed(view["patterns"], request.form, "recurrence_pattern");
    ledger::choose_typed_category(view["categories_hierarchical"], request.form);
    core::mark_refused(view, core::refused_field(error));
    return context.web.render(request, page, view);
  };
  return save_form(request, session, form, write, refill);
}

web::Response add(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  Reminder r;
  if (request.method == "GET") {
    // The empty form suggests today as the due date. When the form is posted, read_reminder takes
    // the date from the form instead.
    r.due_date = core::start_of_day(base::Clock::today_local());
    return context.web.render(request, "reminders/add.html",
                              form_view(session, r, "Add reminder", money));
  }
  if (auto stale = core::refuse_stale_form(request, request.url_for("reminders.add")))
    return *stale;
  return save(context, request, session, r, true);
}

// Hands back a reminder that surely exists, so callers need no check of their own. Edit, remove
// and complete call it before the stale form check, so an unknown id is answered as not found
// first.
Reminder reminder_or_404(db::Session& session, std::int64_t id) {
  return core::found_or_404(Reminder::find(session, id));
}

web::Response edit(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  Reminder r = reminder_or_404(session, request.int_arg("id"));
  if (request.method == "GET") {
    return context.web.render(request, "reminders/edit.html",
                              form_view(session, r, "Edit reminder", money));
  }
  const std::string self = request.url_for("reminders.edit", {{"id", std::to_string(r.id)}});
  // A stale form leads back to the form of this same reminder, so its address needs the id.
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  return save(context, request, session, r, false);
}

web::Response remove(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const Reminder r = reminder_or_404(session, request.int_arg("id"));
  const std::string list = request.url_for("reminders.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  // This does not go through save_form, so the commit has to be made here.
  Reminder::remove(session, r.id);
  session.commit();
  return core::flash_redirect(request, "Reminder deleted successfully!", "success", list);
}

// Works in two commits: first the completion, then the successor. If the successor cannot be
// stored, the reminder stays completed and the user gets a warning.
web::Response complete(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  Reminder r = reminder_or_404(session, request.int_arg("id"));
  const std::string list = request.url_for("reminders.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  // A second completion (a double submit, the back button) adds no second successor.
  if (r.completed)
    return core::flash_redirect(request, "Reminder marked as completed!", "success", list);
  r.completed = true;
  r.update(session);
  session.commit();
  // r is already marked completed at this point; next_occurrence clears the flag in its copy. It
  // returns nothing for a reminder that does not repeat, and then the insert is skipped.
  if (auto next = next_occurrence(r)) {
    try {
      next->insert(session);
      session.commit();
    } catch (const std::exception& error) {
      // Undoes just the failed insert, since the completion was committed before.
      session.rollback();
      web::flash(request, std::string("Error creating recurring reminder: ") + error.what(),
                 "warning");
    }
  }
  // Also reached after a failed successor, so the warning and this success message can both be
  // shown.
  return core::flash_redirect(request, "Reminder marked as completed!", "success", list);
}

}  // namespace

// The handlers read the path value with int_arg("id"), and url_for builds addresses from names
// such as "reminders.edit", so both must stay in step with these lines. Deleting and completing
// take POST only, as they change data.
void register_reminder_routes(core::AppContext& context, web::RouteGroup& reminders) {
  add_page(context, reminders, "/", {"GET"}, "index", index);
  add_page(context, reminders, "/add", {"GET", "POST"}, "add", add);
  add_page(context, reminders, "/edit/<int:id>", {"GET", "POST"}, "edit", edit);
  add_page(context, reminders, "/delete/<int:id>", {"POST"}, "delete", remove);
  add_page(context, reminders, "/complete/<int:id>", {"POST"}, "complete", complete);
}

}  // namespace planning
