/*
 * Maps rows of the user table to User objects and back, and makes and checks password hashes.
 * Every lookup goes through load(), which joins the fixed column list with a caller's WHERE clause
 * and turns each row into a User. Password changes touch only the object until insert() or
 * update() writes it. A stored hash names its own digest, iteration count and salt, so checking a
 * password needs nothing but that text.
 */
#include "core/user.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>

namespace core {

namespace {

// The order is a contract with read_user(), which reads by position: a column added or moved here
// needs the same change there.
constexpr std::string_view kColumns =
    "id, username, email, password_hash, first_name, last_name, is_admin, created_at, "
    "last_login, reset_token, reset_token_expiry, currency_preference, "
    "agent_proposals_enabled, setup_checklist_dismissed_at";

// Holds no '$', so a salt can never be mistaken for a separator when split_hash() cuts the stored
// text.
constexpr std::string_view kSaltAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSaltLength = 16;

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
  // A NULL preference reads as USD, and a NULL proposals flag below as true; a later update() then
  // stores these defaults in the row.
  user.currency_preference = row.get_optional_text(11).value_or("USD");
  user.agent_proposals_enabled = row.get_optional_bool(12).value_or(true);
  user.setup_checklist_dismissed_at = row.get_datetime(13);
  return user;
}

// The text in rest goes into the SQL as it is, so outside values belong in args, which are bound
// to its placeholders.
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

// Reads all matching rows and keeps the first, so it suits conditions that match at most a row or
// so.
template <class... Args>
std::optional<User> load_one(db::Session& session, std::string_view rest, const Args&... args) {
  auto users = load(session, rest, args...);
  if (users.empty()) return std::nullopt;
  return std::move(users.front());
}

std::string random_salt() {
  unsigned char bytes[kSaltLength];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random source");
  std::string salt;
  // Each byte picks one of 62 characters: 200 % 62 is 14, which gives 'o'.
  for (const unsigned char b : bytes) salt += kSaltAlphabet[b % kSaltAlphabet.size()];
  return salt;
}

// Derives as many bytes as the digest is long and writes them as lowercase hex, so sha256 gives 32
// bytes and 64 characters. An unknown digest name or a count of zero or less gives nullopt, as
// these may come from a stored hash.
std::optional<std::string> pbkdf2_hex(std::string_view digest_name, int iterations,
                                      std::string_view salt, std::string_view password) {
  const EVP_MD* digest = EVP_get_digestbyname(std::string(digest_name).c_str());
  if (digest == nullptr || iterations <= 0) return std::nullopt;
  const int size = EVP_MD_get_size(digest);
  if (size <= 0) return std::nullopt;
  std::string raw(static_cast<std::size_t>(size), '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, digest, size,
                        reinterpret_cast<unsigned char*>(raw.data())) != 1) {
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : raw) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0xf];
  }
  return hex;
}

// The parts of "pbkdf2:<digest>:<iterations>$<salt>$<hex>".
struct HashParts {
  // The views point into the text given to split_hash(), which must outlive them.
  std::string_view digest;
  int iterations = 0;
  std::string_view salt;
  std::string_view hex;
};

// For "pbkdf2:sha256:1000$ab$9f" the separators are at 18 and 21, so the salt is the 2 characters
// from 19 and the hex is what follows 21. The method part loses its prefix and splits at the colon
// into "sha256" and 1000. Text of another shape gives nullopt.
std::optional<HashParts> split_hash(std::string_view stored) {
  const auto first = stored.find('$');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = stored.find('$', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view method = stored.substr(0, first);
  constexpr std::string_view kPrefix = "pbkdf2:";
  if (!method.starts_with(kPrefix)) return std::nullopt;
  method.remove_prefix(kPrefix.size());
  const auto colon = method.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  HashParts parts;
  parts.digest = method.substr(0, colon);
  const std::string_view count = method.substr(colon + 1);
  const auto [end, ec] =
      std::from_chars(count.data(), count.data() + count.size(), parts.iterations);
  // The count must be digits to its end: "1000x" is refused, not read as 1000.
  if (ec != std::errc() || end != count.data() + count.size()) return std::nullopt;
  parts.salt = stored.substr(first + 1, second - first - 1);
  parts.hex = stored.substr(second + 1);
  return parts;
}

// Whole number of an id text: optional blanks and sign around decimal digits.
std::optional<std::int64_t> parse_id(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars accepts a minus sign but no plus, so a plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Writes the form that split_hash() reads. The salt is new on each call, so the same password
// gives a different text every time.
std::string make_password_hash(std::string_view password, int iterations) {
  const std::string salt = random_salt();
  const auto hex = pbkdf2_hex("sha256", iterations, salt, password);
  if (!hex) throw std::runtime_error("password hashing failed");
  return "pbkdf2:sha256:" + std::to_string(iterations) + "$" + salt + "$" + *hex;
}

// Hashes the password again with the digest, count and salt of the stored text, so hashes made
// with other settings still verify. Text that cannot be split or computed counts as a mismatch.
bool verify_password_hash(std::string_view stored, std::string_view password) {
  const auto parts = split_hash(stored);
  if (!parts) return false;
  const auto hex = pbkdf2_hex(parts->digest, parts->iterations, parts->salt, password);
  // The lengths must agree first, as the comparison below reads that many bytes from both.
  if (!hex || hex->size() != parts->hex.size()) return false;
  // Takes the same time wherever the first difference lies, unlike ==.
  return CRYPTO_memcmp(hex->data(), parts->hex.data(), hex->size()) == 0;
}

void User::set_password(std::string_view password) {
  password_hash = make_password_hash(password);
}

// A user without a stored hash fails for every password, the empty one included.
bool User::check_password(std::string_view password) const {
  return password_hash && verify_password_hash(*password_hash, password);
}

// For the names a and b this gives username NOT IN ('a', 'b'). The names are quoted but not
// escaped, so they must hold no apostrophe. With a name in the list, a NULL username makes the
// condition NULL, and that row is left out as well.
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

// The values follow the column list by position. The object's own id is not sent; it is set
// afterwards from the new row.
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

// Writes every column but the id from this object, so values read earlier replace whatever the row
// holds now. An id without a row changes nothing.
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
  // Text such as "abc", "0" or "-3" ends here without a query.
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
