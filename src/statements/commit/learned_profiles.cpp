/*
 * Keeps learned statement layouts in one JSON file, where each profile sits under a fingerprint
 * computed from the header names of the statement it was learned from. Nothing is cached: a lookup
 * parses the file afresh, and a change loads the whole structure, alters it and writes it all back
 * while holding one mutex. What the read found decides how far a change may go, so that content
 * which could not be read or understood is not overwritten. A profile found this way is finally
 * turned into the settings an import takes.
 */
#include "statements/commit/learned_profiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/dates.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

namespace statements {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kUnnamedProfile = "Unnamed Profile";
constexpr std::size_t kFingerprintLength = 12;

// Every load-change-write of the file holds this, so a save and a delete at the same
// moment cannot lose one another's change.
std::mutex& file_mutex() {
  // A plain mutex, not a recursive one: a method that holds it must not call another that locks
  // it.
  static std::mutex mutex;
  return mutex;
}

ordered_json fresh_structure() {
  return ordered_json{{"version", "1.0"},
                      {"profiles", ordered_json::object()},
                      {"fingerprint_index", ordered_json::object()}};
}

// Expects a name already trimmed and in lower case. The prefix test catches numbered placeholders
// such as "unnamed: 3".
bool is_placeholder_header(const std::string& name) {
  return name.empty() || name == "unnamed" || name == "nan" || name == "none" ||
         name.starts_with("unnamed:");
}

// What reading the file found. A file that exists but cannot be read must not be written
// over; one that is not a profiles file is set aside first.
enum class FileState { Missing, Usable, Malformed, Unreadable };

struct Loaded {
  // Starting from the fresh structure means that "profiles" and "fingerprint_index" exist as
  // objects whatever the state, so callers may index them without a check.
  ordered_json data = fresh_structure();
  FileState state = FileState::Missing;
};

Loaded read_structure(const fs::path& file) {
  Loaded loaded;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // A file that is simply absent leaves the error code clear. A set code means its existence
    // could not be determined, and calling that Missing would let a save write over it.
    if (ec) {
      base::log::error(fmt::format("Error loading profiles: {}", ec.message()));
      loaded.state = FileState::Unreadable;
    }
    return loaded;
  }
  if (!fs::is_regular_file(file, ec)) {
    base::log::error(
        fmt::format("Error loading profiles: {} is not a regular file", file.filename().string()));
    loaded.state = FileState::Unreadable;
    return loaded;
  }
  const auto text = base::read_file(file);
  if (!text) {
    base::log::error(fmt::format("Error loading profiles: {}", std::strerror(errno)));
    loaded.state = FileState::Unreadable;
    return loaded;
  }
  ordered_json parsed;
  try {
    parsed = ordered_json::parse(*text);
  } catch (const ordered_json::parse_error& e) {
    base::log::error(fmt::format("Error parsing profiles JSON: {}", e.what()));
    loaded.state = FileState::Malformed;
    return loaded;
  }
  // Only "profiles" decides whether the file is usable; the version is not looked at.
  if (!parsed.is_object() || !parsed.contains("profiles") || !parsed["profiles"].is_object()) {
    base::log::warning("Invalid profiles file structure, returning default");
    loaded.state = FileState::Malformed;
    return loaded;
  }
  // A missing or mistyped index is replaced by an empty one and the file still counts as usable,
  // because lookups go to "profiles" and not to the index.
  if (!parsed.contains("fingerprint_index") || !parsed["fingerprint_index"].is_object()) {
    parsed["fingerprint_index"] = ordered_json::object();
  }
  loaded.data = std::move(parsed);
  loaded.state = FileState::Usable;
  return loaded;
}

// A file that is not a usable profiles file keeps its content under a new name, so the
// profiles it may still hold can be recovered by hand.
bool set_aside(const fs::path& file) {
  // Spaces and colons become hyphens to suit a file name: "2026-05-05 14:03:09" gives the suffix
  // ".bad-2026-05-05-14-03-09".
  std::string stamp = base::format_datetime(base::Clock::now_local());
  std::replace_if(
      stamp.begin(), stamp.end(), [](char c) { return c == ' ' || c == ':'; }, '-');
  const fs::path aside = file.string() + ".bad-" + stamp;
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) {
    base::log::error(fmt::format("Error saving profiles: cannot set aside {}: {}",
                                 file.filename().string(), ec.message()));
    return false;
  }
  base::log::warning(
      fmt::format("Unreadable profiles file set aside as {}", aside.filename().string()));
  return true;
}

// The structure to change and write back, or none when the file must be left alone.
std::optional<ordered_json> load_for_change(const fs::path& file) {
  // A missing file, or a malformed one that was renamed out of the way, yields the fresh
  // structure. If the rename fails the change is given up, since writing would destroy the old
  // content.
  Loaded loaded = read_structure(file);
  if (loaded.state == FileState::Unreadable) return std::nullopt;
  if (loaded.state == FileState::Malformed && !set_aside(file)) return std::nullopt;
  return std::move(loaded.data);
}

std::string display_name(const ordered_json& profile) {
  const auto name = profile.find("name");
  if (name != profile.end() && name->is_string() && !name->get_ref<const std::string&>().empty()) {
    return name->get<std::string>();
  }
  return std::string(kUnnamedProfile);
}

std::string last_used_of(const ordered_json& profile) {
  const auto value = profile.find("last_used");
  return value != profile.end() && value->is_string() ? value->get<std::string>() : "";
}

// A stored null counts the same as a missing key, so both give the fallback.
ordered_json value_or(const ordered_json& profile, const char* key, ordered_json fallback) {
  const auto value = profile.find(key);
  return value != profile.end() && !value->is_null() ? *value : fallback;
}

// Only missing, null and the empty string count as not set. A column given as the number 0 is
// therefore set.
bool is_set(const ordered_json& profile, const char* key) {
  const auto value = profile.find(key);
  if (value == profile.end() || value->is_null()) return false;
  return !value->is_string() || !value->get_ref<const std::string&>().empty();
}

}  // namespace

std::string local_iso_timestamp() {
  std::string text = base::format_datetime(base::Clock::now_local());
  // Index 10 is the blank between the ten characters of the date and the time.
  text[10] = 'T';
  return text;
}

// Names are lowercased, trimmed, stripped of placeholders and sorted, so neither column order nor
// letter case changes the result. For example "Date", " Amount ", "Unnamed: 3" becomes
// "amount|date", and the first 12 hex digits of its MD5 are the fingerprint. Repeated names are
// kept and do count. Changing any of these steps would orphan the profiles already stored.
std::optional<std::string> compute_fingerprint(const std::vector<std::string>& headers) {
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& header : headers) {
    std::string name(base::trim(base::to_lower(header)));
    if (!is_placeholder_header(name)) names.push_back(std::move(name));
  }
  // Without this, all files lacking real headers would share the fingerprint of an empty text.
  if (names.empty()) return std::nullopt;
  // Byte order of UTF-8 text is code-point order.
  std::sort(names.begin(), names.end());
  return base::md5_hex(base::join_dropping_leading_empty(names, "|")).substr(0, kFingerprintLength);
}

ordered_json LearnedProfiles::load_profiles() const {
  return read_structure(file_).data;
}

// Takes no lock itself, because the methods that change the file already hold the mutex when they
// call it.
bool LearnedProfiles::save_profiles(const ordered_json& data) const {
  try {
    fs::create_directories(file_.parent_path());
    // The dump escapes non-ASCII characters and replaces invalid UTF-8, where the default handler
    // would throw and one bad byte in a header would block the save.
    base::write_file_atomic(file_,
                            data.dump(2, ' ', true, ordered_json::error_handler_t::replace) + "\n");
    return true;
  } catch (const std::exception& e) {
    base::log::error(fmt::format("Error saving profiles: {}", e.what()));
    return false;
  }
}

std::optional<ordered_json> LearnedProfiles::find_profile_by_fingerprint(
    std::string_view fingerprint) const {
  if (fingerprint.empty()) return std::nullopt;
  const ordered_json data = load_profiles();
  const auto& profiles = data["profiles"];
  const auto found = profiles.find(std::string(fingerprint));
  if (found == profiles.end()) return std::nullopt;
  return *found;
}

std::pair<std::optional<ordered_json>, std::optional<std::string>>
LearnedProfiles::find_profile_by_headers(const std::vector<std::string>& headers) const {
  auto fingerprint = compute_fingerprint(headers);
  if (!fingerprint) return {std::nullopt, std::nullopt};
  // Braced initialisers are evaluated left to right, so the lookup reads the fingerprint before it
  // is moved from. It is returned even when no profile matches, which lets a caller save a new one
  // under it.
  return {find_profile_by_fingerprint(*fingerprint), std::move(fingerprint)};
}

std::optional<std::string> LearnedProfiles::save_profile(ordered_json profile,
                                                         std::optional<std::string> fingerprint) {
  // A fingerprint passed in wins; the one inside the profile is used only when the argument is
  // missing or empty.
  if ((!fingerprint || fingerprint->empty()) && profile.is_object() &&
      profile.contains("fingerprint") && profile["fingerprint"].is_string()) {
    fingerprint = profile["fingerprint"].get<std::string>();
  }
  if (!fingerprint || fingerprint->empty()) {
    base::log::error("Cannot save profile without fingerprint");
    return std::nullopt;
  }
  // Assigning by key below would throw on an array or a plain value.
  if (!profile.is_object()) return std::nullopt;

  const std::string now = local_iso_timestamp();
  profile["fingerprint"] = *fingerprint;
  // The given profile replaces the stored one whole. The creation time and import count therefore
  // survive a second save only if the caller's profile carries them; otherwise they start again.
  if (!profile.contains("created_at")) profile["created_at"] = now;
  profile["last_used"] = now;
  if (!profile.contains("import_count")) profile["import_count"] = 0;
  // Taken now because the profile is moved into the structure before the index and the log need
  // its name.
  const std::string name = display_name(profile);

  const std::lock_guard lock(file_mutex());
  auto data = load_for_change(file_);
  if (!data) return std::nullopt;
  (*data)["profiles"][*fingerprint] = std::move(profile);
  (*data)["fingerprint_index"][*fingerprint] = name;
  if (!save_profiles(*data)) return std::nullopt;
  base::log::info(fmt::format("Saved profile '{}' with fingerprint {}", name, *fingerprint));
  return fingerprint;
}

DeleteOutcome LearnedProfiles::delete_profile(std::string_view fingerprint) {
  const std::lock_guard lock(file_mutex());
  Loaded loaded = read_structure(file_);
  // Reported as a failed write and not as NotFound, since the profile may well be in the file that
  // could not be read.
  if (loaded.state == FileState::Unreadable) return DeleteOutcome::WriteFailed;
  auto& profiles = loaded.data["profiles"];
  const std::string key(fingerprint);
  // A malformed file holds no profile that can be found, so it is left where it is and not set
  // aside.
  if (loaded.state != FileState::Usable || !profiles.contains(key)) return DeleteOutcome::NotFound;
  profiles.erase(key);
  loaded.data["fingerprint_index"].erase(key);
  return save_profiles(loaded.data) ? DeleteOutcome::Deleted : DeleteOutcome::WriteFailed;
}

std::vector<ordered_json> LearnedProfiles::get_all_profiles() const {
  const ordered_json data = load_profiles();
  std::vector<ordered_json> list;
  for (const auto& [key, stored] : data["profiles"].items()) {
    // An entry that is not an object still appears in the list, as an object holding just its
    // fingerprint. The key overrides whatever fingerprint the entry itself stored.
    ordered_json copy = stored.is_object() ? stored : ordered_json::object();
    copy["fingerprint"] = key;
    list.push_back(std::move(copy));
  }
  // ISO texts of one form sort in time order; an empty text (no last_used) sorts last.
  std::stable_sort(list.begin(), list.end(), [](const ordered_json& a, const ordered_json& b) {
    // Newest first; profiles with equal times keep their order in the file.
    return last_used_of(a) > last_used_of(b);
  });
  return list;
}

bool LearnedProfiles::update_profile_usage(std::string_view fingerprint) {
  const std::lock_guard lock(file_mutex());
  Loaded loaded = read_structure(file_);
  // Stops on a missing or malformed file too: there is no profile to update, so nothing is created
  // or renamed.
  if (loaded.state != FileState::Usable) return false;
  auto& profiles = loaded.data["profiles"];
  const std::string key(fingerprint);
  if (!profiles.contains(key) || !profiles[key].is_object()) return false;
  auto& profile = profiles[key];
  profile["last_used"] = local_iso_timestamp();
  // Looked up after "last_used" is assigned, because adding a key to an ordered_json object can
  // invalidate its iterators. A count that is absent or not an integer is taken as 0, so this use
  // makes it 1.
  const auto count = profile.find("import_count");
  const long long previous =
      count != profile.end() && count->is_number_integer() ? count->get<long long>() : 0;
  profile["import_count"] = previous + 1;
  return save_profiles(loaded.data);
}

ordered_json profile_to_import_config(const ordered_json& profile) {
  ordered_json config = ordered_json::object();
  config["date_column"] = value_or(profile, "date_column", nullptr);
  config["description_column"] = value_or(profile, "description_column", nullptr);
  config["date_format"] = value_or(profile, "date_format", nullptr);
  // The amount is read either from one column or from a debit and credit pair. The keys of the
  // unused way are still written, as null: a "split" profile gets a null "amount_column" even if
  // it stores one.
  const bool split = value_or(profile, "amount_type", "") == "split";
  config["amount_column"] = split ? ordered_json() : value_or(profile, "amount_column", nullptr);
  config["amount_debit_column"] =
      split ? value_or(profile, "amount_debit_column", nullptr) : ordered_json();
  config["amount_credit_column"] =
      split ? value_or(profile, "amount_credit_column", nullptr) : ordered_json();
  // Unlike the columns above, these keys are left out entirely when the profile names no type
  // column.
  if (is_set(profile, "type_column")) {
    config["type_column"] = profile["type_column"];
    config["type_credit_value"] = value_or(profile, "type_credit_value", nullptr);
    config["type_debit_value"] = value_or(profile, "type_debit_value", nullptr);
  }
  for (const char* key : {"description_fallback_column", "check_number_column"}) {
    if (is_set(profile, key)) config[key] = profile[key];
  }
  // A profile that does not say is taken to have one header row and nothing to skip before it.
  config["header_rows"] = value_or(profile, "header_rows", 1);
  config["skip_rows"] = value_or(profile, "skip_rows", 0);
  return config;
}

}  // namespace statements
