// The pieces of a Gemini generate-content call that every AI reader of statements
// shares: the request, the answer's text and the code fence a model may wrap it in.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/http.h"

namespace statements {

// A failed call, or an answer without text; what() is safe to show (no key, no URL).
struct GeminiError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// POST <api_base>/v1beta/models/<model>:generateContent with the key in x-goog-api-key.
base::http::HttpResult send_generate_content(std::string_view api_base, std::string_view model,
                                             std::string_view key, std::string body,
                                             std::chrono::milliseconds timeout);

// The text parts of the first candidate, joined; throws GeminiError.
std::string gemini_text(const base::http::HttpResult& reply);

// "the request timed out", "HTTP 503" or the transport's own words.
std::string transport_error(const base::http::HttpResult& reply);

// Text inside a Markdown code fence, when the (trimmed) answer begins with one.
std::string strip_fence(std::string_view text);

}  // namespace statements
