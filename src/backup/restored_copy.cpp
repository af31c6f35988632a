/*
 * Works on a temporary copy, so the backup itself is never opened for writing here.
 * copy_for_restore makes the copy, then clean_copy opens it alone, checks its schema again and
 * edits it in one transaction; any failure deletes the copy and its side files before the
 * exception goes on. The start-up sweep recognises leftovers by name alone, and the same list of
 * suffixes serves both the removal and that recognition.
 */
#include "backup/restored_copy.h"

#include <sqlite3.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "backup/backup_files.h"
#include "backup/close_exports.h"
#include "backup/encrypted_backup.h"
#include "backup/file_schema.h"
#include "base/files.h"
#include "base/text.h"
#include "db/schema.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 3> kSideFiles = {"-journal", "-wal", "-shm"};

// Runs one or more statements split by semicolons, stopping at the first that fails. The message
// is copied before it is freed, since SQLite allocated it.
void run(sqlite3* connection, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(connection);
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

void clean_copy(const fs::path& copy, const ProgramSchema& program) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // SQLite usually hands back a connection even when opening fails, so it gets its owner before rc
  // is looked at.
  const SqliteHandle connection(raw);
  if (rc != SQLITE_OK) throw std::runtime_error(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  // Alone with the file: no index of the log beside it, and a journal only while it changes.
  run(connection.get(), "PRAGMA locking_mode=EXCLUSIVE");
  const FileSchema schema = read_file_schema(connection.get());
  const SchemaVerdict verdict = compare_with_program(schema, program);
  if (!verdict.refusals.empty()) {
    throw std::runtime_error("the backup changed while it was restored (" +
                             base::join(verdict.refusals, "; ") + ")");
  }
  const bool exports = schema.tables.contains(std::string(PENDING_EXPORT_TABLE));
  if (verdict.stale_indexes.empty() && verdict.stale_triggers.empty() && !exports) return;
  // Takes the copy out of write-ahead logging, so the changes below land in the file itself and
  // not in a log the rename would leave behind. SQLite can't leave that mode inside a transaction,
  // so this comes before BEGIN.
  run(connection.get(), "PRAGMA journal_mode=DELETE");
  std::string sql = "BEGIN;";
  for (const auto& name : verdict.stale_triggers)
    sql += "DROP TRIGGER " + db::quote_identifier(name) + ";";
  for (const auto& name : verdict.stale_indexes)
    sql += "DROP INDEX " + db::quote_identifier(name) + ";";
  if (exports) sql += "DELETE FROM " + std::string(PENDING_EXPORT_TABLE) + ";";
  run(connection.get(), sql + "COMMIT;");
}

// A restore's copy of the live file (base::temporary_path), or one of its side files.
bool copy_of_restore(std::string_view name, const std::string& live_name) {
  // At most one suffix is cut, so a side file is judged by the name of the database it belongs to.
  for (const auto side : kSideFiles) {
    if (name.ends_with(side)) {
      name.remove_suffix(side.size());
      break;
    }
  }
  return base::temporary_file_target(name) == live_name;
}

bool decrypted_copy(std::string_view name) {
  if (!name.starts_with(DECRYPTED_COPY_PREFIX) || !name.ends_with(".tmp")) return false;
  // The length can't wrap below zero: the prefix ends in "-" and ".tmp" starts with ".", so the
  // two never overlap. ".restore-enc-9f.tmp" has 19 characters, and 19 - 13 - 4 leaves "9f".
  const auto digits =
      name.substr(DECRYPTED_COPY_PREFIX.size(), name.size() - DECRYPTED_COPY_PREFIX.size() - 4);
  return !digits.empty() && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

fs::path copy_for_restore(const fs::path& backup, const fs::path& live,
                          const ProgramSchema& program) {
  const fs::path copy = copy_to_temporary(backup, live);
  try {
    clean_copy(copy, program);
  } catch (...) {
    // clean_copy's connection has gone out of scope by now.
    remove_side_files(copy);
    remove_quietly(copy);
    throw;
  }
  return copy;
}

void remove_side_files(const fs::path& database) {
  for (const auto side : kSideFiles) remove_quietly(database.string() + std::string(side));
}

void remove_restore_leftovers(const fs::path& live) {
  const std::string live_name = live.filename().string();
  const fs::path folder = live.has_parent_path() ? live.parent_path() : fs::path(".");
  // With the error code, a folder that can't be opened gives an empty loop; moving to the next
  // entry can still throw, hence the catch.
  std::error_code error;
  try {
    for (const auto& item : fs::directory_iterator(folder, error)) {
      const std::string name = item.path().filename().string();
      if (item.is_regular_file(error) &&
          (copy_of_restore(name, live_name) || decrypted_copy(name))) {
        remove_quietly(item.path());
      }
    }
  } catch (const fs::filesystem_error&) {
    // A folder that cannot be read now is cleaned at a later start.
  }
}

}  // namespace backup
