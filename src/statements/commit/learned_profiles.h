// Learned bank profiles: import schemas the person chose to keep, stored under the
// fingerprint of the statement file's header set, so the header scan recognises the
// layout next time. One JSON file holds them all; this module is its only reader and
// writer.
//
// File shape (written with a two-space indent, non-ASCII as \uXXXX):
//   {"version": "1.0",
//    "profiles": {"<fingerprint>": {<schema>, "fingerprint", "created_at", "last_used",
//                                   "import_count"}},
//    "fingerprint_index": {"<fingerprint>": "<name or Unnamed Profile>"}}
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace statements {

inline constexpr std::string_view kProfilesFileName = "learned_bank_profiles.json";

// The 12 lower-case hex digits identifying a header set whatever the order, letter case,
// surrounding blanks and blank columns; none when no header is usable.
std::optional<std::string> compute_fingerprint(const std::vector<std::string>& headers);

enum class DeleteOutcome { Deleted, NotFound, WriteFailed };

class LearnedProfiles {
 public:
  explicit LearnedProfiles(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& get_profiles_path() const { return file_; }

  // The file's structure, or a fresh empty one when it is missing or unusable (logged).
  nlohmann::ordered_json load_profiles() const;
  // Writes the whole structure atomically (creating the folder); false on failure (logged).
  bool save_profiles(const nlohmann::ordered_json& data) const;

  std::optional<nlohmann::ordered_json> find_profile_by_fingerprint(
      std::string_view fingerprint) const;
  // (profile or none, fingerprint or none): the fingerprint comes back even without a match.
  std::pair<std::optional<nlohmann::ordered_json>, std::optional<std::string>>
  find_profile_by_headers(const std::vector<std::string>& headers) const;

  // Stores the profile under `fingerprint`, else under its own "fingerprint" field, adding
  // the bookkeeping fields; the key on success, none on failure. An unreadable file is
  // never replaced, and a file that does not parse is set aside before the new one is
  // written.
  std::optional<std::string> save_profile(nlohmann::ordered_json profile,
                                          std::optional<std::string> fingerprint = std::nullopt);
  DeleteOutcome delete_profile(std::string_view fingerprint);
  // Copies carrying their key in "fingerprint", most recently used first, those without
  // "last_used" last, ties in file order.
  std::vector<nlohmann::ordered_json> get_all_profiles() const;
  // Moves last_used to now and counts one more import; false for an unknown key or a
  // failed write.
  bool update_profile_usage(std::string_view fingerprint);

 private:
  std::filesystem::path file_;
};

// A profile as the column configuration of an import (date, description, amount layout,
// type values, fallback and check-number columns, header and skip rows).
nlohmann::ordered_json profile_to_import_config(const nlohmann::ordered_json& profile);

// Local time as ISO 8601 with microseconds ("2026-01-15T14:03:22.123456").
std::string local_iso_timestamp();

}  // namespace statements
