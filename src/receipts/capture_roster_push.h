#pragma once
// Keeps the capture relay's copy of the roster fresh, so a phone away from home can offer the
// account labels and pre-select the default; forgetting the phone removes them there again.
// Only the labels and the default leave the machine: no count, balance or transaction.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace core {
class Config;
class Environment;
}  // namespace core
namespace db {
class Session;
}

namespace receipts {

// Outcomes of a push.
inline constexpr std::string_view PUSH_SENT = "sent";
inline constexpr std::string_view PUSH_SKIPPED = "skipped";
inline constexpr std::string_view PUSH_NOT_PAIRED = "not-paired";
inline constexpr std::string_view PUSH_NO_KEY = "no-key";
inline constexpr std::string_view PUSH_UNSUPPORTED = "unsupported";
inline constexpr std::string_view PUSH_FAILED = "failed";

// An unchanged roster is sent again, unforced, once this long has passed since its last success.
inline constexpr std::chrono::seconds PUSH_REFRESH_SECONDS{43200};

// The relay's time-out for both calls.
inline constexpr std::chrono::seconds kRosterTimeout{5};

// "<relay base>/capture/roster", the base being AI_PROXY_URL up to its last "/ask".
std::string capture_roster_url(std::string_view ai_proxy_url);

struct ForgetResult {
  bool deleted = false;  // the relay confirmed the deletion
};

// One object per process: it remembers the last successful push (reset by forget_phone). The
// proxy credential is CLOUD_PROXY_KEY. Safe to use from several threads; two pushes that overlap
// may both be sent.
class CaptureRosterPush {
 public:
  using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

  // `config` and `env` must outlive the object; `now` is replaceable for tests.
  CaptureRosterPush(core::Config& config, core::Environment& env,
                    MonotonicNow now = std::chrono::steady_clock::now);

  // Sends {names, default} by POST unless no phone is paired or there is no credential. An
  // unforced push of the body last sent successfully is skipped within PUSH_REFRESH_SECONDS.
  // Never throws for the relay; failures are logged with their kind only.
  std::string_view push_capture_roster(db::Session& session, bool force = false);

  // Marks the phone paired (when it is not yet) and pushes the roster with force: a pairing is
  // never skipped for freshness. Throws only when the settings file cannot be written.
  std::string_view pair_phone(db::Session& session);

  // Asks the relay (when there is a credential) to delete its roster, then, whatever it
  // answered, stores the paired marker as false and forgets the last push. The default capture
  // account stays. Throws only when the settings file cannot be written.
  ForgetResult forget_phone();

 private:
  struct LastPush {
    std::string body;
    std::chrono::steady_clock::time_point at;
  };
  bool recently_sent(const std::string& body) const;

  core::Config& config_;
  core::Environment& env_;
  MonotonicNow now_;
  mutable std::mutex mutex_;
  std::optional<LastPush> last_push_;
};

}  // namespace receipts
