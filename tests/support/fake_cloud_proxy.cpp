#include "support/fake_cloud_proxy.h"

#include <nlohmann/json.hpp>

namespace test_support {

using Json = nlohmann::json;

void FakeCloudProxy::vision_answers(std::string_view text, std::string_view model) {
  peer_.answer(kVisionPath, {200, Json{{"result", text}, {"model_used", model}}.dump()});
}

void FakeCloudProxy::vision_answers_without_result() {
  peer_.answer(kVisionPath, {200, R"({"model_used": "proxy-vision-1"})"});
}

void FakeCloudProxy::vision_fails(int status) {
  peer_.answer(kVisionPath, {status, R"({"error": "refused"})"});
}

void FakeCloudProxy::vision_stalls(std::chrono::milliseconds delay) {
  ScriptedAnswer answer{200, Json{{"result", "STORE: Too Late"}}.dump()};
  answer.delay = delay;
  peer_.answer(kVisionPath, answer);
}

std::vector<RecordedRequest> FakeCloudProxy::vision_requests() const {
  std::vector<RecordedRequest> out;
  for (auto& request : peer_.requests()) {
    if (request.path == kVisionPath) out.push_back(std::move(request));
  }
  return out;
}

}  // namespace test_support
