#pragma once
// The maker's cloud proxy on a loopback peer. Its chat address is url("/ask"); the vision
// endpoint answers {result, model_used}; every request is recorded.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_peer.h"

namespace test_support {

class FakeCloudProxy {
 public:
  static constexpr const char* kVisionPath = "/vision";

  // The AI_PROXY_URL to configure.
  std::string ask_url() const { return peer_.url("/ask"); }

  void vision_answers(std::string_view text, std::string_view model = "proxy-vision-1");
  // A 200 answer whose JSON has no `result`.
  void vision_answers_without_result();
  void vision_fails(int status);
  void vision_stalls(std::chrono::milliseconds delay);

  std::vector<RecordedRequest> vision_requests() const;

  FakePeer& peer() { return peer_; }

 private:
  FakePeer peer_;
};

}  // namespace test_support
