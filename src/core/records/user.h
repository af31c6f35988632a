#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "db/session.h"

namespace core {

// A login account. There is one ledger per install: users only guard access.
struct User {
  // Much older first-run code created these with placeholder passwords; the walk-in,
  // unlock and recovery rules treat them as absent.
  static constexpr std::array<std::string_view, 3> LEGACY_SEED_USERNAMES = {"demo-ambrel", "test",
                                                                            "testuser"};
  std::int64_t id = 0;
  std::optional<std::string> username;
  std::optional<std::string> email;
  std::optional<std::string> password_hash;  // none: no password (no app lock)
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  bool is_admin = false;
  std::optional<base::Clock::TimePoint> created_at = base::Clock::now_utc();
  std::optional<base::Clock::TimePoint> last_login;
  std::optional<std::string> reset_token;  // SHA-256 hex of the pending reset token
  std::optional<base::Clock::TimePoint> reset_token_expiry;
  std::string currency_preference = "USD";
  bool agent_proposals_enabled = true;
  std::optional<base::Clock::TimePoint> setup_checklist_dismissed_at;

  // The login-session view of a user: always authenticated and active; id as text.
  bool is_authenticated() const { return true; }
  bool is_active() const { return true; }
  std::string get_id() const { return std::to_string(id); }

  // Stores a salted "pbkdf2:sha256:<iterations>$<salt>$<hex digest>". Does not commit.
  void set_password(std::string_view password);
  // True when the password matches, checked with the method, iterations and salt recorded
  // in the stored text. False without a password or for a text of any other form.
  bool check_password(std::string_view password) const;

  // SQL condition selecting the users that a person can actually use: one NOT IN over the
  // legacy names (a NULL user name is therefore not eligible).
  static std::string login_eligible_condition();
  static std::vector<User> login_eligible(db::Session& session);
  static std::int64_t real_user_count(db::Session& session);

  static std::optional<User> find(db::Session& session, std::int64_t id);
  static std::optional<User> find_by_username(db::Session& session, std::string_view username);
  static std::optional<User> find_by_email(db::Session& session, std::string_view email);

  // Inserts the row and sets `id`. Does not commit.
  void insert(db::Session& session);
  // Writes every column. Does not commit.
  void update(db::Session& session) const;
};

// The user loader of the login session: the id text must be a whole number above 0; any
// failure, a database error included (the session is rolled back), gives none.
std::optional<User> load_user(db::Session& session, std::string_view id_text);

}  // namespace core
