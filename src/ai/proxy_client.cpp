/*
 * Sends one question to the cloud proxy and sorts the outcome into a ProxyAnswer. A transport
 * failure, a status of 400 or more and a body that is not a JSON object are tested in that order,
 * because status and body mean something only once the call went through. Each gives the person a
 * short error, while the technical detail goes to the console and the log. Whatever passes these
 * tests counts as a success, even when the answer lacks its text.
 */
#include "ai/proxy_client.h"

#include <fmt/format.h>

#include "ai/requests.h"
#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"

namespace ai {

namespace {

using Json = nlohmann::json;

// A field of another type, null included, counts as absent, so the caller's default covers it as
// well.
std::optional<std::string> text_value(const Json& answer, const char* key) {
  const auto found = answer.find(key);
  if (found == answer.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

ProxyAnswer failure(std::string text) {
  ProxyAnswer answer;
  answer.error = std::move(text);
  return answer;
}

ProxyAnswer status_failure(const http::HttpResult& reply) {
  const std::string error = fmt::format("HTTP {}", reply.status);
  base::log::console("[AI PROXY] HTTP Error: " + error);
  base::log::console(fmt::format("[AI PROXY] Status Code: {}", reply.status));
  // The body is shortened before printing and goes to the console alone; the error log below gets
  // only the status.
  base::log::console("[AI PROXY] Response Text: " +
                     (reply.body.empty() ? std::string("empty")
                                         : std::string(base::utf8_prefix(reply.body, 500))));
  base::log::error("AI proxy HTTP error: " + error);
  // These texts are for replies that carry a status. The client's own time-out has none and is
  // worded in call_ai_proxy.
  switch (reply.status) {
    case 502:
      return failure(
          "The AI service timed out. This usually happens with complex questions. Try a "
          "simpler question or break it into parts.");
    case 429:
      return failure("AI service rate limit reached. Please wait a moment and try again.");
    default:
      return failure(fmt::format("AI service error ({}). Please try again.", reply.status));
  }
}

}  // namespace

ProxySettings ProxySettings::from_config(const core::Config& config) {
  ProxySettings settings;
  settings.ask_url = config.get_string("AI_PROXY_URL");
  // A missing credential becomes an empty string, so loading the settings does not fail on it.
  settings.credential = config.find_string("CLOUD_PROXY_KEY").value_or("");
  return settings;
}

ProxyAnswer call_ai_proxy(const ProxySettings& settings, std::string_view prompt,
                          std::optional<std::string_view> model_id) {
  base::log::console("[AI PROXY] Calling: " + settings.ask_url);
  base::log::console("[AI PROXY] Requested model: " + std::string(model_id.value_or("None")));
  // With no model chosen, requested_model is sent as an explicit null, so the key is present in
  // every request.
  const Json body = {{"question", prompt},
                     {"requested_model", model_id ? Json(*model_id) : Json(nullptr)}};
  // The replace handler writes U+FFFD for invalid UTF-8 in the prompt. The default handler would
  // throw, and callers rely on getting a ProxyAnswer instead.
  const http::HttpResult reply =
      post_cloud_proxy(settings.ask_url, settings.credential,
                       body.dump(-1, ' ', false, Json::error_handler_t::replace), settings.timeout);

  if (!reply.ok) {
    if (reply.error_kind == http::ErrorKind::Timeout) {
      // The cast drops fractions of a second: 300000 ms prints as 300, 1500 ms as 1.
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(settings.timeout).count();
      base::log::console(fmt::format("[AI PROXY] TIMEOUT after {} seconds", seconds));
      base::log::error("AI proxy timeout");
      return failure("AI service timed out. Please try again in a moment.");
    }
    base::log::console("[AI PROXY] Request failed: " + reply.error_text);
    base::log::error("AI proxy request failed: " + reply.error_text);
    return failure("Could not connect to AI service. Please try again.");
  }
  if (reply.status >= 400) return status_failure(reply);

  const Json answer = Json::parse(reply.body, nullptr, false);
  if (!answer.is_object()) {
    // Valid JSON of another kind, such as an array or a number, also ends here; is_discarded tells
    // it from a body that did not parse.
    const std::string error = answer.is_discarded() ? "the body is not JSON" : "not a JSON object";
    base::log::console("[AI PROXY] JSON parse error: " + error);
    base::log::error("AI proxy JSON parse error: " + error);
    return failure("Invalid response from AI service.");
  }
  const std::string model_used = text_value(answer, "model_used").value_or("unknown");
  base::log::console("[AI PROXY] === RESPONSE FROM PROXY ===");
  base::log::console("[AI PROXY] Model Used: " + model_used);
  base::log::console("[AI PROXY] ===========================");
  base::log::info("AI proxy answered with model " + model_used);

  ProxyAnswer result;
  result.response = text_value(answer, "response").value_or("No response from AI");
  result.fallback_model = text_value(answer, "fallback_model");
  // A null counts as absent, so a filled proposals field holds a real value. Its shape is not
  // checked here.
  if (const auto proposals = answer.find("proposals");
      proposals != answer.end() && !proposals->is_null()) {
    result.proposals = *proposals;
  }
  return result;
}

}  // namespace ai
