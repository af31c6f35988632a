// One prompt to one AI model, answered as text. Three providers' APIs sit behind one call,
// and a fallback walk tries the other providers when the chosen model fails. Nothing here
// throws for a transport, HTTP or format problem: a failure comes back as a text that
// is_failure() tells from an answer.
//
// Keys go only into request headers (the Gemini key too, in x-goog-api-key rather than the
// URL), and no console line, log or failure text holds a key or an address.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_models.h"

namespace core {
class Config;
}

namespace ai {

inline constexpr std::string_view GEMINI_KEY_PLACEHOLDER = "your_gemini_api_key_here";
inline constexpr std::size_t GEMINI_PROMPT_CHARS = 100000;

// Where the providers are and how long each may take.
struct ProviderEndpoints {
  std::string gemini_base = "https://generativelanguage.googleapis.com";
  std::string anthropic_base = "https://api.anthropic.com";
  std::string openai_base = "https://api.openai.com";
  std::chrono::milliseconds gemini_pro_timeout{std::chrono::seconds(300)};  // ids with "pro"
  std::chrono::milliseconds gemini_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds anthropic_timeout{std::chrono::seconds(120)};
  std::chrono::milliseconds openai_timeout{std::chrono::seconds(120)};

  // The *_API_BASE settings; the time-outs stay at their defaults.
  static ProviderEndpoints from_config(const core::Config& config);
};

// Whether a provider call's result is one of the failure texts.
bool is_failure(std::string_view result);

// A Gemini key that is missing, empty or the placeholder counts as none.
bool is_usable_gemini_key(const std::optional<std::string>& key);

// config/working_key.json under `working_directory` (its gemini_api_key), else the
// environment's GEMINI_API_KEY; a key file that cannot be read is passed over.
std::optional<std::string> get_gemini_api_key(
    const std::filesystem::path& working_directory = std::filesystem::current_path());

// The joined text parts of a generate-content answer, thinking left out; the format
// error text when there are none.
std::string extract_gemini_text(std::string_view answer_body);

struct FallbackAnswer {
  std::string text;
  // The display name of the fallback model that answered; none when the chosen one did
  // or when every model failed.
  std::optional<std::string> fallback_model;
};

// Built per request and discarded with it.
class AIHelper {
 public:
  // An empty or missing key is looked up: Gemini through get_gemini_api_key, the others in
  // ANTHROPIC_API_KEY and OPENAI_API_KEY of the environment.
  AIHelper(std::optional<std::string> gemini_api_key, std::optional<std::string> anthropic_api_key,
           std::optional<std::string> openai_api_key,
           std::optional<std::string_view> default_model_id, ProviderEndpoints endpoints = {});

  // GEMINI_API_KEY, ANTHROPIC_API_KEY, OPENAI_API_KEY, DEFAULT_AI_MODEL and the bases.
  static AIHelper from_config(const core::Config& config);

  const AIModel& default_model() const { return *default_model_; }
  bool has_gemini_key() const { return is_usable_gemini_key(gemini_api_key_); }

  // The prompt to the given model (the default one when none): answer or failure text.
  std::string ask_question(std::string_view prompt,
                           std::optional<std::string_view> model_id = std::nullopt) const;
  // ask_question, then on a failure each model of the fallback chain whose provider has
  // not failed yet; every model failing gives the first failure text.
  FallbackAnswer ask_question_with_fallback(
      std::string_view prompt, std::optional<std::string_view> model_id = std::nullopt) const;

  // By the model's provider: "anthropic", "openai", anything else Gemini.
  std::string call_ai_api(std::string_view prompt, const AIModel& model) const;
  std::string call_gemini(std::string_view prompt, const AIModel& model) const;
  std::string call_anthropic(std::string_view prompt, const AIModel& model) const;
  std::string call_openai(std::string_view prompt, const AIModel& model) const;

 private:
  std::optional<std::string> gemini_api_key_;
  std::optional<std::string> anthropic_api_key_;
  std::optional<std::string> openai_api_key_;
  const AIModel* default_model_;
  ProviderEndpoints endpoints_;
};

}  // namespace ai
