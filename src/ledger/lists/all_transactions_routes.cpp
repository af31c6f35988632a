// All transactions (filtered and paged), the monthly summary of a year and the receipt view.
#include <algorithm>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/dates.h"
#include "base/plural.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "ledger/editing/form_options.h"
#include "ledger/lists/ledger.h"
#include "ledger/lists/list_pages.h"
#include "ledger/lists/monthly_summary.h"
#include "ledger/lists/row_filter.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/url.h"

namespace ledger {

namespace {

using namespace std::chrono;

// Both days are part of the range, and an empty side is open, so a range with neither day sets no
// date limit.
struct DayRange {
  std::optional<base::Date> start;
  std::optional<base::Date> end;
};

// The days a named range stands for; none for a custom range.
std::optional<DayRange> named_range(std::string_view name, const base::Date& today) {
  // Day arithmetic needs sys_days, since a calendar date takes only months and years.
  const sys_days now{today};
  const base::Date first_of_month = today.year() / today.month() / 1;
  // An empty range is still a result: it tells view_all that the name was known. Returning nullopt
  // instead would send it on to the custom date fields.
  if (name == "all") return DayRange{};
  if (name == "last7") return DayRange{base::Date{now - days(7)}, today};
  if (name == "last30") return DayRange{base::Date{now - days(30)}, today};
  if (name == "this_month") return DayRange{first_of_month, today};
  if (name == "last_month") {
    // Stepping back one day from the first of this month finds the length of the previous month
    // and crosses the year by itself: in March 2024 it gives 29 February, in January it gives 31
    // December of the year before.
    const base::Date last_day{sys_days{first_of_month} - days(1)};
    return DayRange{last_day.year() / last_day.month() / 1, last_day};
  }
  if (name == "this_year") return DayRange{today.year() / January / 1, today};
  return std::nullopt;
}

// The filter fields that did not read are reported and named in `refused`, for the form.
std::optional<base::Date> custom_day(web::Request& request, const web::Params& args,
                                     const char* field, const char* message,
                                     std::vector<std::string>& refused) {
  const std::string text = args.get(field);
  // A field left empty is an open side, not a mistake, so nothing is flashed for it.
  if (text.empty()) return std::nullopt;
  const auto value = base::parse_date(text);
  // The caller gets no day and leaves that side of the range open, while the name in `refused`
  // lets the form point at the field.
  if (!value) {
    web::flash(request, message, "error");
    refused.emplace_back(field);
  }
  return value;
}

// Reads one end of the amount range. Text that does not read is reported with the caller's message
// followed by the reader's own reason, and the field name joins `refused`.
std::optional<base::Decimal> amount_bound(web::Request& request, const web::Params& args,
                                          const char* field, const char* message,
                                          std::vector<std::string>& refused) {
  const std::string text = args.get(field);
  // Trimming serves this test alone, so a field of blanks sets no bound; the money reader receives
  // the text as it was typed.
  if (base::trim(text).empty()) return std::nullopt;
  const auto value = core::read_money_input(text);
  if (!value) {
    web::flash(request, std::string(message) + ". " + value.error, "error");
    refused.emplace_back(field);
  }
  return value.amount;
}

// The category set of the filter: a category with its descendants, or the id alone (which
// finds nothing) when no category has it; none for no filter.
std::optional<std::vector<std::int64_t>> category_set(db::Session& session,
                                                      const std::string& text) {
  const std::int64_t id = whole_number(text, 0);
  // 0 doubles as the fallback for text that is not a number, so such text sets no category filter.
  if (id == 0) return std::nullopt;
  if (const auto category = core::Category::find(session, id)) {
    return category->get_all_category_ids(session);
  }
  // Returning nothing here would drop the filter and list every category under an id that does not
  // exist.
  return std::vector<std::int64_t>{id};
}

// The values have to match the names known to named_range. One listed here alone would show as
// selected while view_all read the custom date fields for it.
nlohmann::json date_range_options(const std::string& selected) {
  static constexpr std::pair<const char*, const char*> kRanges[] = {
      {"all", "All dates"},         {"last7", "Last 7 days"},     {"last30", "Last 30 days"},
      {"this_month", "This month"}, {"last_month", "Last month"}, {"this_year", "This year"}};
  nlohmann::json options = nlohmann::json::array();
  bool named = false;
  for (const auto& [value, label] : kRanges) {
    named = named || selected == value;
    options.push_back({{"value", value}, {"label", label}, {"selected", selected == value}});
  }
  // Any value outside the table selects this entry, just as view_all treats an unknown name as a
  // custom range.
  options.push_back({{"value", "custom"}, {"label", "Custom range"}, {"selected", !named}});
  return options;
}

// The page's rows walked for their balances: only the span of dates the page shows, the
// rows before it entering as one sum.
std::map<std::int64_t, base::Decimal> page_balances(db::Session& session, bool show_archived,
                                                    const std::optional<std::string>& label,
                                                    const std::vector<core::Transaction>& rows) {
  // With no rows, minmax_element returns the end iterator, which must not be dereferenced below.
  if (rows.empty()) return {};
  // Searching for both ends makes this work for rows in ascending and descending order alike.
  const auto [first, last] = std::minmax_element(
      rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  // The window leaves out its end, so one microsecond is added; without it the latest row on the
  // page would get no balance.
  const core::Window span{first->date, last->date + microseconds(1)};
  return compute_running_balances(session, show_archived, label, span);
}

// One page of the filter's `total` rows in `sort` order. A page past the middle is read from
// the far end and turned round, and one past the end reads nothing: reaching a page costs
// stepping over every row before it.
std::vector<core::Transaction> page_rows(db::Session& session, const RowFilter& filter,
                                         const std::string& sort, std::int64_t per_page,
                                         std::int64_t offset, std::int64_t total) {
  // Also covers an empty result, where offset and total are both 0.
  if (offset >= total) return {};
  if (offset <= total / 2) {
    return filtered_rows(session, filter, date_order_sql(sort), per_page, offset);
  }
  // Counts the rows that lie beyond this page. With 103 rows, 25 a page and offset 75 it is 3: the
  // reversed query skips 3 rows and reads 25. On the last page, at offset 100, it is -22.
  const std::int64_t from_end = total - offset - per_page;
  // The two orders must be exact mirrors, rows of equal date included; otherwise rows could repeat
  // or go missing between pages read from different ends.
  const std::string reverse(sort == SORT_DATE_ASC ? SORT_DATE_DESC : SORT_DATE_ASC);
  // A negative from_end means a short last page, so it shortens the limit and the skip becomes 0.
  // In the example above, 25 - 22 = 3 rows are read; asking for 25 would bring in rows of the page
  // before.
  auto rows = filtered_rows(session, filter, date_order_sql(reverse),
                            per_page + std::min<std::int64_t>(from_end, 0),
                            std::max<std::int64_t>(from_end, 0));
  // The rows arrived in the opposite order and are put back into the one asked for.
  std::reverse(rows.begin(), rows.end());
  return rows;
}

// Builds the filter from the query string in two stages: `filter` holds everything but the type
// and feeds the totals, while `typed` adds the type and feeds the table and its count. Balances
// come after the rows, because the span they are computed for is taken from the rows.
web::Response view_all(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  const auto& args = request.args;
  const PageAccount account = read_page_account(request, args.get("account"));
  const bool show_archived = is_true(args.get("show_archived", "false"));
  const std::string type = args.get("type");
  const std::string sort = resolve_date_sort(args.get("sort"));
  const std::int64_t per_page = rows_per_page(args.get("per_page"));
  const std::int64_t page = std::max<std::int64_t>(1, whole_number(args.get("page"), 1));
  const base::Date today = base::Clock::today_local();
  const std::string date_range = args.get("date_range", "all");
  const std::string category_text = args.get("category_id");

  RowFilter filter;
  filter.archived_scope(show_archived);
  const auto categories = category_set(session, category_text);
  if (categories) filter.category_in(*categories);
  filter.account(account.condition);
  // Gathers field names from the amount and the date checks alike, for mark_refused at the end.
  std::vector<std::string> refused;
  if (const auto min =
          amount_bound(request, args, "min_amount", "Invalid minimum amount value", refused)) {
    // Both amount limits are inclusive, and the value is bound rather than written into the SQL.
    // The table name needs its quotes because TRANSACTION is an SQL keyword.
    filter.where("\"transaction\".amount >= ?", *min);
  }
  if (const auto max =
          amount_bound(request, args, "max_amount", "Invalid maximum amount value", refused)) {
    filter.where("\"transaction\".amount <= ?", *max);
  }
  DayRange range;
  // The custom fields are read only when the name is not a known one, so leftover dates in the
  // query string neither narrow a named range nor raise an error.
  if (const auto named = named_range(date_range, today)) {
    range = *named;
  } else {
    range.start = custom_day(request, args, "start_date", "Invalid start date format", refused);
    range.end = custom_day(request, args, "end_date", "Invalid end date format", refused);
  }
  if (range.start) filter.on_or_after(core::start_of_day(*range.start));
  // The range includes its last day but before() leaves out its bound, hence the conversion
  // through exclusive_end.
  if (range.end) filter.before(core::exclusive_end(*range.end));

  // The cards ignore the type filter except to leave the other side at 0.
  const FilteredTotals totals = filtered_totals(session, filter);
  // With type "income" the expenses card is 0 and the net equals the income. A type that is
  // neither of the two leaves both cards at 0.
  const base::Decimal income = type.empty() || type == "income" ? totals.income : base::Decimal();
  const base::Decimal expenses =
      type.empty() || type == "expense" ? totals.expenses : base::Decimal();
  // A copy, so the type condition stays out of `filter`.
  RowFilter typed = filter;
  if (!type.empty()) typed.where("\"transaction\".transaction_type = ?", type);
  // Without a type both filters are the same, and the count that came with the totals saves a
  // query.
  const std::int64_t total_count = type.empty() ? totals.count : filtered_count(session, typed);
  // The count has to belong to `typed`: page_rows measures from the far end with it, and a count
  // from `filter` would land on the wrong rows.
  const auto rows = page_rows(session, typed, sort, per_page, (page - 1) * per_page, total_count);

  const BalanceScope scope = balance_scope(session, account.value);
  std::map<std::int64_t, base::Decimal> balances;
  std::optional<std::string> balance_kind;
  if (scope.show_balance) {
    // Category, amount and type are not passed on, so each balance is that of the account and not
    // a running sum of the filtered rows.
    balances = page_balances(session, show_archived, scope.label, rows);
    balance_kind = account_kind_for(session, scope.label);
  }
  // Without a balance kind the comparison is false, so row_json is not told to treat the account
  // as credit.
  const bool credit = balance_kind == ACCOUNT_KIND_CREDIT;
  const auto names = category_names(core::Category::get_alphabetical(session));
  nlohmann::json items = nlohmann::json::array();
  for (const auto& t : rows) items.push_back(row_json(t, names, balances, credit, money));

  const AccountRoster roster = account_roster(session, show_archived);
  const auto label = account_label(account.value);
  // Tells a ledger with no transactions at all from a filter that matches none; has_rows alone is
  // false in both cases.
  const bool ledger_empty =
      session.scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\")").value_or(0) == 0;
  // An open side becomes JSON null instead of an empty date. The days come from the resolved
  // range, so a named range shows its actual dates too.
  const auto day_text = [](const std::optional<base::Date>& day) {
    return day ? nlohmann::json(base::format_date(*day)) : nlohmann::json(nullptr);
  };
  const nlohmann::json months = months_json(session, today, false, " for view_all");
  const std::int64_t selected_category = whole_number(category_text, 0);
  // The amount fields go back as typed, so a refused entry can be corrected in place. type_args
  // and sort_args drop the page number, since another type or order makes the old page
  // meaningless. The account column appears only when no account is chosen and no balance is
  // shown.
  nlohmann::json view = {
      {"title", "All transactions"},
      {"transactions", page_json(items, page, per_page, total_count, args)},
      {"has_rows", !items.empty()},
      {"ledger_empty", ledger_empty},
      {"categories_hierarchical", category_options(session, selected_category)},
      {"picker_choosing_none", picker_choosing_none()},
      {"account", account.value},
      {"account_label", label.value_or("")},
      {"account_is_label", label.has_value()},
      {"account_unlabeled", account.value == ACCOUNT_UNLABELED_TOKEN},
      {"account_options", account_options_json(roster, account.value)},
      {"unlabeled_count", roster.unlabeled_count},
      {"has_unlabeled", roster.unlabeled_count > 0},
      {"total_income", money(income)},
      {"total_expenses", money(expenses)},
      {"net", money(income - expenses)},
      {"net_negative", (income - expenses).is_negative()},
      {"transaction_type", type},
      {"type_income", type == "income"},
      {"type_expense", type == "expense"},
      {"type_all", type.empty()},
      {"category_id", category_text},
      {"min_amount", args.get("min_amount")},
      {"max_amount", args.get("max_amount")},
      {"date_range", date_range},
      {"date_ranges", date_range_options(date_range)},
      {"start_date", day_text(range.start)},
      {"end_date", day_text(range.end)},
      {"pagination_args", web::build_query(without(args, {"page"}))},
      {"type_args", web::build_query(without(args, {"type", "page"}))},
      {"sort", sort},
      {"sort_asc", sort == SORT_DATE_ASC},
      {"sort_args", web::build_query(without(args, {"sort", "page"}))},
      {"total_count", total_count},
      {"count_label", base::count_of(total_count, "transaction")},
      {"per_page", per_page},
      {"show_archived", show_archived},
      {"show_balance", scope.show_balance},
      {"show_account_column", account.value.empty() && !scope.show_balance},
      {"balance_kind", balance_kind.value_or("")},
  };
  add_period_links(view, months, archived_years_json(session, " for view_all"));
  // Has to follow all the field checks, as `refused` is complete only then.
  core::mark_refused(view, refused);
  return context.web.render(request, "transactions/all.html", view);
}

// Keeps the order of the list, so a limit gives the largest entries only if the caller's list is
// sorted that way. Each entry has the amount twice, as formatted text and as a plain number.
nlohmann::json amounts_json(const std::vector<std::pair<std::string, base::Decimal>>& list,
                            const core::MoneyFormat& money,
                            std::size_t most = std::numeric_limits<std::size_t>::max()) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [name, amount] : list) {
    // Checked before adding, so a limit of 0 gives an empty array.
    if (entries.size() == most) break;
    entries.push_back({{"name", name}, {"amount", money(amount)}, {"value", amount.to_double()}});
  }
  return entries;
}

// A month's largest categories, few enough to read at a glance beside its totals.
constexpr std::size_t kTopSpendingPerMonth = 3;

// Shows one year month by month. The account in the query string does not narrow the figures:
// monthly_summary gets only the year, and the account is merely carried along into the links and
// the view.
web::Response monthly_summary_page(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  const int current = static_cast<int>(base::Clock::today_local().year());
  const std::string year_text = request.args.get("year");
  int year = current;
  if (!year_text.empty()) {
    // The fallback lies below any accepted year, so text such as "abc" fails the range check and
    // takes the same warning as a year out of range.
    const std::int64_t parsed = whole_number(std::string(base::trim(year_text)), INT64_MIN);
    if (parsed < base::kFirstYear || parsed > base::kLastYear) {
      // `year` still holds the current year here, which is the one the message names and the page
      // then shows.
      web::flash(request,
                 "\"" + year_text + "\" is not a year; showing " + std::to_string(year) + ".",
                 "warning");
    } else {
      year = static_cast<int>(parsed);
    }
  }
  const PageAccount account = read_page_account(request, request.args.get("account"));
  const YearSummary summary = monthly_summary(session, year);
  nlohmann::json months = nlohmann::json::array();
  std::vector<std::string> empty_months;
  for (const auto& m : summary.months) {
    // Months without a row are named once below the table instead of filling it with zeros.
    if (m.transaction_count == 0) {
      empty_months.push_back(m.month_name);
      continue;
    }
    // "custom" is not a name that named_range knows, so view_all reads the two dates. For February
    // 2024 they are the 1st and the 29th, both included.
    web::Params link{
        {"date_range", "custom"},
        {"start_date", base::format_date(base::Date{std::chrono::year{year} / m.month / 1})},
        {"end_date", base::format_date(base::Date{std::chrono::year{year} / m.month /
                                                  static_cast<unsigned>(m.last_day)})}};
    if (!account.value.empty()) link.add("account", account.value);
    // more_categories is the number left out of top_spending: 5 categories give 3 and 2, while 3
    // or fewer give null. The comparison has to come first, because the unsigned subtraction would
    // wrap around for a shorter list.
    months.push_back(
        {{"month", m.month},
         {"month_name", m.month_name},
         {"month_short", m.month_name.substr(0, 3)},
         {"income", money(m.income)},
         {"expenses", money(m.expenses)},
         {"net", money(m.net())},
         {"net_negative", m.net().is_negative()},
         {"transaction_count", m.transaction_count},
         {"top_spending", amounts_json(m.categories, money, kTopSpendingPerMonth)},
         {"more_categories", m.categories.size() > kTopSpendingPerMonth
                                 ? nlohmann::json(m.categories.size() - kTopSpendingPerMonth)
                                 : nlohmann::json()},
         {"last_day", m.last_day},
         {"link", request.url_for("transactions.view_all", link)}});
  }
  nlohmann::json years = nlohmann::json::array();
  for (const int y : available_years(session, current)) {
    // A valid year missing from the list is still shown, but then no entry is marked as selected.
    years.push_back({{"year", y}, {"selected", y == year}});
  }
  const base::Decimal net = summary.income - summary.expenses;
  return context.web.render(request, "transactions/monthly_summary.html",
                            {{"title", "Monthly summary " + std::to_string(year)},
                             {"monthly_data", months},
                             {"has_months", !months.empty()},
                             {"empty_months", base::join(empty_months, ", ")},
                             {"year", year},
                             {"available_years", years},
                             {"yearly_totals",
                              {{"income", money(summary.income)},
                               {"expenses", money(summary.expenses)},
                               {"net", money(net)},
                               {"net_negative", net.is_negative()},
                               {"transaction_count", summary.transaction_count}}},
                             {"top_categories", amounts_json(summary.top_categories, money)},
                             {"account", account.value},
                             {"ledger_has_labels", ledger_has_labels(session)}});
}

// Ends in one of three ways: a 404 for an unknown transaction, a redirect to the ledger with a
// message when there is no image to show, or the receipt page.
web::Response view_receipt(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::int64_t id = whole_number(request.str_arg("transaction_id"), 0);
  // An id that does not read becomes 0 and skips the query, ending in the same 404 as an id that
  // is not found.
  const auto transaction = id > 0 ? core::Transaction::find(session, id) : std::nullopt;
  // The code below dereferences the transaction, so it relies on abort not returning.
  if (!transaction) web::abort(404);
  const std::string ledger = request.url_for("transactions.index");
  const std::string stored = transaction->receipt_image.value_or("");
  // A missing value and an empty one both mean that no receipt was attached.
  if (stored.empty()) {
    return core::flash_redirect(request, "No receipt image available for this transaction", "info",
                                ledger);
  }
  // The stored text only ever names a file inside the upload folder.
  const std::string relative = stored.starts_with("uploads/") ? stored.substr(8) : stored;
  // The lookup starts in the upload folder itself, so the 8 characters of "uploads/" are cut
  // first: "uploads/a.jpg" is looked up as "a.jpg".
  if (!web::safe_file_path(context.config.get_string("UPLOAD_FOLDER"), relative)) {
    return core::flash_redirect(request, "Receipt image file not found", "warning", ledger);
  }
  const auto names = category_names(core::Category::get_alphabetical(session));
  // The row is built with no balances and no credit sign, since a single transaction is shown
  // outside any running balance.
  return context.web.render(request, "transactions/view_receipt.html",
                            {{"title", "Receipt"},
                             {"transaction", row_json(*transaction, names, {}, false,
                                                      core::money_format(context.login, request))},
                             {"image_url", "/static/" + web::url_encode_path(stored)}});
}

}  // namespace

void register_all_transactions_routes(core::AppContext& context, web::RouteGroup& transactions) {
  using Handler = web::Response (*)(core::AppContext&, web::Request&);
  // Gives the three pages the same GET method and login check. The handler pointer is captured by
  // value because the parameter is gone once this call returns, while the context is held by
  // reference and must outlive the routes.
  const auto route = [&](const char* rule, const char* name, Handler handler) {
    transactions.add(rule, {"GET"}, name,
                     context.login.login_required([&context, handler](web::Request& request) {
                       return handler(context, request);
                     }));
  };
  // The monthly summary builds its links through "transactions.view_all", so changing this name
  // breaks them.
  route("/view-all", "view_all", view_all);
  route("/monthly-summary", "monthly_summary", monthly_summary_page);
  route("/receipt/<transaction_id>", "view_receipt", view_receipt);
}

}  // namespace ledger
