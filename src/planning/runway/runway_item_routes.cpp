// The lines of a runway period: add and edit forms, the enable switch and the status buttons
// (script calls answering the period's new figures), and delete.

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/signin/csrf.h"
#include "planning/forms.h"
#include "planning/runway/runway.h"
#include "planning/runway/runway_routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace planning {
namespace {

// Serves the form pages and script calls that change single runway lines. A handler opens its own
// database session, looks up the line or period and, on a post, checks the token before it changes
// anything, then commits before it answers. Field helpers throw FormError on bad input, and the
// refusal sends the typed values back to the form's own address, where item_form shows them again.
// The switch and the status buttons share item_answer, which reloads the period after the commit
// so that the figures hold the change.
constexpr std::array<const char*, 4> kItemTypes = {"income", "expense", "budget", "reserve"};

// The handlers that use this call it before the token check, so an unknown item_id in the address
// is answered as not found whatever token came with it.
RunwayItem item_or_404(db::Session& session, web::Request& request) {
  return core::found_or_404(RunwayItem::find(session, request.int_arg("item_id")));
}

// A script call carries the form token in the X-CSRF-Token header or as a form field.
bool script_token_ok(web::Request& request) {
  // The form token is tried first; the header decides when the form holds no valid one.
  if (core::check_csrf(request)) return true;
  return core::csrf_token_matches(request, request.header("X-CSRF-Token"));
}

// Turns "income" into "Income" for labels and messages. The first byte alone changes, and an empty
// text is returned as it is because it has no first letter to write to.
std::string capitalized(std::string text) {
  if (!text.empty()) text[0] = base::ascii_upper(text[0]);
  return text;
}

// Draws both forms: with `item` null it is the form for a new line of `period`, otherwise the edit
// form of that line. `item_type` comes separately because a new line has no stored type yet to
// preselect.
web::Response item_form(core::AppContext& context, web::Request& request, db::Session& session,
                        const RunwayPeriod& period, const RunwayItem* item,
                        const std::string& item_type) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  nlohmann::json types = nlohmann::json::array();
  for (const char* type : kItemTypes) {
    types.push_back(
        {{"value", type}, {"label", capitalized(type)}, {"selected", item_type == type}});
  }
  nlohmann::json view = {
      {"title", item ? "Edit line" : "Add line"},
      {"item", nullptr},
      {"period", {{"id", period.id}, {"name", period.name}}},
      {"item_type", item_type},
      {"item_types", types},
      {"all_periods", period_choices(RunwayPeriod::load_headers(session),
                                     item ? item->target_period_id : std::nullopt)},
      {"csrf_token", core::csrf_token(request)}};
  // These are the values of an empty new line. For an existing line the loop below overwrites them
  // from item_view, whose "amount" is the plain figure for an input, not the formatted
  // "amount_text".
  nlohmann::json fields = {{"name", ""}, {"due_date", ""}, {"amount", "0.00"}, {"notes", ""}};
  if (item) {
    view["item"] = item_view(*item, money, base::Clock::today_local());
    for (auto& [name, value] : fields.items()) value = view["item"][name];
    // The actual amount joins the fields for an existing line alone; new_item does not read one.
    fields["actual_amount"] = view["item"]["actual_amount"];
  }
  // This address must be built like the one in new_item and edit_item, since a refusal hands the
  // typed values over under that address.
  const std::string self =
      item ? request.url_for("runway.edit_item", {{"item_id", std::to_string(item->id)}})
           : request.url_for("runway.new_item", {{"period_id", std::to_string(period.id)}});
  const core::TypedForm refusal = core::take_typed_fields(request, self);
  // The two lists keep their choice inside their entries, so a refused choice is set there; the
  // plain fields are handled by show_typed_form.
  core::choose_typed(view["item_types"], refusal.fields, "item_type");
  core::choose_typed(view["all_periods"], refusal.fields, "target_period_id", "id");
  core::show_typed_form(view, refusal, std::move(fields));
  return context.web.render(request, "runway/edit_item.html", view);
}

// A refused line goes back to its form with what was typed, `field` marked.
web::Response refuse_item(web::Request& request, std::string message, const std::string& self,
                          const std::string& field) {
  // These must be the input names of the form. A name left out here would not be among the values
  // carried back, and the person would have to type that field again.
  static const std::vector<std::string> typed = {
      "name", "item_type", "due_date", "amount", "actual_amount", "notes", "target_period_id"};
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, typed),
                           std::move(message), field);
}

// The target period field: empty is none, otherwise an existing period's id.
std::optional<std::int64_t> read_target(db::Session& session, const web::Request& request) {
  const auto target =
      optional_whole(request.form.get("target_period_id"), "Target period", "target_period_id");
  // The check turns an unknown id into a FormError that names the field, so the caller's catch can
  // mark it on the form like any other bad value.
  if (target && !RunwayPeriod::find(session, *target)) {
    throw FormError("Target period " + std::to_string(*target) + " does not exist.",
                    "target_period_id");
  }
  return target;
}

web::Response new_item(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  if (request.method == "GET") {
    // The address may preselect a type, so "?type=income" opens the form on income; without it the
    // form opens on expense.
    return item_form(context, request, session, period, nullptr,
                     request.args.get("type", "expense"));
  }
  const std::string self =
      request.url_for("runway.new_item", {{"period_id", std::to_string(period.id)}});
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  RunwayItem item;
  item.period_id = period.id;
  // Nothing is written inside this block, so a FormError can return at once with no rollback. The
  // first bad value ends the reading: a wrong amount is reported before a wrong due date.
  try {
    item.item_type = request.form.get("item_type", "expense");
    item.amount = money_value(request.form.get("amount", "0"), "Amount", "amount");
    item.due_date = optional_date(request.form.get("due_date"), "Due date", "due_date");
    item.target_period_id = read_target(session, request);
  } catch (const FormError& error) {
    return refuse_item(request, std::string("Error adding item: ") + error.what(), self,
                       error.field());
  }
  item.name = std::string(base::trim(request.form.get("name")));
  item.notes = optional_text(std::string(base::trim(request.form.get("notes"))));
  // A new line has no earlier name to fall back on, so a name of nothing but spaces is refused
  // here, after the other fields have been read.
  if (item.name.empty()) return refuse_item(request, "Item name is required.", self, "name");
  item.insert(session);
  session.commit();
  return core::flash_redirect(request,
                              capitalized(item.item_type) + " \"" + item.name + "\" added.",
                              "success", period_url(request, period.id));
}

web::Response edit_item(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayItem item = item_or_404(session, request);
  if (request.method == "GET") {
    return item_form(context, request, session, period_or_404(session, item.period_id), &item,
                     item.item_type);
  }
  const std::string self =
      request.url_for("runway.edit_item", {{"item_id", std::to_string(item.id)}});
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  try {
    const std::string name(base::trim(request.form.get("name")));
    // A blank name keeps the stored one, unlike in new_item, where it is refused.
    if (!name.empty()) item.name = name;
    item.item_type = request.form.get("item_type", item.item_type);
    item.amount = money_value(request.form.get("amount", "0"), "Amount", "amount");
    item.actual_amount =
        optional_money(request.form.get("actual_amount"), "Actual amount", "actual_amount");
    item.due_date = optional_date(request.form.get("due_date"), "Due date", "due_date");
    item.notes = optional_text(std::string(base::trim(request.form.get("notes"))));
    item.target_period_id = read_target(session, request);
  } catch (const FormError& error) {
    return refuse_item(request, std::string("Error updating item: ") + error.what(), self,
                       error.field());
  }
  // The fields above changed just the copy in memory. The row is written once all of them have
  // been read, so a refusal halfway leaves the stored line as it was.
  item.update(session);
  session.commit();
  return core::flash_redirect(request, "Item updated.", "success",
                              period_url(request, item.period_id));
}

// The answer of the switch and the status buttons.
web::Response item_answer(db::Session& session, const RunwayItem& item) {
  // The period is loaded afresh by the line's period_id, so callers must have updated and
  // committed the line first, or the figures would not show the change.
  nlohmann::json answer =
      period_figures(period_or_404(session, item.period_id), base::Clock::today_local());
  answer["success"] = true;
  answer["is_enabled"] = item.is_enabled;
  answer["status"] = item.status;
  return web::Response::json(answer);
}

web::Response toggle_item(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayItem item = item_or_404(session, request);
  if (!script_token_ok(request)) {
    return core::refuse_form(request, core::RefusalAnswer::to_script(), core::kPageExpired);
  }
  // The switch flips the stored value and takes none from the call, so sending the same call twice
  // brings the line back to where it started.
  item.is_enabled = !item.is_enabled;
  item.update(session);
  session.commit();
  return item_answer(session, item);
}

web::Response update_item_status(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayItem item = item_or_404(session, request);
  if (!script_token_ok(request)) {
    return core::refuse_form(request, core::RefusalAnswer::to_script(), core::kPageExpired);
  }
  std::string status = request.form.get("status");
  const nlohmann::json& body = request.json();
  // A "status" in a JSON body wins over the form field. One that is not a string becomes empty,
  // which the check below refuses.
  if (body.is_object() && body.contains("status")) {
    status = body["status"].is_string() ? body["status"].get<std::string>() : "";
  }
  // item_view compares against these same three words for its done, skipped and pending flags, so
  // a new status has to be added in both places.
  if (status != "pending" && status != "done" && status != "skipped") {
    return core::refuse_form(request, core::RefusalAnswer::to_script(), "Invalid status");
  }
  item.status = status;
  item.update(session);
  session.commit();
  return item_answer(session, item);
}

web::Response delete_item(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const RunwayItem item = item_or_404(session, request);
  // The line is held as a copy, so its period and name are still there for the redirect and the
  // message after the row is removed.
  const std::string page = period_url(request, item.period_id);
  if (auto stale = core::refuse_stale_form(request, page)) return *stale;
  RunwayItem::remove(session, item.id);
  session.commit();
  return core::flash_redirect(request, "Item \"" + item.name + "\" deleted.", "success", page);
}

}  // namespace

// The names given here are the ones url_for is asked for, as in "runway.edit_item", so renaming
// one means changing those calls too. The switch, the status buttons and delete accept POST alone,
// as they change data without a form page of their own.
void register_runway_item_routes(core::AppContext& context, web::RouteGroup& runway) {
  add_runway_route(context, runway, "/item/new/<int:period_id>", {"GET", "POST"}, "new_item",
                   new_item);
  add_runway_route(context, runway, "/item/<int:item_id>/edit", {"GET", "POST"}, "edit_item",
                   edit_item);
  add_runway_route(context, runway, "/item/<int:item_id>/toggle", {"POST"}, "toggle_item",
                   toggle_item);
  add_runway_route(context, runway, "/item/<int:item_id>/status", {"POST"}, "update_item_status",
                   update_item_status);
  add_runway_route(context, runway, "/item/<int:item_id>/delete", {"POST"}, "delete_item",
                   delete_item);
}

}  // namespace planning
