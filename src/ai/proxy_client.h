// The program's client for the cloud proxy's chat endpoint "/ask". The proxy holds the
// provider keys, picks and falls back between models and may send action proposals beside
// the answer. The whole prompt, snapshot included, leaves the computer here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {
class Config;
}

namespace ai {

struct ProxySettings {
  std::string ask_url;  // AI_PROXY_URL, ending "/ask"
  // The credential that identifies the install (CLOUD_PROXY_KEY); sent, never logged.
  std::string credential;
  std::chrono::milliseconds timeout{std::chrono::seconds(300)};

  static ProxySettings from_config(const core::Config& config);
};

struct ProxyAnswer {
  std::optional<std::string> response;  // the answer text on success
  std::optional<std::string> error;     // a text for the person on failure
  std::optional<std::string> fallback_model;
  // The proposal envelopes as the proxy sent them (validated later); none when absent.
  std::optional<nlohmann::json> proposals;

  bool ok() const { return !error.has_value(); }
};

// Never throws for transport, HTTP or format problems.
ProxyAnswer call_ai_proxy(const ProxySettings& settings, std::string_view prompt,
                          std::optional<std::string_view> model_id);

}  // namespace ai
