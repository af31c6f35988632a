/*
 * Connects the assistant's routes to their handlers and answers the simpler ones here: the model
 * list, clearing the chat, the welcome decision and the insights page. A request passes the login
 * check first, then its handler gets the shared context and the request. Handlers that need the
 * database open a session of their own, and none keeps state between requests; the proxy's
 * conversation history lives in the web session. The JSON handlers defined here turn exceptions
 * into answers, while the insights page lets them pass to its caller.
 */
#include "assistant/chat/chat_routes.h"

#include <nlohmann/json.hpp>

#include "ai/ai_helper.h"
#include "assistant/chat/chat_endpoint.h"
#include "assistant/chat/widget_request.h"
#include "assistant/proposals/proposal_routes.h"
#include "assistant/setup_progress.h"
#include "base/dates.h"
#include "core/app_context.h"
#include "core/records/category.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace assistant {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kWelcome =
    "\U0001F44B Hi! I'm your Corbalt Nuvik. It looks like you're still getting set up \u2014 I "
    "can walk you through everything step by step so you get the most out of the app.\n\n"
    "Just type \u2018let\u2019s go\u2019 when you\u2019re ready and I\u2019ll guide you from "
    "here.";

// Disabled AI is answered with a normal status and an empty list, before any provider helper is
// built, so a caller tells this case by ai_disabled and not by an error.
web::Response get_models(core::AppContext& context, web::Request&) {
  if (is_ai_disabled()) {
    return web::Response::json({{"models", Json::array()},
                                {"default_model", nullptr},
                                {"ai_disabled", true},
                                {"message", "AI features are currently disabled."}});
  }
  try {
    const ai::AIHelper helper = ai::AIHelper::from_config(context.config);
    // Gemini models count as available through the proxy even without a key. With neither, the
    // loop skips each model and "models" is [], while default_model still carries the helper's
    // default name.
    const bool gemini = context.config.get_bool("USE_AI_PROXY") || helper.has_gemini_key();
    Json models = Json::array();
    for (const ai::AIModel* model : ai::AVAILABLE_MODELS) {
      if (!gemini || model->provider != "gemini") continue;
      // "default" is decided by comparing ids, but default_model below holds a display name, so a
      // caller must not compare default_model with "id".
      models.push_back({{"id", model->model_id},
                        {"name", model->name},
                        {"provider", "gemini"},
                        {"default", model->model_id == helper.default_model().model_id}});
    }
    return web::Response::json({{"models", models},
                                {"default_model", helper.default_model().name},
                                {"ai_disabled", false}});
  } catch (const std::exception& error) {
    return web::Response::json({{"error", std::string("Error retrieving models: ") + error.what()}},
                               500);
  }
}

// The sender check comes before any change to the session: a request with neither a JSON body nor
// a matching token leaves the history as it was.
web::Response clear_conversation(core::AppContext& context, web::Request& request) {
  if (!sent_by_widget(request)) return widget_only(request);
  try {
    if (context.config.get_bool("USE_AI_PROXY")) {
      // The key stays in the session with an empty array instead of being removed.
      request.session().set("conversation_history", Json::array());
      return web::Response::json({{"success", true}, {"message", "Chat history cleared"}});
    }
    return web::Response::json({{"success", true}, {"message", "Conversation history cleared"}});
  } catch (const std::exception& error) {
    return web::Response::json(
        {{"error", std::string("Error clearing conversation: ") + error.what()}}, 500);
  }
}

// The welcome is optional, so a failure to open the session or to read the progress ends as
// show_welcome false, not as an error.
web::Response welcome_check(core::AppContext& context, web::Request&) {
  try {
    db::Session session(context.database);
    const auto progress = get_setup_progress(session);
    // Partial counts as not done here. With income sources and transactions both done, 3
    // categories still bring the welcome and 4 do not.
    const bool due = progress->income_sources.done != AreaState::done ||
                     progress->transactions.done != AreaState::done ||
                     progress->categories.count <= 3;
    if (due) return web::Response::json({{"show_welcome", true}, {"message", kWelcome}});
  } catch (const std::exception&) {
  }
  return web::Response::json({{"show_welcome", false}, {"message", nullptr}});
}

// An absent or empty parameter gives the fallback. Given text must come out of parsing and
// formatting unchanged, so a date the parser accepts in another spelling is refused too. The
// invalid_argument leaves insights(), which does not catch it.
std::string query_date(web::Request& request, const char* name, const base::Date& fallback) {
  const std::string given = request.args.get(name);
  if (given.empty()) return base::format_date(fallback);
  const auto date = base::parse_date(given);
  if (!date || base::format_date(*date) != given) {
    throw std::invalid_argument(std::string("bad date in ") + name);
  }
  return given;
}

web::Response insights(core::AppContext& context, web::Request& request) {
  const base::Date today = base::Clock::today_local();
  const std::string end = query_date(request, "end_date", today);
  // The 30 days count back from today, not from a given end_date: on 31 March the default start is
  // 1 March.
  const std::string start = query_date(
      request, "start_date", base::Date{std::chrono::sys_days(today) - std::chrono::days(30)});
  db::Session session(context.database);
  Json categories = Json::array();
  for (const core::Category& category : core::Category::get_alphabetical(session)) {
    categories.push_back({{"id", category.id}, {"name", category.name}});
  }
  const bool disabled = is_ai_disabled();
  // Only what the page shows of the settings: never a key or the proxy credential.
  const Json view = {
      {"title", "AI Insights"},
      {"start_date", start},
      {"end_date", end},
      {"config", {{"use_ai_proxy", context.config.get_bool("USE_AI_PROXY")}}},
      {"categories", categories},
      {"ai_disabled", disabled},
      {"analyses", Json::array({{{"type", "spending"}, {"label", "Spending patterns"}},
                                {{"type", "budget"}, {"label", "Budget review"}},
                                {{"type", "trends"}, {"label", "Trends"}},
                                {{"type", "income"}, {"label", "Income"}},
                                {{"type", "subscriptions"}, {"label", "Bills"}},
                                {{"type", "goals"}, {"label", "Goals"}},
                                {{"type", "insights"}, {"label", "Insights"}},
                                {{"type", "anomalies"}, {"label", "Anomalies"}},
                                {{"type", "predictions"}, {"label", "Predictions"}}})},
      {"calculators_url", request.url_for("calculators.index")}};
  return context.web.render(request, "ai/insights_unified.html", view);
}

}  // namespace

// The context is captured by reference down into the wrapped handlers, so it must outlive the
// registered routes.
void register_chat_routes(core::AppContext& context, web::RouteGroup& ai) {
  const auto route = [&context](auto handler) { return logged_in(context, handler); };
  ai.add("/insights", {"GET"}, "insights", route(insights));
  ai.add("/models", {"GET"}, "get_models", route(get_models));
  ai.add("/analyze", {"POST"}, "analyze", route(analyze));
  ai.add("/conversation/clear", {"POST"}, "clear_conversation", route(clear_conversation));
  ai.add("/welcome-check", {"GET"}, "welcome_check", route(welcome_check));
  register_proposal_routes(context, ai);
}

}  // namespace assistant
