#pragma once
// Whether a newer release is out: one GET to the version endpoint, answered as a small JSON
// record that never reports a failure (a failure reads as "no update").

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace core {
class Config;
}

namespace reports {

inline constexpr int UPDATE_CHECK_TIMEOUT_SECONDS = 5;
// After the version endpoint could not be reached the check stays off this long: every
// dashboard asks, and an unreachable proxy would otherwise hold a request thread for the whole
// time-out on each visit.
inline constexpr std::chrono::minutes UPDATE_CHECK_PAUSE{10};

// "2.8-beta" -> {2, 8, 0}: "-beta" and then "-alpha" read as ".0", and a piece that is not all
// digits counts as 0.
std::vector<long long> version_parts(std::string_view version);
// Element by element from the left; a longer list with an equal beginning is newer.
bool is_newer_version(std::string_view latest, std::string_view current);

// {current_version, latest_version, update_available, download_url, release_notes} on an
// answer of HTTP 200, else {update_available: false, current_version}. No request is sent
// while UPDATE_CHECK_URL is empty, nor during the pause after the endpoint was unreachable.
nlohmann::json check_for_update(const core::Config& config);

}  // namespace reports
