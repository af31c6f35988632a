// The income pages: list with totals, add, edit, the on/off switch and delete.

#include <array>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/signin/csrf.h"
#include "planning/forms.h"
#include "planning/income/income_labels.h"
#include "planning/income/income_schedule.h"
#include "planning/income/income_sources.h"
#include "planning/income/paydays.h"
#include "planning/routes.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"

namespace planning {
namespace {

// Frequency tokens are written with hyphens and the schedule types below with underscores; the two
// sets are compared as plain text elsewhere, so "bi-weekly" and "bi_weekly" are not
// interchangeable.
constexpr std::array<const char*, 5> kFrequencies = {"monthly", "semi-monthly", "bi-weekly",
                                                     "weekly", "yearly"};
constexpr std::array<std::pair<const char*, const char*>, 5> kScheduleTypes = {{
    {"fixed_day", "Same day each month"},
    {"nth_weekday", "A weekday of the month (e.g. last Friday)"},
    {"weekly", "Every week"},
    {"bi_weekly", "Every two weeks"},
    {"semi_monthly", "Two fixed days each month"},
}};
// The number is what gets stored as payment_nth. First to fourth exist for each weekday in every
// month, since even the shortest has 28 days; -1 is read by calculate_nth_weekday as the last one.
constexpr std::array<std::pair<int, const char*>, 5> kOccurrences = {
    {{1, "First"}, {2, "Second"}, {3, "Third"}, {4, "Fourth"}, {-1, "Last"}}};

std::string optional_number(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "";
}

// Marks an entry as selected when its value equals `selected` as text, so numbers must be turned
// into strings the same way on both sides: a stored payment_nth of -1 matches the entry built from
// std::to_string(-1).
nlohmann::json choices(const std::vector<std::pair<std::string, std::string>>& entries,
                       const std::string& selected) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [value, label] : entries) {
    list.push_back({{"value", value}, {"label", label}, {"selected", value == selected}});
  }
  return list;
}

// Builds the option lists for the schedule part of the form, each with the source's stored value
// preselected. The tokens come from the arrays above, so a new frequency or type must be added
// there to be offered.
nlohmann::json schedule_choices(const IncomeSource& source) {
  std::vector<std::pair<std::string, std::string>> frequencies, types, occurrences, weekdays,
      pair_days;
  for (const char* token : kFrequencies) frequencies.emplace_back(token, frequency_label(token));
  for (const auto& [token, label] : kScheduleTypes) types.emplace_back(token, label);
  for (const auto& [nth, label] : kOccurrences)
    occurrences.emplace_back(std::to_string(nth), label);
  // Weekday values run from 0 for Monday to 6 for Sunday, the numbering weekday_name and the
  // payday engine use.
  for (int d = 0; d < 7; ++d) weekdays.emplace_back(std::to_string(d), weekday_name(d));
  for (int d = 1; d <= 31; ++d) pair_days.emplace_back(std::to_string(d), pair_day_label(d));
  // -1 is IncomeSource::LAST_DAY, which pays on the 28th, 29th, 30th or 31st depending on the
  // month.
  pair_days.emplace_back("-1", "Last day of the month");
  return {{"frequencies", choices(frequencies, source.frequency)},
          {"schedule_types", choices(types, source.payment_schedule_type)},
          {"occurrences", choices(occurrences, optional_number(source.payment_nth))},
          {"weekdays", choices(weekdays, optional_number(source.payment_weekday))},
          {"pay_days_1", choices(pair_days, optional_number(source.pay_day_1))},
          {"pay_days_2", choices(pair_days, optional_number(source.pay_day_2))}};
}

// Gives both the list and the forms their view of a source. The plain `amount` suits an input
// field, while `amount_text` and `monthly_text` go through the login's money format for display.
nlohmann::json source_json(const IncomeSource& source, const base::Date& today,
                           const core::MoneyFormat& money) {
  // An inactive source gets no next payday, even when its schedule would yield one.
  const auto next = source.active ? source.get_next_payment_date(today) : std::nullopt;
  return {{"id", source.id},
          {"name", source.name},
          {"amount", source.amount.to_cents_string()},
          {"amount_text", money(source.amount)},
          {"monthly_text", money(source.monthly_amount())},
          {"description", core::text_or_absent(source.description.value_or(""))},
          {"notes", source.notes.value_or("")},
          {"frequency", source.frequency},
          {"frequency_label", frequency_label(source.frequency)},
          {"payment_schedule_type", source.payment_schedule_type},
          {"schedule", source.payment_schedule_description()},
          {"payment_day", optional_number(source.payment_day)},
          {"anchor_date", source.anchor_date ? base::format_date(*source.anchor_date) : ""},
          {"active", source.active},
          {"next_payday", core::text_or_absent(next ? short_date(*next) : "")},
          {"needs_anchor_hint", needs_anchor_hint(source)},
          {"choices", schedule_choices(source)}};
}

// Serves the first showing of the add and edit forms as well as the refill after a refused post,
// so both start from the same view.
nlohmann::json form_page(db::Session& session, const IncomeSource& source, const char* title,
                         const core::MoneyFormat& money) {
  return {{"title", title},
          {"income_source", source_json(source, base::Clock::today_local(), money)},
          {"categories", category_choices(session, source.category_id)},
          {"anchor_hint", ANCHOR_HINT},
          {"scripts", {"/static/js/planning.js"}}};
}

// A refused form as it was typed, over the stored (or, when adding, blank) source: its texts,
// its choices and its check box; a field the post left out (one the page hid) keeps its value.
// The line above the edit form keeps the stored schedule.
void show_typed_source(nlohmann::json& view, const web::Params& typed) {
  // A reference into the view, so the assignments below change the page's data in place.
  nlohmann::json& source = view["income_source"];
  for (const char* field :
       {"name", "amount", "description", "notes", "payment_day", "anchor_date"}) {
    if (typed.contains(field)) source[field] = typed.get(field);
  }
  // Browsers leave an unticked check box out of the post, so absence means off here and cannot
  // mean "keep the stored value" as it does for the text fields.
  source["active"] = typed.contains("active");
  nlohmann::json& choices = source["choices"];
  // Each pair names a list inside `choices` and the posted field that selects from it. Only the
  // first entry spells out std::pair; the braced ones after it take its type.
  for (const auto& [list, field] : {std::pair{"frequencies", "frequency"},
                                    {"schedule_types", "payment_schedule_type"},
                                    {"occurrences", "payment_nth"},
                                    {"weekdays", "payment_weekday"},
                                    {"pay_days_1", "pay_day_1"},
                                    {"pay_days_2", "pay_day_2"}}) {
    core::choose_typed(choices[list], typed, field);
  }
  core::choose_typed(view["categories"], typed, "category_id", "id");
}

// Name, amount, description, category, active and notes from the post; the schedule is
// resolved separately.
void read_fields(const web::Request& request, IncomeSource& source) {
  // Fills the source field by field and throws at the first bad one, so a refusal can leave it
  // partly changed; save keeps an untouched copy for that case.
  const std::string name = required_field(request, "name");
  if (base::trim(name).empty()) throw FormError("Enter a name for the income source.", "name");
  source.name = std::string(base::trim(name));
  source.amount = positive_money(required_field(request, "amount"), "Amount", "amount");
  source.description = optional_text(required_field(request, "description"));
  // Only checks that the field was posted. The value itself is set by ResolvedSchedule::apply_to,
  // because resolving may change it to agree with the schedule type.
  required_field(request, "frequency");
  source.notes = optional_text(required_field(request, "notes"));
  source.category_id = optional_whole(request.form.get("category_id"), "Category", "category_id");
  // A ticked box is recognised by its presence in the post; its value is not read.
  source.active = request.form.contains("active");
}

// Lists every source but adds only active ones to the totals. One `today` serves the rows and the
// next payday, so a request running over midnight cannot mix two dates.
web::Response income_list(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  const base::Date today = base::Clock::today_local();
  nlohmann::json rows = nlohmann::json::array();
  base::Decimal monthly(0);
  for (const auto& source : IncomeSource::load_all(session)) {
    rows.push_back(source_json(source, today, money));
    // Sums the unrounded monthly equivalents. An active weekly source of 100 adds 433, which makes
    // 5196 in the yearly total below.
    if (source.active) monthly += source.monthly_amount();
  }
  const auto next = get_next_payday(session, today);
  // Stays null when no active source has an upcoming payday, which lets the page tell that case
  // apart.
  nlohmann::json next_payday = nullptr;
  if (next) {
    next_payday = {{"date", short_date(next->date)},
                   {"source", next->source},
                   {"amount", money(next->amount)}};
  }
  return context.web.render(request, "income/index.html",
                            {{"title", "Income"},
                             {"income_sources", rows},
                             {"has_sources", !rows.empty()},
                             {"total_monthly_income", money(monthly)},
                             {"total_yearly_income", money(monthly * 12)},
                             {"next_payday", next_payday},
                             {"anchor_hint", ANCHOR_HINT},
                             {"csrf_token", core::csrf_token(request)},
                             {"scripts", {"/static/js/planning.js"}}});
}

// Shared by add and edit. Hands save_form two callbacks: `write` validates the post and stores it,
// and `refill` rebuilds the form around what the user typed.
web::Response save(core::AppContext& context, web::Request& request, db::Session& session,
                   IncomeSource& source, bool adding) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  const char* page = adding ? "income/add.html" : "income/edit.html";
  const char* title = adding ? "Add income source" : "Edit income source";
  // Copied before `write` can touch `source`. Both the kept anchor or pair and the refilled page
  // must come from the stored values, not from a half-read post.
  const IncomeSource stored = source;
  const FormSave form{
      .saved = adding ? "Income source added successfully!" : "Income source updated successfully!",
      .done = request.url_for("income.index")};
  const auto write = [&] {
    // The schedule is resolved first, so its error is the one reported when other fields are wrong
    // too. It is applied only after the remaining fields and the category have passed. When adding
    // there is nothing stored to fall back on, hence the null pointer.
    const ResolvedSchedule schedule = resolve_schedule(request.form, adding ? nullptr : &stored);
    read_fields(request, source);
    if (source.category_id) check_category(session, *source.category_id);
    schedule.apply_to(source);
    if (adding) {
      // Neither insert nor update commits, so this callback alone does not make the change
      // permanent.
      source.insert(session);
    } else {
      source.update(session);
    }
  };
  // Order matters: the view is built from the stored source, the typed values are laid over it,
  // and then the refused field is marked.
  const auto refill = [&](const std::exception& refusal) {
    nlohmann::json view = form_page(session, stored, title, money);
    show_typed_source(view, request.form);
    core::mark_refused(view, core::refused_field(refusal));
    return context.web.render(request, page, view);
  };
  return save_form(request, session, form, write, refill);
}

web::Response add_income_source(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  // A blank source supplies the form's starting choices through its defaults: monthly, fixed_day
  // and active.
  IncomeSource source;
  if (request.method == "GET") {
    return context.web.render(request, "income/add.html",
                              form_page(session, source, "Add income source", money));
  }
  // A stale form is answered here, before `save` reads or writes anything.
  if (auto stale = core::refuse_stale_form(request, request.url_for("income.add"))) return *stale;
  return save(context, request, session, source, true);
}

// Callers dereference the result without testing it, so they rely on found_or_404 not returning an
// empty optional for an unknown id.
std::optional<IncomeSource> source_or_404(db::Session& session, web::Request& request) {
  return core::found_or_404(IncomeSource::find(session, request.int_arg("id")));
}

web::Response edit_income_source(core::AppContext& context, web::Request& request) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  db::Session session(context.database);
  auto source = source_or_404(session, request);
  if (request.method == "GET") {
    return context.web.render(request, "income/edit.html",
                              form_page(session, *source, "Edit income source", money));
  }
  // A stale edit is sent back to this same source's form, not to the list.
  const std::string self = request.url_for("income.edit", {{"id", std::to_string(source->id)}});
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  return save(context, request, session, *source, false);
}

// The links, pointers and the row itself go through one session and are committed together, since
// IncomeSource::remove does not commit.
web::Response remove_income_source(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto source = source_or_404(session, request);
  const std::string list = request.url_for("income.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  IncomeSource::remove(session, source->id);
  session.commit();
  return core::flash_redirect(request, "Income source deleted successfully!", "success", list);
}

web::Response toggle_income_source(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  auto source = source_or_404(session, request);
  const std::string list = request.url_for("income.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  // Flips whatever is stored now, so posting twice restores the first state. The update rewrites
  // all columns from the row just loaded, leaving the schedule as it was.
  source->active = !source->active;
  source->update(session);
  session.commit();
  return core::flash_redirect(request,
                              std::string("Income source ") +
                                  (source->active ? "activated" : "deactivated") + " successfully!",
                              "success", list);
}

}  // namespace

// The endpoint names are used by url_for in the handlers, as in "income.index" and "income.edit",
// so renaming one means changing those calls. The path's `id` is what source_or_404 reads. Delete
// and toggle accept POST only, so merely opening a link does not change data.
void register_income_routes(core::AppContext& context, web::RouteGroup& income) {
  add_page(context, income, "/", {"GET"}, "index", income_list);
  add_page(context, income, "/add", {"GET", "POST"}, "add", add_income_source);
  add_page(context, income, "/edit/<int:id>", {"GET", "POST"}, "edit", edit_income_source);
  add_page(context, income, "/delete/<int:id>", {"POST"}, "delete", remove_income_source);
  add_page(context, income, "/toggle/<int:id>", {"POST"}, "toggle", toggle_income_source);
}

}  // namespace planning
