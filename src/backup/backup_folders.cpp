/*
 * Decides where backups live, which file names count as finished or abandoned, and what a listing
 * shows about each file. Names are recognised by a prefix, a stamp and an extension; the cleanup,
 * the lookup by name and the listing all rest on that one parser. The listing sends database files
 * through InspectionCache, which repeats the costly check only when a file's identity has changed,
 * then trims the cache to the databases it found. The mutex guards the cache entries, while the
 * program schema is built once on first need.
 */
#include "backup/backup_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/encrypted_backup.h"
#include "backup/inspection.h"
#include "base/clock.h"
#include "base/files.h"
#include "core/settings/config.h"
#include "core/settings/platform.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

// strftime returns 0 when the text does not fit into the 32 bytes, which gives an empty string;
// the patterns used here need at most 19 characters.
std::string format_time(std::time_t seconds, bool local, const char* pattern) {
  std::tm parts{};
  if (local) {
    localtime_r(&seconds, &parts);
  } else {
    gmtime_r(&seconds, &parts);
  }
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
  return std::string(text, length);
}

// The header view, and the clear hint beside it for the page (anyone with the file reads it).
nlohmann::json encrypted_header_view(const fs::path& path, nlohmann::json& entry) {
  try {
    const Header header = read_header(path);
    // Reached only once the header has been read, so an entry with an unreadable header has no
    // hint, just the reason in its view.
    entry["hint"] = header.hint;
    return {{"ok", true}, {"hint_set", !header.hint.empty()}};
  } catch (const std::exception& e) {
    return {{"ok", false}, {"reason", e.what()}};
  }
}

// Whatever changes a file's bytes changes one of these; a file replaced under the same name
// gets a new inode.
std::optional<std::string> file_identity(const fs::path& path) {
  struct stat info {};
  // Without a stat result there is no identity, and inspect then neither looks in the cache nor
  // stores into it.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
         std::to_string(info.st_ctim.tv_nsec);
}

}  // namespace

InspectionCache::InspectionCache(std::function<ProgramSchema()> make_program_schema)
    : make_program_schema_(std::move(make_program_schema)) {}

InspectionCache::~InspectionCache() = default;

const ProgramSchema& InspectionCache::program_schema() {
  // Concurrent first callers wait for a single build. If the maker throws, the flag stays unset
  // and the next call tries again.
  std::call_once(schema_made_, [this] {
    program_schema_ = std::make_unique<ProgramSchema>(make_program_schema_());
  });
  return *program_schema_;
}

Inspection InspectionCache::inspect(const fs::path& path) {
  // A write log can appear beside a file without changing it: looked for every time.
  if (auto refusal = write_log_refusal(path)) return std::move(*refusal);
  // Taken before the check on purpose: if the file changes while it is being inspected, the result
  // is stored under the old identity and the next call misses it and checks again.
  const auto identity = file_identity(path);
  if (identity) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    // The result is returned by value and copied while the lock is held, so another thread
    // replacing the entry cannot disturb it.
    if (found != entries_.end() && found->second.identity == *identity) return found->second.result;
  }
  // Checked outside the lock: an integrity check of a large file takes a while.
  Inspection result = inspect_backup_db(path, program_schema());
  // Two threads may check the same file at once, since the lock was free meanwhile; the later one
  // overwrites the entry.
  if (identity) {
    const std::lock_guard lock(mutex_);
    entries_[path] = {*identity, result};
  }
  return result;
}

// Keys are compared as paths exactly as given, so callers must pass them in the same form as to
// inspect. Entries for databases in any folder not listed are dropped too.
void InspectionCache::keep_only(const std::vector<fs::path>& present) {
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) {
    return std::find(present.begin(), present.end(), entry.first) == present.end();
  });
}

BackupDirectories get_backup_directories(const core::Config& config) {
  core::ProcessEnvironment env;
  const fs::path program = config.load_time().basedir;
  BackupDirectories folders;
  // An installed program keeps its backups below the user's own data folder: LOCALAPPDATA if set,
  // otherwise HOME, otherwise the current folder. Other set-ups share the folder of the year
  // exports.
  if (fs::absolute(program).string().find("Program Files") != std::string::npos ||
      env.get_non_empty("SIMULATE_INSTALLED")) {
    const auto local = env.get_non_empty("LOCALAPPDATA");
    const fs::path root = local ? fs::path(*local) : fs::path(env.get("HOME").value_or("."));
    folders.primary = root / "Corbalt" / "backups";
  } else {
    folders.primary = year_export_folder(config);
  }
  // May be empty when no second folder is configured; remove_unfinished_backups skips an empty
  // path.
  folders.secondary = config.get_string("SECONDARY_BACKUP_PATH");
  return folders;
}

namespace {

// What follows the extension in a name of our own making: one of the prefixes, a stamp of
// digits and underscores, one of the extensions. None for any other name.
std::optional<std::string_view> tail_after_stamp(std::string_view name,
                                                 std::span<const std::string_view> prefixes,
                                                 std::span<const std::string_view> extensions) {
  // For corbalt_backup_20260305_101500.db.tmp the prefix leaves 20260305_101500.db.tmp, the first
  // dot is at 15 with only stamp characters before it, and the tail is .tmp. An empty tail means a
  // finished name, no value a foreign one. The returned view points into name, which must outlive
  // it.
  for (const std::string_view prefix : prefixes) {
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || rest.find_first_not_of("0123456789_") < dot) break;
    for (const std::string_view extension : extensions) {
      if (rest.substr(dot).starts_with(extension)) return rest.substr(dot + extension.size());
    }
    break;
  }
  return std::nullopt;
}

constexpr std::string_view kBackupPrefixes[] = {"corbalt_backup_", "corbalt_full_backup_",
                                                "pre-restore_"};
constexpr std::string_view kBackupExtensions[] = {".db", ".enc", ".zip"};
constexpr std::string_view kExportPrefixes[] = {"year_close_", "year_summary_"};
constexpr std::string_view kExportExtensions[] = {".csv", ".pdf", ".txt"};

// A name the backup writers or the year-end close give a finished file.
bool finished_name(std::string_view name) {
  // An optional without a value does not equal the empty string, so foreign names give false here.
  return tail_after_stamp(name, kBackupPrefixes, kBackupExtensions) == "" || year_export_name(name);
}

// What earlier writers left under names of their own: the final name plus ".tmp", a copy's
// ".XXXXXX.tmp", libzip's ".tmp.XXXXXX", and an export's ".<name>.tmp.XXXXXX.tmp".
bool left_by_earlier_writers(std::string_view name) {
  const auto random_part = [](std::string_view tail) {
    // Eleven characters in either form: .tmp. plus six, or a dot, six and .tmp.
    return tail.size() == 11 &&
           (tail.starts_with(".tmp.") || (tail.starts_with('.') && tail.ends_with(".tmp")));
  };
  if (const auto tail = tail_after_stamp(name, kBackupPrefixes, kBackupExtensions)) {
    return *tail == ".tmp" || random_part(*tail);
  }
  // An export's temporary name could start with a dot, which has to go before the prefix can
  // match.
  if (name.starts_with('.')) name.remove_prefix(1);
  const auto tail = tail_after_stamp(name, kExportPrefixes, kExportExtensions);
  if (!tail) return false;
  return *tail == ".tmp" ||
         (tail->size() == 15 && tail->starts_with(".tmp.") && tail->ends_with(".tmp"));
}

}  // namespace

bool unfinished_backup(std::string_view name) {
  // A writer's temporary file (base::temporary_path) of one of our files.
  if (const auto target = base::temporary_file_target(name)) {
    // The inner name may itself be an old leftover rather than a finished one; both mark the file
    // as unfinished.
    return finished_name(*target) || left_by_earlier_writers(*target);
  }
  return left_by_earlier_writers(name);
}

bool year_export_name(std::string_view name) {
  return tail_after_stamp(name, kExportPrefixes, kExportExtensions) == "";
}

// Narrows unfinished_backup to the year exports by looking at the prefix of the inner name, so the
// cleanup can spare them when exports_too is false.
bool unfinished_export(std::string_view name) {
  if (!unfinished_backup(name)) return false;
  const auto target = base::temporary_file_target(name);
  std::string_view of = target ? std::string_view(*target) : name;
  if (of.starts_with('.')) of.remove_prefix(1);
  return std::any_of(std::begin(kExportPrefixes), std::end(kExportPrefixes),
                     [&](std::string_view prefix) { return of.starts_with(prefix); });
}

void remove_unfinished_backups(const BackupDirectories& folders, bool exports_too) {
  for (const fs::path& folder : {folders.primary, folders.secondary}) {
    if (folder.empty()) continue;
    std::error_code error;
    // The error code covers opening the folder, but stepping to the next item in a range loop can
    // still throw, hence the try block. One folder's failure does not stop the other from being
    // cleaned.
    try {
      for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file(error) && unfinished_backup(name) &&
            (exports_too || !unfinished_export(name))) {
          fs::remove(item.path(), error);
        }
      }
    } catch (const fs::filesystem_error&) {
      // A folder that cannot be read now is cleaned at a later start.
    }
  }
}

std::optional<fs::path> contained_backup_path(const fs::path& folder, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // Only a single plain name is accepted: both kinds of slash are refused, and so is a null
  // character, which would cut the path short in system calls.
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code error;
  const fs::path root = fs::weakly_canonical(folder, error);
  if (error) return std::nullopt;
  // Resolves links, so a link inside the folder that leads elsewhere shows its real place and
  // fails the test below.
  const fs::path file = fs::weakly_canonical(root / fs::path(std::string(name)), error);
  if (error) return std::nullopt;
  // Compares whole components, so /data/backups2/a.db does not pass as lying in /data/backups. The
  // entire root must match and at least one component must follow it.
  const auto [inside, rest] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (inside != root.end() || rest == file.end()) return std::nullopt;
  return file;
}

std::optional<fs::path> existing_backup(const fs::path& folder, std::string_view name) {
  // What a writer has not finished is not offered, so it is not there either.
  if (unfinished_backup(name)) return std::nullopt;
  auto path = contained_backup_path(folder, name);
  std::error_code error;
  // contained_backup_path accepts names that do not exist yet, so presence is tested here.
  if (!path || !fs::is_regular_file(*path, error)) return std::nullopt;
  return path;
}

fs::path live_db_path(const core::Config& config) {
  std::string uri = config.get_string("DATABASE_URI");
  constexpr std::string_view kPrefix = "sqlite:///";
  if (uri.starts_with(kPrefix)) uri.erase(0, kPrefix.size());
  return uri.empty() ? fs::path(config.get_string("DATABASE_PATH")) : fs::path(uri);
}

fs::path year_export_folder(const core::Config& config) {
  const std::string configured = config.get_string("BACKUP_PATH");
  return configured.empty() ? config.load_time().basedir / "backups" : fs::path(configured);
}

// The extension decides first, whatever the prefix. The result also steers list_backup_files:
// Database leads to an inspection, Encrypted Database to a header read.
std::string backup_kind(std::string_view name) {
  if (name.ends_with(".db")) return "Database";
  if (name.ends_with(".enc")) return "Encrypted Database";
  if (name.ends_with(".zip")) return "Full Backup";
  if (name.ends_with(".sql")) return "SQL Backup";
  if (name.starts_with("year_summary_") && name.ends_with(".pdf")) return "Year-End Summary";
  if (name.starts_with("year_close_") && name.ends_with(".csv")) return "Year-End Export";
  return "Unknown";
}

// Gives a stamp such as 20260305_101500, made only of the digits and underscore that
// tail_after_stamp accepts; another separator would make the names unrecognisable to it.
std::string file_stamp() {
  const auto local = std::chrono::floor<std::chrono::seconds>(base::Clock::now_local());
  // The wall-clock fields read as if they were UTC, so no zone is applied twice.
  return format_time(static_cast<std::time_t>(local.time_since_epoch().count()), false,
                     "%Y%m%d_%H%M%S");
}

// Uses st_ctime, which moves whenever the inode changes, in local time. A failed stat gives an
// empty text, which the listing sorts last.
std::string created_time(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return format_time(info.st_ctime, true, "%Y-%m-%d %H:%M:%S");
}

nlohmann::json list_backup_files(const fs::path& folder, InspectionCache& cache) {
  std::vector<nlohmann::json> entries;
  std::vector<fs::path> databases;
  std::error_code error;
  // A missing folder yields an empty list and leaves the cache as it was.
  if (!fs::is_directory(folder, error)) return nlohmann::json::array();
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (!item.is_regular_file(error) || unfinished_backup(name)) continue;
    nlohmann::json entry = {{"name", name},
                            {"size", item.file_size(error)},
                            {"created", created_time(item.path())},
                            {"type", backup_kind(name)}};
    if (entry["type"] == "Database") {
      entry["restore"] = to_json(cache.inspect(item.path()));
      databases.push_back(item.path());
    }
    if (entry["type"] == "Encrypted Database") {
      entry["restore"] = encrypted_header_view(item.path(), entry);
    }
    entries.push_back(std::move(entry));
  }
  // Only databases are inspected, so only they are kept; results for files deleted since the last
  // listing go.
  cache.keep_only(databases);
  // Newest first. Plain text comparison works because the fields run from year to second at fixed
  // width; files of the same second keep the order the folder gave them.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a["created"].template get<std::string>() > b["created"].template get<std::string>();
  });
  return nlohmann::json(entries);
}

}  // namespace backup
