#pragma once
// What the runway route files share: the group's own login guard, the figures its JSON
// answers carry, and the form token check of its script calls.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/dates.h"
#include "core/pages/filters.h"
#include "db/session.h"
#include "planning/routes.h"

namespace planning {

struct RunwayPeriod;
struct RunwayItem;

inline constexpr const char* RUNWAY_LOGIN_MESSAGE = "Please log in to access this feature.";

// A runway route: an anonymous request gets RUNWAY_LOGIN_MESSAGE ("warning") and the login
// page with `next` set to the requested path and query.
void add_runway_route(core::AppContext& context, web::RouteGroup& group, std::string rule,
                      std::vector<std::string> methods, std::string name, PageHandler handler);

// The period page's address.
std::string period_url(web::Request& request, std::int64_t period_id);
// The period with its lines; the 404 page when there is none.
RunwayPeriod period_or_404(db::Session& session, std::int64_t period_id);

// living_money, dollars_per_day and the four totals as two-place decimal text.
nlohmann::json period_figures(const RunwayPeriod& period, const base::Date& today);

// A line as the period page and the item form show it.
nlohmann::json item_view(const RunwayItem& item, const core::MoneyFormat& money,
                         const base::Date& today);

// Every period by start date, for pickers: {id, name, selected}.
nlohmann::json period_choices(const std::vector<RunwayPeriod>& periods,
                              std::optional<std::int64_t> selected);

void register_runway_period_routes(core::AppContext& context, web::RouteGroup& runway);
void register_runway_item_routes(core::AppContext& context, web::RouteGroup& runway);
void register_runway_card_routes(core::AppContext& context, web::RouteGroup& runway);

}  // namespace planning
