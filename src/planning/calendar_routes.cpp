// The calendar page on the main group: three months of paydays, bills and reminders.

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/signin/login_manager.h"
#include "planning/calendar.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace planning {
namespace {

std::string month_title(const CalendarMonth& month) {
  return core::month_name(int(month.month)) + " " + std::to_string(month.year);
}

// Turns the grid into nested JSON for the template: weeks, then days, then events, all in the
// order calendar_months produced.
nlohmann::json month_view(const CalendarMonth& month) {
  nlohmann::json weeks = nlohmann::json::array();
  for (const auto& week : month.weeks) {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& cell : week) {
      nlohmann::json events = nlohmann::json::array();
      for (const auto& event : cell.events) {
        nlohmann::json e = {{"type", event.type}, {"title", event.title}};
        // Only income and bill events carry the "actual" key; on reminders and notifications it is
        // absent, so a reader of this data has to allow for that.
        if (event.type == "income" || event.type == "subscription") e["actual"] = false;
        events.push_back(e);
      }
      // Day 0 marks a cell outside the month and becomes empty text, so the number 0 is not passed
      // on as a day.
      cells.push_back({{"day", cell.day == 0 ? nlohmann::json("") : nlohmann::json(cell.day)},
                       {"in_month", cell.day != 0},
                       {"is_today", cell.is_today},
                       {"events", events}});
    }
    weeks.push_back({{"days", cells}});
  }
  return {{"year", month.year},
          {"month", month.month},
          {"month_name", core::month_name(int(month.month))},
          {"weeks", weeks}};
}

// The parsed value for the log, never the raw query text.
std::string logged(const std::optional<long long>& value) {
  return value ? std::to_string(*value) : "none";
}

// Works out the first month, gathers the events for exactly the days the grid will show, and hands
// the template the months with the targets of the previous and next links. Unusable query values
// do not fail the request; the current month is shown instead.
web::Response calendar_view(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  // Read once, so the fallback month and the cell marked as today agree even if midnight passes
  // during the request.
  const base::Date today = base::Clock::today_local();
  const auto month_arg = request.args.find("month");
  const auto year_arg = request.args.find("year");
  // These pointers look into `month_arg` and `year_arg`, which must stay alive while they are
  // used. Null stands for an absent value.
  const std::string* month_text = month_arg ? &*month_arg : nullptr;
  const std::string* year_text = year_arg ? &*year_arg : nullptr;
  const base::Date first = calendar_first_month(month_text, year_text, today);
  base::log::info("Calendar: month=" + logged(calendar_number(month_text)) +
                  " year=" + logged(calendar_number(year_text)) + ", showing " +
                  base::format_date(first).substr(0, 7));
  // The last day of the third month: from 2026-03-01, three months on is 2026-06-01, and one day
  // less is 2026-05-31.
  const base::Date last = base::add_days(base::add_months(first, 3), -1);
  const auto months = calendar_months(
      first, calendar_events(session, first, last, core::money_format(context.login, request)),
      today);
  nlohmann::json data = nlohmann::json::array();
  for (const auto& month : months) data.push_back(month_view(month));
  // Back moves by one month and forward by three: a view of March to May 2026 links to February
  // and to June.
  const base::Date previous = base::add_months(first, -1);
  const base::Date next = base::add_months(first, 3);
  // front() and back() need a non-empty list, which calendar_months ensures by returning three
  // months. The title then reads like "March 2026 - May 2026".
  std::string title = month_title(months.front());
  if (months.back().month != months.front().month || months.back().year != months.front().year)
    title += " - " + month_title(months.back());
  return context.web.render(request, "main/calendar.html",
                            {{"title", "Calendar"},
                             {"calendar_data", data},
                             {"prev_month", unsigned(previous.month())},
                             {"prev_year", int(previous.year())},
                             {"next_month", unsigned(next.month())},
                             {"next_year", int(next.year())},
                             {"current_view_title", title},
                             {"today", base::format_datetime(base::Clock::now_local())}});
}

}  // namespace

void register_calendar_route(core::AppContext& context, web::RouteGroup& main) {
  // The handler keeps a reference to `context`, so the context must outlive the registered route.
  main.add("/calendar", {"GET"}, "calendar_view",
           context.login.conditional_login_required(
               [&context](web::Request& request) { return calendar_view(context, request); }));
}

}  // namespace planning
