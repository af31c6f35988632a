// What the receipt and bill pages share: the signed-in user, the way back to the page the
// person came from, the form token check and the AI choices kept in the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipts/reading/receipt_ocr.h"

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
}  // namespace web

namespace receipts {

std::int64_t signed_in_user_id(core::AppContext& context, web::Request& request);

// The Referer when it is a page of this site, else `fallback`.
std::string referrer_or(const web::Request& request, const std::string& fallback);

// The chat's provider choice (`ai_provider`, `ai_disable_fallback`) from the session.
AiPreferences session_ai_preferences(web::Request& request);

// A whole number written as the whole text, or none.
std::optional<std::int64_t> whole_number(std::string_view text);

// The text of a form field read as a plain number, or none.
std::optional<double> form_number(std::string_view text);

}  // namespace receipts
