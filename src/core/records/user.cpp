/*
 * Maps user accounts to rows of the "user" table and back. One column table, kUserColumns, drives
 * the table definition, the reads, the insert and the update, so a field and its column stay in
 * step. The list and the count of usable accounts share one SQL condition and so agree on who
 * counts. load_user() sits on top of find() and turns a bad id text or a failed read into none.
 */
#include "core/records/user.h"

#include <charconv>

#include "base/crypto.h"
#include "base/text.h"
#include "core/schema.h"
#include "db/record_columns.h"

namespace core {

namespace {

// Built during static initialisation, so no other file's static initialiser may call the functions
// that use it. The null_as values repeat the member defaults of User. agent_proposals_enabled has
// a second column text because SQLite adds a NOT NULL column to an existing table only with a
// non-null default.
const auto kUserColumns = db::record_columns<User>(
    "\"user\"", db::key("id", &User::id, "INTEGER PRIMARY KEY"),
    db::column("username", &User::username, "VARCHAR(64)"),
    db::column("email", &User::email, "VARCHAR(120)"),
    db::column("password_hash", &User::password_hash, "VARCHAR(255)"),
    db::column("first_name", &User::first_name, "VARCHAR(64)"),
    db::column("last_name", &User::last_name, "VARCHAR(64)"),
    db::column("is_admin", &User::is_admin, "BOOLEAN"),
    db::column("created_at", &User::created_at, "DATETIME"),
    db::column("last_login", &User::last_login, "DATETIME"),
    db::column("reset_token", &User::reset_token, "VARCHAR(100)"),
    db::column("reset_token_expiry", &User::reset_token_expiry, "DATETIME"),
    db::column("currency_preference", &User::currency_preference,
               "VARCHAR(3) NOT NULL DEFAULT 'USD'")
        .null_as("USD")
        .added_later(9),
    db::column("agent_proposals_enabled", &User::agent_proposals_enabled, "BOOLEAN NOT NULL")
        .null_as(true)
        .added_as(10, "BOOLEAN NOT NULL DEFAULT 1"),
    db::column("setup_checklist_dismissed_at", &User::setup_checklist_dismissed_at, "DATETIME")
        .added_later(15));

// Whole number of an id text: optional blanks and sign around decimal digits.
std::optional<std::int64_t> parse_id(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars accepts a leading minus but no plus, so "+7" must lose its sign here to give 7.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text: "12a" parses as 12 but stops at the "a". A number too
  // large for 64 bits sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

db::TableDefinition user_table() {
  // SQLite lets a unique index hold many NULLs, so several accounts may lack an email, but no two
  // may share one.
  return kUserColumns.table_definition(
      {R"(CREATE UNIQUE INDEX ix_user_username ON "user" (username))",
       R"(CREATE UNIQUE INDEX ix_user_email ON "user" (email))"});
}

void User::set_password(std::string_view password) {
  // Changes this object only; insert() or update() must follow to store the new hash.
  password_hash = base::generate_password_hash(password);
}

bool User::check_password(std::string_view password) const {
  return password_hash && base::check_password_hash(*password_hash, password);
}

std::string User::login_eligible_condition() {
  // The names go into the SQL text as quoted literals, so callers have nothing to bind for them.
  return "username NOT IN (" + base::quoted_list(LEGACY_SEED_USERNAMES, '\'') + ")";
}

std::vector<User> User::login_eligible(db::Session& session) {
  return kUserColumns.load(session, "WHERE " + login_eligible_condition() + " ORDER BY id");
}

std::int64_t User::real_user_count(db::Session& session) {
  return session.scalar_int("SELECT count(*) FROM \"user\" WHERE " + login_eligible_condition())
      .value_or(0);
}

std::optional<User> User::find(db::Session& session, std::int64_t id) {
  return kUserColumns.load_one(session, "WHERE id = ?", id);
}

std::optional<User> User::find_by_username(db::Session& session, std::string_view username) {
  // SQLite compares text by exact bytes unless told otherwise, so "Bob" does not find "bob".
  return kUserColumns.load_one(session, "WHERE username = ?", username);
}

std::optional<User> User::find_by_email(db::Session& session, std::string_view email) {
  return kUserColumns.load_one(session, "WHERE email = ?", email);
}

void User::insert(db::Session& session) {
  kUserColumns.insert(session, *this);
}

void User::update(db::Session& session) const {
  kUserColumns.update(session, *this);
}

std::optional<User> load_user(db::Session& session, std::string_view id_text) {
  const auto id = parse_id(id_text);
  // Texts such as "abc", "0" or "-3" end here, before any query runs.
  if (!id || *id <= 0) return std::nullopt;
  try {
    return User::find(session, *id);
  } catch (const std::exception&) {
    // One bad read must not poison the request's later work.
    try {
      // This also drops the caller's uncommitted writes on the same session. A rollback that fails
      // is swallowed too, so the caller still just gets none.
      session.rollback();
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
}

}  // namespace core
