/*
 * Serves the ledger's main page to signed-in users. The handler turns the query values into one
 * row filter, which yields both the totals and the rows of the requested page, then adds balances,
 * categories, accounts and period links to a JSON view for the template. The date window and the
 * archived flag go to the filter and to the balance walk alike, so the two describe the same rows.
 * All reads go through one session opened per request.
 */
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "base/plural.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/records/category.h"
#include "core/signin/login_manager.h"
#include "ledger/categories/tags.h"
#include "ledger/editing/form_options.h"
#include "ledger/lists/ledger.h"
#include "ledger/lists/list_pages.h"
#include "ledger/lists/row_filter.h"
#include "ledger/routes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/url.h"

namespace ledger {

namespace {

// Query values are normalised first, because the filter, the balances and the links all build on
// them. Bad values fall back to defaults instead of failing the request.
web::Response ledger_page(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  const bool view_all = is_true(request.args.get("view_all", "false"));
  const bool show_archived = is_true(request.args.get("show_archived", "false"));
  const PageAccount page_account = read_page_account(request, request.args.get("account"));
  const std::string& account = page_account.value;
  const std::string sort = resolve_date_sort(request.args.get("sort"));
  const std::int64_t per_page = rows_per_page(request.args.get("per_page"));
  // Page 0 or -3 becomes 1, which keeps the row offset below from going negative.
  const std::int64_t page = std::max<std::int64_t>(1, whole_number(request.args.get("page"), 1));

  // Read once, so the window, the current month's labels and the fallback month list agree even if
  // midnight passes during the request.
  const base::Date today = base::Clock::today_local();
  std::optional<core::Window> window;
  if (!view_all) {
    // The window is half-open: for March it runs from 1 March up to but not including 1 April, so
    // neighbouring months never share a row.
    window =
        core::month_window(static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
    base::log::info("Date filter: " + base::format_datetime(window->first) + " to " +
                    base::format_datetime(window->second) + " (end exclusive)");
  }
  RowFilter filter;
  filter.archived_scope(show_archived);
  if (window) filter.on_or_after(window->first).before(window->second);
  filter.account(page_account.condition);
  // Totals cover every row the filter matches, not just this page, and their count sets the number
  // of pages. Both queries must use the same filter or the links would not fit the rows.
  const FilteredTotals totals = filtered_totals(session, filter);
  // Page 3 at 25 rows a page skips (3 - 1) * 25 = 50 rows.
  const auto rows =
      filtered_rows(session, filter, date_order_sql(sort), per_page, (page - 1) * per_page);

  // When the scope shows no balance the map stays empty, and row_json then leaves the balance out
  // of each row.
  const BalanceScope scope = balance_scope(session, account);
  std::map<std::int64_t, base::Decimal> balances;
  std::optional<std::string> balance_kind;
  if (scope.show_balance) {
    // Covers the whole window rather than this page, since a row's balance depends on all the rows
    // before it.
    balances = compute_running_balances(session, show_archived, scope.label, window);
    balance_kind = account_kind_for(session, scope.label);
  }

  const auto all_categories = core::Category::get_alphabetical(session);
  const auto names = category_names(all_categories);
  nlohmann::json categories = nlohmann::json::array();
  for (const auto& category : all_categories) {
    categories.push_back({{"id", category.id}, {"name", category.name}});
  }
  // 0 means no row is highlighted, matching the default in row_json.
  const std::int64_t highlight = whole_number(request.args.get("highlight_id"), 0);
  // An empty balance_kind compares unequal, so this is false when no balance is shown.
  const bool credit = balance_kind == ACCOUNT_KIND_CREDIT;
  nlohmann::json items = nlohmann::json::array();
  for (const auto& t : rows)
    items.push_back(row_json(t, names, balances, credit, money, highlight));

  // The balances of the rows on this page, by id, in ledger terms (each row also carries
  // its balance in the form shown).
  nlohmann::json running_balances = nlohmann::json::object();
  // Narrows the window's balances to this page, with ids as text because JSON object keys are
  // strings. The sign is not turned for credit accounts: -50 stays -50 here, while row_json shows
  // 50.
  for (const auto& t : rows) {
    if (const auto found = balances.find(t.id); found != balances.end()) {
      running_balances[std::to_string(t.id)] = found->second.to_cents_string();
    }
  }

  const AccountRoster roster = account_roster(session, show_archived);
  // The rows are copied into page_json, not moved, because has_rows reads them afterwards. The
  // sort links drop "page" as well as "sort", so a new order starts again from page 1.
  nlohmann::json view = {
      {"title", "Transactions"},
      {"transactions", page_json(items, page, per_page, totals.count, request.args)},
      {"has_rows", !items.empty()},
      {"account", account},
      {"account_unlabeled", account == ACCOUNT_UNLABELED_TOKEN},
      {"account_is_label", account_label(account).has_value()},
      {"account_options", account_options_json(roster, account)},
      {"unlabeled_count", roster.unlabeled_count},
      {"has_unlabeled", roster.unlabeled_count > 0},
      {"view_all", view_all},
      {"show_archived", show_archived},
      {"current_month", static_cast<unsigned>(today.month())},
      {"current_year", static_cast<int>(today.year())},
      {"current_month_name", month_name(static_cast<unsigned>(today.month()))},
      {"total_income", money(totals.income)},
      {"total_expenses", money(totals.expenses)},
      {"net", money(totals.income - totals.expenses)},
      {"net_negative", (totals.income - totals.expenses).is_negative()},
      {"pagination_args", web::build_query(without(request.args, {"page"}))},
      {"sort", sort},
      {"sort_asc", sort == SORT_DATE_ASC},
      {"sort_args", web::build_query(without(request.args, {"sort", "page"}))},
      {"total_count", totals.count},
      {"count_label", base::count_of(totals.count, "transaction")},
      {"per_page", per_page},
      {"categories", categories},
      {"categories_hierarchical", category_options(session)},
      {"show_balance", scope.show_balance},
      {"balance_kind", balance_kind.value_or("")},
      {"balance_is_credit", credit},
      {"running_balances", running_balances},
  };
  // Passing true asks for the six-month fallback, so the month links survive a failed read.
  add_period_links(view, months_json(session, today, true), archived_years_json(session));
  return context.web.render(request, "transactions/index.html", view);
}

}  // namespace

// The handler holds the context by reference, so the context must outlive the routes.
void register_ledger_page(core::AppContext& context, web::RouteGroup& group) {
  group.add("/", {"GET"}, "index", context.login.login_required([&context](web::Request& request) {
    return ledger_page(context, request);
  }));
}

}  // namespace ledger
