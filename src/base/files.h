#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A file name from outside made safe to store: the last path piece only (both "/" and "\"
// separate), accents dropped, runs of white space turned into one "_", only
// [A-Za-z0-9._-] kept, leading dots and underscores removed. May return "" (caller refuses).
std::string secure_filename(std::string_view name);

// `path` lies strictly below `folder` once both are resolved (symlinks and "..").
// Parts that do not exist yet are resolved lexically.
bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

// Whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The writers' temporary files. A file made through a temporary one is first written
// beside its final name as "." + the final name + "." + 16 hexadecimal digits + ".tmp", then
// renamed; nothing else names a temporary file of a final one.
std::filesystem::path temporary_path(const std::filesystem::path& final_path);
// The final name a temporary file was written for, or none when `name` is not a temporary
// file's. A library's own scratch file beside a temporary one (its name and a suffix, as
// libzip keeps one while it writes) is one too, and a temporary file of a temporary file
// gives the first final name.
std::optional<std::string> temporary_file_target(std::string_view name);

// Replaces the file with `content` through a temporary file in the same folder and a
// rename, so readers see the old or the new file, never half of one. An existing file keeps
// its permission bits; a new one gets `new_file_mode`. Throws std::filesystem::filesystem_error.
void write_file_atomic(const std::filesystem::path& path, std::string_view content,
                       mode_t new_file_mode = 0644);

enum class CreateResult { Created, AlreadyExists, Failed };

// Creates a new file (never an existing one) with `mode` and writes `content`.
CreateResult create_exclusive(const std::filesystem::path& path, std::string_view content,
                              mode_t mode = 0600);

// A new temporary file of `final_path` (see temporary_path), created exclusively with
// `mode`, holding `content` (flushed to disk when `sync`); nullopt on failure.
std::optional<std::filesystem::path> create_temporary_for(const std::filesystem::path& final_path,
                                                          std::string_view content,
                                                          mode_t mode = 0600, bool sync = false);

// A new file named prefix + random characters + suffix in `folder`, created exclusively with
// `mode`, holding `content` (flushed to disk when `sync`); nullopt on failure.
std::optional<std::filesystem::path> create_temp_file(const std::filesystem::path& folder,
                                                      std::string_view prefix,
                                                      std::string_view suffix,
                                                      std::string_view content, mode_t mode = 0600,
                                                      bool sync = false);

// Hard link `link_path` -> `target`; never replaces an existing `link_path`.
CreateResult hard_link(const std::filesystem::path& target, const std::filesystem::path& link_path);

// A temporary file without a name, gone when closed: text too large to keep in memory is
// appended to it and read back by position. One thread may append while another reads what
// was appended before. Throws std::filesystem::filesystem_error when the file cannot be
// made, written or read.
class ScratchFile {
 public:
  // In the system's temporary folder.
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Where the bytes start.
  std::uint64_t append(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  // `count` bytes from `offset`, in place of what `out` held.
  void read(std::uint64_t offset, std::size_t count, std::string& out) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace base
