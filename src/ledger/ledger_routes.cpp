/*
 * Serves the main transactions page: a single GET handler behind the login check turns the query
 * string into a LedgerFilter, queries with it and renders the result as one JSON view. Totals and
 * rows are read through the same filter, so the sums and the page count describe the whole set
 * that the table shows a slice of. The account text is settled first, because the filter, the
 * balance scope and the account picker depend on it. Small helpers read numbers leniently and
 * format amounts and rows, and the month and year lists have fallbacks so that an exception there
 * does not cost the whole page.
 */
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/category.h"
#include "core/login_manager.h"
#include "ledger/ledger.h"
#include "ledger/routes.h"
#include "ledger/tags.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/url.h"

namespace ledger {

namespace {

// Accepts "true" in any letter case; "1", "yes" and empty text count as false.
bool is_true(const std::string& value) {
  return base::to_lower(value) == "true";
}

// Reads an optional minus sign followed by digits alone, so "-12" gives -12 while "+5", " 5" and
// "5.0" give the fallback. The limit of 12 characters keeps the value far inside 64 bits, so
// std::stoll cannot go out of range.
std::int64_t whole_number(const std::string& text, std::int64_t fallback) {
  if (text.empty() || text.size() > 12) return fallback;
  std::size_t start = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digit for the loop to reject, and std::stoll would throw on it.
  if (start == text.size()) return fallback;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
  }
  return std::stoll(text);
}

std::string money(const base::Decimal& amount) {
  const base::Decimal cents = amount.quantize_cents();
  return (cents.is_negative() ? "-$" : "$") + cents.abs().to_cents_string();
}

// Works on a copy, leaving the request's own parameters intact for the other links built from
// them.
web::Params without(const web::Params& params, std::initializer_list<std::string_view> keys) {
  web::Params kept;
  for (const auto& [key, value] : params) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) kept.add(key, value);
  }
  return kept;
}

nlohmann::json month_json(const MonthEntry& month) {
  return {{"year", month.year},
          {"month", month.month},
          {"month_name", month.month_name},
          {"display", month.display}};
}

nlohmann::json months_or_fallback(db::Session& session, const base::Date& today) {
  nlohmann::json months = nlohmann::json::array();
  try {
    for (const auto& month : recent_months(session)) months.push_back(month_json(month));
  } catch (const std::exception& error) {
    base::log::error(std::string("Error getting available months: ") + error.what());
    // Entries added before the exception would otherwise stay in front of the fallback months.
    months = nlohmann::json::array();
    for (const auto& month : fallback_months(today)) months.push_back(month_json(month));
  }
  return months;
}

// The conversion to JSON happens inside the try as well. After a failure the page gets the same
// empty list as a ledger without archived years; only the log tells them apart.
nlohmann::json years_or_empty(db::Session& session) {
  try {
    return archived_years(session);
  } catch (const std::exception& error) {
    base::log::error(std::string("Error getting archived years: ") + error.what());
    return nlohmann::json::array();
  }
}

// A category id without a name gives an empty string, and a highlight of 0 is what the page passes
// when the request names no row.
nlohmann::json row_json(const core::Transaction& t,
                        const std::map<std::int64_t, std::string>& category_names,
                        const std::map<std::int64_t, base::Decimal>& balances, bool credit,
                        std::int64_t highlight) {
  const auto name = category_names.find(t.category_id);
  nlohmann::json row = {
      {"id", t.id},
      {"date", base::format_date(
                   std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(t.date)})},
      {"description", t.description.value_or("")},
      {"category", name == category_names.end() ? "" : name->second},
      {"amount", money(t.amount)},
      {"is_income", t.transaction_type == "income"},
      {"type", t.transaction_type},
      {"account_name", t.account_name.value_or("")},
      {"tags", t.display_tags()},
      {"is_split", t.is_split},
      {"highlight", t.id == highlight},
  };
  // A row without a computed balance gets no "balance" key at all. Credit accounts show the
  // opposite sign, so a stored balance of -40 appears as a positive 40.
  if (const auto balance = balances.find(t.id); balance != balances.end()) {
    row["balance"] = money(credit ? balance->second.negate() : balance->second);
  }
  return row;
}

web::Response index(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const bool view_all = is_true(request.args.get("view_all", "false"));
  const bool show_archived = is_true(request.args.get("show_archived", "false"));
  std::string account = request.args.get("account");
  AccountFilter decoded = account_filter(account);
  // The text is cleared and decoded again so that `account` and `decoded` agree: the page then
  // behaves as if no account had been asked for, and the picker marks none as selected.
  if (!decoded.recognized) {
    web::flash(request, std::string(kUnrecognizedAccountWarning), "warning");
    account.clear();
    decoded = account_filter(account);
  }
  const std::string sort = resolve_date_sort(request.args.get("sort"));
  // The floor of 1 keeps the page count below from dividing by zero: "0" and "-5" become 1, while
  // "abc" becomes 25.
  const std::int64_t per_page =
      std::max<std::int64_t>(1, whole_number(request.args.get("per_page"), 25));
  const std::int64_t page = std::max<std::int64_t>(1, whole_number(request.args.get("page"), 1));

  const base::Date today = base::Clock::today_local();
  // The window stays empty for view_all, which means no date limit; otherwise it covers the
  // current local month, with its end excluded.
  LedgerFilter filter{show_archived, std::nullopt, decoded.condition};
  if (!view_all) {
    filter.window =
        core::month_window(static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
    base::log::info("Date filter: " + base::format_datetime(filter.window->first) + " to " +
                    base::format_datetime(filter.window->second) + " (end exclusive)");
  }
  const LedgerTotals totals = ledger_totals(session, filter);
  // Pages count from 1, so page 3 at 25 rows skips 50.
  const auto rows = ledger_rows(session, filter, sort, per_page, (page - 1) * per_page);

  const BalanceScope scope = balance_scope(session, account);
  std::map<std::int64_t, base::Decimal> balances;
  std::optional<std::string> balance_kind;
  if (scope.show_balance) {
    // Uses the same window and archive choice as the rows; row_json then joins the balances to
    // them by transaction id.
    balances = compute_running_balances(session, show_archived, scope.label, filter.window);
    balance_kind = account_kind_for(session, scope.label);
  }

  std::map<std::int64_t, std::string> category_names;
  nlohmann::json categories = nlohmann::json::array();
  for (const auto& category : core::Category::get_alphabetical(session)) {
    category_names.emplace(category.id, category.name);
    categories.push_back({{"id", category.id}, {"name", category.name}});
  }
  const std::int64_t highlight = whole_number(request.args.get("highlight_id"), 0);
  // An empty balance_kind never equals the constant, so no sign is turned when balances are not
  // shown.
  const bool credit = balance_kind == ACCOUNT_KIND_CREDIT;
  nlohmann::json items = nlohmann::json::array();
  for (const auto& t : rows)
    items.push_back(row_json(t, category_names, balances, credit, highlight));

  const AccountRoster roster = account_roster(session, show_archived);
  nlohmann::json account_options = nlohmann::json::array();
  for (const auto& [label, count] : roster.labeled) {
    const std::string value = std::string(ACCOUNT_LABEL_PREFIX) + label;
    account_options.push_back(
        {{"label", label}, {"count", count}, {"value", value}, {"selected", value == account}});
  }
  // Rounds up: 51 rows at 25 a page give (51 + 24) / 25 = 3 pages, and no rows give 0, which
  // leaves has_next false.
  const std::int64_t pages = (totals.count + per_page - 1) / per_page;
  // The old page number must go before page_url adds its own, or the link would carry two.
  const web::Params paging = without(request.args, {"page"});
  const std::string pagination_args = web::build_query(paging);
  const auto page_url = [&](std::int64_t number) {
    web::Params params = paging;
    params.add("page", std::to_string(number));
    return "?" + web::build_query(params);
  };
  // Both neighbour links are built even at the ends of the list; has_prev and has_next carry
  // whether to offer them. sort_args drops the page too, so a change of order starts again from
  // the first page.
  nlohmann::json view = {
      {"title", "Transactions"},
      {"transactions",
       {{"items", items},
        {"page", page},
        {"pages", pages},
        {"has_prev", page > 1},
        {"has_next", page < pages},
        {"prev_url", page_url(page - 1)},
        {"next_url", page_url(page + 1)},
        {"total", totals.count}}},
      {"has_rows", !items.empty()},
      {"account", account},
      {"account_unlabeled", account == ACCOUNT_UNLABELED_TOKEN},
      {"account_options", account_options},
      {"unlabeled_count", roster.unlabeled_count},
      {"view_all", view_all},
      {"show_archived", show_archived},
      {"archived_years", years_or_empty(session)},
      {"current_month", static_cast<unsigned>(today.month())},
      {"current_year", static_cast<int>(today.year())},
      {"current_month_name", month_name(static_cast<unsigned>(today.month()))},
      {"total_income", money(totals.income)},
      {"total_expenses", money(totals.expenses)},
      {"net", money(totals.income - totals.expenses)},
      {"net_negative", (totals.income - totals.expenses).is_negative()},
      {"pagination_args", pagination_args},
      {"sort", sort},
      {"sort_asc", sort == SORT_DATE_ASC},
      {"sort_args", web::build_query(without(request.args, {"sort", "page"}))},
      {"total_count", totals.count},
      {"per_page", per_page},
      {"available_months", months_or_fallback(session, today)},
      {"categories", categories},
      {"show_balance", scope.show_balance},
      {"balance_kind", balance_kind.value_or("")},
      {"balance_is_credit", credit},
  };
  return context.web.render(request, "transactions/index.html", view);
}

}  // namespace

// The handler keeps a reference to the context, which therefore has to outlive the registered
// route.
void register_ledger_page(core::AppContext& context, web::RouteGroup& group) {
  group.add("/", {"GET"}, "index", context.login.login_required([&context](web::Request& request) {
    return index(context, request);
  }));
}

}  // namespace ledger
