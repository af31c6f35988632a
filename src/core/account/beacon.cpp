/*
 * Posts small usage events over HTTP and keeps what must survive a restart as little files in the
 * data folder, mostly flags whose presence is the whole message. A fire call checks the opt-out
 * and its once-per-process flag; send_event then builds the JSON with the install id and posts it
 * from a detached thread. The start-up rules must run before the first event, because sending one
 * creates the id file that classify_install_origin looks for.
 */
#include "core/account/beacon.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "base/crypto.h"
#include "base/files.h"
#include "base/http.h"
#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"
#include "core/settings/platform.h"

namespace core {
namespace {

constexpr std::chrono::seconds kSendTimeout{3};

// This overload does not throw: a path that cannot be examined counts as absent.
bool file_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Creates the folder when missing and writes `content`; false on any file-system error.
bool write_small_file(const std::filesystem::path& path, const std::string& content) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer before the stream is tested, so a full disk gives false instead of
  // going unnoticed.
  out.close();
  return static_cast<bool>(out);
}

bool write_marker(const std::filesystem::path& path) {
  return write_small_file(path, "1");
}

}  // namespace

// Each mutex guards the field declared after it. The two flags live in memory, so a restart clears
// them.
struct Beacon::State {
  std::mutex install_id_mutex;
  std::optional<std::string> install_id;
  std::mutex app_opened_mutex;
  bool app_opened_fired = false;
  std::mutex activation_mutex;
  bool first_transaction_attempted = false;
};

Beacon::Beacon(const Config& config, const Environment& env)
    : config_(config), env_(env), state_(std::make_unique<State>()) {}

// Defaulted here because unique_ptr needs the complete State to delete it.
Beacon::~Beacon() = default;

std::filesystem::path Beacon::marker(const char* name) const {
  return config_.load_time().user_data_dir / name;
}

bool Beacon::is_opted_out() const {
  return file_exists(marker(kOptOutFile));
}

void Beacon::set_opted_out(bool opted_out) const {
  const auto path = marker(kOptOutFile);
  if (opted_out) {
    write_marker(path);
  } else {
    std::error_code error;
    std::filesystem::remove(path, error);
  }
}

bool Beacon::is_enabled() const {
  // Tested first, so an opt-out beats both a packaged build and the environment switch.
  if (is_opted_out()) return false;
  const auto& load_time = config_.load_time();
  if (load_time.is_compiled || load_time.is_installed) return true;
  return env_.get("TOLVIX_BEACON_FORCE") == std::optional<std::string>("1");
}

std::string Beacon::get_install_id() {
  // Held through the file read and write, so two threads asking at once cannot end up with
  // different ids.
  const std::lock_guard lock(state_->install_id_mutex);
  if (state_->install_id) return *state_->install_id;
  const auto path = marker(kInstallIdFile);
  if (file_exists(path)) {
    std::error_code error;
    const std::optional<std::string> content =
        std::filesystem::is_regular_file(path, error) ? base::read_file(path) : std::nullopt;
    if (!content) {
      // The file may be held by another program for a moment and still hold the real id:
      // use an id of our own for this run and never overwrite it.
      state_->install_id = base::uuid4();
      return *state_->install_id;
    }
    // A blank file holds no id and falls through to be overwritten. A final newline is not part of
    // the id.
    const std::string id(base::trim(*content));
    if (!id.empty()) {
      state_->install_id = id;
      return id;
    }
  }
  state_->install_id = base::uuid4();
  // The result is ignored: if the write fails, the cached id serves this run and the next run
  // makes another.
  write_small_file(path, *state_->install_id);
  return *state_->install_id;
}

bool Beacon::is_carried_over() const {
  return file_exists(marker(kCarriedOverFile));
}

bool Beacon::mark_already_activated() const {
  const auto path = marker(kActivatedFile);
  if (file_exists(path)) return false;
  return write_marker(path);
}

void Beacon::backfill_activation_flag_if_needed(long long txn_count) const {
  try {
    // With 0 transactions the flag stays unset, so the first one added can still be reported.
    if (txn_count == 0 || file_exists(marker(kActivatedFile))) return;
    if (!write_marker(marker(kActivatedFile))) {
      throw std::runtime_error("cannot write " + marker(kActivatedFile).string());
    }
    base::log::warning("Activation-flag backfill: existing-data install (" +
                       std::to_string(txn_count) + " txns) marked already-activated");
  } catch (const std::exception& e) {
    base::log::warning(std::string("Activation-flag backfill skipped (non-fatal): ") + e.what());
  }
}

void Beacon::classify_install_origin(long long txn_count) const {
  try {
    // An id file means this install already has its identity, so a later start with, say, 40
    // transactions is not taken for a carried-over one.
    if (file_exists(marker(kCarriedOverFile)) || file_exists(marker(kInstallIdFile))) return;
    if (txn_count == 0) return;
    if (!write_marker(marker(kCarriedOverFile))) {
      throw std::runtime_error("cannot write " + marker(kCarriedOverFile).string());
    }
    base::log::warning("Install origin: existing-data install (" + std::to_string(txn_count) +
                       " txns) minting a first identity \xE2\x80\x94 marked carried-over, not a "
                       "new install");
  } catch (const std::exception& e) {
    base::log::warning(std::string("Install-origin classification skipped (non-fatal): ") +
                       e.what());
  }
}

std::future<bool> Beacon::fire_app_opened() {
  if (!is_enabled()) return {};
  {
    const std::lock_guard lock(state_->app_opened_mutex);
    if (state_->app_opened_fired) return {};
    // Set before the send, so a failed delivery is not repeated in this process.
    state_->app_opened_fired = true;
  }
  return send_event("app_opened", false);
}

std::future<bool> Beacon::fire_first_transaction() {
  // The file stops the event for good once it was delivered; the flag in memory stops repeats
  // within this run. After a failed send the file is still missing, so the next run can try again.
  if (!is_enabled() || file_exists(marker(kActivatedFile))) return {};
  {
    const std::lock_guard lock(state_->activation_mutex);
    if (state_->first_transaction_attempted) return {};
    state_->first_transaction_attempted = true;
  }
  return send_event("first_transaction_added", true);
}

std::future<bool> Beacon::send_event(const std::string& event, bool mark_activated_on_delivery) {
  std::promise<bool> promise;
  // Taken before the promise moves into the thread. Unlike a future from std::async, this one does
  // not block when dropped.
  std::future<bool> delivered = promise.get_future();
  try {
    nlohmann::json body = {{"install_id", get_install_id()},
                           {"event", event},
                           {"app_version", std::string(APP_VERSION)},
                           {"platform", config_.load_time().is_mac ? "mac" : "win"}};
    if (is_carried_over()) body["install_origin"] = "upgrade";

    base::http::HttpRequest request;
    request.method = "POST";
    request.url = config_.get_string("BEACON_URL");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = kSendTimeout;
    // The thread owns copies of everything it needs, so it may outlive this object.
    const std::filesystem::path activated =
        mark_activated_on_delivery ? marker(kActivatedFile) : std::filesystem::path();
    std::thread([request = std::move(request), activated, promise = std::move(promise)]() mutable {
      const base::http::HttpResult result = base::http::send(request);
      const bool ok = result.ok && result.status == 200;
      // Written before set_value, so whoever waits on the future finds the flag in place.
      if (ok && !activated.empty()) write_marker(activated);
      promise.set_value(ok);
    }).detach();
  } catch (const std::exception&) {
    // A thread that cannot start, or anything else: the event is dropped.
    return {};
  }
  return delivered;
}

}  // namespace core
