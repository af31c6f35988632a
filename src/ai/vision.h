// One vision request to each AI peer that can read an image: Anthropic's messages API,
// OpenAI's chat completions, Gemini's generate-content and the cloud proxy's "/vision".
// The receipt reader walks them in order; chat attachments send the same proxy request, and
// statement pages their own form of it.
//
// Keys and the proxy credential go only into request headers; no call logs them, and no
// error text holds them or a URL.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ai/requests.h"

namespace core {
class Config;
}

namespace ai {

inline constexpr std::string_view kAnthropicVisionModel = "claude-sonnet-4-5-20250929";
inline constexpr std::string_view kOpenAiVisionModel = "gpt-5.1";
inline constexpr std::string_view kGeminiVisionModel = "gemini-3.1-pro-preview";

// Where the peers are and how long each may take.
struct VisionEndpoints {
  std::string anthropic_base = "https://api.anthropic.com";
  std::string openai_base = "https://api.openai.com";
  std::string gemini_base = "https://generativelanguage.googleapis.com";
  std::string ai_proxy_url;  // the chat address ending "/ask"; "/vision" is derived
  std::chrono::milliseconds anthropic_timeout{std::chrono::seconds(300)};
  std::chrono::milliseconds openai_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds gemini_timeout{std::chrono::seconds(300)};
  std::chrono::milliseconds proxy_timeout{std::chrono::seconds(120)};

  // AI_PROXY_URL and the *_API_BASE settings; the time-outs stay at their defaults.
  static VisionEndpoints from_config(const core::Config& config);
};

struct VisionImage {
  std::string_view prompt;
  std::string_view base64_data;  // standard alphabet, no line breaks
  std::string_view mime_type;
};

// The answer text, or why there is none: a transport failure, a time-out, a status that is
// not a success, or an answer without the expected field.
struct VisionReply {
  std::optional<std::string> text;
  std::string error;
  bool timed_out = false;
  // The peer answered with a success status but without the text field.
  bool no_text = false;

  bool ok() const { return text.has_value(); }
};

VisionReply call_anthropic_vision(const VisionEndpoints& endpoints, std::string_view key,
                                  const VisionImage& image);
VisionReply call_openai_vision(const VisionEndpoints& endpoints, std::string_view key,
                               const VisionImage& image);
VisionReply call_gemini_vision(const VisionEndpoints& endpoints, std::string_view key,
                               const VisionImage& image);
// A missing `result` reads as an empty answer (no_text set); `model_used` is only logged.
VisionReply call_vision_proxy(const VisionEndpoints& endpoints, std::string_view credential,
                              const VisionImage& image);

// Every "/ask" of the proxy's chat address replaced by "/vision".
std::string vision_url_from(std::string_view ai_proxy_url);

// One statement page (PNG bytes in base64) and its prompt to the proxy's "/vision" as
// {images, prompt, model}, the credential bare in Authorization.
http::HttpResult post_page_to_vision_proxy(std::string_view ai_proxy_url,
                                           std::string_view credential, std::string_view png_base64,
                                           std::string_view prompt, std::string_view model,
                                           Timeout timeout);
// One statement page, image first, and its prompt to Gemini at temperature 0: the answer's
// text. Throws GeminiError.
std::string ask_gemini_about_page(std::string_view api_base, std::string_view key,
                                  std::string_view model, std::string_view png_base64,
                                  std::string_view prompt, Timeout timeout);

}  // namespace ai
