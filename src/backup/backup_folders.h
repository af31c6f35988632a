#pragma once
// Where backups live, how a file name from a URL becomes a path inside a folder, and what
// the Backup Management page lists.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "backup/file_schema.h"
#include "backup/inspection.h"

namespace core {
class Config;
}

namespace backup {

struct BackupDirectories {
  std::filesystem::path primary;
  std::filesystem::path secondary;  // empty when not set
};

BackupDirectories get_backup_directories(const core::Config& config);

// A file a backup writer or the year-end close keeps while it works: a temporary file
// (base::temporary_path) of one of their names, or what earlier writers left. Never listed.
bool unfinished_backup(std::string_view name);
// A year-end export's, among them.
bool unfinished_export(std::string_view name);
// The finished name of a year-end export ("year_close_" or "year_summary_", the year and stamp).
bool year_export_name(std::string_view name);
// Removes what a stopped writer left in either folder, the exports' temporary files only
// when `exports_too`; a folder out of reach is passed over.
void remove_unfinished_backups(const BackupDirectories& folders, bool exports_too = true);

// The resolved path of a bare file name inside the folder, or none for anything else
// (empty, "." or "..", any separator, or a link leading out of the folder).
std::optional<std::filesystem::path> contained_backup_path(const std::filesystem::path& folder,
                                                           std::string_view name);
// An existing regular file by the containment rule, or none; a writer's unfinished file is
// none too.
std::optional<std::filesystem::path> existing_backup(const std::filesystem::path& folder,
                                                     std::string_view name);

// The live database file: the database address less its "sqlite:///" prefix.
std::filesystem::path live_db_path(const core::Config& config);

// Where a year's close writes its exports: BACKUP_PATH, else the program's "backups".
std::filesystem::path year_export_folder(const core::Config& config);

// "Database", "Encrypted Database", "Full Backup", ... by the exact name.
std::string backup_kind(std::string_view name);

// The local time stamp of new file names, "%Y%m%d_%H%M%S".
std::string file_stamp();
// The file's creation time (status-change time on this platform), "%Y-%m-%d %H:%M:%S" local.
std::string created_time(const std::filesystem::path& path);

// Inspections of database files by the file's identity (device, inode, size, modification
// and change times), so a listing integrity-checks only files that are new or changed. Each
// file is compared with what the program makes, read once from `make_program_schema` when
// first needed.
class InspectionCache {
 public:
  explicit InspectionCache(std::function<ProgramSchema()> make_program_schema);
  ~InspectionCache();
  Inspection inspect(const std::filesystem::path& path);
  // Drops the files that are not in `present`.
  void keep_only(const std::vector<std::filesystem::path>& present);
  const ProgramSchema& program_schema();

 private:
  struct Entry {
    std::string identity;
    Inspection result;
  };
  std::function<ProgramSchema()> make_program_schema_;
  std::once_flag schema_made_;
  std::unique_ptr<ProgramSchema> program_schema_;
  std::mutex mutex_;
  std::map<std::filesystem::path, Entry> entries_;
};

// One entry per regular file of the folder, newest first, with each database file's
// inspection and each encrypted file's header view under "restore".
nlohmann::json list_backup_files(const std::filesystem::path& folder, InspectionCache& cache);

}  // namespace backup
