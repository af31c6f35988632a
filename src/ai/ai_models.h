// The models a question can go to, fixed at build time: the two Gemini models a person may
// pick, the Claude and OpenAI models the fallback walk reaches, and the order of that walk.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace ai {

struct AIModel {
  std::string_view name;      // shown to the person, and named as a fallback
  std::string_view provider;  // "gemini", "anthropic" or "openai"
  std::string_view model_id;
  int max_tokens = 4000;
  double temperature = 0.7;
};

inline constexpr AIModel GEMINI_31_PRO{"Smart Assistant (Gemini Pro)", "gemini",
                                       "gemini-3.1-pro-preview", 8192, 0.7};
inline constexpr AIModel GEMINI_31_FLASH_LITE{"Fast Assistant (Gemini Flash-Lite)", "gemini",
                                              "gemini-3.1-flash-lite", 8192, 0.7};
inline constexpr AIModel CLAUDE_SONNET{"Claude Sonnet 4.6", "anthropic", "claude-sonnet-4-6", 4000,
                                       0.7};
// The display name and the model id differ on purpose.
inline constexpr AIModel GPT_52_INSTANT{"GPT-5.2 Instant", "openai", "gpt-4.1-mini", 4000, 0.7};

inline constexpr const AIModel& DEFAULT_MODEL = GEMINI_31_PRO;

// The models a person may pick, in the order the model list shows them.
inline constexpr std::array<const AIModel*, 2> AVAILABLE_MODELS = {&GEMINI_31_PRO,
                                                                   &GEMINI_31_FLASH_LITE};
// Ids that older pages may still send, with their successors.
inline constexpr std::array<std::pair<std::string_view, const AIModel*>, 1> RETIRED_MODEL_IDS = {
    {{"gemini-3.1-flash-lite-preview", &GEMINI_31_FLASH_LITE}}};
inline constexpr std::array<const AIModel*, 3> FALLBACK_CHAIN = {&GEMINI_31_FLASH_LITE,
                                                                 &CLAUDE_SONNET, &GPT_52_INSTANT};

// The picked model, a retired id's successor, a fallback model, else the default: never
// fails.
const AIModel& get_model_by_id(std::optional<std::string_view> model_id);

}  // namespace ai
