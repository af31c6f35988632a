/*
 * Sends an image with a prompt to a vision model, either straight to a provider or through the
 * cloud proxy, and reads the text back. The functions returning a VisionReply build a JSON body,
 * post it and pass the reply through success_body before looking for text, so a failed call is
 * reported in the fields of the result. The two page functions at the end work differently:
 * post_page_to_vision_proxy hands back the raw HTTP result, and ask_gemini_about_page returns
 * plain text or throws GeminiError.
 */
#include "ai/vision.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ai/answers.h"
#include "base/log.h"
#include "core/settings/config.h"

namespace ai {

namespace {

using Json = nlohmann::json;

// Caps the answer in the Anthropic and OpenAI bodies; the Gemini and proxy bodies carry no cap.
constexpr int kMaxTokens = 1000;

// The reply's JSON when it arrived with a success status; otherwise the error is set.
std::optional<Json> success_body(const http::HttpResult& reply, VisionReply& out) {
  if (!reply.success()) {
    out.error = transport_error(reply);
    // Lets a caller recognise a time-out without comparing error texts. It follows the transport's
    // error kind, not the HTTP status.
    out.timed_out = reply.error_kind == http::ErrorKind::Timeout;
    return std::nullopt;
  }
  Json body = Json::parse(reply.body, nullptr, false);
  // Only text that does not parse stops here. An array or a bare value passes and is refused
  // later, when the text is looked up.
  if (body.is_discarded()) {
    out.error = "the answer is not JSON";
    return std::nullopt;
  }
  return body;
}

// Follows a path of object keys and array indexes to a string.
std::optional<std::string> text_at(const Json& root, std::initializer_list<Json> path) {
  // A pointer walks the parsed document, so nothing in it is copied before the final string. With
  // the path "content", 0, "text", the document {"content":[{"text":"hi"}]} gives "hi".
  const Json* node = &root;
  for (const Json& step : path) {
    if (step.is_string()) {
      if (!node->is_object()) return std::nullopt;
      const auto found = node->find(step.get<std::string>());
      if (found == node->end()) return std::nullopt;
      node = &*found;
    } else {
      // A step that is not a string is taken as an array index. The size check must come before
      // the access, because indexing a const Json array past its end is undefined.
      const auto index = step.get<std::size_t>();
      if (!node->is_array() || node->size() <= index) return std::nullopt;
      node = &(*node)[index];
    }
  }
  if (!node->is_string()) return std::nullopt;
  return node->get<std::string>();
}

// Serves the providers whose text sits at one fixed path. A failed call returns before no_text is
// touched, so that flag marks an answer that arrived but had no string at the path.
VisionReply read_field(const http::HttpResult& reply, std::initializer_list<Json> path) {
  VisionReply out;
  const auto body = success_body(reply, out);
  if (!body) return out;
  out.text = text_at(*body, path);
  if (!out.text) {
    out.error = "the answer has no text";
    out.no_text = true;
  }
  return out;
}

}  // namespace

// A provider base changes only when its setting is found; otherwise the struct's default stays.
// The proxy address is stored in its "/ask" form and converted by vision_url_from at each call.
VisionEndpoints VisionEndpoints::from_config(const core::Config& config) {
  VisionEndpoints endpoints;
  endpoints.ai_proxy_url = config.get_string("AI_PROXY_URL");
  if (auto base = config.find_string("ANTHROPIC_API_BASE")) endpoints.anthropic_base = *base;
  if (auto base = config.find_string("OPENAI_API_BASE")) endpoints.openai_base = *base;
  if (auto base = config.find_string("GEMINI_API_BASE")) endpoints.gemini_base = *base;
  return endpoints;
}

VisionReply call_anthropic_vision(const VisionEndpoints& endpoints, std::string_view key,
                                  const VisionImage& image) {
  // The JSON library reads a brace list of pairs that begin with strings as an object. Json::array
  // marks the places where the API expects a list, even one with a single element.
  const Json body = {
      {"model", kAnthropicVisionModel},
      {"max_tokens", kMaxTokens},
      {"messages",
       Json::array({{{"role", "user"},
                     {"content", Json::array({{{"type", "text"}, {"text", image.prompt}},
                                              {{"type", "image"},
                                               {"source",
                                                {{"type", "base64"},
                                                 {"media_type", image.mime_type},
                                                 {"data", image.base64_data}}}}})}}})}};
  const auto reply = post_anthropic_messages(endpoints.anthropic_base, key, body.dump(),
                                             endpoints.anthropic_timeout);
  // Reads the first content block alone; text in later blocks is not joined to it.
  return read_field(reply, {"content", 0, "text"});
}

VisionReply call_openai_vision(const VisionEndpoints& endpoints, std::string_view key,
                               const VisionImage& image) {
  // This API takes the image as a URL, so the data is embedded in one: type image/png with data
  // "AAAA" gives "data:image/png;base64,AAAA".
  const std::string data_url = fmt::format("data:{};base64,{}", image.mime_type, image.base64_data);
  // The GPT-5 models refuse max_tokens; max_completion_tokens is their name for the cap.
  const Json body = {
      {"model", kOpenAiVisionModel},
      {"messages",
       Json::array({{{"role", "user"},
                     {"content", Json::array({{{"type", "text"}, {"text", image.prompt}},
                                              {{"type", "image_url"},
                                               {"image_url", {{"url", data_url}}}}})}}})},
      {"max_completion_tokens", kMaxTokens}};
  const auto reply =
      post_openai_chat(endpoints.openai_base, key, body.dump(), endpoints.openai_timeout);
  return read_field(reply, {"choices", 0, "message", "content"});
}

VisionReply call_gemini_vision(const VisionEndpoints& endpoints, std::string_view key,
                               const VisionImage& image) {
  const Json body = {
      {"contents", Json::array({{{"parts", Json::array({{{"text", image.prompt}},
                                                        {{"inline_data",
                                                          {{"mime_type", image.mime_type},
                                                           {"data", image.base64_data}}}}})}}})}};
  const auto reply = post_gemini_generate(endpoints.gemini_base, "v1beta", kGeminiVisionModel, key,
                                          body.dump(), endpoints.gemini_timeout);
  VisionReply out;
  // The parsed body serves only as a check of status and JSON. gemini_answer_text parses the raw
  // body again, because the answer may be spread over several parts, which a fixed path could not
  // join.
  if (!success_body(reply, out)) return out;
  out.text = gemini_answer_text(reply.body);
  if (!out.text) {
    out.error = "the answer has no text";
    out.no_text = true;
  }
  return out;
}

VisionReply call_vision_proxy(const VisionEndpoints& endpoints, std::string_view credential,
                              const VisionImage& image) {
  const Json body = {
      {"prompt", image.prompt}, {"image_data", image.base64_data}, {"mime_type", image.mime_type}};
  const auto reply = post_cloud_proxy(vision_url_from(endpoints.ai_proxy_url), credential,
                                      body.dump(), endpoints.proxy_timeout);
  VisionReply out;
  const auto answer = success_body(reply, out);
  if (!answer) return out;
  // The model name is only logged; an answer without it is handled the same way.
  if (const auto model = text_at(*answer, {"model_used"})) {
    base::log::info("Vision proxy answered with model " + *model);
  }
  out.text = text_at(*answer, {"result"});
  // Unlike in the provider calls, a missing result sets no error here: the text becomes empty, and
  // no_text alone tells this from a result that really was an empty string.
  if (!out.text) {
    out.text = "";
    out.no_text = true;
  }
  return out;
}

// Replaces each "/ask" wherever it stands, so "host/ask" becomes "host/vision"; an address without
// one comes back unchanged.
std::string vision_url_from(std::string_view ai_proxy_url) {
  std::string url;
  std::size_t start = 0;
  while (true) {
    const std::size_t hit = ai_proxy_url.find("/ask", start);
    if (hit == std::string_view::npos) break;
    url.append(ai_proxy_url.substr(start, hit - start)).append("/vision");
    // Skips the four characters of "/ask", so the search goes on behind the match.
    start = hit + 4;
  }
  return url.append(ai_proxy_url.substr(start));
}

http::HttpResult post_page_to_vision_proxy(std::string_view ai_proxy_url,
                                           std::string_view credential, std::string_view png_base64,
                                           std::string_view prompt, std::string_view model,
                                           Timeout timeout) {
  // The inner braces make images a list holding the one page. The credential goes out bare,
  // whereas call_vision_proxy sends it with the Bearer prefix.
  const Json body = {{"images", {png_base64}}, {"prompt", prompt}, {"model", model}};
  return post_cloud_proxy(vision_url_from(ai_proxy_url), credential, body.dump(), timeout,
                          ProxyAuth::bare);
}

std::string ask_gemini_about_page(std::string_view api_base, std::string_view key,
                                  std::string_view model, std::string_view png_base64,
                                  std::string_view prompt, Timeout timeout) {
  // The type is fixed, so the caller must pass PNG data. The image part precedes the prompt, the
  // reverse of call_gemini_vision.
  const Json image = {{"inline_data", {{"mime_type", "image/png"}, {"data", png_base64}}}};
  // Temperature 0 asks for the least random output, which suits reading a page more than free
  // writing.
  std::string body = Json{{"contents", {{{"parts", {image, {{"text", prompt}}}}}}},
                          {"generationConfig", {{"temperature", 0}}}}
                         .dump();
  return gemini_text(
      post_gemini_generate(api_base, "v1beta", model, key, std::move(body), timeout));
}

}  // namespace ai
