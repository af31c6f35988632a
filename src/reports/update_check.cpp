/*
 * Asks a configured address whether a newer release exists and turns the reply into the JSON the
 * page gets. Version texts are split into numbers and compared part by part. A failed connection
 * sets a process-wide pause, during which later calls answer "no update" without touching the
 * network; failures inside the guarded part are logged and give that same answer.
 */
#include "reports/update_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/http.h"
#include "base/log.h"
#include "core/settings/config.h"

namespace reports {
namespace {

// Searching goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as an empty one matches everywhere and
// the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The version endpoint knows two platforms; this build is never the macOS one.
constexpr std::string_view kPlatform = "win";

// Until when the check is off after the endpoint could not be reached (UTC, seconds).
std::atomic<long long> paused_until{0};

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(base::Clock::now_utc().time_since_epoch())
      .count();
}

}  // namespace

// Turns "2.6.4" into {2, 6, 4} and "2.7-beta" into {2, 7, 0}, because the suffix becomes a part of
// its own. An empty text still gives one part, {0}.
std::vector<long long> version_parts(std::string_view version) {
  std::string text(version);
  replace_all(text, "-beta", ".0");
  replace_all(text, "-alpha", ".0");
  std::vector<long long> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const std::string piece = text.substr(start, dot == std::string::npos ? dot : dot - start);
    // Eighteen digits always fit in a long long, so std::stoll cannot throw here; an empty, longer
    // or non-numeric piece counts as 0.
    const bool digits = !piece.empty() && piece.size() <= 18 &&
                        std::all_of(piece.begin(), piece.end(),
                                    [](unsigned char c) { return c >= '0' && c <= '9'; });
    parts.push_back(digits ? std::stoll(piece) : 0);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Vectors compare part by part as numbers, so 2.10 is newer than 2.9, which a text comparison
// would get wrong. When one is the start of the other, the longer is newer: 2.6.1 beats 2.6.
bool is_newer_version(std::string_view latest, std::string_view current) {
  return version_parts(latest) > version_parts(current);
}

nlohmann::json check_for_update(const core::Config& config) {
  const std::string current = config.get_string("APP_VERSION");
  const nlohmann::json no_update = {{"update_available", false}, {"current_version", current}};
  const std::string address = config.get_string("UPDATE_CHECK_URL");
  // An empty address turns the check off, and a running pause skips the request, so an offline
  // computer does not wait for the timeout at every call.
  if (address.empty() || now_seconds() < paused_until.load()) return no_update;
  base::http::HttpRequest request;
  // The address may already carry a query, in which case the platform is added with "&" instead of
  // "?".
  request.url = address + (address.find('?') == std::string::npos ? "?" : "&") +
                "platform=" + std::string(kPlatform);
  request.timeout = std::chrono::seconds(UPDATE_CHECK_TIMEOUT_SECONDS);
  const auto result = base::http::send(request);
  try {
    if (!result.ok) {
      paused_until = now_seconds() +
                     std::chrono::duration_cast<std::chrono::seconds>(UPDATE_CHECK_PAUSE).count();
      // Thrown only to reach the handler below, which logs the reason and gives the "no update"
      // answer.
      throw std::runtime_error(result.error_text);
    }
    // Any HTTP reply, even an error status, shows that the endpoint can be reached, so the pause
    // is lifted before the status is looked at.
    paused_until = 0;
    if (result.status != 200) return no_update;
    const auto answer = nlohmann::json::parse(result.body);
    // A reply without the field falls back to the running version, which is not newer than itself,
    // so no update is offered. Malformed JSON or a field of the wrong type throws and ends in the
    // handler below.
    const std::string latest = answer.value("latest_version", current);
    return {{"current_version", current},
            {"latest_version", latest},
            {"update_available", is_newer_version(latest, current)},
            {"download_url", answer.value("download_url", std::string())},
            {"release_notes", answer.value("release_notes", std::string())}};
  } catch (const std::exception& error) {
    base::log::warning(std::string("Update check failed: ") + error.what());
    return no_update;
  }
}

}  // namespace reports
