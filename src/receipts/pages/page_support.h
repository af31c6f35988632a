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

web::Response flash_to(web::Request& request, std::string message, std::string category,
                       const std::string& target);

// A refused post sent back to its form at `back`, with `message` flashed as an error: the
// `typed` fields come back as typed and `field` (if not empty) is marked there.
web::Response refuse_field(web::Request& request, std::string message, const std::string& back,
                           const std::string& field, const std::vector<std::string>& typed = {});

// None when the form carries this session's token; otherwise the answer that refuses it
// (the form-expired warning and a redirect to `back`).
std::optional<web::Response> refuse_stale_form(web::Request& request, const std::string& back);

// The chat's provider choice (`ai_provider`, `ai_disable_fallback`) from the session.
AiPreferences session_ai_preferences(web::Request& request);

// A whole number written as the whole text, or none.
std::optional<std::int64_t> whole_number(std::string_view text);

// The text of a form field read as a plain number, or none.
std::optional<double> form_number(std::string_view text);

}  // namespace receipts
