#include "backup/close_exports.h"

#include <string>
#include <system_error>
#include <utility>

#include "backup/backup_files.h"
#include "backup/backup_folders.h"
#include "base/files.h"
#include "base/log.h"
#include "db/schema.h"
#include "db/session.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

// Bare file names in the export folder: one row per export of a committed close whose name
// is not given yet.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS year_close_pending_export ("
    "temporary_name TEXT PRIMARY KEY, final_name TEXT NOT NULL)";

void forget_pending_export(db::Session& session, const std::string& temporary_name) {
  session.execute("DELETE FROM year_close_pending_export WHERE temporary_name = ?", temporary_name);
}

// What the close itself would have recorded: a year-end export's name, and the temporary file
// its writer made for it.
bool own_export(const std::string& temporary, const std::string& final_name) {
  return year_export_name(final_name) && base::temporary_file_target(temporary) == final_name;
}

}  // namespace

void create_pending_export_table(db::Session& session) {
  session.execute(kCreateTable);
}

void record_pending_exports(db::Session& session, const std::vector<const PendingFile*>& exports) {
  create_pending_export_table(session);
  for (const PendingFile* file : exports) {
    session.execute(
        "INSERT OR REPLACE INTO year_close_pending_export (temporary_name, final_name) "
        "VALUES (?, ?)",
        file->temporary().filename().string(), file->target().filename().string());
  }
}

void forget_pending_exports(db::Session& session, const std::vector<const PendingFile*>& exports) {
  for (const PendingFile* file : exports) {
    forget_pending_export(session, file->temporary().filename().string());
  }
}

bool publish_committed_exports(db::Database& database, const fs::path& folder) {
  try {
    db::Session session(database);
    if (!db::table_exists(session, PENDING_EXPORT_TABLE)) return true;
    std::vector<std::pair<std::string, std::string>> pending;
    db::Statement rows =
        session.prepare("SELECT temporary_name, final_name FROM year_close_pending_export");
    while (rows.step()) pending.emplace_back(rows.get_text(0), rows.get_text(1));
    bool all_named = true;
    for (const auto& [temporary, final_name] : pending) {
      // Names from the file, which may have come from elsewhere: a bare name of the close's own
      // (a separator would lead out of the folder), never over a file already there.
      std::error_code error;
      if (own_export(temporary, final_name) && fs::is_regular_file(folder / temporary, error) &&
          !fs::exists(folder / final_name, error)) {
        try {
          publish_file(folder / temporary, folder / final_name);
          base::log::info("Year-end export of a finished close saved at start: " + final_name);
        } catch (const std::exception& e) {
          // Kept, with its record, for the next start.
          base::log::error("Year-end export " + final_name + " could not be saved: " + e.what());
          all_named = false;
          continue;
        }
      }
      forget_pending_export(session, temporary);
    }
    session.commit();
    return all_named;
  } catch (const std::exception& e) {
    base::log::error(std::string("Could not tell which year-end closes finished: ") + e.what());
    return false;
  }
}

}  // namespace backup
