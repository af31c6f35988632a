#pragma once
// The file a restore puts in place of the live database: a copy of the backup beside the live
// file, less what the program makes afresh at its next start, and what a stopped restore
// leaves beside the live file.

#include <filesystem>
#include <string_view>

namespace backup {

struct ProgramSchema;

// The start of the name of an encrypted backup's decrypted copy beside the live file.
inline constexpr std::string_view DECRYPTED_COPY_PREFIX = ".restore-enc-";

// Copies the backup into a new temporary file of the live database (beside it, so the rename
// that puts it in place stays on one file system), then drops from the copy the program's own
// indexes and triggers of another text and other indexes on its tables (the next start makes
// its own afresh), and the year-end exports the file's close had yet to name (they are the
// files of the folder the backup came from). Throws std::runtime_error, leaving no file, when
// the copy cannot be made or no longer holds only what the program makes.
std::filesystem::path copy_for_restore(const std::filesystem::path& backup,
                                       const std::filesystem::path& live,
                                       const ProgramSchema& program);

// Removes the side files SQLite keeps beside a database file: its log, its index of the log and
// its rollback journal. After a restore they belong to the file replaced.
void remove_side_files(const std::filesystem::path& database);

// At start: removes what a restore stopped midway left beside the live file (its copies and
// their side files, and an encrypted backup's decrypted copy), and nothing else.
void remove_restore_leftovers(const std::filesystem::path& live);

}  // namespace backup
