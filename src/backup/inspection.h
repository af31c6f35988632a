#pragma once
// A read-only look at a candidate database: no write, no lock or journal file, no start-up
// maintenance. The backup list shows its verdict and a restore refuses what fails it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

struct sqlite3;

namespace backup {

struct ProgramSchema;

inline constexpr std::array<std::string_view, 3> CORE_TABLES = {"user", "transaction", "category"};

struct Inspection {
  bool ok = false;
  std::int64_t transactions = 0;
  std::int64_t users = 0;
  std::optional<std::string> first;  // "YYYY-MM-DD" of the oldest and newest row
  std::optional<std::string> last;
  std::string reason;
  std::string kind;  // "write-log" for a write log beside the file

  static Inspection refusal(std::string reason, std::string kind = {}) {
    Inspection result;
    result.reason = std::move(reason);
    result.kind = std::move(kind);
    return result;
  }
};

// Besides its integrity and its core tables, a candidate must hold only what the program
// itself makes (see compare_with_program).
Inspection inspect_backup_db(const std::filesystem::path& path, const ProgramSchema& program);
// The refusal for a write log beside the candidate that holds a transaction ("-wal") or would
// be played back ("-journal"), or none.
std::optional<Inspection> write_log_refusal(const std::filesystem::path& path);
// Throws std::runtime_error with SQLite's text for a file it cannot read.
Inspection inspect_connection(sqlite3* connection, const ProgramSchema& program);
Inspection inspect_image(std::string_view image, const ProgramSchema& program);

// The "file:" URI of a path opened read-only and immutable, with "%", "?" and "#" encoded.
std::string read_only_uri(const std::filesystem::path& path);

// {ok, transactions, users, first, last} or {ok, reason, kind}, for pages.
nlohmann::json to_json(const Inspection& inspection);

}  // namespace backup
