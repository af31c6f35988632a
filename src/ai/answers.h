// Reading a model's answer: the text of a Gemini generate-content answer, and the Markdown code
// fence a model may wrap its JSON in.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/http.h"

namespace ai {

// A failed call, or an answer without text; what() is safe to show (no key, no URL).
struct GeminiError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text parts of a generate-content answer's first candidate joined in order, leaving
// out the model's thinking (parts whose `thought` is true); none when the answer is not
// that shape or holds no text.
std::optional<std::string> gemini_answer_text(std::string_view body);

// The answer's text for a reply that must have one; throws GeminiError.
std::string gemini_text(const base::http::HttpResult& reply);

// Text inside a Markdown code fence, when the (trimmed) answer begins with one.
std::string strip_fence(std::string_view text);

}  // namespace ai
