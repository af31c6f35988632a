// Credit cards and the per-period log of card charges and payments. Every entry added,
// edited, deleted or cleared moves its card's balance at once; the rebuild recomputes it from
// every entry of the card.

#include <variant>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/signin/csrf.h"
#include "planning/forms.h"
#include "planning/runway/credit_cards.h"
#include "planning/runway/runway.h"
#include "planning/runway/runway_routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace planning {
namespace {

// Handlers get the card by value and need no null check, since found_or_404 lets no missing card
// through.
CreditCard card_or_404(db::Session& session, web::Request& request) {
  return core::found_or_404(CreditCard::find(session, request.int_arg("card_id")));
}

CreditCardEntry entry_or_404(db::Session& session, web::Request& request) {
  return core::found_or_404(CreditCardEntry::find(session, request.int_arg("entry_id")));
}

// The period holding today, else the one ending last; as {id, name} or null.
nlohmann::json current_period_link(db::Session& session) {
  // Headers are enough, since only dates, ids and names are read here. They come without lines, so
  // totals taken from these periods would leave the lines out.
  const auto periods = RunwayPeriod::load_headers(session);
  const RunwayPeriod* period = current_period(periods, base::Clock::today_local());
  // With no period holding today, the latest end wins, and the larger id on a shared end, as in
  // RunwayPeriod::find_last_ending. On 10 April, with periods ending 20 March and 3 April, the
  // second is linked.
  if (!period) {
    for (const auto& candidate : periods) {
      if (!period || candidate.end_date > period->end_date ||
          (candidate.end_date == period->end_date && candidate.id > period->id)) {
        period = &candidate;
      }
    }
  }
  if (!period) return nullptr;
  return {{"id", period->id}, {"name", period->name}};
}

// One view serves the list and the edit form. Money appears twice: `balance` and `credit_limit`
// are plain cents text for input fields, `balance_text` and `limit_text` are formatted for
// reading. A card without a limit gives an empty input and a null text.
nlohmann::json card_view(const CreditCard& card, const core::MoneyFormat& money) {
  // The result may be empty, so text and width need their own fallbacks. The width stops at 100
  // while the text keeps the real figure: 125 percent used fills the bar and still reads as 125.
  const auto utilization = card.utilization_percent();
  return {{"id", card.id},
          {"name", card.name},
          {"balance", card.current_balance.to_cents_string()},
          {"balance_text", money(card.current_balance)},
          {"credit_limit", card.credit_limit ? card.credit_limit->to_cents_string() : ""},
          {"limit_text", card.credit_limit ? nlohmann::json(money(*card.credit_limit)) : nullptr},
          {"has_utilization", utilization.has_value()},
          {"utilization", utilization ? utilization->to_string() : ""},
          {"utilization_width", utilization ? std::min(100.0, utilization->to_double()) : 0.0},
          {"is_active", card.is_active},
          {"starting_balance", "0.00"}};
}

web::Response list_cards(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  nlohmann::json active = nlohmann::json::array();
  nlohmann::json inactive = nlohmann::json::array();
  base::Decimal total_balance = base::Decimal::from_cents(0);
  base::Decimal total_limit = base::Decimal::from_cents(0);
  for (const auto& card : CreditCard::load_all(session)) {
    // Inactive cards are shown apart and skip the totals, which cover active cards only.
    if (!card.is_active) {
      inactive.push_back(card_view(card, money));
      continue;
    }
    active.push_back(card_view(card, money));
    total_balance += card.current_balance;
    // A card without a limit adds its balance but nothing to the limit: one owing 300 of 1000 and
    // one owing 200 with no limit total 500 and 1000.
    total_limit += card.credit_limit.value_or(base::Decimal::from_cents(0));
  }
  // recalculate_card_balance sends its refusals to this same URL, so its typed starting balance is
  // picked up here and shown in the row it was typed in.
  const core::TypedForm refusal =
      core::take_typed_fields(request, request.url_for("runway.list_cards"));
  core::show_typed_rows(active, refusal);
  core::show_typed_rows(inactive, refusal);
  return context.web.render(
      request, "runway/cards.html",
      {{"title", "Credit cards"},
       {"cards", active},
       {"inactive_cards", inactive},
       {"has_inactive", !inactive.empty()},
       {"has_cards", !active.empty()},
       {"total_balance", money(total_balance)},
       {"total_limit",
        total_limit.is_zero() ? nlohmann::json(nullptr) : nlohmann::json(money(total_limit))},
       {"current_period", current_period_link(session)},
       {"csrf_token", core::csrf_token(request)},
       {"scripts", {"/static/js/planning.js"}}});
}

// The same URL is the form's address and the key under which a refused form's fields are looked
// up, so the GET and POST sides must both build it here.
std::string card_form_url(web::Request& request, const CreditCard* card) {
  return card ? request.url_for("runway.edit_card", {{"card_id", std::to_string(card->id)}})
              : request.url_for("runway.new_card");
}

web::Response card_form(core::AppContext& context, web::Request& request, db::Session& session,
                        const CreditCard* card) {
  const core::MoneyFormat money = core::money_format(context.login, request);
  nlohmann::json view = {
      {"title", card ? "Edit card" : "New card"},
      {"card", card ? card_view(*card, money) : nlohmann::json(nullptr)},
      {"current_period", card ? current_period_link(session) : nlohmann::json(nullptr)},
      {"csrf_token", core::csrf_token(request)}};
  const core::TypedForm refusal = core::take_typed_fields(request, card_form_url(request, card));
  // Browsers leave an unticked checkbox out of the form, so after a refusal its absence means
  // unticked and must override the stored flag. Without the test for typed fields, a plain first
  // visit would show an active card as unticked.
  if (card && !refusal.fields.empty())
    view["card"]["is_active"] = refusal.fields.contains("is_active");
  // For a new card the empty object makes both lookups below fall back to 0.00 and an empty limit.
  // The conditional yields a temporary, which the const reference keeps alive until the function
  // returns.
  const nlohmann::json& shown = card ? view["card"] : nlohmann::json::object();
  core::show_typed_form(view, refusal,
                        {{"name", card ? card->name : ""},
                         {"current_balance", shown.value("balance", "0.00")},
                         {"credit_limit", shown.value("credit_limit", "")}});
  return context.web.render(request, "runway/edit_card.html", view);
}

// A refused card goes back to its form with what was typed, `field` marked.
web::Response refuse_card(web::Request& request, std::string message, const std::string& self,
                          const std::string& field) {
  static const std::vector<std::string> typed = {"name", "current_balance", "credit_limit",
                                                 "is_active"};
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, typed),
                           std::move(message), field);
}

// A credit limit is held to cents rounding half to even; empty means none.
std::optional<base::Decimal> read_limit(const web::Request& request) {
  const std::string text(base::trim(request.form.get("credit_limit")));
  if (text.empty()) return std::nullopt;
  // Its result is dropped because the limit has its own rounding. The call must stay ahead of the
  // next line, which dereferences the amount without testing it.
  money_value(text, "Credit limit", "credit_limit");  // refuses what no money field accepts
  // A tie goes to the even cent: 0.125 becomes 0.12 and 0.375 becomes 0.38. The check below sees
  // the rounded value, so 0.004 is refused as zero.
  const base::Decimal limit = core::read_amount_text(text)->round(2, base::RoundingMode::HalfEven);
  // A limit of nothing or less leaves no share of it to show as used.
  if (limit <= 0) throw FormError("Credit limit must be greater than zero.", "credit_limit");
  return limit;
}

// Fields are read first, then the name is tested for being empty and for being taken; the first
// failure is the one reported. Nothing is written until all have passed.
web::Response new_card(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  if (request.method == "GET") return card_form(context, request, session, nullptr);
  const std::string self = card_form_url(request, nullptr);
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  CreditCard card;
  try {
    card.name = std::string(base::trim(request.form.get("name")));
    // A missing field counts as 0. This opening balance has no entry behind it, so a later
    // recalculation includes it only when it is typed again as the starting balance.
    card.current_balance =
        money_value(request.form.get("current_balance", "0"), "Balance", "current_balance");
    card.credit_limit = read_limit(request);
  } catch (const FormError& error) {
    return refuse_card(request, std::string("Error creating card: ") + error.what(), self,
                       error.field());
  }
  if (card.name.empty()) return refuse_card(request, "Card name is required.", self, "name");
  if (CreditCard::find_by_name(session, card.name)) {
    return refuse_card(request, "A card named \"" + card.name + "\" already exists.", self, "name");
  }
  card.insert(session);
  session.commit();
  return core::flash_redirect(request, "Card \"" + card.name + "\" created.", "success",
                              request.url_for("runway.list_cards"));
}

web::Response edit_card(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  CreditCard card = card_or_404(session, request);
  if (request.method == "GET") return card_form(context, request, session, &card);
  const std::string self = card_form_url(request, &card);
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  // The fields go into the local copy; a refusal part way returns before update, so the stored
  // card keeps its old values.
  try {
    const std::string name(base::trim(request.form.get("name")));
    // An empty name keeps the present one here, where new_card refuses it.
    if (!name.empty()) card.name = name;
    // The typed balance replaces the stored one outright and leaves no entry, so a rebuild from
    // the entries will not reproduce the change by itself. A form sent without the field sets the
    // balance to 0.
    card.current_balance =
        money_value(request.form.get("current_balance", "0"), "Balance", "current_balance");
    card.credit_limit = read_limit(request);
    // An unticked box is not sent, so a missing field deactivates the card. Ticking it is also the
    // way to bring back a card that delete_card switched off.
    card.is_active = request.form.get("is_active") == "on";
  } catch (const FormError& error) {
    return refuse_card(request, std::string("Error updating card: ") + error.what(), self,
                       error.field());
  }
  card.update(session);
  session.commit();
  return core::flash_redirect(request, "Card updated.", "success",
                              request.url_for("runway.list_cards"));
}

web::Response recalculate_card_balance(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  CreditCard card = card_or_404(session, request);
  const std::string list = request.url_for("runway.list_cards");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  base::Decimal start;
  try {
    start = money_value(request.form.get("starting_balance", "0"), "Starting balance");
  } catch (const FormError& error) {
    // The list has this field once per card, so row_field ties the mark to this card's row while
    // the refusal itself goes to the list page.
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(list, {"starting_balance"}),
                             std::string("Error recalculating balance: ") + error.what(),
                             core::row_field("starting_balance", card.id));
  }
  const base::Decimal balance = card.recalculate_balance(session, start);
  session.commit();
  return core::flash_redirect(
      request, "Balance recalculated: " + core::money_format(context.login, request)(balance),
      "success", list);
}

web::Response delete_card(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  CreditCard card = card_or_404(session, request);
  const std::string list = request.url_for("runway.list_cards");
  if (auto stale = core::refuse_stale_form(request, list)) return *stale;
  // Entries refer to their card by id, so a card with entries is switched off instead of removed.
  // It keeps its balance and its history, and entry_form still offers it for its own entries.
  if (card.has_entries(session)) {
    card.is_active = false;
    card.update(session);
    session.commit();
    return core::flash_redirect(
        request, "Card \"" + card.name + "\" deactivated (has existing entries).", "warning", list);
  }
  CreditCard::remove(session, card.id);
  session.commit();
  return core::flash_redirect(request, "Card \"" + card.name + "\" deleted.", "success", list);
}

// The fields of the card entry form that come back as typed after a refusal.
const std::vector<std::string> kEntryFields = {"card_id",    "entry_type",  "amount",
                                               "entry_date", "description", "notes"};

// Serves new and edit; a null `entry` means a new one. What was typed before a refusal beats the
// stored entry, which beats the query string and the defaults.
web::Response entry_form(core::AppContext& context, web::Request& request, db::Session& session,
                         const RunwayPeriod& period, const CreditCardEntry* entry,
                         const std::string& self) {
  const core::TypedForm refusal = core::take_typed_fields(request, self);
  const web::Params& typed = refusal.fields;
  // After a refusal the typed card counts; otherwise a link may name the card in its query string,
  // as `card_id`.
  const web::Params& chosen_from = typed.contains("card_id") ? typed : request.args;
  const std::optional<std::int64_t> chosen = entry && !typed.contains("card_id")
                                                 ? entry->card_id
                                                 : [&chosen_from]() -> std::optional<std::int64_t> {
    try {
      // Text that is no number, such as `card_id=abc` in the address, leaves no card chosen
      // instead of failing the page.
      return optional_whole(chosen_from.get("card_id"), "Card");
    } catch (const FormError&) {
      return std::nullopt;
    }
  }();
  const std::string type = typed.contains("entry_type") ? typed.get("entry_type")
                           : entry                      ? entry->entry_type
                                                        : request.args.get("type", "charge");
  nlohmann::json cards = nlohmann::json::array();
  for (const auto& card : CreditCard::load_all(session)) {
    // An inactive card is left out unless it is the chosen one, so an old entry can be edited
    // without losing its card. An empty `chosen` equals no id, so nothing is preselected then.
    if (card.is_active || card.id == chosen)
      cards.push_back({{"id", card.id}, {"name", card.name}, {"selected", card.id == chosen}});
  }
  nlohmann::json view = {{"title", entry ? "Edit card entry" : "Add card entry"},
                         {"entry", entry ? nlohmann::json{{"id", entry->id}} : nullptr},
                         {"period", {{"id", period.id}, {"name", period.name}}},
                         {"cards", cards},
                         {"has_cards", !cards.empty()},
                         {"preselect_card_id", chosen ? nlohmann::json(*chosen) : nullptr},
                         {"preselect_type", type},
                         {"is_charge", type == "charge"},
                         {"csrf_token", core::csrf_token(request)}};
  const base::Date date = entry ? entry->entry_date : base::Clock::today_local();
  view["fields"] = {{"entry_date", base::format_date(date)},
                    {"amount", entry ? entry->amount.to_cents_string() : ""},
                    {"description", entry ? entry->description.value_or("") : ""},
                    {"notes", entry ? entry->notes.value_or("") : ""}};
  // Must follow the defaults above: filled in the other order, the stored values would cover what
  // the user typed.
  core::show_typed(view["fields"], typed);
  core::mark_refused(view, refusal.refused);
  return context.web.render(request, "runway/cc_entry.html", view);
}

// A refused entry goes back to its form with what was typed, `field` marked.
web::Response refuse_entry(web::Request& request, std::string message, const std::string& self,
                           const std::string& field) {
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, kEntryFields),
                           std::move(message), field);
}

// `date` stays empty when none was typed, because the callers differ: new_cc_entry takes today,
// edit_cc_entry keeps the stored date.
struct EntryFields {
  std::string entry_type;
  base::Decimal amount;
  std::optional<base::Date> date;
  std::optional<std::string> description;
  std::optional<std::string> notes;
};

// Throws FormError at the first field it refuses, before the caller has changed anything.
// `old_type` stands in when the form sends no type: "charge" for a new entry, the stored type for
// an edit.
EntryFields read_entry_fields(const web::Request& request, const std::string& old_type) {
  EntryFields fields;
  fields.entry_type = request.form.get("entry_type", old_type);
  // A charge or a payment of nothing, or less, would move the balance the wrong way.
  fields.amount = positive_money(request.form.get("amount", "0"), "Amount", "amount");
  fields.date = optional_date(request.form.get("entry_date"), "Date", "entry_date");
  fields.description = optional_text(std::string(base::trim(request.form.get("description"))));
  fields.notes = optional_text(std::string(base::trim(request.form.get("notes"))));
  return fields;
}

// The chosen card, or the refusal to flash.
std::variant<CreditCard, std::string> chosen_card(db::Session& session,
                                                  const web::Request& request) {
  const std::string text(base::trim(request.form.get("card_id")));
  if (text.empty()) return std::string("Please select a card.");
  std::optional<CreditCard> card;
  try {
    // A value that is no whole number leaves `card` empty just as an unknown id does, so both get
    // the same refusal below.
    card = CreditCard::find(session, whole_value(text, "Card"));
  } catch (const FormError&) {
  }
  if (!card) return std::string("Invalid card selected.");
  return *card;
}

web::Response new_cc_entry(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  const std::string self =
      request.url_for("runway.new_cc_entry", {{"period_id", std::to_string(period.id)}});
  if (request.method == "GET") return entry_form(context, request, session, period, nullptr, self);
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  EntryFields fields;
  try {
    fields = read_entry_fields(request, "charge");
  } catch (const FormError& error) {
    return refuse_entry(request, std::string("Error adding entry: ") + error.what(), self,
                        error.field());
  }
  // Read after the other fields, so a wrong amount is reported before a missing card.
  auto card = chosen_card(session, request);
  if (const auto* refusal = std::get_if<std::string>(&card)) {
    return refuse_entry(request, *refusal, self, "card_id");
  }
  const CreditCard& chosen = std::get<CreditCard>(card);
  CreditCardEntry entry;
  entry.period_id = period.id;
  entry.card_id = chosen.id;
  entry.card_name = chosen.name;
  entry.entry_type = fields.entry_type;
  entry.amount = fields.amount;
  entry.entry_date = fields.date.value_or(base::Clock::today_local());
  entry.description = fields.description;
  entry.notes = fields.notes;
  // The entry and the balance move share one commit: saving one without the other would leave the
  // balance out of step with the log.
  entry.insert(session);
  move_card_balance(session, chosen.id, entry.effect());
  session.commit();
  return core::flash_redirect(request, "Credit card " + entry.entry_type + " added.", "success",
                              period_url(request, period.id));
}

web::Response edit_cc_entry(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  CreditCardEntry entry = entry_or_404(session, request);
  const std::string self =
      request.url_for("runway.edit_cc_entry", {{"entry_id", std::to_string(entry.id)}});
  if (request.method == "GET") {
    return entry_form(context, request, session, period_or_404(session, entry.period_id), &entry,
                      self);
  }
  if (auto stale = core::refuse_stale_form(request, self)) return *stale;
  EntryFields fields;
  try {
    fields = read_entry_fields(request, entry.entry_type);
  } catch (const FormError& error) {
    return refuse_entry(request, std::string("Error updating entry: ") + error.what(), self,
                        error.field());
  }
  // Without a valid card the edit is refused, so balances keep matching the entries.
  auto card = chosen_card(session, request);
  if (const auto* refusal = std::get_if<std::string>(&card)) {
    return refuse_entry(request, *refusal, self, "card_id");
  }
  const CreditCard& chosen = std::get<CreditCard>(card);
  // effect() is taken from the entry as stored, so the old move must be undone before the fields
  // below are overwritten. An entry with an effect of 40 on one card, changed to 25 on another,
  // moves the first by -40 and the second by +25; on the same card the net is -15. An entry
  // without a card has nothing to undo.
  if (entry.card_id) move_card_balance(session, *entry.card_id, -entry.effect());
  entry.card_id = chosen.id;
  entry.card_name = chosen.name;
  entry.entry_type = fields.entry_type;
  entry.amount = fields.amount;
  if (fields.date) entry.entry_date = *fields.date;
  entry.description = fields.description;
  entry.notes = fields.notes;
  entry.update(session);
  // The entry now holds the new type and amount, so this adds the new effect to the newly chosen
  // card.
  move_card_balance(session, chosen.id, entry.effect());
  session.commit();
  return core::flash_redirect(request, "Entry updated.", "success",
                              period_url(request, entry.period_id));
}

web::Response delete_cc_entry(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const CreditCardEntry entry = entry_or_404(session, request);
  const std::string page = period_url(request, entry.period_id);
  if (auto stale = core::refuse_stale_form(request, page)) return *stale;
  // Removing the row alone would leave its amount in the card's balance, so the entry's effect is
  // reversed first.
  if (entry.card_id) move_card_balance(session, *entry.card_id, -entry.effect());
  CreditCardEntry::remove(session, entry.id);
  session.commit();
  return core::flash_redirect(request, "Credit card entry deleted.", "success", page);
}

web::Response clear_cc_entries(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const RunwayPeriod period = period_or_404(session, request.int_arg("period_id"));
  const std::string page = period_url(request, period.id);
  if (auto stale = core::refuse_stale_form(request, page)) return *stale;
  const auto entries = CreditCardEntry::load_for_period(session, period.id);
  if (entries.empty()) {
    return core::flash_redirect(request, "No credit card entries to clear.", "info", page);
  }
  // Each entry is reversed on its own card, since a period's log can span several cards. Effects
  // of 40 and -15 on one card move it by -40 and +15, -25 in all.
  for (const auto& entry : entries) {
    if (entry.card_id) move_card_balance(session, *entry.card_id, -entry.effect());
    CreditCardEntry::remove(session, entry.id);
  }
  // One commit after the loop keeps the removals and the balance moves together.
  session.commit();
  return core::flash_redirect(
      request,
      "Cleared " + std::to_string(entries.size()) + " credit card entries from this period.",
      "success", page);
}

}  // namespace

// The endpoint names here are the ones the handlers pass to url_for after the `runway.` prefix,
// and the names in the paths are the ones they read with int_arg, so a rename has to be made on
// both sides. Actions without a form page of their own accept POST only, so following a link
// cannot trigger them.
void register_runway_card_routes(core::AppContext& context, web::RouteGroup& runway) {
  add_runway_route(context, runway, "/cards", {"GET"}, "list_cards", list_cards);
  add_runway_route(context, runway, "/cards/new", {"GET", "POST"}, "new_card", new_card);
  add_runway_route(context, runway, "/cards/<int:card_id>/edit", {"GET", "POST"}, "edit_card",
                   edit_card);
  add_runway_route(context, runway, "/cards/<int:card_id>/recalculate", {"POST"},
                   "recalculate_card_balance", recalculate_card_balance);
  add_runway_route(context, runway, "/cards/<int:card_id>/delete", {"POST"}, "delete_card",
                   delete_card);
  add_runway_route(context, runway, "/cc/new/<int:period_id>", {"GET", "POST"}, "new_cc_entry",
                   new_cc_entry);
  add_runway_route(context, runway, "/cc/<int:entry_id>/edit", {"GET", "POST"}, "edit_cc_entry",
                   edit_cc_entry);
  add_runway_route(context, runway, "/cc/<int:entry_id>/delete", {"POST"}, "delete_cc_entry",
                   delete_cc_entry);
  add_runway_route(context, runway, "/period/<int:period_id>/clear-cc-entries", {"POST"},
                   "clear_cc_entries", clear_cc_entries);
}

}  // namespace planning
