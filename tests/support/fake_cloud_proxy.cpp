/*
 * Plays a cloud proxy with three parts, vision, chat and capture relay, by leaving standing
 * answers on a loopback peer. Vision and chat calls each overwrite the one answer on their path.
 * The relay keeps its state in captures_ and relay_delay_, and the peer sees a change to either
 * only once the listing and images are published again. Request queries filter the peer's record
 * by path.
 */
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

// Rebuilds the whole listing from captures_, so it must run after each change to them or to the
// delay. It also replaces a 404 or failure scripted earlier on the same path.
void FakeCloudProxy::publish_pending() {
  Json pending = Json::array();
  for (const auto& capture : captures_) {
    Json entry = {{"id", capture.id},
                  {"account_name", capture.account_name ? Json(*capture.account_name) : Json()}};
    if (capture.capture_type) entry["capture_type"] = *capture.capture_type;
    pending.push_back(entry);
  }
  ScriptedAnswer answer{200, Json{{"pending", pending}}.dump()};
  answer.delay = relay_delay_;
  peer_.answer("/capture/pending", answer);
}

void FakeCloudProxy::publish_image(const Capture& capture) {
  ScriptedAnswer answer{200, capture.jpeg, "image/jpeg"};
  answer.delay = relay_delay_;
  peer_.answer("/capture/" + capture.id + "/image", answer);
}

void FakeCloudProxy::queue_capture(Capture capture) {
  // The image goes out first because the move on the next line empties `capture`.
  publish_image(capture);
  captures_.push_back(std::move(capture));
  publish_pending();
}

void FakeCloudProxy::relay_waits(std::chrono::milliseconds delay) {
  relay_delay_ = delay;
  // The delay is stored inside each scripted answer, so images already published have to be
  // published again to pick it up.
  for (const auto& capture : captures_) publish_image(capture);
  publish_pending();
}

void FakeCloudProxy::clear_captures() {
  // Only the listing empties; image answers already scripted stay on the peer.
  captures_.clear();
  publish_pending();
}

void FakeCloudProxy::confirm_deletes(int count) {
  peer_.answer("/capture/confirm", {200, Json{{"deleted", count}}.dump()});
}

void FakeCloudProxy::pending_not_found() {
  peer_.answer("/capture/pending", {404, R"({"error": "not found"})"});
}

void FakeCloudProxy::pending_fails(int status) {
  peer_.answer("/capture/pending", {status, R"({"error": "down"})"});
}

std::vector<std::string> FakeCloudProxy::confirmed_ids() const {
  std::vector<std::string> ids;
  for (const auto& request : peer_.requests()) {
    if (request.path != "/capture/confirm") continue;
    // With exceptions off, a body that isn't JSON parses to a discarded value, which fails the
    // is_object test and is skipped. An object without `ids` adds nothing.
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) continue;
    for (const auto& id : body.value("ids", Json::array())) ids.push_back(id.get<std::string>());
  }
  return ids;
}

std::vector<RecordedRequest> FakeCloudProxy::relay_requests() const {
  std::vector<RecordedRequest> out;
  for (auto& request : peer_.requests()) {
    // The prefix takes in the listing, the images and the confirms alike.
    if (request.path.starts_with("/capture/")) out.push_back(std::move(request));
  }
  return out;
}

void FakeCloudProxy::ask_answers(const Json& body) {
  peer_.answer(kAskPath, {200, body.dump()});
}

void FakeCloudProxy::ask_replies(ScriptedAnswer answer) {
  peer_.answer(kAskPath, std::move(answer));
}

void FakeCloudProxy::ask_fails(int status) {
  peer_.answer(kAskPath, {status, R"({"error": "refused"})"});
}

void FakeCloudProxy::ask_stalls(std::chrono::milliseconds delay) {
  ScriptedAnswer answer{200, Json{{"response", "Too late"}}.dump()};
  answer.delay = delay;
  peer_.answer(kAskPath, answer);
}

std::vector<RecordedRequest> FakeCloudProxy::ask_requests() const {
  std::vector<RecordedRequest> out;
  for (auto& request : peer_.requests()) {
    if (request.path == kAskPath) out.push_back(std::move(request));
  }
  return out;
}

}  // namespace test_support
