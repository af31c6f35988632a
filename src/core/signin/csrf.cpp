#include "core/signin/csrf.h"

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "web/request.h"

namespace core {

namespace {

constexpr std::string_view kSessionKey = "csrf_token";

}  // namespace

std::string csrf_token(web::Request& request) {
  web::Session& session = request.session();
  std::string token = session.get_string(kSessionKey);
  if (token.empty()) {
    token = base::random_hex(32);
    session.set(kSessionKey, token);
  }
  return token;
}

bool check_csrf(web::Request& request) {
  if (request.method != "POST") return false;
  const std::string sent = request.form.get(CSRF_FIELD);
  if (sent.empty()) return false;
  const std::string expected = request.session().get_string(kSessionKey);
  return !expected.empty() && base::constant_time_equals(sent, expected);
}

}  // namespace core
