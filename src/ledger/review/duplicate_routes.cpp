// The duplicate finder page and the resolution of one pair.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/signin/login_manager.h"
#include "ledger/lists/list_pages.h"
#include "ledger/review/duplicates.h"
#include "ledger/transaction_writes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/templates.h"

namespace ledger {

namespace {

constexpr int kMaxDateTolerance = 100'000;  // days; far beyond any ledger

// A tolerance above 1 is a percentage.
double fraction(double value) {
  return value > 1 ? value / 100 : value;
}

// A query value as `read` reads it; one that does not read is reported and its default used.
template <class Read>
auto query_value(web::Request& request, const char* name, const char* fallback, const char* what,
                 Read read) {
  const std::string typed = request.args.get(name, fallback);
  if (const auto value = read(typed)) return *value;
  web::flash(request,
             "\"" + typed + "\" is not " + what + "; the search used " + fallback + " instead.",
             "warning");
  return *read(fallback);
}

std::optional<std::int64_t> days_of(const std::string& text) {
  const std::int64_t days = whole_number(std::string(base::trim(text)), INT64_MIN);
  return days == INT64_MIN ? std::nullopt : std::optional(days);
}

std::optional<base::Decimal> number_of(const std::string& text) {
  return base::read_decimal(text);
}

// A tolerance beyond the largest stored amount (ten digits, two of them cents) is a slip of
// the keyboard, and would overflow the finder's exact comparison of amounts.
std::optional<base::Decimal> tolerance_of(const std::string& text) {
  static const base::Decimal largest("99999999.99");
  const auto value = number_of(text);
  if (!value || value->abs() > largest) return std::nullopt;
  return value;
}

DuplicateTolerances read_tolerances(web::Request& request) {
  DuplicateTolerances tolerances;
  const std::int64_t days =
      query_value(request, "date_tolerance", "7", "a whole number of days", days_of);
  tolerances.date_days = static_cast<int>(std::clamp<std::int64_t>(days, -1, kMaxDateTolerance));
  const base::Decimal amount =
      query_value(request, "amount_tolerance", "0.01", "an amount", tolerance_of);
  tolerances.amount = amount > 1 ? amount.divide(base::Decimal(100), 18) : amount;
  const base::Decimal similarity =
      query_value(request, "description_similarity", "0.7", "a number", number_of);
  tolerances.description = fraction(similarity.to_double());
  return tolerances;
}

// A page shows this many pairs; a large ledger can have hundreds of thousands.
constexpr std::int64_t kPairsPerPage = 50;
// Rows are loaded for this many pairs at a time while their cards are written.
constexpr std::size_t kPairsPerBatch = 256;

class PairCards {
 public:
  PairCards(db::Session& session, web::Templates& templates, core::MoneyFormat money)
      : session_(session),
        card_(templates.repeated("transactions/duplicate_pair.html")),
        names_(category_names(core::Category::get_alphabetical(session))),
        money_(std::move(money)) {}

  // The cards of the pairs given, in their order.
  void write(std::span<const DuplicatePair> pairs, std::string& out) {
    for (std::size_t start = 0; start < pairs.size(); start += kPairsPerBatch) {
      const auto batch = pairs.subspan(start, std::min(kPairsPerBatch, pairs.size() - start));
      const auto rows = rows_of(batch);
      for (const auto& pair : batch) card_.append(pair_json(pair, rows), out);
    }
  }

 private:
  std::map<std::int64_t, core::Transaction> rows_of(std::span<const DuplicatePair> batch) {
    std::vector<std::int64_t> ids;
    for (const auto& pair : batch) ids.insert(ids.end(), {pair.first, pair.second});
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::map<std::int64_t, core::Transaction> rows;
    for (auto& t : core::Transaction::load(session_, "WHERE id IN (SELECT value FROM json_each(?))",
                                           db::id_list(ids))) {
      rows.emplace(t.id, std::move(t));
    }
    return rows;
  }

  nlohmann::json pair_json(const DuplicatePair& pair,
                           const std::map<std::int64_t, core::Transaction>& rows) const {
    const auto side = [&](const char* name, std::int64_t id, bool divider) {
      return nlohmann::json{{"side", name},
                            {"divider", divider},
                            {"row", row_json(rows.at(id), names_, no_balances_, false, money_)}};
    };
    return {{"first_id", pair.first},
            {"second_id", pair.second},
            {"sides", {side("First", pair.first, true), side("Second", pair.second, false)}},
            {"similarity", pair.similarity},
            {"similarity_percent", static_cast<int>(std::lround(pair.similarity * 100))}};
  }

  db::Session& session_;
  web::Templates::Repeated card_;
  std::map<std::int64_t, std::string> names_;
  const std::map<std::int64_t, base::Decimal> no_balances_;
  core::MoneyFormat money_;
};

// The pairs of one page and the count of all of them. Only the page's pairs are kept: a large
// ledger can give millions.
struct PairPage {
  std::int64_t page = 1;
  std::int64_t count = 0;
  std::vector<DuplicatePair> shown;
};

// The page asked for, a page past the last showing the last.
PairPage pair_page(db::Session& session, const DuplicateTolerances& tolerances,
                   std::int64_t asked) {
  asked = std::max<std::int64_t>(asked, 1);
  PairPage result;
  find_duplicates(session, tolerances, [&](const DuplicatePair& pair) {
    const std::int64_t page = result.count++ / kPairsPerPage + 1;
    if (page > asked) return;
    if (page != result.page) {
      result.page = page;
      result.shown.clear();
    }
    result.shown.push_back(pair);
  });
  return result;
}

web::Response duplicates_page(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const DuplicateTolerances tolerances = read_tolerances(request);
  const PairPage pairs = pair_page(session, tolerances, whole_number(request.args.get("page"), 1));
  PairCards cards(session, context.web.templates(), core::money_format(context.login, request));
  return web::Response::html(context.web.templates().render_streamed(
      "transactions/duplicates.html",
      {{"title", "Find duplicates"},
       {"has_duplicates", pairs.count > 0},
       {"pair_count", pairs.count},
       {"transactions",
        page_json(nlohmann::json::array(), pairs.page, kPairsPerPage, pairs.count, request.args)},
       {"date_tolerance", tolerances.date_days},
       {"amount_tolerance", tolerances.amount.normalized().to_string()},
       {"description_similarity", tolerances.description}},
      "pair_cards", [&](std::string& out) { cards.write(pairs.shown, out); }, &request));
}

// The finder reads every row of the ledger once. Through the connection's usual cache that
// would fill it with the whole table, in memory new to the process each time (which costs
// more than the reading), and keep it there; a small cache reuses its pages instead, and the
// usual size comes back once the rows are read.
class SmallCache {
 public:
  explicit SmallCache(sqlite3* connection) : connection_(connection) {
    sqlite3_stmt* size = nullptr;
    if (sqlite3_prepare_v2(connection_, "PRAGMA cache_size", -1, &size, nullptr) == SQLITE_OK &&
        sqlite3_step(size) == SQLITE_ROW) {
      kept_ = sqlite3_column_int64(size, 0);
    }
    sqlite3_finalize(size);
    sqlite3_exec(connection_, "PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
  }
  SmallCache(const SmallCache&) = delete;
  SmallCache& operator=(const SmallCache&) = delete;
  ~SmallCache() {
    const std::string restore = "PRAGMA cache_size=" + std::to_string(kept_);
    sqlite3_exec(connection_, restore.c_str(), nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* connection_;
  std::int64_t kept_ = -2000;
};

// The finder's rows run to megabytes: once the page is written they and the pages read go back
// to the system rather than staying with the worker thread.
web::Response find_duplicates_page(core::AppContext& context, web::Request& request) {
  sqlite3* connection = context.database.connection()->handle();
  web::Response response = [&] {
    const SmallCache cache(connection);
    return duplicates_page(context, request);
  }();
  sqlite3_db_release_memory(connection);
  malloc_trim(0);
  return response;
}

std::int64_t existing_transaction(db::Session& session, const std::string& text) {
  const std::int64_t id = whole_number(text, 0);
  if (id <= 0 || !core::Transaction::find(session, id)) web::abort(404);
  return id;
}

web::Response resolve_duplicate(core::AppContext& context, web::Request& request) {
  const std::string finder = request.url_for("transactions.find_duplicates");
  const std::string first_text = request.form.get("t1_id");
  const std::string second_text = request.form.get("t2_id");
  const std::string action = request.form.get("action");
  if (first_text.empty() || second_text.empty() || action.empty()) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(finder),
                             "Missing required information.");
  }
  db::Session session(context.database);
  const std::int64_t first = existing_transaction(session, first_text);
  const std::int64_t second = existing_transaction(session, second_text);
  // One row given twice is no pair: "keep" must never delete the only row.
  if (first == second) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(finder),
                             "Missing required information.");
  }
  if (action == "keep_t1") {
    delete_transaction(session, second);
    session.commit();
    return core::flash_redirect(request,
                                "Duplicate resolved: Kept first transaction and deleted second.",
                                "success", finder);
  }
  if (action == "keep_t2") {
    delete_transaction(session, first);
    session.commit();
    return core::flash_redirect(request,
                                "Duplicate resolved: Kept second transaction and deleted first.",
                                "success", finder);
  }
  if (action == "keep_both") {
    for (const auto id : {first, second}) {
      auto transaction = core::Transaction::find(session, id);
      set_tags(session, id, with_reviewed_mark(transaction->tags));
    }
    session.commit();
    return core::flash_redirect(request, "Both transactions marked as verified duplicates.",
                                "success", finder);
  }
  return web::Response::redirect(finder);
}

}  // namespace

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
