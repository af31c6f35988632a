/*
 * Reads model answers whose shape is not known beforehand. gemini_answer_text checks a JSON level
 * before stepping into it and reports a mismatch as no text; gemini_text turns that, or a failed
 * call, into a GeminiError. strip_fence handles plain text and does not depend on the other two.
 */
#include "ai/answers.h"

#include <nlohmann/json.hpp>

#include "ai/requests.h"
#include "base/text.h"

namespace ai {

using Json = nlohmann::json;

std::optional<std::string> gemini_answer_text(std::string_view body) {
  // With exceptions turned off, broken JSON yields a discarded value, which is not an object, so
  // the next check covers it too.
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
  std::string text;
  bool any = false;
  for (const Json& part : content["parts"]) {
    if (!part.is_object()) continue;
    const auto thought = part.find("thought");
    if (thought != part.end() && thought->is_boolean() && thought->get<bool>()) continue;
    const auto found = part.find("text");
    if (found == part.end() || !found->is_string()) continue;
    text += found->get<std::string>();
    any = true;
  }
  if (!any || text.empty()) return std::nullopt;
  return text;
}

std::string gemini_text(const http::HttpResult& reply) {
  if (!reply.success()) throw GeminiError("Gemini request failed: " + transport_error(reply));
  auto text = gemini_answer_text(reply.body);
  if (!text) throw GeminiError("Gemini returned no text");
  return std::move(*text);
}

// Keeps the lines after the opening fence up to the next line that starts with three backticks, or
// to the end when none follows. The opening line goes entirely, language tag included: a "```json"
// line, "{}" and "```" give "{}" plus a newline.
std::string strip_fence(std::string_view text) {
  text = base::trim(text);
  if (text.substr(0, 3) != "```") return std::string(text);
  std::string inner;
  bool inside = false;
  std::size_t start = 0;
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

}  // namespace ai
