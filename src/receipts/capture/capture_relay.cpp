/*
 * Pulls queued photos from the capture relay into the ledger, one pull at a time. The background
 * and the direct entry points both pass through one try-lock, and its holder works through the
 * pending list in a single database session. Each photo is downloaded, stored on disk, read into a
 * transaction, committed, and only then confirmed, so the relay is never told to delete something
 * the ledger has not kept. The session is committed before each wait on the relay. A capture that
 * fails is counted and the loop moves on to the next one.
 */
#include "receipts/capture/capture_relay.h"

#include <fmt/format.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "ai/requests.h"
#include "base/http.h"
#include "base/log.h"
#include "core/account/mail.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "db/database.h"
#include "db/session.h"
#include "ledger/editing/transaction_forms.h"
#include "receipts/capture/capture_processing.h"
#include "receipts/capture_roster_push.h"
#include "receipts/capture_settings.h"
#include "receipts/receipt_files.h"

namespace receipts {

namespace {

namespace http = base::http;
using Json = nlohmann::json;

struct Relay {
  std::string base;
  std::string credential;

  // The path must begin with "/", since it is appended to the base as it stands. An empty body
  // means no Content-Type header, as in the GET calls.
  http::HttpResult call(std::string method, std::string path, std::chrono::seconds timeout,
                        std::string body = {}) const {
    http::HttpRequest request;
    request.method = std::move(method);
    request.url = base + path;
    request.headers = {{"Authorization", "Bearer " + credential}};
    if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    request.timeout = timeout;
    return http::send(request);
  }
};

// Only the kind of a failure is logged: its text may quote what was sent.
std::string class_name(const std::exception& error) {
  // Because the reference is to a polymorphic type, typeid gives the class actually thrown, not
  // std::exception. The demangled text is allocated with malloc, hence std::free as the deleter;
  // if demangling fails, the raw type name is returned.
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : typeid(error).name();
}

// A capture id as the relay sent it; only letters, digits, "-" and "_" may reach a path or a
// file name.
std::optional<std::string> checked_id(const Json& capture) {
  // The capture must be a JSON object, because value() throws on anything else; the caller checks
  // that first. An integer id of 42 becomes "42", while a missing id, a fraction or "a/b" gives
  // none.
  const Json id = capture.value("id", Json());
  std::string text;
  if (id.is_string()) {
    text = id.get<std::string>();
  } else if (id.is_number_integer()) {
    text = std::to_string(id.get<long long>());
  }
  if (text.empty() || text.size() > 64) return std::nullopt;
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  return text;
}

// Asks the relay to delete one capture and is true only when the answer counts exactly one
// deletion. On false the transaction stays in the ledger, and the id and transaction number in the
// log tie the two together.
bool confirm_capture(const Relay& relay, const std::string& id, std::int64_t transaction_id) {
  const auto reply = relay.call("POST", "/capture/confirm", kConfirmTimeout,
                                Json{{"ids", Json::array({id})}}.dump());
  // With exceptions turned off, a body that is not valid JSON parses to a discarded value, which
  // fails the is_object test below instead of throwing.
  const Json body = reply.success() ? Json::parse(reply.body, nullptr, false) : Json();
  if (!reply.success() || !body.is_object()) {
    base::log::error(fmt::format(
        "Confirm failed for capture {} (saved as transaction {}); it stays queued on the relay: {}",
        id, transaction_id, reply.success() ? "unreadable answer" : ai::transport_error(reply)));
    return false;
  }
  const Json deleted = body.value("deleted", Json());
  if (!deleted.is_number_integer() || deleted.get<long long>() != 1) {
    base::log::error(fmt::format(
        "Relay deleted {} captures for capture {}, 1 expected (saved as transaction {}); it "
        "stays queued on the relay",
        deleted.is_null() ? "no" : deleted.dump(), id, transaction_id));
    return false;
  }
  return true;
}

// One capture, start to confirm: true when pulled, false when it stays queued.
bool pull_one(db::Session& session, const core::Config& config, const Relay& relay,
              const Json& capture, const std::string& id, std::int64_t user_id,
              const std::set<std::string>& roster) {
  // A label that is not a string is treated like a missing one, so an odd value costs the account
  // choice and not the capture.
  const Json sent = capture.value("account_name", Json());
  const auto account = resolve_capture_account(
      sent.is_string() ? std::optional(sent.get<std::string>()) : std::nullopt, roster);
  const auto image = relay.call("GET", "/capture/" + id + "/image", kImageTimeout);
  if (!image.success())
    throw std::runtime_error("image download failed: " + ai::transport_error(image));
  const std::string stored = save_receipt_image(config, "proxy_capture_" + id + ".jpg", image.body);
  const auto path = ledger::receipt_path(config.get_string("UPLOAD_FOLDER"), stored);
  // Throwing here leaves the capture unconfirmed; the loop in pull_locked rolls back and counts an
  // error.
  if (!path) throw std::runtime_error("the stored capture is outside the upload folder");

  CaptureInput input;
  input.full_path = *path;
  input.stored_path = stored;
  // This is a view into the downloaded body, so image has to stay alive and unchanged until the
  // processor has returned.
  input.bytes = image.body;
  input.user_id = user_id;
  input.preferences.proxy_credential = relay.credential;
  input.account_name = account;
  const auto settings = ReceiptAiSettings::from_config(config);
  // Only the exact string "bill" selects the bill reader. A missing type, another word or a value
  // that is not a string is read as a receipt.
  const Json type = capture.value("capture_type", Json("receipt"));
  const CaptureResult result = type == "bill" ? process_bill_capture(session, settings, input)
                                              : process_receipt_capture(session, settings, input);
  // A duplicate is found, and a failed reading counted, in a unit that must not outlive it.
  session.commit();
  // An unsuccessful reading is not confirmed, so the photo remains on the relay for a later pull.
  if (!result.success) return false;
  return confirm_capture(relay, id, result.transaction_id.value_or(0));
}

}  // namespace

bool capture_relay_configured(const core::Config& config) {
  if (config.get_string("CLOUD_PROXY_KEY").empty()) return false;
  const std::string base = core::cloud_proxy_base(config.get_string("AI_PROXY_URL"));
  const auto start = base.find("://");
  if (start == std::string::npos) return false;
  std::string host = base.substr(start + 3, base.find_first_of(":/", start + 3) - (start + 3));
  while (!host.empty() && host.back() == '.') host.pop_back();
  return !host.empty() && !host.ends_with(".invalid") && host != "invalid";
}

std::optional<std::string> resolve_capture_account(const std::optional<std::string>& sent,
                                                   const std::set<std::string>& roster) {
  // The comparison is exact, case included: "visa" does not match a roster label "Visa" and gives
  // none.
  if (sent && roster.contains(*sent)) return sent;
  return std::nullopt;
}

CapturePull::CapturePull(core::Config& config, db::Database& database,
                         CaptureRosterPush& roster_push)
    : config_(config), database_(database), roster_push_(roster_push) {}

// The workers use this object, and destroying a thread that is still joinable would end the
// program, so they are joined before any member goes away.
CapturePull::~CapturePull() {
  finish_background_pulls();
}

// The list is swapped out under the mutex and joined outside it, because a join can last as long
// as a whole pull and start_background_pull needs the same mutex. A second call finds the list
// empty, so calling this before destruction is fine.
void CapturePull::finish_background_pulls() {
  std::vector<Worker> workers;
  {
    const std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.thread.join();
}

// Only a snapshot: a pull may start or end right after the load. Callers still have to handle an
// empty answer from try_pull.
bool CapturePull::pull_is_running() const {
  return running_.load();
}

std::optional<PullOutcome> CapturePull::try_pull(std::optional<std::int64_t> user_id) {
  std::unique_lock lock(pull_lock_, std::try_to_lock);
  if (!lock.owns_lock()) {
    base::log::info("pull_pending_captures: a pull is already running, skipping");
    return std::nullopt;
  }
  running_ = true;
  // Declared after the lock, so it is destroyed before it on every way out, exceptions included.
  // The flag is therefore cleared while the lock is still held and cannot overwrite the true set
  // by the next pull.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{running_};
  if (!user_id) {
    base::log::warning("pull_pending_captures: no user given");
    // An engaged result of (0, 0), which callers can tell apart from the empty one that means
    // busy.
    return PullOutcome{};
  }
  return pull_locked(*user_id);
}

PullOutcome CapturePull::pull_pending_captures(std::optional<std::int64_t> user_id) {
  return try_pull(user_id).value_or(PullOutcome{});
}

void CapturePull::start_background_pull(std::int64_t user_id) {
  if (pull_is_running()) return;  // the lock would turn it away at once anyway
  const std::lock_guard lock(workers_mutex_);
  // Threads that have finished are joined here, which never waits.
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.finished->load()) return false;
    worker.thread.join();
    return true;
  });
  // The flag is shared because the thread sets it while its Worker entry may be moved about inside
  // the vector. It is set after the catch too, so a failed pull can also be joined later.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, user_id, finished] {
    try {
      pull_pending_captures(user_id);
    } catch (const std::exception& error) {
      base::log::error(std::string("Background capture pull failed: ") + error.what());
    }
    *finished = true;
  });
  workers_.push_back({std::move(thread), std::move(finished)});
}

// No unit of work stays open across a wait on the relay or the model, so writes from the
// pages go on meanwhile. Each unit takes the writer's turn from its start: a capture is
// matched against the ledger and stored in one unit, which no other write can come between.
PullOutcome CapturePull::pull_locked(std::int64_t user_id) {
  // A Sync Mobile press arrives with its request's reading unit open; the pull is a unit of
  // its own.
  db::Session session(database_, db::Intent::write, db::Session::own_unit);
  if (!core::User::find(session, user_id)) {
    base::log::warning("pull_pending_captures: no user with that id");
    return {};
  }
  const Relay relay{core::cloud_proxy_base(config_.get_string("AI_PROXY_URL")),
                    config_.get_string("CLOUD_PROXY_KEY")};
  if (relay.credential.empty()) {
    base::log::warning("pull_pending_captures: no proxy credential for the user");
    return {};
  }
  // A roster that cannot be sent does not stop the pull; the captures are still fetched.
  try {
    roster_push_.push_capture_roster(session);
  } catch (const std::exception& error) {
    base::log::warning("pull_pending_captures: roster push failed: " + class_name(error));
  }
  session.commit();
  const auto reply = relay.call("GET", "/capture/pending", kPendingTimeout);
  // A 404 is an answer without any captures to offer, so it ends the pull with (0, 0) and no
  // warning.
  if (reply.ok && reply.status == 404) return {};
  const Json body = reply.success() ? Json::parse(reply.body, nullptr, false) : Json();
  if (!reply.success() || !body.is_object()) {
    base::log::warning(
        "pull_pending_captures: failed to fetch pending: " +
        (reply.success() ? std::string("unreadable answer") : ai::transport_error(reply)));
    return {};
  }
  const Json pending = body.value("pending", Json::array());
  if (!pending.is_array() || pending.empty()) return {};

  get_upload_folder(config_);
  const auto labels = capture_roster(session);
  const std::set<std::string> roster(labels.begin(), labels.end());
  // Closes the unit in which the roster was read, before the first image download begins.
  session.commit();
  PullOutcome outcome;
  for (const Json& capture : pending) {
    const auto id = capture.is_object() ? checked_id(capture) : std::nullopt;
    if (!id) {
      base::log::warning("pull_pending_captures: skipped a capture without a usable id");
      ++outcome.errors;
      continue;
    }
    try {
      if (pull_one(session, config_, relay, capture, *id, user_id, roster)) {
        ++outcome.pulled;
      } else {
        ++outcome.errors;
      }
    } catch (const std::exception& error) {
      // Drops what the failed capture left open, so that the next one starts with a new unit.
      // Captures committed earlier in the loop are unaffected.
      session.rollback();
      base::log::warning("pull_pending_captures: error processing capture " + *id + ": " +
                         error.what());
      ++outcome.errors;
    }
  }
  // With three pending captures, one stored and confirmed, one without a usable id and one that
  // throws, this reads pulled=1, errors=2 and is logged as a warning.
  const std::string summary =
      fmt::format("pull_pending_captures: pulled={}, errors={}", outcome.pulled, outcome.errors);
  if (outcome.errors > 0) {
    base::log::warning(summary);
  } else {
    base::log::info(summary);
  }
  return outcome;
}

}  // namespace receipts
