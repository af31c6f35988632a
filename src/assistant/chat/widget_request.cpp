/*
 * Decides whether a request comes from the page's own script, builds the refusal when it does not,
 * and finds the signed-in user for handlers.
 */
#include "assistant/chat/widget_request.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "web/request.h"
#include "web/response.h"

namespace assistant {

bool sent_by_widget(web::Request& request) {
  if (request.is_json()) return true;
  return core::csrf_token_matches(request, request.header("X-CSRFToken"));
}

web::Response widget_only(web::Request& request) {
  return core::refuse_form(request, core::RefusalAnswer::to_script(400, false),
                           "A JSON request is required.");
}

const core::User& signed_in(core::AppContext& context, web::Request& request) {
  const core::User* user = context.login.current_user(request);
  // The abort must leave the function here, because the next line dereferences the pointer.
  if (user == nullptr) web::abort(401);
  return *user;
}

}  // namespace assistant
