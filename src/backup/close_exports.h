#pragma once
// The year-end close's exports between the close's commit and their final names. The close
// records them in its own unit of work, so a start after a close stopped past its commit
// still gives them their names, and only the temporary files of a close that never
// committed are removed.

#include <filesystem>
#include <string_view>
#include <vector>

namespace db {
class Database;
class Session;
}  // namespace db

namespace backup {

class PendingFile;

// Where the close records them. A restored file's records are cleared: they name files of the
// folder the file came from.
inline constexpr std::string_view PENDING_EXPORT_TABLE = "year_close_pending_export";

void create_pending_export_table(db::Session& session);

// Records the exports of the close about to commit (all in one folder); does not commit.
void record_pending_exports(db::Session& session, const std::vector<const PendingFile*>& exports);
// Forgets them once they carry their names; does not commit.
void forget_pending_exports(db::Session& session, const std::vector<const PendingFile*>& exports);

// At start: every recorded export still under its temporary name in `folder` takes its final
// name, and the records go. Only a year-end export's name is given, from a temporary name of
// its own (base::temporary_path), never over a file already there. False when the database cannot
// be read or an export could not be named: no export's temporary file may be removed then.
bool publish_committed_exports(db::Database& database, const std::filesystem::path& folder);

}  // namespace backup
