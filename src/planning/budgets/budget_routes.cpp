// The budget pages: the list with each budget's progress and carried balance, add, edit,
// delete and the reset of a carried balance.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/records/category.h"
#include "core/records/income_links.h"
#include "core/signin/csrf.h"
#include "planning/budgets/budgets.h"
#include "planning/forms.h"
#include "planning/income/income_labels.h"
#include "planning/income/income_sources.h"
#include "planning/routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace planning {
namespace {

// The tokens are what budget_period stores, the labels what the pages show. The order here is the
// order of the choices in the form.
constexpr std::array<std::pair<const char*, const char*>, 3> kPeriods = {
    {{"monthly", "Monthly"}, {"quarterly", "Quarterly"}, {"yearly", "Yearly"}}};

// The fixed-term test comes first and wins over the stored period. A token that is not in kPeriods
// reads as Monthly, in step with get_period_bounds, which gives it a calendar month.
std::string period_label(const Budget& budget) {
  if (budget.is_fixed_term()) return "Fixed term";
  for (const auto& [token, label] : kPeriods) {
    if (budget.budget_period == token) return label;
  }
  return "Monthly";
}

// One budget's figures for its current period, as doubles for display; nothing here is written
// back to the budget.
struct Progress {
  double spent = 0;
  double carried = 0;
  double available = 0;
  // Below zero once spending passes `available`; budget_row turns the sign into its "over" flag.
  double remaining = 0;
  double percentage = 0;
};

// A zero or negative whole gives 0 instead of a division by zero. The result has no upper limit:
// 150 of 100 is 150.
double percent_of(double part, double whole) {
  return whole > 0 ? part / whole * 100 : 0;
}

// Example: amount 200, carried 50 and spent 225 give available 250, remaining 25 and 90 percent.
Progress measure(db::Session& session, const Budget& budget, const PeriodBounds& period) {
  core::Category category;
  // The lookup of category ids starts from a Category with just its id filled in; the record
  // itself is not loaded first.
  category.id = budget.category_id;
  Progress p;
  p.spent = budget_spent(session, category.get_all_category_ids(session), period).to_double();
  // A balance still stored on a budget with carry-forward off is left out of the figures.
  p.carried = budget.carry_forward ? budget.carried_amount.to_double() : 0;
  p.available = budget.amount.to_double() + p.carried;
  p.remaining = p.available - p.spent;
  p.percentage = percent_of(p.spent, p.available);
  return p;
}

// Works on the unrounded percentage, so 79.6 is printed as 80% by budget_row but still gets the
// success colour.
const char* bar_class(double percentage) {
  if (percentage >= 100) return "bg-danger";
  if (percentage >= 80) return "bg-warning";
  return "bg-success";
}

// The percentage text may pass 100 while the bar width is held between 0 and 100: at 130 the row
// says 130% beside a full bar. When income in the category exceeds its expenses the percentage is
// negative and the bar is empty.
nlohmann::json budget_row(const Budget& budget, const PeriodBounds& period, const Progress& p,
                          const core::MoneyFormat& money) {
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.0f%%", p.percentage);
  return {{"id", budget.id},
          {"category", budget.category_name},
          {"period_label", period_label(budget)},
          {"period_text", short_date(period.first_day()) + " – " + short_date(period.last_day())},
          {"amount_text", money(budget.amount)},
          {"notes", core::text_or_absent(budget.notes.value_or(""))},
          {"total_spent", money(p.spent)},
          // Beside "Over by" the overrun reads as a positive figure.
          {"remaining", money(std::abs(p.remaining))},
          {"over", p.remaining < 0},
          {"carried", money(p.carried)},
          {"has_carried", budget.carry_forward && p.carried != 0},
          {"available", money(p.available)},
          {"percentage_used", percent},
          {"bar_width", std::clamp(p.percentage, 0.0, 100.0)},
          {"bar_class", bar_class(p.percentage)},
          {"carry_forward_enabled", budget.carry_forward}};
}

// Although a GET, this page can write: it brings each carried balance up to today before showing
// it. The whole walk sits in one try block, so a failure at one budget empties the list rather
// than showing part of it.
web::Response budget_list(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  const base::Date today = base::Clock::today_local();
  nlohmann::json rows = nlohmann::json::array();
  double available = 0, spent = 0;
  bool any_carry = false;
  try {
    for (auto& budget : Budget::load_all(session)) {
      // Must run before measure, which reads the carried_amount that this call may change on
      // `budget`.
      process_carry_forward(session, budget, today);
      // The budget goes along because a yearly one with an end date takes its bounds from its own
      // dates, not from today.
      const PeriodBounds period = get_period_bounds(budget.budget_period, today, &budget);
      const Progress p = measure(session, budget, period);
      rows.push_back(budget_row(budget, period, p, money));
      available += p.available;
      spent += p.spent;
      any_carry = any_carry || budget.carry_forward;
    }
    // One commit after the loop keeps the stamps together: an error at any budget undoes those
    // made for the budgets before it.
    session.commit();  // what the carry-forward stamped
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error loading budgets: ") + error.what());
    web::flash(request, std::string("Error loading budgets: ") + error.what(), "danger");
    // Drops the rows built before the error. The two sums need no reset, as they are used only
    // when there are rows.
    rows = nlohmann::json::array();
    any_carry = false;
  }
  // Stays null for an empty list, so the page gets no totals instead of a row of zeros.
  nlohmann::json totals = nullptr;
  if (!rows.empty()) {
    // The percentage is rounded by adding 0.5 and cutting off the fraction: 200 spent of 300 is
    // 66.67, then 67.17, shown as 67. Unlike in the rows, "remaining" keeps its sign here.
    totals = {{"budget_amount", money(available)},
              {"spent", money(spent)},
              {"remaining", money(available - spent)},
              {"over", available - spent < 0},
              {"percentage", static_cast<long>(percent_of(spent, available) + 0.5)},
              {"bar_width", std::clamp(percent_of(spent, available), 0.0, 100.0)},
              {"bar_class", bar_class(percent_of(spent, available))}};
  }
  return context.web.render(request, "budgets/index.html",
                            {{"title", "Budgets"},
                             {"budgets", rows},
                             {"has_budgets", !rows.empty()},
                             {"totals", totals},
                             {"current_date", short_date(today)},
                             {"any_carry_enabled", any_carry},
                             {"csrf_token", core::csrf_token(request)},
                             {"scripts", {"/static/js/planning.js"}}});
}

// The funding-source picker: every income source, active or not.
nlohmann::json income_choices(db::Session& session, const std::vector<std::int64_t>& selected) {
  nlohmann::json list = nlohmann::json::array();
  // Inactive sources are listed too because a save passes on just the posted ids; one missing from
  // the picker could not be posted again and would lose its link.
  for (const auto& source : IncomeSource::load_all(session)) {
    list.push_back(
        {{"id", source.id},
         {"name", source.name},
         {"frequency_label", frequency_label(source.frequency)},
         {"active", source.active},
         {"selected", std::find(selected.begin(), selected.end(), source.id) != selected.end()}});
  }
  return list;
}

// The fields hold text as typed, not parsed values, so a refused post can be shown again even when
// its amount or date cannot be read.
struct BudgetForm {
  std::string category_id, amount, start_date, end_date, budget_period = "monthly", notes;
  bool carry_forward = false;
  std::vector<std::int64_t> income_source_ids;
};

// Fills the form from the saved budget. The ticked sources come from the link records, not from
// the budget's own income_source_id.
BudgetForm form_of(const Budget& budget, db::Session& session) {
  BudgetForm form;
  form.category_id = std::to_string(budget.category_id);
  form.amount = budget.amount.to_cents_string();
  form.start_date = base::format_date(core::day_of(budget.start_date));
  if (budget.end_date) form.end_date = base::format_date(core::day_of(*budget.end_date));
  form.budget_period = budget.budget_period;
  form.notes = budget.notes.value_or("");
  form.carry_forward = budget.carry_forward;
  form.income_source_ids = core::kBudgetIncomeLinks.income_sources_of(session, budget.id);
  return form;
}

// Fills the form from a refused post. It runs inside the callers' error handling, so it must not
// raise a FormError of its own over the same bad input.
BudgetForm form_of(const web::Request& request) {
  BudgetForm form;
  form.category_id = request.form.get("category_id");
  form.amount = request.form.get("amount");
  form.start_date = request.form.get("start_date");
  form.end_date = request.form.get("end_date");
  form.budget_period = request.form.get("budget_period", "monthly");
  form.notes = request.form.get("notes");
  form.carry_forward = request.form.get("carry_forward") == "1";
  for (const auto& id : request.form.get_all("income_source_ids")) {
    try {
      // An id that does not parse is dropped here and merely ends up unticked; posted_sources is
      // the strict reader that refuses the save.
      form.income_source_ids.push_back(whole_value(id, "Income source"));
    } catch (const FormError&) {
    }
  }
  return form;
}

// Shared by the add and edit pages, for the first display and after a refusal. It queries the
// category and income source choices anew on each call, so the session must still be usable, also
// after a rollback.
nlohmann::json form_view(db::Session& session, const BudgetForm& form, const char* title) {
  std::optional<std::int64_t> category;
  try {
    // Category text that does not parse leaves no category chosen, and the rest of the form still
    // shows.
    category = optional_whole(form.category_id, "Category");
  } catch (const FormError&) {
  }
  nlohmann::json periods = nlohmann::json::array();
  for (const auto& [token, label] : kPeriods) {
    periods.push_back(
        {{"value", token}, {"label", label}, {"selected", form.budget_period == token}});
  }
  return {{"title", title},
          {"form",
           {{"amount", form.amount},
            {"start_date", form.start_date},
            {"end_date", form.end_date},
            {"notes", form.notes},
            {"carry_forward", form.carry_forward}}},
          {"periods", periods},
          {"categories", category_choices(session, category)},
          {"income_sources", income_choices(session, form.income_source_ids)}};
}

// Reads the post onto `budget` (all but the carry-forward bookkeeping).
void read_budget(const web::Request& request, Budget& budget) {
  // The first bad field throws and leaves the fields before it already changed, so callers pass a
  // budget they can throw away.
  budget.category_id =
      whole_value(required_field(request, "category_id"), "Category", "category_id");
  budget.amount = positive_money(required_field(request, "amount"), "Amount", "amount");
  budget.start_date = core::start_of_day(
      date_value(required_field(request, "start_date"), "Start date", "start_date"));
  const auto end = optional_date(request.form.get("end_date"), "End date", "end_date");
  // Both sides are midnights, so an end date equal to the start date is accepted and gives a
  // one-day term.
  if (end && core::start_of_day(*end) < budget.start_date) {
    throw FormError("The end date must not be before the start date.", "end_date");
  }
  // Without an end date the field is cleared, which lets an edit remove one saved earlier.
  budget.end_date = end ? std::optional(core::start_of_day(*end)) : std::nullopt;
  budget.budget_period = request.form.get("budget_period", "monthly");
  budget.notes = optional_text(required_field(request, "notes"));
}

// One bad id throws and refuses the whole post, so a partial set of sources is not saved.
std::vector<std::int64_t> posted_sources(const web::Request& request) {
  std::vector<std::int64_t> ids;
  for (const auto& text : request.form.get_all("income_source_ids")) {
    ids.push_back(whole_value(text, "Income source"));
  }
  return ids;
}

// GET shows a blank form starting today. POST validates, inserts and links inside one transaction,
// then redirects; an error shows the form again with what was typed.
web::Response add_budget(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  if (request.method == "GET") {
    BudgetForm blank;
    blank.start_date = base::format_date(base::Clock::today_local());
    return context.web.render(request, "budgets/add.html", form_view(session, blank, "Add budget"));
  }
  // A refusal is returned at once, before any field is read or row written.
  if (auto stale = core::refuse_stale_form(request, request.url_for("budgets.add"))) return *stale;
  try {
    Budget budget;
    read_budget(request, budget);
    check_category(session, budget.category_id);
    budget.carry_forward = request.form.get("carry_forward") == "1";
    // Read before the insert, so a bad source id is refused while nothing has been written yet.
    const auto sources = posted_sources(request);
    budget.insert(session);
    // insert has to set the id, since the links below are stored under it; going on with 0 would
    // tie them to no budget.
    if (budget.id == 0) throw std::runtime_error("Failed to generate budget ID");
    budget.set_income_sources(session, sources);
    session.commit();
  } catch (const std::exception& error) {
    // Takes back the row as well as its links, so a failure while linking leaves no budget without
    // its sources.
    session.rollback();
    base::log::error(std::string("Error adding budget: ") + error.what());
    web::flash(request, std::string("Error adding budget: ") + error.what(), "danger");
    // Built from the request, not from the Budget, which is out of scope here and may have been
    // only half filled.
    nlohmann::json view = form_view(session, form_of(request), "Add budget");
    core::mark_refused(view, core::refused_field(error));
    return context.web.render(request, "budgets/add.html", view);
  }
  // Answers with a redirect so that reloading the page afterwards does not post the budget again.
  return core::flash_redirect(request, "Budget added successfully!", "success",
                              request.url_for("budgets.index"));
}

// The saved budget is loaded for both methods, so an unknown id is answered before the form is
// shown or the post is read. Edits go to a copy, which is written only after every field has
// passed.
web::Response edit_budget(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  const auto id = request.int_arg("id");
  auto budget = Budget::find(session, id);
  if (!budget) {
    return core::record_not_found(request, "budget", "Budget", id,
                                  request.url_for("budgets.index"));
  }
  // Captures the saved `budget`, not the edited copy: after a refused post the form fields show
  // what was typed, while the category name and carried balance around them are still the stored
  // ones.
  const auto render = [&](const BudgetForm& form, const std::string& refused = {}) {
    nlohmann::json view = form_view(session, form, "Edit budget");
    core::mark_refused(view, refused);
    view["budget"] = {{"id", budget->id},
                      {"category", budget->category_name},
                      {"carry_forward", budget->carry_forward},
                      {"carried", money(budget->carried_amount)},
                      {"has_carried", !budget->carried_amount.is_zero()},
                      {"last_carry_date",
                       core::text_or_absent(
                           budget->last_carry_date ? short_date(*budget->last_carry_date) : "")}};
    view["csrf_token"] = core::csrf_token(request);
    view["scripts"] = {"/static/js/planning.js"};
    return context.web.render(request, "budgets/edit.html", view);
  };
  if (request.method == "GET") return render(form_of(*budget, session));
  const std::string self = request.url_for("budgets.edit", {{"id", std::to_string(id)}});
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  try {
    // read_budget may stop halfway, so it works on a copy and `budget` stays fit for the render in
    // the error branch.
    Budget changed = *budget;
    read_budget(request, changed);
    check_category(session, changed.category_id);
    const bool carry = request.form.get("carry_forward") == "1";
    // Switching carry-forward off clears the balance and the stamp together. Were the old stamp
    // kept, switching it on again would make process_carry_forward walk through all the periods
    // since then, including those when it was off.
    if (changed.carry_forward && !carry) {
      changed.carried_amount = base::Decimal::from_cents(0);
      changed.last_carry_date.reset();
    }
    changed.carry_forward = carry;
    const auto sources = posted_sources(request);
    // The links and the row are written in one transaction, so an error in either restores both.
    changed.set_income_sources(session, sources);
    changed.update(session);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error updating budget: ") + error.what());
    web::flash(request, std::string("Error updating budget: ") + error.what(), "danger");
    return render(form_of(request), core::refused_field(error));
  }
  return core::flash_redirect(request, "Budget updated successfully!", "success",
                              request.url_for("budgets.index"));
}

web::Response remove_budget(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::string list = request.url_for("budgets.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  const auto id = request.int_arg("id");
  try {
    // A DELETE that matches no row is not an error in SQL, so the lookup is what turns an unknown
    // id into a message.
    if (!Budget::find(session, id)) {
      throw std::runtime_error("Budget " + std::to_string(id) + " not found");
    }
    Budget::remove(session, id);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error deleting budget: ") + error.what());
    return core::flash_redirect(request, std::string("Error deleting budget: ") + error.what(),
                                "danger", list);
  }
  return core::flash_redirect(request, "Budget deleted successfully!", "success", list);
}

// Sends the user back to the edit page in each case, with a message telling how it went.
web::Response reset_carry(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto id = request.int_arg("id");
  const std::string edit_page = request.url_for("budgets.edit", {{"id", std::to_string(id)}});
  if (auto stale = core::refuse_stale_form(request, edit_page)) return *stale;
  std::string category;
  try {
    auto budget = Budget::find(session, id);
    if (!budget) throw std::runtime_error("Budget " + std::to_string(id) + " not found");
    // The stamp goes with the balance. With the balance alone cleared and a stamp of 1 January
    // still there, a visit to the list in March would add back what was left of January and
    // February. Without a stamp the next visit starts afresh at the current period.
    budget->carried_amount = base::Decimal::from_cents(0);
    budget->last_carry_date.reset();
    budget->update(session);
    session.commit();
    // Copied out because `budget` ends with the try block and the message below needs the name.
    category = budget->category_name;
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error resetting carry balance: ") + error.what());
    return core::flash_redirect(request,
                                std::string("Error resetting carry balance: ") + error.what(),
                                "danger", edit_page);
  }
  return core::flash_redirect(request, "Carried balance for " + category + " has been reset.",
                              "success", edit_page);
}

}  // namespace

// The short names are the ones url_for looks up, as in "budgets.edit", so renaming one means
// changing its callers. The id in a path is what the handlers read with int_arg. Delete and reset
// accept POST only, so following a link cannot trigger them.
void register_budget_routes(core::AppContext& context, web::RouteGroup& budgets) {
  add_page(context, budgets, "/", {"GET"}, "index", budget_list);
  add_page(context, budgets, "/add", {"GET", "POST"}, "add", add_budget);
  add_page(context, budgets, "/edit/<int:id>", {"GET", "POST"}, "edit", edit_budget);
  add_page(context, budgets, "/delete/<int:id>", {"POST"}, "delete", remove_budget);
  add_page(context, budgets, "/reset-carry/<int:id>", {"POST"}, "reset_carry", reset_carry);
}

}  // namespace planning
