#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace web {

class Request;
class Response;

// The server-side state of one browser: a JSON object of keys. Every change marks the
// session modified so the store knows it has to write it back and resend the cookie.
class Session {
 public:
  Session();
  Session(std::string id, const nlohmann::json& data, bool is_new);
  ~Session();
  Session(const Session& other);
  Session& operator=(const Session& other);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;

  const std::string& id() const { return id_; }
  // Gives the session another id (for example on sign-in); the store writes it anew.
  void set_id(std::string id);
  bool is_new() const { return is_new_; }
  bool modified() const { return modified_; }
  void mark_modified() { modified_ = true; }

  bool contains(std::string_view key) const;
  // The value under key, or null when absent.
  nlohmann::json get(std::string_view key) const;
  // The text under key, or fallback when absent or not a text.
  std::string get_string(std::string_view key, std::string_view fallback = "") const;
  void set(std::string_view key, const nlohmann::json& value);
  void erase(std::string_view key);
  void clear();
  bool empty() const;
  std::vector<std::string> keys() const;
  const nlohmann::json& data() const { return *data_; }

 private:
  std::string id_;
  std::unique_ptr<nlohmann::json> data_;
  bool is_new_ = true;
  bool modified_ = false;
};

// How sessions are loaded and stored. The application installs one; open() is called on
// the first use of a request's session, save() once after the handler when it was used.
class SessionInterface {
 public:
  virtual ~SessionInterface() = default;
  virtual Session open(const Request& request) = 0;
  virtual void save(const Session& session, Response& response) = 0;
};

struct SessionCookieOptions {
  std::string name = "session";
  long long max_age_seconds = 1800;
  std::string path = "/";
  std::string same_site = "Lax";
  bool http_only = true;
  bool secure = false;
};

// Keeps sessions in process memory; the default when the application installs none.
// Writes only changed sessions; an emptied session is dropped and its cookie deleted.
class MemorySessionInterface : public SessionInterface {
 public:
  explicit MemorySessionInterface(SessionCookieOptions options = {});
  Session open(const Request& request) override;
  void save(const Session& session, Response& response) override;

 private:
  SessionCookieOptions options_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> records_;  // id -> JSON text
};

// Writes the session cookie of options for session (or deletes it when the session is empty).
void write_session_cookie(Response& response, const SessionCookieOptions& options,
                          const Session& session);

}  // namespace web
