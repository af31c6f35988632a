#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace core {

// One random key per user that the user's remember cookies are signed with. A new key (at a
// log-out, a password change) ends every cookie signed with the old one, copies included.
// Kept in a small file so the cookies outlive a restart; in memory when none is given or
// the file cannot be written.
class RememberKeys {
 public:
  explicit RememberKeys(std::filesystem::path file = {});

  // The user's key, made on first use.
  std::string key_for(std::int64_t user_id);
  void renew(std::int64_t user_id);

 private:
  void load();
  void save() const;

  const std::filesystem::path file_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::map<std::int64_t, std::string> keys_;
};

}  // namespace core
