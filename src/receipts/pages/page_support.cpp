/*
 * Turns raw request, session and form data into values the receipt pages can use. Missing or
 * unusable input comes back as 0, a fallback or an empty optional, so callers test the result and
 * need no exception handling for it. Both number readers convert with the standard library and
 * then check that the whole text was used.
 */
#include "receipts/pages/page_support.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/page_forms.h"
#include "core/records/user.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "ledger/editing/transaction_forms.h"
#include "web/request.h"
#include "web/response.h"
#include "web/session.h"

namespace receipts {

std::int64_t signed_in_user_id(core::AppContext& context, web::Request& request) {
  const core::User* user = context.login.current_user(request);
  return user != nullptr ? user->id : 0;
}

std::string referrer_or(const web::Request& request, const std::string& fallback) {
  return ledger::safe_return_to(request.header("Referer"), request.host()).value_or(fallback);
}

AiPreferences session_ai_preferences(web::Request& request) {
  AiPreferences preferences;
  web::Session& session = request.session();
  if (const auto provider = session.get("ai_provider"); provider.is_string()) {
    preferences.ai_provider = provider.get<std::string>();
  }
  if (const auto off = session.get("ai_disable_fallback"); off.is_boolean()) {
    preferences.disable_fallback = off.get<bool>();
  }
  return preferences;
}

std::optional<std::int64_t> whole_number(std::string_view text) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(std::string(text), &used);
    // stoll stops at the first character it can't use: "12ab" gives 12 with used = 2, not 4, so it
    // is refused.
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> form_number(std::string_view text) {
  const std::string trimmed(base::trim(text));
  if (trimmed.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double value = std::stod(trimmed, &used);
    // stod also reads "inf" and "nan", which isfinite turns away.
    if (used != trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace receipts
