#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace core {

// Random keys per user, kept in a small file so they outlive a restart; in memory when none
// is given or the file cannot be written.
class SigninKeys {
 public:
  enum class Kind {
    // Signs the user's remember cookies: a new one (at a log-out, a password change) ends
    // every cookie signed with the old one, copies included.
    remember,
    // Carried by each signed-in session of the user: a new one (at a password set, change,
    // removal or reset) ends every session signed in before it.
    credential,
  };

  explicit SigninKeys(std::filesystem::path file = {});

  // The user's key. A remember key is made on first use; a credential key is empty until the
  // first change of the credential, so that signing in writes nothing.
  std::string key_for(Kind kind, std::int64_t user_id);
  void renew(Kind kind, std::int64_t user_id);

 private:
  using Keys = std::map<std::int64_t, std::string>;
  Keys& keys(Kind kind) { return kind == Kind::remember ? remember_ : credential_; }
  void load();
  void save() const;

  const std::filesystem::path file_;
  std::mutex mutex_;
  bool loaded_ = false;
  Keys remember_;
  Keys credential_;
};

}  // namespace core
