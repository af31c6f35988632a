#pragma once
// What the ledger's list pages (monthly ledger, all transactions, search) share: reading
// their query values and turning rows, months and the account roster into template values.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/decimal.h"
#include "core/pages/filters.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/account_lens.h"
#include "web/params.h"

namespace web {
class Request;
}

namespace ledger {

// "true" in any letter case.
bool is_true(const std::string& value);
// A whole number of at most 12 digits (an optional leading "-"), else the fallback.
std::int64_t whole_number(const std::string& text, std::int64_t fallback);
// Rows per page: the default 25 for anything that is not a whole number of at least 1.
std::int64_t rows_per_page(const std::string& text);
web::Params without(const web::Params& params, std::initializer_list<std::string_view> keys);
// The month and archived-year links of a list page with the flags that show their headings.
void add_period_links(nlohmann::json& view, nlohmann::json months, nlohmann::json years);

// The account value of a filter page: an unrecognised one is flashed and replaced by "".
struct PageAccount {
  std::string value;
  AccountCondition condition;
};
PageAccount read_page_account(web::Request& request, std::string value);

// Recent months (with the six-month fallback when reading fails, if asked) and archived
// years; a failure is logged with `log_suffix` after the usual text.
nlohmann::json months_json(db::Session& session, const base::Date& today, bool with_fallback,
                           std::string_view log_suffix = "");
nlohmann::json archived_years_json(db::Session& session, std::string_view log_suffix = "");

// The roster entries for an account picker, the one matching `selected` marked.
nlohmann::json account_options_json(const AccountRoster& roster, std::string_view selected);

std::map<std::int64_t, std::string> category_names(const std::vector<core::Category>& categories);

// One row of a list page; its balance (in statement terms for a credit account) when known.
nlohmann::json row_json(const core::Transaction& t,
                        const std::map<std::int64_t, std::string>& category_names,
                        const std::map<std::int64_t, base::Decimal>& balances, bool credit,
                        const core::MoneyFormat& money, std::int64_t highlight = 0);

// The page-of-rows value of a paged list: rows, page, pages (at least 1), neighbours and their
// links, and `paged` when there is more than one page.
nlohmann::json page_json(nlohmann::json items, std::int64_t page, std::int64_t per_page,
                         std::int64_t total, const web::Params& args);

}  // namespace ledger
