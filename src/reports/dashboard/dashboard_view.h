#pragma once
// The dashboard's figures as the page's template reads them: the values themselves plus
// their display texts in the person's currency.

#include <nlohmann/json_fwd.hpp>

#include "core/pages/filters.h"
#include "reports/dashboard/dashboard.h"

namespace web {
class Request;
}

namespace reports {

nlohmann::json dashboard_view(const Dashboard& dashboard, const core::MoneyFormat& money,
                              web::Request& request);

// The checklist's steps with the address each links to.
nlohmann::json checklist_view(const SetupChecklist& checklist, web::Request& request);

// An insight list for a page: {type, title, description}.
nlohmann::json insights_view(const FinancialInsights& insights);

}  // namespace reports
