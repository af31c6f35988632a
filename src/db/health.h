#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace db {

// Whether SQLite's result code tells of a damaged file: a page it cannot make sense of
// (SQLITE_CORRUPT) or a file that is no database at all (SQLITE_NOTADB).
bool is_damage_code(int code);

// Whether the database file is known to be damaged. Any statement, the check at start or the
// whole-file check may find the damage; from then on, for the rest of the process, nothing is
// written to the file, so whatever can still be read of it stays as it is for a restore or a
// rescue. A restored file is only read by the next process, which starts sound.
class FileHealth {
 public:
  explicit FileHealth(std::filesystem::path path) : path_(std::move(path)) {}

  bool damaged() const { return damaged_.load(std::memory_order_acquire); }
  // What SQLite said when the damage was found; empty while the file is sound.
  std::string damage() const;
  // Notes a failure's result code and message: one that tells of damage switches the state
  // (the first one is logged as an error). True when it told of damage.
  bool note(int code, std::string_view message);
  // Switches the state for a damage found otherwise (the whole-file check's findings).
  void mark_damaged(std::string_view finding);

 private:
  const std::filesystem::path path_;
  std::atomic<bool> damaged_ = false;
  mutable std::mutex mutex_;
  std::string damage_;
};

}  // namespace db
