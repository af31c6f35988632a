// The search page, the quick amount search and their debug-mode diagnostics.
#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/db_utils.h"
#include "core/records/totals.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "ledger/editing/form_options.h"
#include "ledger/lists/list_pages.h"
#include "ledger/lists/search.h"
#include "web/application.h"
#include "web/body_writer.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/templates.h"
#include "web/url.h"

namespace ledger {

namespace {

// Answers a ledger search with pages of rows and income, expense and net totals, offers a shortcut
// that looks for one amount, and has two debug pages that compare SQL forms of an amount test. A
// search turns its readable criteria into conditions on one RowFilter, runs them, totals and sorts
// the hits, and passes them with the view to results_page(), where the amount shortcut ends too.
// That step does the work that needs the session and the request, then returns a Response whose
// callback writes the rows later. Unreadable criteria add flashes and marks to the view, so
// filters are built before anything is rendered.
constexpr const char* kCriteria[] = {"search_term", "tags",     "min_amount",  "max_amount",
                                     "start_date",  "end_date", "category_id", "transaction_type"};

// The archived scope: read from the query first, then from the form, on both methods.
struct ArchivedScope {
  bool show_archived = false;
  std::optional<std::int64_t> archived_year;

  // A name found in the query hides the same name in the form, so a form posted to an address that
  // carries a scope keeps the scope of the address.
  static ArchivedScope read(const web::Request& request) {
    const auto value = [&request](const char* name) {
      if (auto query = request.args.find(name)) return *query;
      return request.form.get(name);
    };
    ArchivedScope scope;
    scope.show_archived = is_true(value("show_archived"));
    // INT64_MIN stands for text that is missing or no number. It leaves archived_year empty, so no
    // year at all stays distinct from a typed year such as 0.
    const std::int64_t year = whole_number(value("archived_year"), INT64_MIN);
    if (year != INT64_MIN) scope.archived_year = year;
    return scope;
  }
  // No year gives empty text, which the view and the redirect of the amount search carry as it is,
  // while search_query() leaves the parameter out.
  std::string year_text() const { return archived_year ? std::to_string(*archived_year) : ""; }
};

// A criterion that does not read is reported, marked in the page's form and left out.
void pass_over(web::Request& request, nlohmann::json& view, const char* field,
               std::string message) {
  // Both effects reach the user only through a later rendering, so this has to run before the
  // layout and the form are rendered. `field` must be the name of the input in the form.
  web::flash(request, std::move(message), "warning");
  core::mark_refused(view, field);
}

// Empty text means the criterion was not used and is passed over silently; text that does not read
// is reported first. The caller adds its condition only when an amount comes back.
std::optional<base::Decimal> bound(web::Request& request, nlohmann::json& view,
                                   const std::string& text, const char* field,
                                   const char* message) {
  if (text.empty()) return std::nullopt;
  auto value = core::read_money_input(text);
  // The reader's own reason follows the caller's message, as in "Invalid minimum amount value. "
  // and then value.error.
  if (!value) pass_over(request, view, field, std::string(message) + ". " + value.error);
  return value.amount;
}

// Works like bound(), with a fixed message, since parse_date gives no reason of its own. An empty
// result means the search runs without this limit.
std::optional<base::Date> day(web::Request& request, nlohmann::json& view, const std::string& text,
                              const char* field, const char* message) {
  if (text.empty()) return std::nullopt;
  auto value = base::parse_date(text);
  if (!value) pass_over(request, view, field, message);
  return value;
}

// The chosen category; an id that is no number is reported and the search runs without it.
std::optional<core::Category> chosen_category(web::Request& request, nlohmann::json& view,
                                              db::Session& session, const std::string& text) {
  if (text.empty()) return std::nullopt;
  // INT64_MIN again marks text that is no number. A number goes on to find(), and if that gives
  // nothing, search() falls back to plain_search() without a message.
  const std::int64_t id = whole_number(text, INT64_MIN);
  if (id == INT64_MIN) {
    pass_over(request, view, "category_id", "Invalid category; the search covers every category.");
    return std::nullopt;
  }
  return core::Category::find(session, id);
}

// Hits shown on one page of the results; the totals count every hit.
constexpr std::int64_t kHitsPerPage = 100;

// The hits of the page of results as table rows, written straight into the answer: no value is
// built for any of them. Holds what the rows need once the request's unit of work has ended.
class HitRows {
 public:
  // `page` must be at least 1, which results_page() ensures. With 250 hits, page 3 covers indexes
  // 200 to 249, and page 4 starts and ends at 250, so it is empty rather than out of range. The
  // bounds are read from result_, because the parameter has been moved from by then; result_ must
  // therefore stay declared before first_ and end_, as members are initialised in the order of
  // their declaration.
  HitRows(db::Session& session, const web::Templates& templates, SearchResult result,
          std::int64_t page, core::MoneyFormat money, bool account_column)
      : names_(category_names(core::Category::get_alphabetical(session))),
        row_(templates.fields(
            "transactions/search_row.html",
            {"id", "date", "description", "tags", "category", "split_match", "split_category",
             "account_column", "account_name", "income", "amount"})),
        result_(std::move(result)),
        first_(std::min(static_cast<std::size_t>((page - 1) * kHitsPerPage), result_.rows.size())),
        end_(std::min(first_ + static_cast<std::size_t>(kHitsPerPage), result_.rows.size())),
        money_(std::move(money)),
        account_column_(account_column) {}

  // Needs no session: the category names were copied by the constructor and the split names came
  // with the result. That is what allows the call after the request's handler has returned.
  void write(web::BodyWriter& out) const {
    for (std::size_t i = first_; i < end_; ++i) {
      const core::Transaction& t = result_.rows[i];
      // A category id with no known name is written as an empty name, not treated as an error.
      const auto name = names_.find(t.category_id);
      const auto split = result_.split_category_names.find(t.id);
      const bool split_match = split != result_.split_category_names.end();
      // The values are matched to the template by position, so their order must stay that of the
      // field names listed in the constructor. Flags are "1" for yes and empty text for no. The
      // amount shown is the result's effective amount for the row, not the stored one read
      // directly.
      row_.append({std::to_string(t.id), base::format_date(base::date_of(t.date)),
                   t.description.value_or(""), t.display_tags(),
                   name == names_.end() ? "" : std::string_view(name->second),
                   split_match ? "1" : "", split_match ? std::string_view(split->second) : "",
                   account_column_ ? "1" : "", t.account_name.value_or(""),
                   t.transaction_type == "income" ? "1" : "", money_(result_.effective_amount(t))},
                  out.text());
      out.text() += '\n';
      // A false answer ends the writing here, and the remaining rows of the page are skipped.
      if (!out.flush_if_full()) return;
    }
  }

 private:
  std::map<std::int64_t, std::string> names_;
  web::Templates::Fields row_;
  SearchResult result_;
  std::size_t first_, end_;  // the page's hits
  core::MoneyFormat money_;
  bool account_column_;
};

// The page with one page of the hits of a search that ran (`page` of the query), its links to the
// pages beside it running the search `paging` gives again. The layout, with the search's
// flashes, is rendered before the headers go out; the page and its rows are written as the
// answer is sent, so the first rows are on their way while the last are still being written.
web::Response results_page(core::AppContext& context, web::Request& request, db::Session& session,
                           nlohmann::json view, SearchResult result, const web::Params& paging,
                           const core::MoneyFormat& money) {
  // Taken before `result` is moved into the HitRows below, after which its rows can no longer be
  // counted here.
  const auto count = static_cast<std::int64_t>(result.rows.size());
  // Text that is no number and numbers below 1 both give page 1, which keeps the first index in
  // HitRows from going negative.
  const std::int64_t page = std::max<std::int64_t>(1, whole_number(request.args.get("page"), 1));
  // Overrides the false that page_view() puts in every view.
  view["search_performed"] = true;
  view["has_results"] = count > 0;
  view["result_count"] = count;
  // The array is empty on purpose: the rows come from HitRows, and this entry serves only the page
  // numbers and links.
  view["transactions"] = page_json(nlohmann::json::array(), page, kHitsPerPage, count, paging);
  const web::Templates& templates = context.web.templates();
  // The callback shares ownership of the hits, so they live until the answer has been sent, and
  // copying the callback does not copy the rows. The view must already hold show_account_column,
  // which page_view() sets.
  auto hits = std::make_shared<const HitRows>(session, templates, std::move(result), page, money,
                                              view["show_account_column"].get<bool>());
  web::Response response;
  // Captures are initialised in the order written, so the frame is rendered from `view` before the
  // next capture moves it away; swapping the two would render an empty view. The templates are
  // held by reference and must outlive the response. The request is used only here, not when the
  // callback runs.
  response.stream = [&templates, frame = templates.layout_frame(view, &request),
                     view = std::move(view), hits](web::BodyWriter& out) {
    out.text() += frame.head;
    // The template calls back for result_rows at the place where the rows belong, so the hits are
    // written between the parts of the page around them.
    templates.write_streamed(
        "transactions/search.html", view,
        {{"result_rows", [&hits](web::BodyWriter& rows) { hits->write(rows); }}}, out);
    out.text() += frame.tail;
  };
  return response;
}

// The query that runs the same search again by GET, whichever method brought it.
web::Params search_query(const std::map<std::string, std::string>& criteria,
                         const std::string& account, const ArchivedScope& scope,
                         const std::string& sort) {
  web::Params query;
  // Empty criteria are dropped to keep the links short. A search for "tea" with nothing else set
  // gives search_term=tea, show_archived=false and sort=date_desc.
  for (const auto& [name, value] : criteria) {
    if (!value.empty()) query.add(name, value);
  }
  if (!account.empty()) query.add("account", account);
  // Written even when false, so that a link states its scope outright.
  query.add("show_archived", scope.show_archived ? "true" : "false");
  if (scope.archived_year) query.add("archived_year", scope.year_text());
  query.add("sort", sort);
  return query;
}

// The values every rendering of the search page has.
nlohmann::json page_view(db::Session& session, const std::string& account,
                         const ArchivedScope& scope, std::int64_t selected_category) {
  // The roster follows the archived scope, so the account choices and the unlabeled count change
  // with show_archived.
  const AccountRoster roster = account_roster(session, scope.show_archived);
  const bool show_balance = balance_scope(session, account).show_balance;
  // The account column appears only when no account is chosen and no balance is shown. The two
  // search flags start as false for the empty form; results_page() sets them once a search has
  // run.
  return {{"title", "Search transactions"},
          {"categories_hierarchical", category_options(session, selected_category)},
          {"picker_choosing_none", picker_choosing_none()},
          {"account", account},
          {"account_unlabeled", account == ACCOUNT_UNLABELED_TOKEN},
          {"account_options", account_options_json(roster, account)},
          {"unlabeled_count", roster.unlabeled_count},
          {"has_unlabeled", roster.unlabeled_count > 0},
          {"show_balance", show_balance},
          {"show_account_column", account.empty() && !show_balance},
          {"show_archived", scope.show_archived},
          {"archived_year", scope.year_text()},
          {"search_performed", false},
          {"has_results", false}};
}

void add_totals(nlohmann::json& view, const base::Decimal& income, const base::Decimal& expenses,
                const core::MoneyFormat& money) {
  view["total_income"] = income.to_double();
  view["total_expenses"] = expenses.to_double();
  // The subtraction is done on decimals and converted last, so binary rounding does not enter it.
  // Income 10.00 and expenses 12.50 give a net of -2.50 and net_negative true.
  view["net"] = (income - expenses).to_double();
  view["total_income_display"] = money(income);
  view["total_expenses_display"] = money(expenses);
  view["net_display"] = money(income - expenses);
  view["net_negative"] = (income - expenses).is_negative();
}

// Handles both methods in one path, and returns early with an empty form when there is nothing to
// search for.
web::Response search(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  const bool posted = request.method == "POST";
  // Criteria and account come from the form on POST and from the query on GET. The sort and the
  // page number are read from the query on both.
  const web::Params& input = posted ? request.form : request.args;
  const ArchivedScope scope = ArchivedScope::read(request);
  const std::string sort = request.args.get("sort", "date_desc");
  std::map<std::string, std::string> criteria;
  // Every criterion gets an entry, trimmed, so a field of blanks counts as empty and the lookups
  // below always find their key.
  for (const char* name : kCriteria) criteria[name] = std::string(base::trim(input.get(name)));

  // A GET with any parameter at all runs the search, even one that only sets the sort; a bare GET
  // shows the empty form.
  const bool run = posted || !request.args.empty();
  // Without a run the account is only echoed into the form, with a default condition that is never
  // applied.
  const PageAccount account = run ? read_page_account(request, input.get("account"))
                                  : PageAccount{input.get("account"), {}};
  // A category that is no number is passed as 0 here; the report about it comes later, from
  // chosen_category().
  nlohmann::json view =
      page_view(session, account.value, scope, whole_number(criteria["category_id"], 0));
  // The form is filled with the text as typed, so a refused value is still there to be corrected.
  for (const auto& [name, value] : criteria) view[name] = value;
  view["type_income"] = criteria["transaction_type"] == "income";
  view["type_expense"] = criteria["transaction_type"] == "expense";
  view["sort"] = sort;
  // Sort and page are taken out so that a link built on this text can set its own without giving
  // them twice.
  view["search_args"] = web::build_query(without(request.args, {"sort", "page"}));
  if (!run) {
    add_totals(view, 0, 0, money);
    return context.web.render(request, "transactions/search.html", view);
  }

  RowFilter filter;
  // The archived scope is applied in both branches: directly without a term, and through
  // description_contains() with one.
  if (criteria["search_term"].empty()) {
    search_scope(filter, scope.show_archived, scope.archived_year);
  } else {
    description_contains(session, filter, criteria["search_term"], scope.show_archived,
                         scope.archived_year);
  }
  const std::string& min_text = criteria["min_amount"];
  const std::string& max_text = criteria["max_amount"];
  // The texts are compared, not the amounts. "5" and "5" take this branch and search near 5 with
  // 0.01, while "5" and "5.00" go to the range below as at least 5 and at most 5. An unreadable
  // value is reported once here, on min_amount.
  if (!min_text.empty() && min_text == max_text) {
    if (const auto x = bound(request, view, min_text, "min_amount", "Invalid amount value")) {
      amount_near(filter, *x, base::Decimal("0.01"));
    }
  } else {
    // Each bound stands alone: with only one given, or only one readable, the range is open on the
    // other side.
    if (const auto min =
            bound(request, view, min_text, "min_amount", "Invalid minimum amount value")) {
      // The table name is quoted because TRANSACTION is an SQL keyword.
      filter.where("\"transaction\".amount >= ?", *min);
    }
    if (const auto max =
            bound(request, view, max_text, "max_amount", "Invalid maximum amount value")) {
      filter.where("\"transaction\".amount <= ?", *max);
    }
  }
  tags_contain(filter, search_tags(criteria["tags"]));
  if (const auto start =
          day(request, view, criteria["start_date"], "start_date", "Invalid start date format")) {
    filter.on_or_after(core::start_of_day(*start));
  }
  // The end day is turned into an exclusive bound because stored dates carry a time; comparing
  // with the start of that day would lose the rows later in it.
  if (const auto end =
          day(request, view, criteria["end_date"], "end_date", "Invalid end date format")) {
    filter.before(core::exclusive_end(*end));
  }
  // The text is bound as a parameter, so an unknown type simply matches no row that does not store
  // it.
  if (!criteria["transaction_type"].empty()) {
    filter.where("\"transaction\".transaction_type = ?", criteria["transaction_type"]);
  }
  filter.account(account.condition);

  SearchResult result;
  // Looked up before the page is rendered, since it may flash a warning and mark the field.
  const std::optional<core::Category> category =
      chosen_category(request, view, session, criteria["category_id"]);
  // A category search covers the ids from get_all_category_ids() and also knows about splits,
  // which is where the split names in the rows come from.
  result = category ? split_aware_category_search(session, filter,
                                                  category->get_all_category_ids(session))
                    : plain_search(session, filter);
  // Computed over the whole result while it is still here; the last call moves it away.
  const SearchTotals totals = search_totals(session, result);
  // Must come before results_page(), which renders the flashes with the layout.
  if (result.rows.empty()) {
    web::flash(request, "No transactions found matching your search criteria.", "info");
  }
  // Sorting comes before paging, because HitRows cuts its page out of the rows in their final
  // order.
  sort_results(result, sort);
  add_totals(view, totals.income, totals.expenses, money);
  return results_page(context, request, session, std::move(view), std::move(result),
                      search_query(criteria, account.value, scope, sort), money);
}

web::Response amount_search_page(core::AppContext& context, web::Request& request) {
  const ArchivedScope scope = ArchivedScope::read(request);
  const std::string typed = request.args.get("amount");
  // Both refusals return to the search page with the archived scope kept, so the user does not
  // have to choose it again.
  const auto back_to_search = [&](std::string message, const char* category) {
    const std::string search = request.url_for(
        "transactions.search", {{"show_archived", scope.show_archived ? "true" : "false"},
                                {"archived_year", scope.year_text()}});
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(search, {}, category),
                             std::move(message));
  };
  // Both checks come before the session is opened, so refused input runs no query.
  if (typed.empty()) return back_to_search("Please enter an amount to search for", "warning");
  const auto x = core::read_money_input(typed);
  if (!x) return back_to_search("Invalid amount format: " + typed + ". " + x.error, "danger");

  db::Session session(context.database);
  const core::MoneyFormat money = core::money_format(context.login, request);
  RowFilter filter;
  search_scope(filter, scope.show_archived, scope.archived_year);
  auto rows = amount_search(session, filter, *x);
  base::log::info("Found total of " + std::to_string(rows.size()) + " transactions");
  for (const auto& row : rows) {
    base::log::info("Transaction " + std::to_string(row.id) + ": " +
                    base::format_datetime(row.date) + " " + row.amount.to_string() + " " +
                    row.transaction_type);
  }
  // Totals are summed over the rows core::counted() gives, not over `rows`, so a listed row need
  // not be part of them. They are taken before `rows` is moved into the result.
  const auto counted = core::counted(session, rows);
  const base::Decimal income = core::sum_amounts(counted, std::string("income"));
  const base::Decimal expenses = core::sum_amounts(counted, std::string("expense"));
  web::flash(request, "Showing results for exact amount: " + money.symbol() + x->to_cents_string(),
             "info");

  // The empty account means no account filter, and 0 stands for no chosen category, as in
  // search().
  nlohmann::json view = page_view(session, "", scope, 0);
  // Every criterion is blanked first so the template finds all its keys; then both amount fields
  // get the typed text, which makes the form repeat this as an exact amount search.
  for (const char* name : kCriteria) view[name] = "";
  view["min_amount"] = typed;
  view["max_amount"] = typed;
  view["sort"] = "";
  // For a typed 12.50 this gives min_amount=12.50 and max_amount=12.50, equal texts that send
  // search() into its exact amount branch.
  web::Params args{{"min_amount", typed},
                   {"max_amount", typed},
                   {"show_archived", scope.show_archived ? "true" : "false"}};
  if (scope.archived_year) args.add("archived_year", scope.year_text());
  view["search_args"] = web::build_query(args);
  add_totals(view, income, expenses, money);
  // The page links keep this request's own parameters except the page. The two empty parts of the
  // result mean that no row is shown as a split match.
  return results_page(context, request, session, std::move(view),
                      SearchResult{std::move(rows), {}, {}}, without(request.args, {"page"}),
                      money);
}

// --- debug-mode diagnostics of the amount comparisons --------------------------------------

// The page itself in debug mode; otherwise the warning and a redirect to `fallback`.
web::Handler debug_only(core::AppContext& context, std::string fallback, web::Handler page) {
  // The fallback and the page are moved into the handler, which outlives this call; the context is
  // held by reference and must outlive the handler. The setting is read on each request, not once
  // at registration.
  return [&context, fallback = std::move(fallback), page = std::move(page)](web::Request& request) {
    if (!context.config.get_bool("DEBUG")) {
      return core::flash_redirect(request, "Debug routes only available in debug mode", "warning",
                                  request.url_for(fallback));
    }
    return page(request);
  };
}

nlohmann::json stored_amounts_json(const std::vector<StoredAmount>& amounts) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [id, amount] : amounts) {
    // Amounts go out as decimal text, since a JSON double could hide the small differences these
    // pages are meant to show.
    entries.push_back({{"id", id}, {"amount", amount.to_string()}});
  }
  return entries;
}

// A comparison that failed is still an entry, with its error text and `failed` set, so the others
// can be shown beside it.
nlohmann::json probe_json(const AmountProbe& probe) {
  return {{"name", probe.name},
          {"condition", probe.condition},
          {"matches", stored_amounts_json(probe.matches)},
          {"match_count", probe.matches.size()},
          {"error", probe.error.value_or("")},
          {"failed", probe.error.has_value()}};
}

nlohmann::json diagnostic_rows(const std::vector<core::Transaction>& rows) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& t : rows) {
    entries.push_back({{"id", t.id},
                       {"date", base::format_datetime(t.date)},
                       {"description", t.description.value_or("")},
                       {"amount", t.amount.to_string()},
                       {"transaction_type", t.transaction_type}});
  }
  return entries;
}

// How the stored amounts meet one number under each SQL form of the comparison.
web::Response debug_amount(core::AppContext& context, web::Request& request) {
  const auto x = base::Decimal::parse(request.str_arg("amount"));
  // The lines below dereference x, so they rely on abort() leaving the handler.
  if (!x) web::abort(404);
  db::Session session(context.database);
  nlohmann::json raw = nlohmann::json::array();
  // The entries need one common type for the braced list to be looped over, so each condition
  // builder has to return the same type.
  for (const auto& [name, condition] :
       {std::pair{"Plain equality", amount_equal(*x)},
        std::pair{"Plain equality, again", amount_equal(*x)},
        std::pair{"Cast to DECIMAL(10,2)", amount_cast_equal(*x)},
        std::pair{"Distance at most 0.01", amount_distance_at_most(*x, base::Decimal("0.01"))}}) {
    raw.push_back(probe_json(probe_amounts(session, name, condition)));
  }
  const auto by_id = " ORDER BY id ASC";
  return context.web.render(
      request, "transactions/debug_amount.html",
      {{"title", "Amount comparison"},
       {"amount", x->to_string()},
       {"orm_transactions", diagnostic_rows(filtered_rows(session, amount_equal(*x), by_id))},
       {"raw_sql_results", raw},
       {"similar_transactions", diagnostic_rows(filtered_rows(
                                    session, amount_within(*x, base::Decimal("0.001")), by_id))}});
}

// The exact-amount search's comparisons side by side, for the amount of min_amount and
// max_amount when both give the same text.
web::Response advanced_search_debug(core::AppContext& context, web::Request& request) {
  const std::string min_text = request.args.get("min_amount");
  std::optional<base::Decimal> x;
  // The raw texts are compared without trimming, unlike in search(), so a stray blank in one of
  // them leads to the redirect.
  if (!min_text.empty() && min_text == request.args.get("max_amount")) {
    x = base::Decimal::parse(min_text);
    // Control falls through to the redirect below, so an unreadable amount gives two messages:
    // this warning and the general notice.
    if (!x) web::flash(request, "Invalid amount format", "warning");
  }
  if (!x) {
    return core::flash_redirect(request, "This debug page is only for exact amount searches",
                                "info", request.url_for("transactions.search"));
  }
  nlohmann::json params = nlohmann::json::array();
  for (const auto& [name, value] : request.args) {
    params.push_back({{"name", name}, {"value", value}});
  }
  db::Session session(context.database);
  nlohmann::json results = nlohmann::json::array();
  // Runs from plain equality through two widths of range to the distance and cast forms, all for
  // the same number, so a row missing from one list can be looked for in the next.
  for (const auto& [name, condition] :
       {std::pair{"direct_equality", amount_equal(*x)},
        std::pair{"small_range", amount_within(*x, base::Decimal("0.000001"))},
        std::pair{"wider_range", amount_within(*x, base::Decimal("0.001"))},
        std::pair{"abs_match", amount_distance_at_most(*x, base::Decimal("0.01"))},
        std::pair{"cast_match", amount_cast_equal(*x)}}) {
    results.push_back(probe_json(probe_amounts(session, name, condition)));
  }
  return context.web.render(
      request, "transactions/advanced_search_debug.html",
      {{"title", "Exact amount search comparison"},
       {"amount", x->to_string()},
       {"search_params", params},
       {"search_results", results},
       {"transaction_amounts", stored_amounts_json(stored_amounts(session))}});
}

}  // namespace

// Each handler keeps a reference to the context, which must therefore live as long as the routes.
void register_search_routes(core::AppContext& context, web::RouteGroup& transactions) {
  transactions.add("/search", {"GET", "POST"}, "search",
                   context.login.login_required(
                       [&context](web::Request& request) { return search(context, request); }));
  transactions.add("/amount-search", {"GET"}, "amount_search",
                   context.login.login_required([&context](web::Request& request) {
                     return amount_search_page(context, request);
                   }));
  // The login check is the outer wrapper, so it comes before the debug check, and a visitor who is
  // not signed in never learns whether debug mode is on.
  transactions.add("/debug-amount/<float:amount>", {"GET"}, "debug_amount",
                   context.login.login_required(
                       debug_only(context, "transactions.index", [&context](web::Request& request) {
                         return debug_amount(context, request);
                       })));
  // Outside debug mode this one returns to the search page, while the single amount page above
  // returns to the index.
  transactions.add("/advanced-search-debug", {"GET"}, "advanced_search_debug",
                   context.login.login_required(debug_only(
                       context, "transactions.search", [&context](web::Request& request) {
                         return advanced_search_debug(context, request);
                       })));
}

}  // namespace ledger
