// ai/: the AI peers (model providers and the cloud proxy): the model table, their requests, the
// fallback walk, the proxy's chat client, vision requests and the failure texts.
//
// The peers' requests: Anthropic's messages API, OpenAI's chat completions, Gemini's
// generate-content and the cloud proxy. Chat and vision callers build their own bodies and
// share these posts, so a key travels one way only: in a request header, never in a URL, a log
// line or an error text.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/http.h"

namespace ai {

namespace http = base::http;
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

// How a cloud proxy endpoint takes the credential in Authorization.
enum class ProxyAuth {
  bearer,         // "Bearer <credential>"
  bare,           // the credential alone
  bearer_if_set,  // "Bearer <credential>", no header at all for an empty one
};

// POST to a cloud proxy address with the credential in Authorization.
http::HttpResult post_cloud_proxy(std::string url, std::string_view credential, std::string body,
                                  Timeout timeout, ProxyAuth auth = ProxyAuth::bearer);

// A failed call in a few words for a log line or a failure text: "the request timed out",
// "HTTP 503" or the transport's own words.
std::string transport_error(const http::HttpResult& reply);

}  // namespace ai
