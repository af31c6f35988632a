// The help pages: the index, a page per topic and a page per feature key. Anything unknown gets
// the coming-soon page, always with HTTP 200.

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/app_context.h"
#include "reports/help_topics.h"
#include "reports/main_routes.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports {
namespace {

// Keeps the order of HELP_TOPICS, and builds each link through the "help.topic" route, so a
// changed address pattern needs no change here.
nlohmann::json topic_list(web::Request& request) {
  nlohmann::json topics = nlohmann::json::array();
  for (const auto& [name, title] : HELP_TOPICS) {
    topics.push_back({{"name", name},
                      {"title", title},
                      {"href", request.url_for("help.topic", {{"topic", std::string(name)}})}});
  }
  return topics;
}

// Shared by the topic and feature routes. The view carries the requested topic as given, even when
// it is unknown and the coming-soon page is shown.
web::Response topic_page(core::AppContext& context, web::Request& request, std::string topic) {
  const nlohmann::json view = {
      {"title", "Help"}, {"topic", topic}, {"topics", topic_list(request)}};
  if (is_help_topic(topic)) {
    try {
      // The name comes from the fixed list, never from the address itself.
      return context.web.render(request, "help/" + topic + ".html", view);
    } catch (const std::exception& error) {
      // A failed render is logged and falls through to the coming-soon page below, so a broken
      // topic template does not turn into an error answer.
      base::log::error("Help topic '" + topic + "' failed: " + error.what());
    }
  }
  return context.web.render(request, "help/coming_soon.html", view);
}

}  // namespace

// The handlers keep a reference to the context, which must therefore outlive the routes; the hooks
// are used only while registering.
void register_help_routes(core::AppContext& context, web::RouteGroup& group,
                          const MainRouteHooks& hooks) {
  group.add("/", {"GET"}, "index", hooks.login_required([&context](web::Request& request) {
    return context.web.render(
        request, "help/index.html",
        {{"title", "Help"}, {"topic", "overview"}, {"topics", topic_list(request)}});
  }));
  group.add("/topic/<topic>", {"GET"}, "topic",
            hooks.login_required([&context](web::Request& request) {
              return topic_page(context, request, request.str_arg("topic"));
            }));
  // The key is first turned into a topic: "budget" gives "budgets" and renders help/budgets.html,
  // while an unmapped key gives "overview", which is not in HELP_TOPICS, and so ends at the
  // coming-soon page.
  group.add("/feature/<feature>", {"GET"}, "feature_help",
            hooks.login_required([&context](web::Request& request) {
              return topic_page(context, request,
                                std::string(topic_of_feature(request.str_arg("feature"))));
            }));
}

}  // namespace reports
