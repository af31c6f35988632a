#pragma once

// The form token of hand-built forms. A template writes
//   <input type="hidden" name="csrf_token" value="{{csrf_token}}">
// (the page value comes from core::install_login_page_values) and the handler checks it with
// core::check_csrf(request) before acting.

#include <string>
#include <string_view>

namespace web {
class Request;
}

namespace core {

inline constexpr std::string_view CSRF_FIELD = "csrf_token";

// The session's form token, made (and kept in the session) on first use, as it goes into a
// page: masked afresh with a random pad on every call, so no two answers carry the same text and
// a compressed page tells nothing of it (the BREACH attack reads secrets off compressed sizes).
std::string csrf_token(web::Request& request);

// Whether sent (a form field or header) is the session's token, masked or not.
bool csrf_token_matches(web::Request& request, std::string_view sent);

// The token-only form: true only for a POST whose `csrf_token` field matches the session's
// token. A session without a token (expired, or never shown a form) fails.
bool check_csrf(web::Request& request);
// What a form refused by check_csrf says, where its own page gives no text of its own.
inline constexpr const char* kFormExpired =
    "This form has expired (your session may have timed out). Please try again.";
// The same for a page script's post: its page holds the stale token, so it has to be reloaded.
inline constexpr const char* kPageExpired = "Your session expired. Reload the page and try again.";

}  // namespace core
