/*
 * Sorts a SQLite failure by its primary code, the low byte: 2067 (a unique constraint) & 0xff is
 * 19, SQLITE_CONSTRAINT.
 */
#include "db/error.h"

#include <sqlite3.h>

#include "db/health.h"

namespace db {

bool Error::is_integrity() const {
  return primary_code() == SQLITE_CONSTRAINT;
}

bool Error::is_conflict() const {
  return primary_code() == SQLITE_BUSY || primary_code() == SQLITE_LOCKED;
}

bool Error::is_damage() const {
  return is_damage_code(code_);
}

// Busy and locked fall to the default, so a conflict is operational too.
bool Error::is_operational() const {
  switch (primary_code()) {
    case SQLITE_CONSTRAINT:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
      return false;
    default:
      return true;
  }
}

}  // namespace db
