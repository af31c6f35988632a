// The runway periods: the list with today's balance and money per day, the period page, the
// period form with its next-payday preset, and generating, filling, syncing and closing.

#include "planning/runway/runway_routes.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "base/plural.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/records/category.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "ledger/categories/category_spending.h"
#include "planning/forms.h"
#include "planning/runway/credit_cards.h"
#include "planning/runway/runway.h"
#include "planning/runway/runway_filling.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace planning {
namespace {

// Serves the runway list, the period page and its form, and the posted actions on periods.
// Handlers load RunwayPeriod records and turn them into JSON views for the templates, with
// period_view and typed_lines supplying much of the period page. Generating, filling, syncing and
// closing are done by functions that do not commit, so the handler commits after them and picks
// its message from their result. Posted forms pass the stale-form check before anything changes,
// and bad input returns to its form. Helpers after the unnamed namespace are shared with the line
// routes, and add_runway_route puts the login check before a handler.
constexpr const char* kClosedWarning =
    "This period was closed. Changing the starting balance may invalidate the reconciliation — "
    "re-close this period to correct it.";

// Where today stands in the period, as the money per day is worked out over it: the days left
// of a running period, the whole length of one still to come.
std::string days_note(const RunwayPeriod& period, const base::Date& today) {
  // Future and past are settled first, so the last return is reached for a period that holds
  // today. On 10 March a period starting on 15 March begins with "Starts in 5 days".
  if (period.is_future(today)) {
    return "Starts in " + base::count_of(base::days_between(today, period.start_date), "day") +
           " · " + base::count_of(period.total_days(), "day") + " long";
  }
  if (period.is_past(today)) return "Ended on " + short_date(period.end_date);
  return std::to_string(period.days_remaining(today)) + " of " +
         base::count_of(period.total_days(), "day") + " left, today included";
}

// Builds what the templates show of one period, for a list row as well as for the page. Money
// leaves here as finished text in the person's format, which a template cannot compare, so the
// tests it needs travel beside it as flags such as living_negative and has_pending_reserves.
nlohmann::json period_view(const RunwayPeriod& period, const core::MoneyFormat& money,
                           const base::Date& today) {
  const base::Decimal living = period.living_money();
  // The adjustment line itself is the mark of a closed period: a null pointer here gives
  // is_reconciled as false. The pointer is used just while `period` is alive.
  const RunwayItem* adjustment = period.reconciliation_item();
  nlohmann::json view = {{"id", period.id},
                         {"name", period.name},
                         {"start_date", base::format_date(period.start_date)},
                         {"end_date", base::format_date(period.end_date)},
                         {"start_text", short_date(period.start_date)},
                         {"end_text", short_date(period.end_date)},
                         {"notes", period.notes.value_or("")},
                         {"starting_balance", money(period.starting_balance)},
                         {"total_days", period.total_days()},
                         {"days_remaining", period.days_remaining(today)},
                         {"days_note", days_note(period, today)},
                         {"total_income", money(period.total_income())},
                         {"total_expenses", money(period.total_expenses())},
                         {"total_budget", money(period.total_budget())},
                         {"total_reserves", money(period.total_reserves())},
                         {"pending_reserves", money(period.pending_reserves())},
                         {"has_pending_reserves", !period.pending_reserves().is_zero()},
                         {"living_money", money(living)},
                         {"dollars_per_day", money(period.dollars_per_day(today))},
                         {"living_negative", living.is_negative()},
                         {"is_current", period.is_current(today)},
                         {"is_future", period.is_future(today)},
                         {"is_past", period.is_past(today)},
                         {"is_reconciled", adjustment != nullptr},
                         {"line_count", period.items.size()}};
  if (adjustment) {
    // The "reconciliation" key exists only for a closed period, so a template has to test
    // is_reconciled first. The direction is read from the line's type: a reserve takes money away
    // and stands for overspending.
    view["reconciliation"] = {{"id", adjustment->id},
                              {"overspent", adjustment->item_type == "reserve"},
                              {"amount", money(adjustment->effective_amount())},
                              {"notes", adjustment->notes.value_or("")}};
  }
  return view;
}

// The person's currency symbol, which the lines' notes are written in.
std::string currency_of(core::AppContext& context, web::Request& request) {
  return core::money_format(context.login, request).symbol();
}

// Today's balance and money per day, for a period that holds today.
void add_today_figures(nlohmann::json& view, db::Session& session, const RunwayPeriod* current,
                       const core::MoneyFormat& money, const base::Date& today) {
  // Both keys are set to null first, so the template finds them even when there is no current
  // period.
  view["current_balance"] = nullptr;
  view["actual_per_day"] = nullptr;
  if (!current) return;
  // These figures come from the real account balance, whereas period_view's dollars_per_day comes
  // from the period's own plan. The two can differ, and the page is given both.
  const base::Decimal balance = account_balance(session);
  view["current_balance"] = money(balance);
  const int days = current->days_remaining(today);
  // The test keeps a count of zero out of the division. The result is rounded half up to cents:
  // 100.00 over 7 days is 14.2857 and shows as 14.29.
  if (days > 0) view["actual_per_day"] = money(balance.divide(days, 2, base::RoundingMode::HalfUp));
}

web::Response runway_page(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  // Today is read once and passed on, so the rows, the current period and the money per day agree
  // even when midnight passes during the request.
  const base::Date today = base::Clock::today_local();
  const core::MoneyFormat money = core::money_format(context.login, request);
  const auto periods = RunwayPeriod::load_all(session);
  nlohmann::json rows = nlohmann::json::array();
  // The rows run in the reverse of the order in which load_all gives the periods.
  for (auto it = periods.rbegin(); it != periods.rend(); ++it) {
    rows.push_back(period_view(*it, money, today));
  }
  // This points into `periods`, or is null when no period holds today, so the vector must stay
  // unchanged and alive until the figures below are built.
  const RunwayPeriod* current = current_period(periods, today);
  nlohmann::json view = {{"title", "Runway"},
                         {"periods", rows},
                         {"has_periods", !periods.empty()},
                         {"current_period", nullptr},
                         {"csrf_token", core::csrf_token(request)},
                         {"scripts", {"/static/js/planning.js"}}};
  // The count field starts at 3, the same number generate_multiple_periods uses when the field is
  // not sent. After a refused count the typed value comes back here, because that handler refuses
  // to this same address.
  core::show_typed_form(view, core::take_typed_fields(request, request.url_for("runway.index")),
                        {{"count", "3"}});
  if (current) view["current_period"] = period_view(*current, money, today);
  add_today_figures(view, session, current, money, today);
  return context.web.render(request, "runway/index.html", view);
}

// Lines of one type for the page: dated lines first by date, then by sort order.
nlohmann::json typed_lines(const RunwayPeriod& period, std::string_view type,
                           const core::MoneyFormat& money, const base::Date& today) {
  std::vector<const RunwayItem*> lines;
  for (const auto& item : period.items) {
    // The closing adjustment is left out of the lists, as period_view hands it to the page
    // separately under "reconciliation".
    if (item.item_type == type && !item.is_reconciliation()) lines.push_back(&item);
  }
  if (type == "budget") {
    // Budget lines go by name and ignore dates and sort order. The comparison is by plain
    // characters, so capital letters come before small ones; equal names keep the order they have
    // in the period.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RunwayItem* a, const RunwayItem* b) { return a->name < b->name; });
  } else {
    std::stable_sort(lines.begin(), lines.end(), [](const RunwayItem* a, const RunwayItem* b) {
      // A line with a date goes before one without. Lines due on 5 March, on no date and on 3
      // March therefore come out as 3 March, 5 March, no date.
      if (a->due_date.has_value() != b->due_date.has_value()) return a->due_date.has_value();
      // Both lines have a date or neither has by now, and two missing dates compare equal, so
      // whenever this test holds there are two dates to read. Equal or missing dates fall through
      // to the sort order.
      if (a->due_date != b->due_date) return *a->due_date < *b->due_date;
      return a->sort_order < b->sort_order;
    });
  }
  nlohmann::json rows = nlohmann::json::array();
  for (const RunwayItem* item : lines) rows.push_back(item_view(*item, money, today));
  return rows;
}

// Each budget line's category subtree: the linked budget's category, else the category named
// like the line (ignoring case).
std::map<std::int64_t, std::vector<std::int64_t>> budget_line_categories(
    db::Session& session, const RunwayPeriod& period) {
  std::map<std::int64_t, std::vector<std::int64_t>> subtrees;
  // `by_id` holds pointers into this vector, so it must not be changed while the map is in use.
  // The alphabetical order also decides which category wins when a line is matched by name.
  const auto categories = core::Category::get_alphabetical(session);
  std::map<std::int64_t, std::vector<std::int64_t>> children;
  std::map<std::int64_t, const core::Category*> by_id;
  for (const auto& category : categories) {
    by_id[category.id] = &category;
    if (category.parent_category_id) children[*category.parent_category_id].push_back(category.id);
  }
  auto subtree = [&children](std::int64_t root) {
    std::vector<std::int64_t> ids{root};
    for (std::size_t at = 0; at < ids.size() && ids.size() <= children.size() + 1; ++at) {
      const auto below = children.find(ids[at]);
      if (below == children.end()) continue;
      for (const auto id : below->second) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
    }
    return ids;
  };
  const auto budgets = Budget::load_all(session);
  for (const auto& item : period.items) {
    if (item.item_type != "budget" || item.is_reconciliation()) continue;
    std::optional<std::int64_t> category;
    if (item.budget_id) {
      for (const auto& budget : budgets) {
        // A linked budget counts only if its category is among those loaded. Otherwise `category`
        // stays empty and the line gets its second chance by name below.
        if (budget.id == *item.budget_id && by_id.contains(budget.category_id))
          category = budget.category_id;
      }
    }
    if (!category) {
      // The name is folded once, outside the loop, and compared with the folded name of the
      // categories, so a line "groceries" finds the category "Groceries". The first match in
      // alphabetical order is taken.
      const std::string wanted = base::case_fold(item.name);
      for (const auto& candidate : categories) {
        if (base::case_fold(candidate.name) == wanted) {
          category = candidate.id;
          break;
        }
      }
    }
    // The result is keyed by the line's id, not the category's. A line that matched no category
    // gets no entry, which add_actual_spending reads as having no figure to show.
    if (category) subtrees[item.id] = subtree(*category);
  }
  return subtrees;
}

// Adds the money really spent to the budget lines already built for the page. It gathers the
// categories of the lines, asks the ledger for them in one call over the period's dates, then adds
// up each line's share from that answer. `lines` is changed in place.
void add_actual_spending(db::Session& session, const RunwayPeriod& period, nlohmann::json& lines,
                         const core::MoneyFormat& money) {
  const auto subtrees = budget_line_categories(session, period);
  std::vector<std::int64_t> all_ids;
  for (const auto& [item, ids] : subtrees) all_ids.insert(all_ids.end(), ids.begin(), ids.end());
  // Two lines can cover the same category, and unique removes just neighbouring repeats, so the
  // sort has to come first. With one line covering 1 and 2 and another covering 2, the list 1, 2,
  // 2 is asked for as 1, 2.
  std::sort(all_ids.begin(), all_ids.end());
  all_ids.erase(std::unique(all_ids.begin(), all_ids.end()), all_ids.end());
  const auto spent =
      ledger::get_category_spending_breakdown(session, all_ids, period.start_date, period.end_date);
  for (auto& line : lines) {
    const auto found = subtrees.find(line["id"].get<std::int64_t>());
    // A line without a matched category keeps no "_actual_spending" key at all, which differs from
    // a matched line with no spending, whose total is zero.
    if (found == subtrees.end()) continue;
    base::Decimal total = base::Decimal::from_cents(0);
    for (const auto id : found->second) {
      // A category without spending may be absent from the answer and then adds nothing. A
      // category shared by two lines counts in full in both, so these totals must not be added
      // together across lines.
      if (const auto s = spent.find(id); s != spent.end()) total += s->second;
    }
    line["_actual_spending"] = money(total);
  }
}

// Turns the card entries of a period into text for the page: one group for each card with its own
// charges, payments and net, then the totals over the groups. The nets come from the summary's own
// methods, so the rule for their sign lives there and not here.
nlohmann::json card_summary_view(const PeriodCardSummary& summary, const core::MoneyFormat& money) {
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& group : summary.by_card) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& entry : group.entries) {
      entries.push_back({{"id", entry.id},
                         {"date", short_date(entry.entry_date)},
                         {"is_charge", entry.is_charge()},
                         {"entry_type", entry.entry_type},
                         {"amount", money(entry.amount)},
                         {"description", entry.description.value_or("")}});
    }
    // A group may come without a card record or a card id. Both keys are still present, as null,
    // so the template can test them; the balance is filled in below when the record is there.
    nlohmann::json view = {{"card_name", group.card_name},
                           {"card_id", group.card_id ? nlohmann::json(*group.card_id) : nullptr},
                           {"charges", money(group.charges)},
                           {"payments", money(group.payments)},
                           {"net", money(group.net())},
                           {"entries", entries},
                           {"card", nullptr}};
    if (group.card) view["card"] = {{"balance", money(group.card->current_balance)}};
    groups.push_back(view);
  }
  return {{"total_charges", money(summary.total_charges)},
          {"total_payments", money(summary.total_payments)},
          {"net", money(summary.net())},
          {"has_entries", !summary.entries.empty()},
          {"by_card", groups}};
}

web::Response view_period(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const base::Date today = base::Clock::today_local();
  const core::MoneyFormat money = core::money_format(context.login, request);
  const RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  nlohmann::json budget_items = typed_lines(period, "budget", money, today);
  // The spending must be added before the view is built, because the view and its "budget" section
  // each take their own copy of these lines. Added later, it would show in neither.
  add_actual_spending(session, period, budget_items, money);
  nlohmann::json cards = nlohmann::json::array();
  for (const auto& card : CreditCard::load_all(session)) {
    // Despite the key "all_cards" in the view, an inactive card is left out of this list.
    if (card.is_active) cards.push_back({{"id", card.id}, {"name", card.name}});
  }
  const nlohmann::json income_items = typed_lines(period, "income", money, today);
  const nlohmann::json expense_items = typed_lines(period, "expense", money, today);
  const nlohmann::json reserve_items = typed_lines(period, "reserve", money, today);
  // Gives the four kinds of line the same shape, so one piece of template can draw them, each with
  // its own title and its own text for an empty list.
  auto section = [](const char* type, const char* title, const char* empty,
                    const nlohmann::json& lines) {
    return nlohmann::json{
        {"lines_type", type}, {"lines_title", title}, {"lines_empty", empty}, {"lines", lines}};
  };
  nlohmann::json view = {
      // The page's own name first: the assistant knows the page by it.
      {"title", "Runway · " + period.name},
      {"period", period_view(period, money, today)},
      {"income_items", income_items},
      {"expense_items", expense_items},
      {"budget_items", budget_items},
      {"reserve_items", reserve_items},
      {"sections",
       {section("income", "Income", "No income expected in this period.", income_items),
        section("expense", "Bills and expenses", "No bills in this period.", expense_items),
        section("budget", "Budgets", "No budget lines in this period.", budget_items),
        section("reserve", "Reserves", "Nothing set aside in this period.", reserve_items)}},
      {"cc_summary", card_summary_view(get_period_summary(session, period.id), money)},
      {"all_cards", cards},
      {"all_periods", period_choices(RunwayPeriod::load_headers(session), period.id)},
      {"csrf_token", core::csrf_token(request)},
      {"scripts", {"/static/js/planning.js", "/static/js/runway.js"}}};
  // The closing form sits on this page, so a balance refused by the close handler, which sends the
  // person back to this address, is shown again here.
  core::show_typed_form(view, core::take_typed_fields(request, period_url(request, period.id)),
                        {{"actual_balance", ""}});
  // For a period that does not hold today a null is passed, which leaves today's balance and the
  // money per day as null.
  add_today_figures(view, session, period.is_current(today) ? &period : nullptr, money, today);
  return context.web.render(request, "runway/period.html", view);
}

// Draws the form for a new period when `period` is null and for an existing one otherwise. The
// dates and the balance are passed apart from the record because a new period has none: new_period
// proposes them, while edit_period passes the stored ones.
web::Response period_form(core::AppContext& context, web::Request& request,
                          const RunwayPeriod* period, const base::Date& start,
                          const base::Date& end, const base::Decimal& balance) {
  nlohmann::json view = {{"title", period ? "Edit period" : "New period"},
                         {"period", nullptr},
                         {"csrf_token", core::csrf_token(request)},
                         {"scripts", {"/static/js/runway.js"}}};
  if (period) view["period"] = {{"id", period->id}};
  const std::string self =
      period ? request.url_for("runway.edit_period", {{"period_id", std::to_string(period->id)}})
             : request.url_for("runway.new_period");
  // The values given here fill the first showing of the form. After a refusal to this same
  // address, what the person typed is shown in their place.
  core::show_typed_form(view, core::take_typed_fields(request, self),
                        {{"name", period ? period->name : ""},
                         {"start_date", base::format_date(start)},
                         {"end_date", base::format_date(end)},
                         {"starting_balance", balance.to_cents_string()},
                         {"notes", period ? period->notes.value_or("") : ""}});
  return context.web.render(request, "runway/edit_period.html", view);
}

// The fields of the period form that come back as typed after a refusal.
const std::vector<std::string> kPeriodFields = {"name", "start_date", "end_date",
                                                "starting_balance", "notes"};

// Sends a bad field back to the period form with that field marked. `failure` is put straight
// before the error's text, so it has to end with a space, as in "Error creating period: ".
web::Response refuse_period(web::Request& request, const char* failure, const FormError& error,
                            const std::string& self) {
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, kPeriodFields),
                           failure + std::string(error.what()), error.field());
}

// Reversed dates are a fault between two fields that are each readable, so no FormError arises for
// them and the handlers test for it themselves. The end date is the field that gets marked.
web::Response refuse_reversed_dates(web::Request& request, const std::string& self) {
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, kPeriodFields),
                           "End date must be after start date.", "end_date");
}

// Holds the parsed form apart from the record, so that a field that cannot be read leaves the
// period in memory untouched.
struct PeriodFields {
  std::string name;
  base::Date start{};
  base::Date end{};
  base::Decimal balance;
  std::optional<std::string> notes;
};

// Reads the fields in order and throws FormError at the first bad one, so a wrong start date is
// reported before a wrong balance. An empty name is passed on as it is, because the two callers
// treat it differently.
PeriodFields read_period_fields(const web::Request& request) {
  PeriodFields fields;
  fields.name = std::string(base::trim(request.form.get("name")));
  fields.start = date_value(request.form.get("start_date"), "Start date", "start_date");
  fields.end = date_value(request.form.get("end_date"), "End date", "end_date");
  fields.balance = money_value(request.form.get("starting_balance", "0"), "Starting balance",
                               "starting_balance");
  fields.notes = optional_text(std::string(base::trim(request.form.get("notes"))));
  return fields;
}

web::Response new_period(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::string self = request.url_for("runway.new_period");
  if (request.method == "GET") {
    const auto last = RunwayPeriod::find_last_ending(session);
    // The proposal follows on from the period that ends last: the next day, 14 days counting both
    // ends, and that period's living money as the starting balance. After one ending on 31 January
    // it offers 1 to 14 February. Without any period it starts today with a balance of zero.
    const base::Date start = last ? base::add_days(last->end_date, 1) : base::Clock::today_local();
    return period_form(context, request, nullptr, start, base::add_days(start, 13),
                       last ? last->living_money() : base::Decimal::from_cents(0));
  }
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  RunwayPeriod period;
  try {
    const PeriodFields fields = read_period_fields(request);
    // Only an end before the start is refused, so equal dates pass. The return leaves before
    // anything has been written to the session.
    if (fields.end < fields.start) return refuse_reversed_dates(request, self);
    // A new period left without a name gets one made from its two dates.
    period.name = fields.name.empty() ? period_name(fields.start, fields.end) : fields.name;
    period.start_date = fields.start;
    period.end_date = fields.end;
    period.starting_balance = fields.balance;
    period.notes = fields.notes;
    // The insert and the commit stand inside the try block, so a FormError from either is rolled
    // back and shown on the form like a bad field.
    period.insert(session);
    session.commit();
  } catch (const FormError& error) {
    session.rollback();
    return refuse_period(request, "Error creating period: ", error, self);
  }
  return core::flash_redirect(request, "Period \"" + period.name + "\" created successfully!",
                              "success", period_url(request, period.id));
}

web::Response edit_period(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  if (request.method == "GET") {
    return period_form(context, request, &period, period.start_date, period.end_date,
                       period.starting_balance);
  }
  const std::string self =
      request.url_for("runway.edit_period", {{"period_id", std::to_string(period.id)}});
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  // Both values have to be taken before the form overwrites the record, since the warning after
  // the save compares the old state with the new.
  const bool was_closed = period.is_reconciled();
  const base::Decimal old_balance = period.starting_balance;
  try {
    const PeriodFields fields = read_period_fields(request);
    if (fields.end < fields.start) return refuse_reversed_dates(request, self);
    // An empty name keeps the old one here, even when the dates change; new_period makes a name
    // from the dates instead.
    if (!fields.name.empty()) period.name = fields.name;
    period.start_date = fields.start;
    period.end_date = fields.end;
    period.starting_balance = fields.balance;
    period.notes = fields.notes;
    period.update(session);
    session.commit();
  } catch (const FormError& error) {
    session.rollback();
    return refuse_period(request, "Error updating period: ", error, self);
  }
  // Closing fits the adjustment to the living money of that moment, so a later change of the
  // starting balance can break the match with the bank. The warning comes on top of the success
  // message and does not stop the save. A changed date or name alone does not raise it.
  if (was_closed && period.starting_balance != old_balance) {
    web::flash(request, kClosedWarning, "warning");
  }
  return core::flash_redirect(request, "Period updated successfully!", "success",
                              period_url(request, period.id));
}

web::Response delete_period(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  const std::string list = request.url_for("runway.index");
  // A stale form goes back to the period's own page, which still exists then. After a removal the
  // redirect has to go to the list instead.
  if (auto stale = core::refuse_stale_form(request, period_url(request, period.id))) return *stale;
  RunwayPeriod::remove(session, period.id);
  session.commit();
  return core::flash_redirect(request, "Period \"" + period.name + "\" deleted.", "success", list);
}

// Proposes the dates of the next period from the paydays and changes nothing. Failures come back
// as JSON with "success" false and an error text, so the calling script has to look at that field.
web::Response api_next_payday(core::AppContext& context, web::Request&) {
  db::Session session(context.database);
  const auto last = RunwayPeriod::find_last_ending(session);
  // The search looks strictly after this day. With a last period it begins on the day after its
  // end; with none, yesterday is used so that a payday falling today still counts.
  const base::Date reference =
      last ? last->end_date : base::add_days(base::Clock::today_local(), -1);
  const auto sources = IncomeSource::load_active(session);
  const auto first = find_next_payday(sources, reference);
  if (!first) {
    return web::Response::json(
        {{"success", false}, {"error", "No active income sources with payment schedules found"}});
  }
  // Searching after the first payday skips another source that pays on that same day, so the
  // proposed period cannot come out empty.
  const auto second = find_next_payday(sources, first->date);
  if (!second) {
    return web::Response::json(
        {{"success", false}, {"error", "Could not find a second payday to determine period end"}});
  }
  // The period is proposed from the first payday to the day before the second, so the second pay
  // falls outside it. With paydays on 15 and 29 March the suggestion is 15 to 28 March.
  return web::Response::json(
      {{"success", true},
       {"start_payday", base::format_date(first->date)},
       {"start_source", first->source},
       {"start_amount", first->amount.to_double()},
       {"end_payday", base::format_date(second->date)},
       {"end_source", second->source},
       {"suggested_start", base::format_date(first->date)},
       {"suggested_end", base::format_date(base::add_days(second->date, -1))}});
}

web::Response generate_multiple_periods(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::string list = request.url_for("runway.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  int count = 3;
  try {
    if (const auto posted = request.form.find("count")) {
      // The number is held to its range while still 64 bits wide and narrowed to int afterwards,
      // so a huge entry cannot wrap round. An entry of 0 becomes 1 and one of 50 becomes 12; text
      // that is no whole number is refused instead.
      count = int(std::clamp<std::int64_t>(whole_value(*posted, "Count", "count"), 1,
                                           MAX_GENERATED_PERIODS));
    }
  } catch (const FormError& error) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(list, {"count"}),
                             std::string("Error generating periods: ") + error.what(),
                             error.field());
  }
  const GenerateResult result = generate_periods(session, count, currency_of(context, request));
  // Generation continues from an existing period, so without one there is nothing to start from.
  // The handler leaves here before the commit.
  if (!result.had_periods) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(list, {}, "warning"),
                             "Create at least one period first before generating multiple.");
  }
  // Stopping early is not a failure: the periods made before an overlap or the last date are kept.
  // The messages below are therefore independent, and one request can show both why it stopped and
  // what it made.
  session.commit();
  if (!result.overlap_name.empty()) {
    web::flash(request,
               "Period " + result.overlap_name + " would overlap with \"" + result.overlap_with +
                   "\". Stopping.",
               "warning");
  }
  if (result.past_last_date) {
    web::flash(request, "Periods cannot go past 9999-12-31. Stopping.", "warning");
  }
  if (!result.created.empty()) {
    web::flash(request,
               "Generated " + std::to_string(result.created.size()) + " periods through " +
                   result.created.back() + ".",
               "success");
  }
  return web::Response::redirect(list);
}

web::Response populate_period(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  const std::string page = period_url(request, period.id);
  if (auto stale = core::refuse_stale_form(request, page)) return *stale;
  // The currency goes into the sources because the notes of budget lines are written in it. The
  // lines already in the period are not added again, so a second run with unchanged sources
  // reports nothing new.
  const int added = populate_period_items(
      session, period, RunwaySources::load(session, currency_of(context, request)));
  session.commit();
  if (added == 0) {
    return core::flash_redirect(request, "No new items to add for this period.", "info", page);
  }
  return core::flash_redirect(
      request, "Added " + std::to_string(added) + " items (income, bills, and budget categories).",
      "success", page);
}

web::Response sync_amounts(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  const std::string page = period_url(request, period.id);
  if (auto stale = core::refuse_stale_form(request, page)) return *stale;
  const int changed =
      sync_period(session, period, RunwaySources::load(session, currency_of(context, request)));
  session.commit();
  // The sync may have changed amounts under a period whose adjustment was worked out from the old
  // ones, so a closed period gets the warning. With no line changed the adjustment still fits and
  // nothing is said.
  if (changed > 0 && period.is_reconciled()) web::flash(request, kClosedWarning, "warning");
  if (changed == 0) {
    return core::flash_redirect(request, "All linked items are already in sync.", "info", page);
  }
  return core::flash_redirect(
      request, "Updated " + std::to_string(changed) + " item(s) to match current bill amounts.",
      "success", page);
}

// Syncs the open periods and passes living money on from period to period. This is the step the
// message after closing points to, because closing one period does not touch the starting balances
// of later ones.
web::Response sync_all(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::string list = request.url_for("runway.index");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  const SyncAllResult result = sync_all_periods(session, currency_of(context, request));
  session.commit();
  // A count of zero is left out, so the message names just what changed: "2 item(s) and 1 starting
  // balance(s)", or one of the two alone. With neither, the message says so and `parts[0]` is not
  // reached.
  std::vector<std::string> parts;
  if (result.items > 0) parts.push_back(std::to_string(result.items) + " item(s)");
  if (result.balances > 0)
    parts.push_back(std::to_string(result.balances) + " starting balance(s)");
  if (parts.empty()) {
    return core::flash_redirect(request, "All periods already in sync.", "info", list);
  }
  const std::string joined = parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0];
  return core::flash_redirect(request, "Synced " + joined + " across all periods.", "success",
                              list);
}

// Closes a period against the balance typed on its page. The balance is read before close_period
// is called, so a bad entry returns with the old adjustment in place.
web::Response close(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  const std::string page = period_url(request, period.id);
  if (auto stale = core::refuse_stale_form(request, page)) return *stale;
  base::Decimal actual;
  try {
    actual =
        money_value(request.form.get("actual_balance", "0"), "Actual balance", "actual_balance");
  } catch (const FormError& error) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(page, {"actual_balance"}),
                             std::string("Error closing period: ") + error.what(), error.field());
  }
  const CloseResult result = close_period(session, period, actual, currency_of(context, request));
  session.commit();
  // The difference is the planned living money minus the real balance, so zero means the plan was
  // met to the cent.
  if (result.difference.is_zero()) {
    return core::flash_redirect(request,
                                "Period closed. No adjustment needed - projection matched actual!",
                                "success", page);
  }
  // The size is shown without its sign, as the messages below write the sign themselves.
  const std::string size = core::money_format(context.login, request)(result.difference.abs());
  const std::string cascade =
      "Return to Runway and click \"Sync All\" to cascade to future periods.";
  // More planned than really there means overspending, so the sign turns round in the message.
  // With a living money of 500.00 and a balance of 450.00 the difference is 50.00 and the
  // adjustment reads -50.00; with a balance of 520.00 it is -20.00 and reads +20.00.
  if (result.difference > 0) {
    return core::flash_redirect(request,
                                "Period closed. Adjustment: -" + size + " (overspent). " + cascade,
                                "warning", page);
  }
  return core::flash_redirect(request,
                              "Period closed. Adjustment: +" + size + " (underspent). " + cascade,
                              "success", page);
}

}  // namespace

// The one place that builds a period page's address. Refusals and the page itself must use the
// same address for typed values to come back, so both go through here.
std::string period_url(web::Request& request, std::int64_t period_id) {
  return request.url_for("runway.view_period", {{"period_id", std::to_string(period_id)}});
}

RunwayPeriod period_or_404(db::Session& session, std::int64_t period_id) {
  return core::found_or_404(RunwayPeriod::find(session, period_id));
}

// Registers a handler behind the login check, so the handlers do not test it themselves. A person
// not signed in is sent to the login page with the wanted path, and its query string if there is
// one, as "next". The stored function keeps a reference to `context`, which must therefore outlive
// the routes; the handler is copied.
void add_runway_route(core::AppContext& context, web::RouteGroup& group, std::string rule,
                      std::vector<std::string> methods, std::string name, PageHandler handler) {
  group.add(std::move(rule), std::move(methods), std::move(name),
            [&context, handler](web::Request& request) {
              if (!context.login.is_authenticated(request)) {
                web::flash(request, RUNWAY_LOGIN_MESSAGE, "warning");
                const std::string next = request.query_string.empty()
                                             ? request.path
                                             : request.path + "?" + request.query_string;
                return web::Response::redirect(request.url_for(core::LOGIN_VIEW, {{"next", next}}));
              }
              return handler(context, request);
            });
}

// Gives the totals that change when a line is switched or its status is set, for the script to put
// on the page. They are plain figures in cents form without a currency symbol, unlike the same
// keys in period_view.
nlohmann::json period_figures(const RunwayPeriod& period, const base::Date& today) {
  return {{"living_money", period.living_money().to_cents_string()},
          {"dollars_per_day", period.dollars_per_day(today).to_cents_string()},
          {"total_income", period.total_income().to_cents_string()},
          {"total_expenses", period.total_expenses().to_cents_string()},
          {"total_budget", period.total_budget().to_cents_string()},
          {"total_reserves", period.total_reserves().to_cents_string()}};
}

// Describes one line for the lists as well as for the edit form, which is why money and dates
// appear twice: "amount" and "due_date" are plain values for inputs, "amount_text" and "due_text"
// are for reading. A missing date or actual amount becomes an empty text.
nlohmann::json item_view(const RunwayItem& item, const core::MoneyFormat& money,
                         const base::Date& today) {
  const auto variance = item.variance();
  return {{"id", item.id},
          {"name", item.name},
          {"item_type", item.item_type},
          {"amount", item.amount.to_cents_string()},
          {"amount_text", money(item.amount)},
          {"actual_amount", item.actual_amount ? item.actual_amount->to_cents_string() : ""},
          {"actual_text", item.actual_amount ? money(*item.actual_amount) : ""},
          {"has_actual", item.actual_amount.has_value()},
          {"variance_text", variance ? money(*variance) : ""},
          {"over_plan", variance && *variance > 0},
          {"due_date", item.due_date ? base::format_date(*item.due_date) : ""},
          {"due_text", item.due_date ? short_date(*item.due_date) : ""},
          {"is_enabled", item.is_enabled},
          {"status", item.status},
          {"is_done", item.status == "done"},
          {"is_skipped", item.status == "skipped"},
          {"is_pending", item.status == "pending"},
          {"is_overdue", item.is_overdue(today)},
          {"is_linked", item.income_source_id || item.subscription_id || item.budget_id},
          {"notes", core::text_or_absent(item.notes.value_or(""))}};
}

// `selected` may be empty, and an empty optional equals no id, so no period is then marked. The
// item form relies on this for a line without a target period.
nlohmann::json period_choices(const std::vector<RunwayPeriod>& periods,
                              std::optional<std::int64_t> selected) {
  nlohmann::json choices = nlohmann::json::array();
  for (const auto& period : periods) {
    choices.push_back(
        {{"id", period.id}, {"name", period.name}, {"selected", selected == period.id}});
  }
  return choices;
}

// Endpoint names are what url_for looks up, so they have to stay in step with those calls. Two
// differ from their handlers: "sync_all_periods" is served by sync_all and "close_period" by
// close, as those longer names already belong to the filling functions that the handlers call.
void register_runway_period_routes(core::AppContext& context, web::RouteGroup& runway) {
  add_runway_route(context, runway, "/", {"GET"}, "index", runway_page);
  add_runway_route(context, runway, "/period/new", {"GET", "POST"}, "new_period", new_period);
  add_runway_route(context, runway, "/period/<int:period_id>", {"GET"}, "view_period", view_period);
  add_runway_route(context, runway, "/period/<int:period_id>/edit", {"GET", "POST"}, "edit_period",
                   edit_period);
  add_runway_route(context, runway, "/period/<int:period_id>/delete", {"POST"}, "delete_period",
                   delete_period);
  add_runway_route(context, runway, "/api/next-payday", {"GET"}, "api_next_payday",
                   api_next_payday);
  add_runway_route(context, runway, "/period/generate-multiple", {"POST"},
                   "generate_multiple_periods", generate_multiple_periods);
  add_runway_route(context, runway, "/period/<int:period_id>/populate", {"POST"}, "populate_period",
                   populate_period);
  add_runway_route(context, runway, "/period/<int:period_id>/sync", {"POST"}, "sync_amounts",
                   sync_amounts);
  add_runway_route(context, runway, "/sync-all", {"POST"}, "sync_all_periods", sync_all);
  add_runway_route(context, runway, "/period/<int:period_id>/close", {"POST"}, "close_period",
                   close);
}

}  // namespace planning
