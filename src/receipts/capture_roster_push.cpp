/*
 * Keeps the relay's copy of the account labels in step with the local ones, and withdraws it when
 * the phone is forgotten. A push needs the paired mark and a credential, and is skipped when the
 * same text was sent a short while ago. The last successful push is remembered in memory under a
 * mutex, which is not held during the network call.
 */
#include "receipts/capture_roster_push.h"

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/log.h"
#include "core/account/mail.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "receipts/capture_settings.h"

namespace receipts {
namespace {

namespace http = base::http;

// A failure's kind, the only thing logged of it: the relay's answer may quote what was sent.
std::string_view failure_kind(const http::HttpResult& result) {
  // An answer did arrive, but with a status that is not a success; the error kinds below apply
  // when none came.
  if (result.ok) return "HTTPError";
  switch (result.error_kind) {
    case http::ErrorKind::Timeout:
      return "Timeout";
    case http::ErrorKind::Connection:
      return "ConnectionError";
    case http::ErrorKind::Tls:
      return "SSLError";
    default:
      return "RequestException";
  }
}

void log_failure(std::string_view operation, const http::HttpResult& result) {
  base::log::warning(std::string(operation) + " failed: " + std::string(failure_kind(result)));
}

http::HttpResult call_relay(const core::Config& config, std::string method, std::string body = {}) {
  http::HttpRequest request;
  request.method = std::move(method);
  request.url = capture_roster_url(config.get_string("AI_PROXY_URL"));
  request.headers = {{"Authorization", "Bearer " + config.get_string("CLOUD_PROXY_KEY")}};
  if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(body);
  request.timeout = kRosterTimeout;
  return http::send(request);
}

bool has_credential(const core::Config& config) {
  return !config.get_string("CLOUD_PROXY_KEY").empty();
}

// The text is also what recently_sent compares, so a renamed, added or reordered label, or a new
// default, makes it differ and be sent at once. Without a default the field is null.
std::string roster_body(const core::Config& config, db::Session& session) {
  const std::vector<std::string> names = capture_roster(session);
  nlohmann::ordered_json body = {{"names", names}, {"default", nullptr}};
  if (const auto label = resolve_default_capture_account(config, names)) body["default"] = *label;
  return body.dump();
}

}  // namespace

std::string capture_roster_url(std::string_view ai_proxy_url) {
  return core::cloud_proxy_base(ai_proxy_url) + "/capture/roster";
}

CaptureRosterPush::CaptureRosterPush(core::Config& config, core::Environment& env, MonotonicNow now)
    : config_(config), env_(env), now_(std::move(now)) {}

bool CaptureRosterPush::recently_sent(const std::string& body) const {
  const std::lock_guard lock(mutex_);
  return last_push_ && last_push_->body == body && now_() - last_push_->at < PUSH_REFRESH_SECONDS;
}

std::string_view CaptureRosterPush::push_capture_roster(db::Session& session, bool force) {
  if (!is_mobile_capture_paired(config_)) return PUSH_NOT_PAIRED;
  if (!has_credential(config_)) return PUSH_NO_KEY;
  std::string body = roster_body(config_, session);
  // Forcing skips only this test; a forced push is still remembered below.
  if (!force && recently_sent(body)) return PUSH_SKIPPED;
  // Nothing is held while the relay answers.
  session.end_read();

  const http::HttpResult result = call_relay(config_, "POST", body);
  if (result.ok && result.status == 404) return PUSH_UNSUPPORTED;
  if (!result.success()) {
    log_failure("push_capture_roster", result);
    return PUSH_FAILED;
  }
  const std::lock_guard lock(mutex_);
  // Reached only after success, so a failed push is tried again on the next call.
  last_push_ = LastPush{std::move(body), now_()};
  return PUSH_SENT;
}

std::string_view CaptureRosterPush::pair_phone(db::Session& session) {
  // The mark must come first, since push_capture_roster returns early while no phone is paired.
  if (!is_mobile_capture_paired(config_)) set_mobile_capture_paired(config_, env_, true);
  return push_capture_roster(session, true);
}

ForgetResult CaptureRosterPush::forget_phone() {
  ForgetResult result;
  if (has_credential(config_)) {
    const http::HttpResult reply = call_relay(config_, "DELETE");
    result.deleted = reply.success();
    if (!result.deleted) log_failure("forget_phone", reply);
  }
  // Unpairs locally even if the relay could not be reached; the result tells the caller whether
  // its copy was deleted.
  set_mobile_capture_paired(config_, env_, false);
  const std::lock_guard lock(mutex_);
  // Otherwise an unchanged roster could be skipped as recently sent after the relay had deleted
  // it.
  last_push_.reset();
  return result;
}

}  // namespace receipts
