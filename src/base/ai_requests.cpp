/*
 * Builds the HTTP requests for several AI services and reads the answer text out of a Gemini
 * reply. Each post function only chooses the URL and the header that carries the key, then hands
 * over to post_json, which sends the caller's ready-made JSON body. The result of http::send goes
 * back as it came, so judging the status is left to the caller.
 */
#include "base/ai_requests.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace base::ai {

namespace {

using Json = nlohmann::json;

// Adds the content type itself, so callers pass only their own headers.
http::HttpResult post_json(std::string url, http::Headers headers, std::string body,
                           Timeout timeout) {
  http::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  headers.emplace_back("Content-Type", "application/json");
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.timeout = timeout;
  return http::send(request);
}

}  // namespace

// The base is joined as given: one ending in "/" would yield a double slash before "v1".
http::HttpResult post_anthropic_messages(std::string_view api_base, std::string_view key,
                                         std::string body, Timeout timeout) {
  return post_json(fmt::format("{}/v1/messages", api_base),
                   {{"x-api-key", std::string(key)}, {"anthropic-version", "2023-06-01"}},
                   std::move(body), timeout);
}

http::HttpResult post_openai_chat(std::string_view api_base, std::string_view key, std::string body,
                                  Timeout timeout) {
  return post_json(fmt::format("{}/v1/chat/completions", api_base),
                   {{"Authorization", fmt::format("Bearer {}", key)}}, std::move(body), timeout);
}

// Version "v1beta" and model "m" give the path "/v1beta/models/m:generateContent". The key travels
// in a header, which keeps it out of the URL.
http::HttpResult post_gemini_generate(std::string_view api_base, std::string_view version,
                                      std::string_view model, std::string_view key,
                                      std::string body, Timeout timeout) {
  return post_json(fmt::format("{}/{}/models/{}:generateContent", api_base, version, model),
                   {{"x-goog-api-key", std::string(key)}}, std::move(body), timeout);
}

// Unlike the others, this takes the complete URL and appends no path.
http::HttpResult post_cloud_proxy(std::string url, std::string_view credential, std::string body,
                                  Timeout timeout) {
  return post_json(std::move(url), {{"Authorization", fmt::format("Bearer {}", credential)}},
                   std::move(body), timeout);
}

std::optional<std::string> gemini_answer_text(std::string_view body) {
  // With exceptions off, broken JSON parses to a discarded value, which is not an object, so the
  // next check covers it too.
  const Json answer = Json::parse(body, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto candidates = answer.find("candidates");
  if (candidates == answer.end() || !candidates->is_array() || candidates->empty()) {
    return std::nullopt;
  }
  const Json& first = candidates->front();
  if (!first.is_object() || !first.contains("content") || !first["content"].is_object()) {
    return std::nullopt;
  }
  const Json& content = first["content"];
  if (!content.contains("parts") || !content["parts"].is_array()) return std::nullopt;
  // Text parts are joined with nothing between them, leaving out thoughts: a thought "a" followed
  // by "b" and "c" gives "bc".
  std::string text;
  bool any = false;
  for (const Json& part : content["parts"]) {
    if (!part.is_object()) continue;
    const auto thought = part.find("thought");
    // The type is tested first because get<bool> throws on anything but a boolean.
    if (thought != part.end() && thought->is_boolean() && thought->get<bool>()) continue;
    const auto found = part.find("text");
    if (found == part.end() || !found->is_string()) continue;
    text += found->get<std::string>();
    any = true;
  }
  // Parts holding only empty strings count as no answer, so a returned string is never empty.
  if (!any || text.empty()) return std::nullopt;
  return text;
}

}  // namespace base::ai
