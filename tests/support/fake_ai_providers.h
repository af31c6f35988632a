#pragma once
// The AI model providers on one loopback peer: Anthropic's messages API, OpenAI's chat
// completions and Gemini's generate-content, each answering in its own JSON shape, failing
// or stalling on demand, with every request recorded.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_peer.h"

namespace test_support {

enum class AiProvider { Anthropic, OpenAi, Gemini };

class FakeAiProviders {
 public:
  explicit FakeAiProviders(std::string gemini_model = "gemini-3.1-pro-preview")
      : gemini_model_(std::move(gemini_model)) {}

  // The scheme and host every provider base address should be set to.
  std::string base_url() const { return peer_.base_url(); }
  std::string path(AiProvider provider) const;
  // The generate-content path of any Gemini model.
  static std::string gemini_path(std::string_view model, std::string_view version = "v1beta");
  // The 200 body that carries `text` where the provider puts the model's text.
  static std::string answer_body(AiProvider provider, std::string_view text);

  // A 200 answer carrying `text` where the provider puts the model's text.
  void answers(AiProvider provider, std::string_view text);
  // An answer with that status and a small error body.
  void fails(AiProvider provider, int status);
  // A Gemini answer whose only part is the model's thinking.
  void gemini_thinks_only(std::string_view model = "gemini-3.1-pro-preview");
  // Answers only after `delay`, so a shorter time-out gives up first.
  void stalls(AiProvider provider, std::chrono::milliseconds delay);

  // The requests a provider got, and the providers asked, in order.
  std::vector<RecordedRequest> requests_to(AiProvider provider) const;
  std::vector<AiProvider> asked() const;

  FakePeer& peer() { return peer_; }

 private:
  std::string gemini_model_;
  FakePeer peer_;
};

// A 200 answer of Gemini's shape carrying `text`, for a bare FakePeer that plays Gemini.
ScriptedAnswer gemini_says(std::string_view text);

}  // namespace test_support
