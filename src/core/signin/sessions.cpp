/*
 * Keeps each web session as a JSON file that holds its data and expiry time. open turns the
 * request's cookie into a Session, and save writes or removes the record, then sets the cookie and
 * occasionally sweeps out expired records. Each record is written under a temporary name and
 * renamed over the old one, so a reader finds either the old text or the new, not a mixture. The
 * free functions at the end touch only the Session object; their changes reach the disk through
 * save.
 */
#include "core/signin/sessions.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/log.h"
#include "base/text.h"
#include "web/request.h"
#include "web/response.h"

namespace core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordSuffix = ".session";
constexpr std::chrono::minutes kPruneInterval{10};

double posix_seconds(base::Clock::TimePoint point) {
  return std::chrono::duration<double>(point.time_since_epoch()).count();
}

// The record as written, or null when the file is missing or unreadable.
nlohmann::json read_record_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  // The false argument turns parse exceptions off: broken text yields a discarded value, caught
  // below and reported as null like a missing file.
  auto record = nlohmann::json::parse(text.str(), nullptr, false);
  if (record.is_discarded() || !record.is_object()) return nullptr;
  return record;
}

// A record without a numeric expires_at counts as expired, as does one whose time is exactly now.
bool record_expired(const nlohmann::json& record, double now) {
  const auto it = record.find("expires_at");
  return it == record.end() || !it->is_number() || it->get<double>() <= now;
}

std::string format_key_list(const std::vector<std::string>& keys) {
  return "[" + base::quoted_list(keys, '\'') + "]";
}

std::string utc_clock_text() {
  const auto now = base::Clock::now_utc();
  // Subtracting midnight leaves the time of day; flooring that to milliseconds makes subseconds()
  // a value from 0 to 999, which fits the three-digit field.
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::milliseconds>(now - day)};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d.%03d",
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text.data();
}

}  // namespace

FileSessionStore::FileSessionStore(fs::path folder, FileSessionOptions options)
    : folder_(std::move(folder)), options_(options) {
  cookie_.name = std::string(SESSION_COOKIE_NAME);
  // The cookie gets the same lifetime as the record written with it, so both run out at about the
  // same time.
  cookie_.max_age_seconds = options_.lifetime.count();
  // A folder that cannot be created raises nothing here; the failure surfaces when write_record
  // cannot open its file.
  std::error_code error;
  fs::create_directories(folder_, error);
}

// Hashing gives a fixed-length hex name, so no character of the id reaches the path. Changing the
// "session:" prefix or the suffix would leave all stored sessions unfound.
fs::path FileSessionStore::record_path(std::string_view id) const {
  return folder_ / (base::sha256_hex("session:" + std::string(id)) + std::string(kRecordSuffix));
}

std::optional<web::Session> FileSessionStore::load(std::string_view id) const {
  const nlohmann::json record = read_record_file(record_path(id));
  if (record.is_null() || record_expired(record, posix_seconds(base::Clock::now_utc()))) {
    return std::nullopt;
  }
  const auto data = record.find("data");
  if (data == record.end() || !data->is_object()) return std::nullopt;
  return web::Session(std::string(id), *data, false);
}

web::Session FileSessionStore::open(const web::Request& request) {
  const std::string id = request.cookie(cookie_.name);
  // A missing or malformed cookie gets a fresh id at once, without touching the disk.
  if (!base::is_uuid(id)) return web::Session(base::uuid4(), nlohmann::json::object(), true);
  // With read_attempts at 3 there are up to three reads and two pauses, as the last failure does
  // not wait. An id without a live record goes through all of them.
  for (int attempt = 1; attempt <= options_.read_attempts; ++attempt) {
    if (auto session = load(id)) return std::move(*session);
    if (attempt < options_.read_attempts) std::this_thread::sleep_for(options_.retry_wait);
  }
  // Keep the browser's own id: a read that lost a race must not move it to another session.
  return web::Session(id, nlohmann::json::object(), true);
}

void FileSessionStore::write_record(const web::Session& session) const {
  // The lifetime starts again at each write.
  const double expires = posix_seconds(base::Clock::now_utc() + options_.lifetime);
  const nlohmann::json record = {{"expires_at", expires}, {"data", session.data()}};
  const fs::path target = record_path(session.id());
  fs::path temporary = target;
  // The random part keeps simultaneous writers of one session apart. Staying in the same folder
  // keeps the rename within one file system, and the changed extension makes prune_expired skip
  // the file.
  temporary += ".tmp-" + base::uuid4();
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << record.dump();
    // Flushing brings out a write error while the old record is still in place; the stream then
    // closes at the end of the block, before the rename.
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot write session record " + temporary.string());
    }
  }
  fs::rename(temporary, target);
}

void FileSessionStore::remove_record(std::string_view id) const {
  std::error_code ignored;
  fs::remove(record_path(id), ignored);
}

void FileSessionStore::save(const web::Session& session, web::Response& response) {
  // An unchanged session gets neither a new record nor a new cookie, so merely reading it does not
  // extend its life.
  if (!session.modified()) return;
  if (session.empty()) {
    remove_record(session.id());
    // A session that never held anything has no cookie to remove.
    if (!session.is_new()) web::write_session_cookie(response, cookie_, session);
    return;
  }
  // The record goes first: if writing throws, no cookie is sent for data that was not stored.
  write_record(session);
  web::write_session_cookie(response, cookie_, session);
  prune_now_and_then();
}

std::size_t FileSessionStore::prune_expired() const {
  const double now = posix_seconds(base::Clock::now_utc());
  std::size_t removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    if (entry.path().extension() != kRecordSuffix) continue;
    const nlohmann::json record = read_record_file(entry.path());
    // An unreadable file may be mid-replace; only a readable, expired record goes.
    if (record.is_null() || !record_expired(record, now)) continue;
    std::error_code ignored;
    // remove returns false when the file is already gone, so a record another process deleted
    // first is not counted.
    if (fs::remove(entry.path(), ignored)) ++removed;
  }
  return removed;
}

// The lock covers only the time check. Storing the new time before the sweep lets other threads
// return at once, and the slow directory scan runs without holding them up. The steady clock keeps
// the interval right when the system time is changed.
void FileSessionStore::prune_now_and_then() {
  const auto now = std::chrono::steady_clock::now();
  {
    const std::lock_guard lock(prune_mutex_);
    if (now - last_prune_ < kPruneInterval) return;
    last_prune_ = now;
  }
  prune_expired();
}

void update_session_activity(web::Session& session) {
  session.set("last_activity", posix_seconds(base::Clock::now_utc()));
}

// Logs the key names but not their values, and does so before the clear, after which there would
// be none to list.
void clear_session(web::Session& session, std::source_location caller) {
  // A trace for debugging sign-out problems, not a line for the person's terminal.
  base::log::debug("[SESSION DEBUG " + utc_clock_text() + "] clear_session() called from " +
                   std::string(caller.file_name()) + ":" + std::to_string(caller.line()) + " (" +
                   caller.function_name() +
                   "). Session keys before clear: " + format_key_list(session.keys()));
  session.clear();
}

// record_path derives the file name from the id, so the next record written for this session goes
// to a different file.
void rotate_session_id(web::Session& session) {
  session.set_id(base::uuid4());
}

}  // namespace core
