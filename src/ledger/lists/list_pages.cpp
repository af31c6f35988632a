/*
 * Turns raw query values into usable ones and turns rows, months and accounts into the JSON that
 * list templates read. The parsers give a default for bad text instead of throwing, and later
 * steps lean on that: the page arithmetic needs the row count that rows_per_page keeps at 1 or
 * more. Failures in reading months or years are caught and logged here, so a page can still be
 * shown without those links.
 */
#include "ledger/lists/list_pages.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "core/records/category.h"
#include "ledger/lists/ledger.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/url.h"

namespace ledger {

namespace {

// A month's entry, with its first and last day for the links to the all-transactions view.
nlohmann::json month_json(const MonthEntry& month) {
  // Combining the month with chrono's last finds its length, leap years included: February 2024
  // runs from the 1st to the 29th.
  const std::chrono::year_month period{std::chrono::year{month.year},
                                       std::chrono::month{month.month}};
  return {{"year", month.year},
          {"month", month.month},
          {"month_name", month.month_name},
          {"display", month.display},
          {"start_date", base::format_date(base::Date{period / 1})},
          {"end_date", base::format_date(base::Date{period / std::chrono::last})}};
}

}  // namespace

// Only the word itself counts: "1", "yes" and "true" with a space around it are all false.
bool is_true(const std::string& value) {
  return base::to_lower(value) == "true";
}

// Text such as "+5", " 5", "2.5" or a lone "-" gives the fallback, as does empty text.
std::int64_t whole_number(const std::string& text, std::int64_t fallback) {
  if (text.empty() || text.size() > 12) return fallback;
  std::size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return fallback;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
  }
  // Cannot throw: the loop has left nothing but digits after an optional minus, and 12 characters
  // fit well within a long long.
  return std::stoll(text);
}

// "10" gives 10, while "0", "-5" and "abc" give 25. The result is at least 1, which page_json
// needs because it divides by it.
std::int64_t rows_per_page(const std::string& text) {
  constexpr std::int64_t kDefault = 25;
  const std::int64_t value = whole_number(text, kDefault);
  return value < 1 ? kDefault : value;
}

// Works on a copy, so the request's own values stay whole for the next link built from them. Keys
// must match exactly.
web::Params without(const web::Params& params, std::initializer_list<std::string_view> keys) {
  web::Params kept;
  for (const auto& [key, value] : params) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) kept.add(key, value);
  }
  return kept;
}

// The flags are set before the moves, since a moved-from array can no longer say whether it had
// entries.
void add_period_links(nlohmann::json& view, nlohmann::json months, nlohmann::json years) {
  view["has_available_months"] = !months.empty();
  view["has_archived_years"] = !years.empty();
  view["available_months"] = std::move(months);
  view["archived_years"] = std::move(years);
}

PageAccount read_page_account(web::Request& request, std::string value) {
  AccountFilter decoded = account_filter(value);
  if (!decoded.recognized) {
    web::flash(request, std::string(kUnrecognizedAccountWarning), "warning");
    value.clear();
    // Decoded again after clearing, so that the condition returned belongs to the empty value and
    // not to the rejected one.
    decoded = account_filter(value);
  }
  return {std::move(value), decoded.condition};
}

// Reads the months from the database and, if that throws, can build a list from the date alone.
// With no fallback a failure gives an empty array, which add_period_links turns into a false flag.
nlohmann::json months_json(db::Session& session, const base::Date& today, bool with_fallback,
                           std::string_view log_suffix) {
  nlohmann::json months = nlohmann::json::array();
  try {
    for (const auto& month : recent_months(session)) months.push_back(month_json(month));
  } catch (const std::exception& error) {
    base::log::error("Error getting available months" + std::string(log_suffix) + ": " +
                     error.what());
    // Drops entries added before the failure, so the fallback list is not appended to a partial
    // one.
    months = nlohmann::json::array();
    if (with_fallback) {
      for (const auto& month : fallback_months(today)) months.push_back(month_json(month));
    }
  }
  return months;
}

// The years come in rising order. A failure looks the same to the caller as having no archived
// years; just the log tells them apart.
nlohmann::json archived_years_json(db::Session& session, std::string_view log_suffix) {
  try {
    return archived_years(session);
  } catch (const std::exception& error) {
    base::log::error("Error getting archived years" + std::string(log_suffix) + ": " +
                     error.what());
    return nlohmann::json::array();
  }
}

nlohmann::json account_options_json(const AccountRoster& roster, std::string_view selected) {
  nlohmann::json options = nlohmann::json::array();
  for (const auto& [label, count] : roster.labeled) {
    // The selected text carries the prefix too, so the comparison must use the prefixed value; a
    // bare label would not match.
    const std::string value = std::string(ACCOUNT_LABEL_PREFIX) + label;
    options.push_back(
        {{"label", label}, {"count", count}, {"value", value}, {"selected", value == selected}});
  }
  return options;
}

std::map<std::int64_t, std::string> category_names(const std::vector<core::Category>& categories) {
  std::map<std::int64_t, std::string> names;
  for (const auto& category : categories) {
    // emplace keeps the first name if an id occurs twice.
    names.emplace(category.id, category.name);
  }
  return names;
}

nlohmann::json row_json(const core::Transaction& t,
                        const std::map<std::int64_t, std::string>& category_names,
                        const std::map<std::int64_t, base::Decimal>& balances, bool credit,
                        const core::MoneyFormat& money, std::int64_t highlight) {
  // A category id missing from the map yields an empty name, not an error.
  const auto name = category_names.find(t.category_id);
  // Flooring to days drops the time of day before the date is formatted. Missing optional text
  // becomes "", and an empty account name or receipt counts as absent.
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
      {"has_tags", !t.display_tags().empty()},
      {"has_account", t.account_name.has_value() && !t.account_name->empty()},
      {"is_split", t.is_split},
      {"archived", t.archived_year.has_value()},
      {"has_receipt", t.receipt_image.has_value() && !t.receipt_image->empty()},
      {"highlight", t.id == highlight},
  };
  // With no balance for the id the key is left out altogether. A credit account's sign is turned:
  // a ledger balance of -120.50 is shown as 120.50.
  if (const auto balance = balances.find(t.id); balance != balances.end()) {
    row["balance"] = money(credit ? balance->second.negate() : balance->second);
  }
  return row;
}

nlohmann::json page_json(nlohmann::json items, std::int64_t page, std::int64_t per_page,
                         std::int64_t total, const web::Params& args) {
  // Rounds up: 51 rows at 25 a page give (51 + 24) / 25 = 3, and 50 give 74 / 25 = 2. No rows
  // would give 0, hence the minimum of 1.
  const std::int64_t pages = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
  // The old page number is removed once here, so each link carries just the new one along with the
  // other query values.
  const web::Params paging = without(args, {"page"});
  const auto page_url = [&](std::int64_t number) {
    web::Params params = paging;
    params.add("page", std::to_string(number));
    return "?" + web::build_query(params);
  };
  // A page past the end still gets a way back: with one page in total, page 4 has has_prev and
  // paged set. Both links are built regardless, so has_prev and has_next must decide which are
  // offered.
  return {{"items", std::move(items)},
          {"page", page},
          {"pages", pages},
          {"has_prev", page > 1},
          {"has_next", page < pages},
          {"paged", pages > 1 || page > 1},
          {"prev_url", page_url(page - 1)},
          {"next_url", page_url(page + 1)},
          {"total", total}};
}

}  // namespace ledger
