#include "core/records/user.h"

#include <charconv>

#include "base/crypto.h"

namespace core {

namespace {

constexpr std::string_view kColumns =
    "id, username, email, password_hash, first_name, last_name, is_admin, created_at, "
    "last_login, reset_token, reset_token_expiry, currency_preference, "
    "agent_proposals_enabled, setup_checklist_dismissed_at";

User read_user(const db::Statement& row) {
  User user;
  user.id = row.get_int(0);
  user.username = row.get_optional_text(1);
  user.email = row.get_optional_text(2);
  user.password_hash = row.get_optional_text(3);
  user.first_name = row.get_optional_text(4);
  user.last_name = row.get_optional_text(5);
  user.is_admin = row.get_bool(6);
  user.created_at = row.get_datetime(7);
  user.last_login = row.get_datetime(8);
  user.reset_token = row.get_optional_text(9);
  user.reset_token_expiry = row.get_datetime(10);
  user.currency_preference = row.get_optional_text(11).value_or("USD");
  user.agent_proposals_enabled = row.get_optional_bool(12).value_or(true);
  user.setup_checklist_dismissed_at = row.get_datetime(13);
  return user;
}

template <class... Args>
std::vector<User> load(db::Session& session, std::string_view rest, const Args&... args) {
  std::string sql = "SELECT ";
  sql += kColumns;
  sql += " FROM \"user\" ";
  sql += rest;
  db::Statement statement = session.query(sql, args...);
  std::vector<User> users;
  while (statement.step()) users.push_back(read_user(statement));
  return users;
}

template <class... Args>
std::optional<User> load_one(db::Session& session, std::string_view rest, const Args&... args) {
  auto users = load(session, rest, args...);
  if (users.empty()) return std::nullopt;
  return std::move(users.front());
}

// Whole number of an id text: optional blanks and sign around decimal digits.
std::optional<std::int64_t> parse_id(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void User::set_password(std::string_view password) {
  password_hash = base::generate_password_hash(password);
}

bool User::check_password(std::string_view password) const {
  return password_hash && base::check_password_hash(*password_hash, password);
}

std::string User::login_eligible_condition() {
  std::string condition = "username NOT IN (";
  for (std::size_t i = 0; i < LEGACY_SEED_USERNAMES.size(); ++i) {
    if (i > 0) condition += ", ";
    condition += "'" + std::string(LEGACY_SEED_USERNAMES[i]) + "'";
  }
  condition += ")";
  return condition;
}

std::vector<User> User::login_eligible(db::Session& session) {
  return load(session, "WHERE " + login_eligible_condition() + " ORDER BY id");
}

std::int64_t User::real_user_count(db::Session& session) {
  return session.scalar_int("SELECT count(*) FROM \"user\" WHERE " + login_eligible_condition())
      .value_or(0);
}

std::optional<User> User::find(db::Session& session, std::int64_t id) {
  return load_one(session, "WHERE id = ?", id);
}

std::optional<User> User::find_by_username(db::Session& session, std::string_view username) {
  return load_one(session, "WHERE username = ?", username);
}

std::optional<User> User::find_by_email(db::Session& session, std::string_view email) {
  return load_one(session, "WHERE email = ?", email);
}

void User::insert(db::Session& session) {
  session.execute(
      "INSERT INTO \"user\" (username, email, password_hash, first_name, last_name, is_admin, "
      "created_at, last_login, reset_token, reset_token_expiry, currency_preference, "
      "agent_proposals_enabled, setup_checklist_dismissed_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      username, email, password_hash, first_name, last_name, is_admin, created_at, last_login,
      reset_token, reset_token_expiry, currency_preference, agent_proposals_enabled,
      setup_checklist_dismissed_at);
  id = session.last_insert_id();
}

void User::update(db::Session& session) const {
  session.execute(
      "UPDATE \"user\" SET username = ?, email = ?, password_hash = ?, first_name = ?, "
      "last_name = ?, is_admin = ?, created_at = ?, last_login = ?, reset_token = ?, "
      "reset_token_expiry = ?, currency_preference = ?, agent_proposals_enabled = ?, "
      "setup_checklist_dismissed_at = ? WHERE id = ?",
      username, email, password_hash, first_name, last_name, is_admin, created_at, last_login,
      reset_token, reset_token_expiry, currency_preference, agent_proposals_enabled,
      setup_checklist_dismissed_at, id);
}

std::optional<User> load_user(db::Session& session, std::string_view id_text) {
  const auto id = parse_id(id_text);
  if (!id || *id <= 0) return std::nullopt;
  try {
    return User::find(session, *id);
  } catch (const std::exception&) {
    // One bad read must not poison the request's later work.
    try {
      session.rollback();
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
}

}  // namespace core
