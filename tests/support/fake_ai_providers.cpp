/*
 * Scripts one loopback peer to act as three model providers, told apart only by request path. Each
 * scripting call builds a body in the provider's own JSON shape and leaves it as the standing
 * answer on that provider's path, so a later call for the same provider replaces the earlier one.
 * The queries work the other way, matching the paths of recorded requests back to providers.
 */
#include "support/fake_ai_providers.h"

#include <nlohmann/json.hpp>

namespace test_support {

using Json = nlohmann::json;

std::string FakeAiProviders::answer_body(AiProvider provider, std::string_view text) {
  switch (provider) {
    case AiProvider::Anthropic:
      // The extra brace pair makes a one-element array around the object; without it nlohmann
      // would build a plain object here.
      return Json{{"content", {{{"type", "text"}, {"text", text}}}}}.dump();
    case AiProvider::OpenAi:
      return Json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}}.dump();
    case AiProvider::Gemini:
      return Json{{"candidates", {{{"content", {{"parts", {{{"text", text}}}}}}}}}}.dump();
  }
  return "{}";
}

ScriptedAnswer gemini_says(std::string_view text) {
  return {200, FakeAiProviders::answer_body(AiProvider::Gemini, text)};
}

std::string FakeAiProviders::gemini_path(std::string_view model, std::string_view version) {
  return "/" + std::string(version) + "/models/" + std::string(model) + ":generateContent";
}

void FakeAiProviders::gemini_thinks_only(std::string_view model) {
  // The part is flagged as thought and no other follows, so the reply is a 200 without answer
  // text. It goes under the path of `model`, not of gemini_model_.
  const Json parts = {{{"text", "Let me think about this."}, {"thought", true}}};
  peer_.answer(gemini_path(model),
               {200, Json{{"candidates", {{{"content", {{"parts", parts}}}}}}}.dump()});
}

std::string FakeAiProviders::path(AiProvider provider) const {
  switch (provider) {
    case AiProvider::Anthropic:
      return "/v1/messages";
    case AiProvider::OpenAi:
      return "/v1/chat/completions";
    case AiProvider::Gemini:
      return gemini_path(gemini_model_);
  }
  return "/";
}

void FakeAiProviders::answers(AiProvider provider, std::string_view text) {
  peer_.answer(path(provider), {200, answer_body(provider, text)});
}

void FakeAiProviders::fails(AiProvider provider, int status) {
  peer_.answer(path(provider), {status, R"({"error": {"message": "refused"}})"});
}

void FakeAiProviders::stalls(AiProvider provider, std::chrono::milliseconds delay) {
  ScriptedAnswer answer{200, answer_body(provider, "STORE: Too Late")};
  answer.delay = delay;
  peer_.answer(path(provider), answer);
}

std::vector<RecordedRequest> FakeAiProviders::requests_to(AiProvider provider) const {
  std::vector<RecordedRequest> out;
  // requests() returns a copy, so moving entries out leaves the peer's record whole.
  for (auto& request : peer_.requests()) {
    if (request.path == path(provider)) out.push_back(std::move(request));
  }
  return out;
}

std::vector<AiProvider> FakeAiProviders::asked() const {
  std::vector<AiProvider> out;
  for (const auto& request : peer_.requests()) {
    for (const auto provider : {AiProvider::Anthropic, AiProvider::OpenAi, AiProvider::Gemini}) {
      // One entry per request: a provider asked twice appears twice, and a Gemini request for a
      // model other than gemini_model_ is left out.
      if (request.path == path(provider)) out.push_back(provider);
    }
  }
  return out;
}

}  // namespace test_support
