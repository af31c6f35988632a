/*
 * Holds the one-way damaged state of the database file: the first finding is stored and logged,
 * later ones change nothing.
 */
#include "db/health.h"

#include <sqlite3.h>

#include "base/log.h"

namespace db {

// Extended codes count by their low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
bool is_damage_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string FileHealth::damage() const {
  const std::lock_guard lock(mutex_);
  return damage_;
}

bool FileHealth::note(int code, std::string_view message) {
  if (!is_damage_code(code)) return false;
  mark_damaged(message);
  return true;
}

void FileHealth::mark_damaged(std::string_view finding) {
  {
    const std::lock_guard lock(mutex_);
    if (damaged_.load(std::memory_order_relaxed)) return;
    damage_ = finding;
    // Set after the text, so whoever sees true finds the finding in damage().
    damaged_.store(true, std::memory_order_release);
  }
  base::log::error("The database file " + path_.string() + " is damaged (" + std::string(finding) +
                   "): nothing more is written to it. Restore it from a backup.");
}

}  // namespace db
