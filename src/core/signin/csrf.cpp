/*
 * Keeps one token per session and checks it on posted forms. Pages get a masked copy, and the
 * check takes the mask off before comparing with the session's text, so copies on several open
 * pages work side by side. Checking never creates a token.
 */
#include "core/signin/csrf.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "base/crypto.h"
#include "web/request.h"

namespace core {

namespace {

constexpr std::string_view kSessionKey = "csrf_token";

std::string xored(std::string_view pad, std::string_view text) {
  std::string out(text);
  for (std::size_t at = 0; at < out.size(); ++at) out[at] ^= pad[at];
  return out;
}

// A masked token, hex(pad) + hex(pad ^ token), back to the token; none when sent is no such.
std::optional<std::string> unmasked(std::string_view sent) {
  const auto bytes = base::hex_decode(sent);
  // The halves must be equally long, as xored reads one pad byte for each text byte. Pad 03 over
  // token byte 41 gives 42, so "0342" decodes back to 41.
  if (!bytes || bytes->empty() || bytes->size() % 2 != 0) return std::nullopt;
  const std::string_view both = *bytes;
  const std::size_t half = both.size() / 2;
  return xored(both.substr(0, half), both.substr(half));
}

}  // namespace

std::string csrf_token(web::Request& request) {
  web::Session& session = request.session();
  std::string token = session.get_string(kSessionKey);
  if (token.empty()) {
    token = base::random_hex(32);
    session.set(kSessionKey, token);
  }
  const std::string pad = base::random_bytes(token.size());
  return base::hex_encode(pad) + base::hex_encode(xored(pad, token));
}

bool csrf_token_matches(web::Request& request, std::string_view sent) {
  const std::string expected = request.session().get_string(kSessionKey);
  // Otherwise an empty field would equal the missing token of a new session.
  if (sent.empty() || expected.empty()) return false;
  if (base::constant_time_equals(sent, expected)) return true;
  const auto token = unmasked(sent);
  return token && base::constant_time_equals(*token, expected);
}

bool check_csrf(web::Request& request) {
  if (request.method != "POST") return false;
  return csrf_token_matches(request, request.form.get(CSRF_FIELD));
}

}  // namespace core
