/*
 * Keeps two maps of random keys by user id in memory and mirrors both into one JSON file. The
 * public calls take the mutex, read the file on first use and, once a key is made or renewed,
 * write both maps back whole. The helpers lock nothing themselves, so they must run with the mutex
 * held.
 */
#include "core/signin/signin_keys.h"

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"

namespace core {

namespace {

// The file holds the remember keys by user id at its top level (its first form), and the
// credential keys in an object of their own.
constexpr const char* kCredentialSection = "credentials";

void read_keys(const nlohmann::json& stored, std::map<std::int64_t, std::string>& keys) {
  for (const auto& [id, key] : stored.items()) {
    // At the top level this also passes over the credentials entry, whose value is an object.
    if (!key.is_string()) continue;
    try {
      keys[std::stoll(id)] = key.get<std::string>();
    } catch (const std::exception&) {
      // Not a user id: ignored.
    }
  }
}

nlohmann::json written(const std::map<std::int64_t, std::string>& keys) {
  nlohmann::json stored = nlohmann::json::object();
  for (const auto& [id, key] : keys) stored[std::to_string(id)] = key;
  return stored;
}

}  // namespace

SigninKeys::SigninKeys(std::filesystem::path file) : file_(std::move(file)) {}

void SigninKeys::load() {
  if (loaded_) return;
  // Set before reading, so an absent or malformed file is tried only once and the maps then start
  // empty.
  loaded_ = true;
  if (file_.empty()) return;
  const auto text = base::read_file(file_);
  if (!text) return;
  // With exceptions off, bad JSON gives a discarded value, which the object test below refuses.
  const auto stored = nlohmann::json::parse(*text, nullptr, false);
  if (!stored.is_object()) return;
  read_keys(stored, remember_);
  if (const auto section = stored.find(kCredentialSection);
      section != stored.end() && section->is_object()) {
    read_keys(*section, credential_);
  }
}

void SigninKeys::save() const {
  if (file_.empty()) return;
  nlohmann::json stored = written(remember_);
  stored[kCredentialSection] = written(credential_);
  try {
    base::write_file_atomic(file_, stored.dump(), 0600);
  } catch (const std::exception& e) {
    base::log::warning(std::string("Sign-in keys kept in memory only: ") + e.what());
  }
}

std::string SigninKeys::key_for(Kind kind, std::int64_t user_id) {
  const std::lock_guard lock(mutex_);
  load();
  Keys& all = keys(kind);
  if (kind == Kind::credential) {
    const auto found = all.find(user_id);
    return found == all.end() ? std::string() : found->second;
  }
  auto& key = all[user_id];
  if (key.empty()) {
    key = base::random_hex(32);
    save();
  }
  return key;
}

void SigninKeys::renew(Kind kind, std::int64_t user_id) {
  const std::lock_guard lock(mutex_);
  // Must come before the change: save() replaces the whole file, so keys not yet read would be
  // lost.
  load();
  keys(kind)[user_id] = base::random_hex(32);
  save();
}

}  // namespace core
