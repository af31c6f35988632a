#pragma once

// Server-side sessions kept as files, and the two small session helpers of sign-in/out.
//
// Wiring (create_app): after the configuration is loaded,
//   app.set_session_interface(std::make_unique<core::FileSessionStore>(
//       config.get_string("SESSION_FILE_DIR")));
// The store names the cookie "corbalt_session" and gives it a 30-minute lifetime.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "web/session.h"

namespace core {

inline constexpr std::string_view SESSION_COOKIE_NAME = "corbalt_session";
inline constexpr std::chrono::seconds SESSION_LIFETIME{1800};

struct FileSessionOptions {
  std::chrono::seconds lifetime = SESSION_LIFETIME;
  // A record that cannot be read is tried again: a concurrent request may be replacing it.
  int read_attempts = 3;
  std::chrono::milliseconds retry_wait{50};
};

// One record file per session, replaced whole on every write (write a temporary file, then
// rename), so a reader sees either the old or the new record. The file name is a digest of
// "session:" + id: the id comes from the browser and never becomes part of a path. An id
// that is not in the UUID text form is treated as no cookie.
class FileSessionStore : public web::SessionInterface {
 public:
  explicit FileSessionStore(std::filesystem::path folder, FileSessionOptions options = {});

  web::Session open(const web::Request& request) override;
  void save(const web::Session& session, web::Response& response) override;

  // The session under id when its record exists and has not expired (one read, no retry).
  std::optional<web::Session> load(std::string_view id) const;
  // Deletes the records whose lifetime has passed; returns how many.
  std::size_t prune_expired() const;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path record_path(std::string_view id) const;
  const web::SessionCookieOptions& cookie_options() const { return cookie_; }

 private:
  void write_record(const web::Session& session) const;
  void remove_record(std::string_view id) const;
  void prune_now_and_then();

  const std::filesystem::path folder_;
  const FileSessionOptions options_;
  web::SessionCookieOptions cookie_;
  std::mutex prune_mutex_;
  std::chrono::steady_clock::time_point last_prune_{};
};

// Stores the current UTC time as POSIX seconds (with a fraction) under "last_activity".
void update_session_activity(web::Session& session);

// Prints a debug line naming the caller and the session's keys, then empties the session.
void clear_session(web::Session& session,
                   std::source_location caller = std::source_location::current());

// Gives the session a fresh random id, keeping its content (on sign-in, so a planted cookie
// never becomes a signed-in session).
void rotate_session_id(web::Session& session);

}  // namespace core
