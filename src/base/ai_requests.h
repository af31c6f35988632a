// The requests every AI peer speaks: Anthropic's messages API, OpenAI's chat completions,
// Gemini's generate-content and the cloud proxy. Chat and vision callers build their own
// bodies and share these posts, so a key travels one way only: in a request header, never
// in a URL, a log line or an error text.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/http.h"

namespace base::ai {

using Timeout = std::chrono::milliseconds;

// POST <base>/v1/messages with x-api-key and anthropic-version 2023-06-01.
http::HttpResult post_anthropic_messages(std::string_view api_base, std::string_view key,
                                         std::string body, Timeout timeout);
// POST <base>/v1/chat/completions with "Authorization: Bearer <key>".
http::HttpResult post_openai_chat(std::string_view api_base, std::string_view key, std::string body,
                                  Timeout timeout);
// POST <base>/<version>/models/<model>:generateContent with x-goog-api-key.
http::HttpResult post_gemini_generate(std::string_view api_base, std::string_view version,
                                      std::string_view model, std::string_view key,
                                      std::string body, Timeout timeout);
// POST to a cloud proxy address with "Authorization: Bearer <credential>".
http::HttpResult post_cloud_proxy(std::string url, std::string_view credential, std::string body,
                                  Timeout timeout);

// The text parts of a generate-content answer's first candidate joined in order, leaving
// out the model's thinking (parts whose `thought` is true); none when the answer is not
// that shape or holds no text.
std::optional<std::string> gemini_answer_text(std::string_view body);

}  // namespace base::ai
