// The duplicate finder page and the resolution of one pair.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/app_context.h"
#include "core/category.h"
#include "core/login_manager.h"
#include "core/page_forms.h"
#include "core/transaction.h"
#include "ledger/duplicates.h"
#include "ledger/list_pages.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace ledger {

namespace {

// Also keeps the arithmetic of find_duplicates in range: 100,001 days of 86,400,000,000
// microseconds come to about 8.6e15, far below the 64-bit limit.
constexpr int kMaxDateTolerance = 100'000;  // days; far beyond any ledger

// A tolerance above 1 is a percentage.
double fraction(double value) {
  // 70 gives 0.7 and 0.7 stays as it is. Exactly 1 is not divided, so it means the whole (100
  // percent) and not one percent.
  return value > 1 ? value / 100 : value;
}

// Query values that are not numbers end the request as a server error.
DuplicateTolerances read_tolerances(const web::Request& request) {
  DuplicateTolerances tolerances;
  const std::string days = request.args.get("date_tolerance", "7");
  // INT64_MIN is the fallback handed to whole_number, so getting it back is taken to mean that the
  // text held no number.
  const std::int64_t parsed = whole_number(std::string(base::trim(days)), INT64_MIN);
  if (parsed == INT64_MIN) throw std::invalid_argument("invalid date_tolerance: " + days);
  // The clamp comes before the cast, so a huge value cannot wrap in an int. Every negative value
  // becomes -1, which makes the reach in find_duplicates (-1 + 1) days = 0, so no pair is ever
  // within it.
  tolerances.date_days = static_cast<int>(std::clamp<std::int64_t>(parsed, -1, kMaxDateTolerance));

  const std::string amount = request.args.get("amount_tolerance", "0.01");
  const auto amount_value = base::Decimal::parse(amount);
  if (!amount_value) throw std::invalid_argument("invalid amount_tolerance: " + amount);
  // Kept as a Decimal, because amounts_within decides on exact figures. An entry of 5 becomes
  // 0.05, while 0.01 and 1 pass unchanged.
  tolerances.amount =
      *amount_value > 1 ? amount_value->divide(base::Decimal(100), 18) : *amount_value;

  const std::string similarity = request.args.get("description_similarity", "0.7");
  const auto similarity_value = base::Decimal::parse(similarity);
  if (!similarity_value)
    throw std::invalid_argument("invalid description_similarity: " + similarity);
  tolerances.description = fraction(similarity_value->to_double());
  return tolerances;
}

// Reads the tolerances from the query, runs the search and builds one entry per pair. A pair names
// its rows by id only, so both are looked up in the transactions that came back with the search.
web::Response find_duplicates_page(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  const DuplicateTolerances tolerances = read_tolerances(request);
  const Duplicates found = find_duplicates(session, tolerances);
  const auto names = category_names(core::Category::get_alphabetical(session));
  // row_json expects a map of balances; an empty one is passed because this page has none to show.
  const std::map<std::int64_t, base::Decimal> no_balances;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& pair : found.pairs) {
    // The template gets the raw ratio as well as a rounded whole percentage: 0.856 becomes 86.
    list.push_back(
        {{"first", row_json(found.transactions.at(pair.first), names, no_balances, false, money)},
         {"second", row_json(found.transactions.at(pair.second), names, no_balances, false, money)},
         {"similarity", pair.similarity},
         {"similarity_percent", static_cast<int>(std::lround(pair.similarity * 100))}});
  }
  // The tolerances go back as they were applied, not as they were typed: an amount entry of 5
  // returns as 0.05, and a day count above the limit returns as the limit.
  return context.web.render(request, "transactions/duplicates.html",
                            {{"title", "Find duplicates"},
                             {"potential_duplicates", list},
                             {"has_duplicates", !list.empty()},
                             {"pair_count", list.size()},
                             {"date_tolerance", tolerances.date_days},
                             {"amount_tolerance", tolerances.amount.normalized().to_string()},
                             {"description_similarity", tolerances.description}});
}

// Turns a posted id into one that names a stored row. The fallback 0 sends unreadable text down
// the same 404 path as zero and negative ids, and the caller relies on web::abort not coming back
// here.
std::int64_t existing_transaction(db::Session& session, const std::string& text) {
  const std::int64_t id = whole_number(text, 0);
  if (id <= 0 || !core::Transaction::find(session, id)) web::abort(404);
  return id;
}

// Settles one pair by deleting one row or marking both. Each branch that writes commits before it
// sets its success message, so the message never precedes a failed commit.
web::Response resolve_duplicate(core::AppContext& context, web::Request& request) {
  const std::string finder = request.url_for("transactions.find_duplicates");
  const std::string first_text = request.form.get("t1_id");
  const std::string second_text = request.form.get("t2_id");
  const std::string action = request.form.get("action");
  if (first_text.empty() || second_text.empty() || action.empty()) {
    return core::flash_redirect(request, "Missing required information.", "danger", finder);
  }
  db::Session session(context.database);
  // Both ids are looked up before the action is considered, so keeping one row while the other is
  // already gone ends in a 404 and deletes nothing.
  const std::int64_t first = existing_transaction(session, first_text);
  const std::int64_t second = existing_transaction(session, second_text);
  // One row given twice is no pair: "keep" must never delete the only row.
  if (first == second) {
    return core::flash_redirect(request, "Missing required information.", "danger", finder);
  }
  if (action == "keep_t1") {
    core::delete_transaction(session, second);
    session.commit();
    return core::flash_redirect(request,
                                "Duplicate resolved: Kept first transaction and deleted second.",
                                "success", finder);
  }
  if (action == "keep_t2") {
    core::delete_transaction(session, first);
    session.commit();
    return core::flash_redirect(request,
                                "Duplicate resolved: Kept second transaction and deleted first.",
                                "success", finder);
  }
  if (action == "keep_both") {
    // Both rows need the mark, because find_duplicates passes over a pair only when both sides
    // carry it. A marked row can therefore still be paired with a new, unmarked one.
    for (const auto id : {first, second}) {
      // Loaded again for its current tags, which with_reviewed_mark extends rather than replaces.
      // The dereference relies on existing_transaction having found both ids in this session.
      auto transaction = core::Transaction::find(session, id);
      session.execute("UPDATE \"transaction\" SET tags = ? WHERE id = ?",
                      with_reviewed_mark(transaction->tags), id);
    }
    session.commit();
    return core::flash_redirect(request, "Both transactions marked as verified duplicates.",
                                "success", finder);
  }
  // An unknown action changes nothing and returns to the finder without a message.
  return web::Response::redirect(finder);
}

}  // namespace

// The handlers hold the context by reference, so it must outlive the routes. resolve_duplicate
// builds its redirect from the name "transactions.find_duplicates", so renaming that endpoint
// means changing it there too.
void register_duplicate_routes(core::AppContext& context, web::RouteGroup& transactions) {
  transactions.add("/find-duplicates", {"GET"}, "find_duplicates",
                   context.login.login_required([&context](web::Request& request) {
                     return find_duplicates_page(context, request);
                   }));
  transactions.add("/resolve-duplicate", {"POST"}, "resolve_duplicate",
                   context.login.login_required([&context](web::Request& request) {
                     return resolve_duplicate(context, request);
                   }));
}

}  // namespace ledger
