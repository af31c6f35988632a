// The goal pages: the list with progress and on-track verdicts, add, edit, delete and the
// progress action that completes a goal at its target.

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
#include "core/signin/csrf.h"
#include "planning/forms.h"
#include "planning/goals/goals.h"
#include "planning/routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace planning {
namespace {

// Turns one goal into the values used by both the list rows and the form. Optional results are
// split into a flag and a plain value, so a page can tell "no target date" (has_days false,
// days_remaining 0) from "due today or past" (has_days true, days_remaining 0). The verdict from
// is_on_track is split the same way.
nlohmann::json goal_json(const FinancialGoal& goal, const base::Date& today,
                         const core::MoneyFormat& money) {
  const double progress = goal.progress_percentage();
  char percent[16];
  // Rounds for display only: a progress of 99.6 shows as "100%", while the unrounded number still
  // goes out under "progress".
  std::snprintf(percent, sizeof percent, "%.0f%%", progress);
  const auto days = goal.days_remaining(today);
  const auto on_track = goal.is_on_track(today);
  return {
      {"id", goal.id},
      {"name", goal.name},
      {"description", goal.description ? nlohmann::json(*goal.description) : nullptr},
      {"target_amount", goal.target_amount.to_cents_string()},
      {"current_amount", goal.current_amount.to_cents_string()},
      {"target_text", money(goal.target_amount)},
      {"current_text", money(goal.current_amount)},
      {"progress", progress},
      {"progress_text", percent},
      {"target_date", goal.target_date ? base::format_date(core::day_of(*goal.target_date)) : ""},
      {"target_date_text",
       goal.target_date ? nlohmann::json(short_date(core::day_of(*goal.target_date))) : nullptr},
      {"has_days", days.has_value()},
      {"days_remaining", days.value_or(0)},
      {"has_verdict", on_track.has_value()},
      {"on_track", on_track.value_or(false)},
      {"priority", goal.priority},
      {"completed", goal.status == "completed"},
      {"notes", goal.notes.value_or("")}};
}

// Serves add and edit alike. On add the goal is a default FinancialGoal, so "medium" comes out
// selected and the current amount is 0.00.
nlohmann::json form_view(db::Session& session, const FinancialGoal& goal, const char* title,
                         const core::MoneyFormat& money) {
  nlohmann::json priorities = nlohmann::json::array();
  for (const char* p : {"low", "medium", "high"}) {
    // A stored priority outside these three selects none of them.
    priorities.push_back({{"value", p}, {"selected", goal.priority == p}});
  }
  nlohmann::json view = {{"title", title},
                         {"goal", goal_json(goal, base::Clock::today_local(), money)},
                         {"categories", category_choices(session, goal.category_id)},
                         {"priorities", priorities}};
  // Any status other than "completed" counts as in progress here, so the two flags are always
  // opposites.
  view["goal"]["in_progress"] = goal.status != "completed";
  return view;
}

// The refused form again, with everything as it was typed and the refused field marked.
nlohmann::json typed_form_view(db::Session& session, const FinancialGoal& goal, const char* title,
                               const core::MoneyFormat& money, const web::Request& request,
                               const std::exception& refusal) {
  // The view is first built from the goal and then overlaid with the typed values, so this call
  // has to come before the ones below, which change the view in place.
  nlohmann::json view = form_view(session, goal, title, money);
  core::mark_refused(view, core::refused_field(refusal));
  core::show_typed(view["goal"], request.form);
  core::choose_typed(view["priorities"], request.form, "priority");
  core::choose_typed(view["categories"], request.form, "category_id", "id");
  // The form carries one status, but the view holds two flags derived from it, so both are set
  // again from what was typed. Without a status in the form they keep the values of the goal.
  if (request.form.contains("status")) {
    view["goal"]["in_progress"] = request.form.get("status") != "completed";
    view["goal"]["completed"] = !view["goal"]["in_progress"].get<bool>();
  }
  return view;
}

// Copies the form into the goal field by field and throws at the first value it refuses. The goal
// may then be half changed, so it must not be stored after an exception. The id and start_date are
// left alone, which lets an edit keep both.
void read_goal(const web::Request& request, FinancialGoal& goal, bool editing) {
  goal.name = std::string(base::trim(required_field(request, "name")));
  // The name is trimmed first, so one made only of spaces ends up empty and is refused here.
  if (goal.name.empty()) throw FormError("Enter a name for the goal.", "name");
  goal.description = optional_text(request.form.get("description"));
  goal.target_amount =
      positive_money(required_field(request, "target_amount"), "Target amount", "target_amount");
  // The current amount may be left out and then counts as 0.00, unlike the target amount, which
  // has to be there and be positive.
  goal.current_amount =
      optional_money(request.form.get("current_amount"), "Current amount", "current_amount")
          .value_or(base::Decimal::from_cents(0));
  const auto target = optional_date(request.form.get("target_date"), "Target date", "target_date");
  // Only a day is typed, so it is stored as the start of that day. Readers get the day back with
  // core::day_of.
  goal.target_date = target ? std::optional(core::start_of_day(*target)) : std::nullopt;
  goal.category_id = optional_whole(request.form.get("category_id"), "Category", "category_id");
  goal.priority = request.form.get("priority", "medium");
  // A new goal gets its status from add_goal instead. The amounts are not compared here: an edit
  // that lifts the current amount to the target leaves the status as the form gave it.
  if (editing) goal.status = request.form.get("status", "in_progress");
  goal.notes = optional_text(request.form.get("notes"));
}

// Every error of the goal forms, a missing field included, brings the form back.
FormSave goal_save(const char* saved, const char* failure, const web::Request& request) {
  return {.saved = saved,
          .done = request.url_for("goals.index"),
          .failure = failure,
          .missing_field_is_400 = false};
}

// An error while loading does not break the page: it is logged, flashed, and the list is shown
// empty.
web::Response goal_list(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  const base::Date today = base::Clock::today_local();
  nlohmann::json goals = nlohmann::json::array();
  try {
    for (const auto& goal : FinancialGoal::load_all(session))
      goals.push_back(goal_json(goal, today, money));
  } catch (const std::exception& error) {
    base::log::error(std::string("Error loading goals: ") + error.what());
    web::flash(request, std::string("Error loading goals: ") + error.what(), "danger");
    // The error may come after some rows were added, so these are dropped rather than shown as if
    // they were the whole list.
    goals = nlohmann::json::array();
  }
  // Marks the field that change_goal refused. It is looked up under the same list address that
  // change_goal answers with, and the rows must already be in place to be marked.
  core::mark_refused_rows(goals,
                          core::take_typed_fields(request, request.url_for("goals.index")).refused);
  return context.web.render(request, "goals/index.html",
                            {{"title", "Goals"},
                             {"goals", goals},
                             {"has_goals", !goals.empty()},
                             {"csrf_token", core::csrf_token(request)},
                             {"scripts", {"/static/js/planning.js"}}});
}

web::Response add_goal(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  FinancialGoal goal;
  if (request.method == "GET") {
    return context.web.render(request, "goals/add.html",
                              form_view(session, goal, "Add goal", money));
  }
  // Checked before the form is read, so a stale form changes nothing.
  if (auto stale = core::refuse_stale_form(request, request.url_for("goals.add"))) return *stale;
  // The status and start date are not taken from the form, so they are set after read_goal and
  // before the insert. The start date is the point from which is_on_track measures the expected
  // pace.
  const auto write = [&] {
    read_goal(request, goal, false);
    goal.status = "in_progress";
    goal.start_date = base::Clock::now_utc();
    goal.insert(session);
    // 0 is the id of a goal that was never stored, so finding it after the insert is treated as a
    // failed save.
    if (goal.id == 0) throw std::runtime_error("Failed to generate goal ID");
  };
  const auto refill = [&](const std::exception& error) {
    return context.web.render(request, "goals/add.html",
                              typed_form_view(session, goal, "Add goal", money, request, error));
  };
  return save_form(request, session,
                   goal_save("Financial goal added successfully!", "Error adding goal: ", request),
                   write, refill);
}

web::Response edit_goal(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  const auto id = request.int_arg("goal_id");
  auto goal = FinancialGoal::find(session, id);
  // Comes before the split by method, so showing and saving an unknown goal get the same answer.
  if (!goal)
    return core::record_not_found(request, "goal", "Goal", id, request.url_for("goals.index"));
  if (request.method == "GET") {
    return context.web.render(request, "goals/edit.html",
                              form_view(session, *goal, "Edit goal", money));
  }
  const std::string self = request.url_for("goals.edit", {{"goal_id", std::to_string(id)}});
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  // Copied before write can touch the goal. If the new name is accepted but the target amount is
  // refused, *goal already has the new name, while the refused form is still built from the stored
  // values with the typed ones on top.
  const FinancialGoal stored = *goal;
  const auto write = [&] {
    read_goal(request, *goal, true);
    goal->update(session);
  };
  const auto refill = [&](const std::exception& error) {
    return context.web.render(request, "goals/edit.html",
                              typed_form_view(session, stored, "Edit goal", money, request, error));
  };
  return save_form(
      request, session,
      goal_save("Financial goal updated successfully!", "Error updating goal: ", request), write,
      refill);
}

// Delete and progress: every error, an unknown id included, goes back to the list.
template <class Change>
web::Response change_goal(core::AppContext& context, web::Request& request, const char* failure,
                          const char* success, Change change) {
  // The change runs on a goal that was just loaded, and the commit comes after it. A change
  // refuses by throwing and leaves the commit to this function.
  db::Session session(context.database);
  const std::string list = request.url_for("goals.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  const auto id = request.int_arg("goal_id");
  try {
    auto goal = FinancialGoal::find(session, id);
    // Thrown rather than returned, so an unknown id takes the same path as other errors: rollback,
    // log entry and the message on the list.
    if (!goal) throw std::runtime_error("Goal " + std::to_string(id) + " not found");
    change(session, *goal);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string(failure) + error.what());
    // An error that belongs to no field gives an empty name, which is passed on as it is.
    // Otherwise the name is tied to the goal's id, because the list holds many goals and the field
    // name alone would not tell which row was refused.
    const std::string field = core::refused_field(error);
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(list),
                             std::string(failure) + error.what(),
                             field.empty() ? field : core::row_field(field, id));
  }
  return core::flash_redirect(request, success, "success", list);
}

// Going through change_goal means the goal is looked up first, so deleting one that is already
// gone reports "not found" instead of success.
web::Response remove_goal(core::AppContext& context, web::Request& request) {
  return change_goal(
      context, request, "Error deleting goal: ", "Financial goal deleted successfully!",
      [](db::Session& session, FinancialGoal& goal) { FinancialGoal::remove(session, goal.id); });
}

web::Response update_progress(core::AppContext& context, web::Request& request) {
  return change_goal(context, request,
                     "Error updating goal progress: ", "Goal progress updated successfully!",
                     [&request](db::Session& session, FinancialGoal& goal) {
                       // The posted amount replaces the old one and is not added to it: with
                       // 200.00 recorded, posting 50 leaves 50.00. A missing field counts as 0.
                       goal.current_amount = money_value(request.form.get("current_amount", "0"),
                                                         "Current amount", "current_amount");
                       // With a target of 500.00, an amount of 499.99 leaves the status alone and
                       // 500.00 completes the goal. A lower amount posted later does not reopen
                       // it; that takes the edit form.
                       if (goal.current_amount >= goal.target_amount) goal.status = "completed";
                       goal.update(session);
                     });
}

}  // namespace

// The page names are the ones url_for asks for, such as "goals.edit", and goal_id in the paths is
// the name the handlers pass to int_arg. Rename them together. Delete and progress take POST only,
// since they change data.
void register_goal_routes(core::AppContext& context, web::RouteGroup& goals) {
  add_page(context, goals, "/", {"GET"}, "index", goal_list);
  add_page(context, goals, "/add", {"GET", "POST"}, "add", add_goal);
  add_page(context, goals, "/edit/<int:goal_id>", {"GET", "POST"}, "edit", edit_goal);
  add_page(context, goals, "/delete/<int:goal_id>", {"POST"}, "delete", remove_goal);
  add_page(context, goals, "/update-progress/<int:goal_id>", {"POST"}, "update_progress",
           update_progress);
}

}  // namespace planning
