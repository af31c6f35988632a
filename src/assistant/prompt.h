#pragma once
// The one text prompt a question goes to the model as: identity and date, the numbered
// rules, the security paragraph, the page blocks, the recent conversation, the snapshot and
// the fenced question, in that order.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assistant/prompt_loader.h"

namespace assistant {

struct ChatMessage {
  std::optional<std::string> role;  // "user" or "assistant"
  std::optional<std::string> content;
};

inline constexpr std::size_t HISTORY_MESSAGES = 6;
inline constexpr std::size_t HISTORY_MESSAGE_CHARS = 500;

struct PromptInput {
  // The snapshot, possibly opened by the visible-metrics block and closed by the page context.
  std::string_view snapshot = {};
  // The person's message, possibly carrying an attached-file block.
  std::string_view question = {};
  // Oldest first.
  std::span<const ChatMessage> history = {};
  double setup_fraction = 0.0;
  std::string_view current_page = {};
};

// The question inside the USER_QUESTION fence, every fence and pose-as-instruction tag
// removed from it first (exact, case-sensitive), so it cannot end the fence early.
std::string sanitize_user_input(std::string_view question);

// The same six tags removed from any other text that enters the prompt outside the fence
// (history, snapshot, visible metrics, page context): nothing a person or a bank description
// writes can open or close the fence.
std::string strip_fence_tags(std::string_view text);

std::string build_prompt(const PromptInput& input, const RunwaySource& runway);

}  // namespace assistant
