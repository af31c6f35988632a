// What the assistant's JSON routes ask of a request: that the page's own script sent it, and
// who is signed in.
#pragma once

#include "core/app_context.h"
#include "core/signin/login_manager.h"
#include "web/router.h"

namespace core {
struct User;
}  // namespace core
namespace web {
class Request;
class Response;
}  // namespace web

namespace assistant {

// A JSON body (which a cross-site form cannot send without a preflight) or the page's CSRF
// token in the X-CSRFToken header.
bool sent_by_widget(web::Request& request);
// The refusal of a request that is neither: 400 {"error": "A JSON request is required."}.
web::Response widget_only(web::Request& request);

// A handler of (context, request) behind the login check.
template <class Handler>
web::Handler logged_in(core::AppContext& context, Handler handler) {
  return context.login.login_required(
      [&context, handler](web::Request& request) { return handler(context, request); });
}

// The signed-in person of a route behind the login check.
const core::User& signed_in(core::AppContext& context, web::Request& request);

}  // namespace assistant
