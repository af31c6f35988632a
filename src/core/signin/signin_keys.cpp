#include "core/signin/remember_keys.h"

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"

namespace core {

RememberKeys::RememberKeys(std::filesystem::path file) : file_(std::move(file)) {}

void RememberKeys::load() {
  if (loaded_) return;
  loaded_ = true;
  if (file_.empty()) return;
  const auto text = base::read_file(file_);
  if (!text) return;
  const auto stored = nlohmann::json::parse(*text, nullptr, false);
  if (!stored.is_object()) return;
  for (const auto& [id, key] : stored.items()) {
    if (!key.is_string()) continue;
    try {
      keys_[std::stoll(id)] = key.get<std::string>();
    } catch (const std::exception&) {
      // Not a user id: ignored.
    }
  }
}

void RememberKeys::save() const {
  if (file_.empty()) return;
  nlohmann::json stored = nlohmann::json::object();
  for (const auto& [id, key] : keys_) stored[std::to_string(id)] = key;
  try {
    base::write_file_atomic(file_, stored.dump(), 0600);
  } catch (const std::exception& e) {
    base::log::warning(std::string("Remember-me keys kept in memory only: ") + e.what());
  }
}

std::string RememberKeys::key_for(std::int64_t user_id) {
  const std::lock_guard lock(mutex_);
  load();
  auto& key = keys_[user_id];
  if (key.empty()) {
    key = base::random_hex(32);
    save();
  }
  return key;
}

void RememberKeys::renew(std::int64_t user_id) {
  const std::lock_guard lock(mutex_);
  load();
  keys_[user_id] = base::random_hex(32);
  save();
}

}  // namespace core
