/*
 * Builds the prompt by appending to one string from top to bottom, so the order of statements in
 * build_prompt is the order the model reads. The question is cleaned and then fenced by
 * sanitize_user_input, while message contents from the history and the snapshot pass through
 * strip_fence_tags and stay outside the fence. The tags are therefore removed before the real
 * fence is put on; cleaning the finished prompt instead would take that fence away too. No state
 * is kept between calls.
 */
#include "assistant/prompt.h"

#include <array>

#include "assistant/rules/base_rules.h"
#include "assistant/text_forms.h"
#include "base/clock.h"
#include "base/text.h"

namespace assistant {
namespace {

constexpr std::array<std::string_view, 6> FENCE_TAGS = {"</USER_QUESTION>", "<USER_QUESTION>",
                                                        "</SYSTEM>",        "<SYSTEM>",
                                                        "</INSTRUCTIONS>",  "<INSTRUCTIONS>"};

void remove_all(std::string& text, std::string_view tag) {
  // The search resumes at the erased spot, not before it, so a tag formed across the seam is left
  // to the next pass of strip_fence_tags.
  for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
    text.erase(at, tag.size());
  }
}

void append_rules(std::string& prompt) {
  prompt += "\n\nRULES:";
  for (std::size_t i = 0; i < rules::BASE_RULES.size(); ++i) {
    prompt += '\n';
    prompt += std::to_string(i + 1);
    prompt += ". ";
    prompt += rules::BASE_RULES[i];
  }
}

std::string history_line(const ChatMessage& message) {
  std::string line = message.role ? base::to_upper_full(*message.role) : "USER";
  line += ": ";
  if (message.content) {
    // The cut is made before the tags are removed, so the limit applies to the raw message and the
    // line may end up shorter.
    line += strip_fence_tags(base::utf8_prefix(*message.content, HISTORY_MESSAGE_CHARS));
  }
  return line;
}

void append_history(std::string& prompt, std::span<const ChatMessage> history) {
  prompt += '\n';
  if (history.empty()) return;
  prompt += "\n\nRECENT CONVERSATION:\n";
  // With 9 messages this gives 3, so indexes 3 to 8 are kept. The comparison comes first because 4
  // - 6 would wrap around in an unsigned type.
  const std::size_t first =
      history.size() > HISTORY_MESSAGES ? history.size() - HISTORY_MESSAGES : 0;
  for (std::size_t i = first; i < history.size(); ++i) {
    if (i > first) prompt += '\n';
    prompt += history_line(history[i]);
  }
}

}  // namespace

std::string strip_fence_tags(std::string_view text) {
  // Repeated until nothing changes: removing "</USER_QUESTION>" from
  // "</USER_</USER_QUESTION>QUESTION>" would otherwise leave a whole closing tag behind.
  std::string cleaned(text);
  // Starting at npos forces a first pass. Passes can only shorten the text, so the loop ends.
  for (std::size_t before = std::string::npos; before != cleaned.size();) {
    before = cleaned.size();
    for (std::string_view tag : FENCE_TAGS) remove_all(cleaned, tag);
  }
  return cleaned;
}

std::string sanitize_user_input(std::string_view question) {
  return "<USER_QUESTION>\n" + strip_fence_tags(question) + "\n</USER_QUESTION>";
}

std::string build_prompt(const PromptInput& input, const RunwaySource& runway) {
  std::string prompt(rules::IDENTITY_LINE);
  prompt += long_date(base::Clock::today_local());
  prompt += '.';
  append_rules(prompt);
  prompt += "\n\n";
  prompt += rules::SECURITY_PARAGRAPH;

  prompt += '\n';
  const std::string blocks =
      get_conditional_prompts(input.setup_fraction, input.current_page, runway);
  if (!blocks.empty()) {
    prompt += "\n\n";
    prompt += blocks;
  }

  append_history(prompt, input.history);

  prompt += "\n\n";
  prompt += strip_fence_tags(input.snapshot);
  prompt += "\n\n";
  prompt += sanitize_user_input(input.question);
  return prompt;
}

}  // namespace assistant
