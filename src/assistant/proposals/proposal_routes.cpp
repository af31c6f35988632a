/*
 * Connects the proposal functions and the user's on/off switch to HTTP. The handlers are all
 * wrapped by logged_in, and those that change something first check sent_by_widget, before a
 * session is opened. Confirm, dismiss and undo share one template and differ only in the action
 * passed in; its outcome already holds the status code and the body, so the route merely turns it
 * into JSON. The switch is stored on the user row and is read and written here directly.
 */
#include "assistant/proposals/proposal_routes.h"

#include <nlohmann/json.hpp>

#include "assistant/chat/widget_request.h"
#include "assistant/proposals/proposals.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/records/user.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace assistant {

namespace {

using Json = nlohmann::json;

web::Response proposal_answer(const ProposalOutcome& outcome) {
  return web::Response::json(outcome.body, outcome.status);
}

// The action is copied into the handler, which runs long after this call has returned. It gets the
// signed-in user's id along with the proposal id, so the lookup is limited to that person's rows.
// A path registered with this template must contain <proposal_id>, the argument read below.
template <class Action>
web::Handler proposal_route(core::AppContext& context, Action action) {
  return logged_in(context, [action](core::AppContext& app, web::Request& request) {
    if (!sent_by_widget(request)) return widget_only(request);
    const core::User& user = signed_in(app, request);
    db::Session session(app.database);
    return proposal_answer(action(session, user.id, request.str_arg("proposal_id")));
  });
}

web::Response toggle_proposals(core::AppContext& context, web::Request& request) {
  if (!sent_by_widget(request)) return widget_only(request);
  const Json& body = request.json();
  // Calling value() on something other than an object throws, hence the check. A missing key or a
  // wrong body becomes null and is refused below, as are 1 and "true": only a JSON boolean passes.
  const Json enabled = body.is_object() ? body.value("enabled", Json()) : Json();
  if (!enabled.is_boolean()) {
    return core::refuse_form(request, core::RefusalAnswer::to_script(400, false),
                             "enabled must be boolean");
  }
  const core::User& user = signed_in(context, request);
  db::Session session(context.database);
  session.execute(R"(UPDATE "user" SET agent_proposals_enabled = ? WHERE id = ?)",
                  enabled.get<bool>(), user.id);
  session.commit();
  return web::Response::json({{"enabled", enabled}});
}

web::Response get_toggle_state(core::AppContext& context, web::Request& request) {
  const core::User& user = signed_in(context, request);
  db::Session session(context.database);
  const auto stored =
      session.scalar_int(R"(SELECT agent_proposals_enabled FROM "user" WHERE id = ?)", user.id);
  // No stored value reads as on, and so does any number other than 0.
  return web::Response::json({{"enabled", stored.value_or(1) != 0}});
}

}  // namespace

void register_proposal_routes(core::AppContext& context, web::RouteGroup& ai) {
  const auto route = [&context](auto handler) { return logged_in(context, handler); };
  ai.add("/proposals/<proposal_id>/confirm", {"POST"}, "confirm_proposal",
         proposal_route(context, confirm_proposal));
  ai.add("/proposals/<proposal_id>/dismiss", {"POST"}, "dismiss_proposal",
         proposal_route(context, dismiss_proposal));
  ai.add("/proposals/<proposal_id>/undo", {"POST"}, "undo_proposal",
         proposal_route(context, undo_proposal));
  ai.add("/proposals/toggle", {"POST"}, "toggle_proposals", route(toggle_proposals));
  // Shares its path with the route above; the HTTP method separates reading the switch from
  // setting it.
  ai.add("/proposals/toggle", {"GET"}, "get_toggle_state", route(get_toggle_state));
}

}  // namespace assistant
