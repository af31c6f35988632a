/*
 * Produces backup files so that a final name is taken only by finished content. The writers share
 * one path: fill a temporary file made for the target, flush it, rename it over the target, then
 * flush the folder; on failure the temporary file is removed and an exception leaves the function.
 * The database copy goes through SQLite's backup interface, plain copies through read and write
 * loops, and the full backup through libzip, which walks the program folder and filters names
 * first.
 */
#include "backup/backup_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <list>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "backup/encrypted_backup.h"
#include "base/files.h"

namespace backup {
namespace fs = std::filesystem;

// Compared with the bare file name, so a match is left out at whatever depth it sits in the
// program folder.
const std::vector<std::string_view> FULL_BACKUP_EXCLUDED_FILES = {
    "secret.key", "tolvix_demo.db", "prevel_demo.db", ".env", "settings.env",
    // The AI provider key file and the remember-me cookie keys: secrets that must not travel
    // to a synced folder.
    "working_key.json", "remember_keys.json"};

namespace {

[[noreturn]] void system_failure(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns one descriptor and closes it on scope exit, where a close error is lost. Writers call
// close_checked instead, because close can be the first call to report a failed write.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void close_checked(const std::string& what) {
    // The member is emptied before closing, so the destructor does not close the same number again
    // when this throws.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) system_failure(what);
  }

 private:
  int fd_;
};

void write_all(int fd, const char* data, std::size_t size, const std::string& what) {
  // write may accept only part of the data, so the loop advances by what was taken and goes on
  // with the rest; a call interrupted by a signal is simply repeated.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      system_failure(what);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void sync_file(const fs::path& path) {
  // fsync flushes the file's data whichever descriptor wrote it, so a read-only one opened after
  // the writer has closed is enough.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) system_failure("cannot flush " + path.string());
}

// The rename itself is durable only once the folder's entry is flushed.
void sync_folder(const fs::path& folder) {
  // A bare file name has an empty parent path, which stands for the current folder. Errors are
  // ignored here: by now the rename has already happened.
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

void rename_over(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) system_failure("cannot rename to " + to.string());
  sync_folder(to.parent_path());
}

bool excluded_file(const std::string& name) {
  for (const auto excluded : FULL_BACKUP_EXCLUDED_FILES) {
    if (name == excluded) return true;
    // The database's write log and journal carry its rows as well.
    for (const char* side : {"-wal", "-shm", "-journal"}) {
      // Covers names such as settings.env-wal or tolvix_demo.db-journal.
      if (name == std::string(excluded) + side) return true;
    }
  }
  for (const char* placeholder :
       {".gdoc", ".gmap", ".gdraw", ".gform", ".gsite", ".gsheet", ".gslides"}) {
    if (name.ends_with(placeholder)) return true;
  }
  return false;
}

// Tested on the path below the program folder, so a program folder that itself sits in a
// folder of one of these names is still walked.
bool excluded_folder(const fs::path& relative) {
  // Every component counts, so tools/build/out is excluded because of its middle part.
  for (const auto& part : relative) {
    const std::string name = part.string();
    // What a source checkout's build and set-up make again: the build output, the npm packages.
    if (name == ".venv" || name == "backups" || name == ".git" || name == ".claude" ||
        name == "build" || name == "node_modules") {
      return true;
    }
  }
  return false;
}

bool same_path(const fs::path& a, const fs::path& b) {
  // With an error code the comparison gives false instead of throwing, for instance when one of
  // the paths does not exist yet.
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// Opens the file as a trial. libzip opens a file source only when its data is needed, usually in
// zip_close, where one unreadable file would fail the whole archive rather than be left out with a
// warning.
bool readable(const fs::path& path, std::string& error_text) {
  std::ifstream in(path, std::ios::binary);
  if (in) return true;
  error_text = std::strerror(errno);
  return false;
}

// Holds the archive until zip_close succeeds; if the pointer is still set at destruction, the
// pending changes are discarded. The targets sit in a std::list because its elements keep their
// addresses as it grows, and libzip holds pointers to their text.
struct ZipArchive {
  zip_t* archive = nullptr;
  // libzip reads a link's target text when the archive is written, so it is kept till then.
  std::list<std::string> link_targets;
  ~ZipArchive() {
    if (archive) zip_discard(archive);
  }
};

void warn_left_out(const std::string& name, const std::string& why) {
  std::cout << "Warning: Could not add " << name << " to backup: " << why << std::endl;
}

zip_uint64_t add_entry(ZipArchive& zip, const std::string& name, zip_source_t* source,
                       zip_int32_t compression) {
  // On success the archive takes over the source; on failure it still belongs to the caller and
  // has to be freed here.
  const zip_int64_t index = zip_file_add(zip.archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw std::runtime_error(zip_strerror(zip.archive));
  }
  zip_set_file_compression(zip.archive, static_cast<zip_uint64_t>(index), compression, 0);
  return static_cast<zip_uint64_t>(index);
}

void add_file(ZipArchive& zip, const fs::path& path, const std::string& name) {
  std::string why;
  zip_source_t* source = nullptr;
  if (readable(path, why)) {
    source = zip_source_file(zip.archive, path.c_str(), 0, -1);
    if (source == nullptr) why = zip_strerror(zip.archive);
  }
  if (source == nullptr) return warn_left_out(name, why);
  add_entry(zip, name, source, ZIP_CM_DEFLATE);
}

// A link goes in as a link (its target text under the Unix link mode, as unzip restores it),
// never read through: nothing it leads to outside the folder enters the zip.
void add_link(ZipArchive& zip, const fs::path& path, const std::string& name) {
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  if (error) return warn_left_out(name, error.message());
  const std::string& text = zip.link_targets.emplace_back(target.string());
  // The final 0 tells libzip not to free the buffer, which stays owned by link_targets.
  zip_source_t* source = zip_source_buffer(zip.archive, text.data(), text.size(), 0);
  if (source == nullptr) throw std::runtime_error(zip_strerror(zip.archive));
  const zip_uint64_t index = add_entry(zip, name, source, ZIP_CM_STORE);
  // For Unix entries the file mode sits in the upper 16 bits of the external attributes, hence the
  // shift. Without the link type there, unzip would restore a plain file holding the target text.
  zip_file_set_external_attributes(zip.archive, index, 0, ZIP_OPSYS_UNIX,
                                   static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
}

}  // namespace

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Errors are gathered in a string rather than thrown at once, so each path closes both connections
// and removes the temporary file before the single throw at the end.
void online_backup(const fs::path& source, const fs::path& target) {
  const fs::path temporary = base::temporary_path(target);
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  std::string failure;
  if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite normally hands back a handle even when opening fails, and it carries the message; the
    // handle therefore still needs closing below.
    failure = sqlite3_errmsg(from);
  } else if (sqlite3_open_v2(temporary.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr) != SQLITE_OK) {
    failure = to ? sqlite3_errmsg(to) : "unable to open database file";
  } else {
    // A new file nobody else reads needs no journal: a failed copy is thrown away whole, and
    // the flush below makes the finished one durable.
    sqlite3_exec(to, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    if (copy == nullptr) {
      failure = sqlite3_errmsg(to);
    } else {
      // -1 copies all pages in one step. Anything but SQLITE_DONE, a busy or locked database
      // included, counts as failure and is not retried.
      const int rc = sqlite3_backup_step(copy, -1);
      sqlite3_backup_finish(copy);
      if (rc != SQLITE_DONE) failure = sqlite3_errstr(rc);
    }
  }
  // Both connections are closed before the flush and rename, so SQLite has finished with the
  // temporary file by then. Closing a null handle does nothing.
  sqlite3_close_v2(to);
  sqlite3_close_v2(from);
  if (failure.empty()) {
    try {
      sync_file(temporary);
      rename_over(temporary, target);
      return;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  remove_quietly(temporary);
  throw std::runtime_error(failure);
}

// The sink given to produce is valid only during that call, since it refers to the local
// descriptor. An exception from produce itself also ends in the cleanup, with the target
// untouched.
void write_then_rename(const fs::path& temporary, const fs::path& target,
                       const std::function<void(const ByteSink&)>& produce) {
  try {
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) system_failure("cannot create " + temporary.string());
    const std::string failure = "cannot write " + temporary.string();
    produce(
        [&](std::string_view piece) { write_all(fd.get(), piece.data(), piece.size(), failure); });
    // Flush, checked close, rename: the target name must not point to data that could still fail
    // to reach the disk.
    if (::fsync(fd.get()) != 0) system_failure("cannot flush " + temporary.string());
    fd.close_checked("cannot write " + temporary.string());
    rename_over(temporary, target);
  } catch (...) {
    remove_quietly(temporary);
    throw;
  }
}

// temporary_ is computed from target_, so target_ must stay declared first in the class; members
// are initialised in declaration order.
PendingFile::PendingFile(fs::path target)
    : target_(std::move(target)), temporary_(base::temporary_path(target_)) {}

PendingFile::~PendingFile() {
  if (!published_) remove_quietly(temporary_);
}

void PendingFile::publish() {
  publish_file(temporary_, target_);
  // Set only after publish_file returns. If it throws, the flag stays false and the destructor
  // removes the temporary file.
  published_ = true;
}

void publish_file(const fs::path& temporary, const fs::path& target) {
  sync_file(temporary);
  rename_over(temporary, target);
}

void sync_folder_of(const fs::path& file) {
  sync_folder(file.parent_path());
}

fs::path copy_to_temporary(const fs::path& source, const fs::path& target) {
  const fs::path temporary = base::temporary_path(target);
  // O_EXCL refuses a name already in use. The open stands outside the try block, so a file that
  // was there before is not deleted by the cleanup.
  Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) system_failure("cannot create a temporary file beside " + target.string());
  try {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) system_failure("cannot open " + source.string());
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
      const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        system_failure("cannot read " + source.string());
      }
      if (got == 0) break;
      write_all(out.get(), buffer.data(), static_cast<std::size_t>(got),
                "cannot write " + temporary.string());
    }
    out.close_checked("cannot write " + temporary.string());
  } catch (...) {
    remove_quietly(temporary);
    throw;
  }
  return temporary;
}

void replace_file_atomically(const fs::path& source, const fs::path& target) {
  const fs::path temporary = copy_to_temporary(source, target);
  try {
    publish_file(temporary, target);
  } catch (...) {
    remove_quietly(temporary);
    throw;
  }
}

// Replaces a file of the same name in the folder. The times are set after the rename on a
// best-effort basis: if stat or utimensat fails, the copy stays and its path is still returned.
fs::path copy_keeping_times(const fs::path& file, const fs::path& folder) {
  const fs::path target = folder / file.filename();
  replace_file_atomically(file, target);
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  }
  return target;
}

void write_full_backup(const ZipOptions& options) {
  // Written under a temporary name, so the final name only ever holds a whole zip.
  const fs::path temporary = base::temporary_path(options.zip_path);
  int code = 0;
  ZipArchive zip;
  zip.archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip.archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(text);
  }
  fs::path root = options.program_dir.lexically_normal();
  // A trailing slash survives normalisation: /srv/app/ has no file name, and its parent path is
  // /srv/app. Without this step the relative entry names would be worked out from a root with an
  // extra empty component.
  if (!root.has_filename()) root = root.parent_path();
  auto walk = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
  for (auto it = fs::begin(walk); it != fs::end(walk); ++it) {
    std::error_code error;
    const fs::path& path = it->path();
    // Named by its place in the folder, never by where a link leads.
    const fs::path relative = path.lexically_relative(root);
    const std::string name = path.filename().string();
    // Links are tested first because is_directory and is_regular_file follow them and would report
    // on the target.
    if (it->is_symlink(error)) {
      if (!excluded_file(name)) add_link(zip, path, relative.generic_string());
      continue;
    }
    if (it->is_directory(error)) {
      const bool skip = excluded_folder(relative) ||
                        std::any_of(options.skip_folders.begin(), options.skip_folders.end(),
                                    [&](const fs::path& f) { return same_path(f, path); });
      // Prunes the whole subtree, so nothing below a skipped folder is visited.
      if (skip) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(error)) continue;
    // Keeps a zip from an earlier run under the same final name out of the new one.
    if (excluded_file(name) || same_path(path, options.zip_path)) continue;
    add_file(zip, path, relative.generic_string());
  }
  // The queued files and link texts are read and written here. On failure the archive remains open
  // and the destructor discards it; on success libzip has freed it, so the pointer is cleared to
  // prevent a second release.
  if (zip_close(zip.archive) != 0) throw std::runtime_error(zip_strerror(zip.archive));
  zip.archive = nullptr;
  try {
    sync_file(temporary);
    rename_over(temporary, options.zip_path);
  } catch (...) {
    remove_quietly(temporary);
    throw;
  }
}

}  // namespace backup
