#pragma once
// The maker's cloud proxy on a loopback peer. Its chat address is url("/ask"), answering
// {response, ...}; the vision endpoint answers {result, model_used}; the capture relay holds
// a queue of captures with their JPEG bytes, answers confirms with a set `deleted` count and
// can say 404 (no capture feature); every request is recorded.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_peer.h"

namespace test_support {

class FakeCloudProxy {
 public:
  FakeCloudProxy() {
    confirm_deletes(1);
    publish_pending();
  }

  static constexpr const char* kVisionPath = "/vision";
  static constexpr const char* kAskPath = "/ask";

  // The AI_PROXY_URL to configure.
  std::string ask_url() const { return peer_.url("/ask"); }

  void vision_answers(std::string_view text, std::string_view model = "proxy-vision-1");
  // A 200 answer whose JSON has no `result`.
  void vision_answers_without_result();
  void vision_fails(int status);
  void vision_stalls(std::chrono::milliseconds delay);

  std::vector<RecordedRequest> vision_requests() const;

  struct Capture {
    std::string id;
    std::optional<std::string> capture_type;  // left out of the listing when none
    std::optional<std::string> account_name;
    std::string jpeg;
  };
  // Adds a capture to the pending list; its image is served at "/capture/<id>/image".
  void queue_capture(Capture capture);
  void clear_captures();
  // What "/capture/confirm" answers as `deleted` (1 by default).
  void confirm_deletes(int count);
  // The pending list and every image answer only after delay (those queued so far and later).
  void relay_waits(std::chrono::milliseconds delay);
  // "/capture/pending" answers 404: the relay has no capture feature.
  void pending_not_found();
  void pending_fails(int status);
  // The ids named by the confirms received, in order.
  std::vector<std::string> confirmed_ids() const;
  std::vector<RecordedRequest> relay_requests() const;

  // The chat endpoint: a 200 answer with this JSON body ({response, fallback_model,
  // proposals, model_used}), any scripted answer, a failure status or a slow answer.
  void ask_answers(const nlohmann::json& body);
  void ask_replies(ScriptedAnswer answer);
  void ask_fails(int status);
  void ask_stalls(std::chrono::milliseconds delay);
  std::vector<RecordedRequest> ask_requests() const;

  FakePeer& peer() { return peer_; }

 private:
  void publish_pending();

  void publish_image(const Capture& capture);

  FakePeer peer_;
  std::vector<Capture> captures_;
  std::chrono::milliseconds relay_delay_{0};
};

}  // namespace test_support
