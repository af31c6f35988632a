#pragma once
// Writing backup files: online copies of the live database, durable renames, the zip of the
// program folder and the copy into the secondary folder.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/encrypted_backup.h"

namespace backup {

// A consistent copy of the database at `source` into `target` by SQLite's online backup:
// written as a temporary file of `target` (base::temporary_path), flushed, then renamed, so
// `target` only ever names a whole copy. The temporary file is removed on failure.
void online_backup(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes what `produce` hands its sink to `temporary`, flushes it, renames it over `target`
// and flushes the folder. The temporary file is removed on failure.
void write_then_rename(const std::filesystem::path& temporary, const std::filesystem::path& target,
                       const std::function<void(const ByteSink&)>& produce);

// A file that takes its final name only once the work it belongs to is done (a year's
// close commits): written meanwhile as a temporary file of `target` (base::temporary_path),
// which is removed unless published.
class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path target);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& temporary() const { return temporary_; }
  const std::filesystem::path& target() const { return target_; }
  // Flushes the temporary file and renames it over the target, durably.
  void publish();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool published_ = false;
};

// Flushes a finished temporary file and renames it over `target`, durably.
void publish_file(const std::filesystem::path& temporary, const std::filesystem::path& target);
// Flushes the folder's entries, so files made in it survive a power loss.
void sync_folder_of(const std::filesystem::path& file);

// Copies `source` into a new temporary file of `target` (base::temporary_path), not yet
// flushed; nothing is left on failure.
std::filesystem::path copy_to_temporary(const std::filesystem::path& source,
                                        const std::filesystem::path& target);

// Copies `source` over `target` through a new temporary file beside it, flushed before the
// rename; `target` is always either the old or the new file.
void replace_file_atomically(const std::filesystem::path& source,
                             const std::filesystem::path& target);

// Copies the file into the folder under its own name, keeping its access and modification
// times, through a temporary file and a rename as replace_file_atomically does.
std::filesystem::path copy_keeping_times(const std::filesystem::path& file,
                                         const std::filesystem::path& folder);

// Removes the file if it is there; a failure is left for whoever meets the file next.
void remove_quietly(const std::filesystem::path& path);

// Files never put into the zip: the per-install key, the databases and the settings files.
extern const std::vector<std::string_view> FULL_BACKUP_EXCLUDED_FILES;

struct ZipOptions {
  std::filesystem::path program_dir;
  std::filesystem::path zip_path;
  // Folders left out whatever their name (the backup folders).
  std::vector<std::filesystem::path> skip_folders;
};

// Zips the program folder, deflated, under paths relative to it; a symbolic link is stored as
// a link, never followed. Unreadable files are left out with a console warning. Throws
// std::runtime_error when the zip cannot be written.
void write_full_backup(const ZipOptions& options);

}  // namespace backup
