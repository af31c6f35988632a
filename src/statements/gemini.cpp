/*
 * Sends one generate-content request and reduces the reply to plain text. A caller passes the
 * result of send_generate_content to gemini_text, which throws GeminiError for a failed call or an
 * empty answer, and may then run strip_fence on the text. Nothing is kept between calls.
 */
#include "statements/gemini.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/ai_requests.h"
#include "statements/pdf/patterns.h"

namespace statements {

namespace http = base::http;
using Json = nlohmann::json;

http::HttpResult send_generate_content(std::string_view api_base, std::string_view model,
                                       std::string_view key, std::string body,
                                       std::chrono::milliseconds timeout) {
  return base::ai::post_gemini_generate(api_base, "v1beta", model, key, std::move(body), timeout);
}

std::string transport_error(const http::HttpResult& reply) {
  if (reply.error_kind == http::ErrorKind::Timeout) return "the request timed out";
  if (reply.ok) return fmt::format("HTTP {}", reply.status);
  return reply.error_text.empty() ? "the request failed" : reply.error_text;
}

std::string gemini_text(const http::HttpResult& reply) {
  if (!reply.success()) throw GeminiError("Gemini request failed: " + transport_error(reply));
  // With exceptions switched off, a body that is not JSON yields a discarded value, which is no
  // object, so it ends in the "no text" error below.
  const Json body = Json::parse(reply.body, nullptr, false);
  std::string text;
  if (body.is_object() && body.contains("candidates") && body["candidates"].is_array() &&
      !body["candidates"].empty()) {
    const Json& content = body["candidates"][0].value("content", Json::object());
    for (const Json& part : content.value("parts", Json::array())) {
      if (part.is_object() && part.contains("text") && part["text"].is_string()) {
        text += part["text"].get<std::string>();
      }
    }
  }
  if (text.empty()) throw GeminiError("Gemini returned no text");
  return text;
}

std::string strip_fence(std::string_view text) {
  text = patterns::trim(text);
  if (text.substr(0, 3) != "```") return std::string(text);
  std::string inner;
  bool inside = false;
  std::size_t start = 0;
  // The opening fence line is dropped together with a label such as "json", and the next fence
  // line ends the text. Without a closing fence, everything to the end is kept.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.substr(0, 3) == "```") {
      if (inside) break;
      inside = true;
    } else if (inside) {
      inner.append(line).push_back('\n');
    }
    start = end + 1;
  }
  return inner;
}

}  // namespace statements
