// One question to the assistant, one answer: counted against the daily fair-use limit, the
// message resolved, the snapshot taken with the page context, an attachment read or sent to
// vision, then the prompt to the cloud proxy (with its proposals) or to a provider with
// fallback. Every answer carries `result`, errors included.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
}  // namespace web

namespace assistant {

inline constexpr std::size_t MAX_ATTACHMENT_CHARS = 14680064;

// DISABLE_AI_FEATURES of the process environment is "true" in any letter case.
bool is_ai_disabled();

// The canned question of an analysis kind, the deep-dive sentence, or the typed question.
std::string resolve_message(const nlohmann::json& body);

// The snapshot opened by the figures the page shows, in the body's order; the snapshot
// alone when there are none. `body` is the raw request body (read again to keep order).
std::string with_visible_metrics(std::string_view body, std::string snapshot);

// POST /ai/analyze.
web::Response analyze(core::AppContext& context, web::Request& request);

}  // namespace assistant
