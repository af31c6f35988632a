/*
 * Cleans outside file names, tests whether a path lies below a folder, and creates, replaces,
 * links and reads files, mostly through POSIX calls. New files go through open_exclusive and then
 * fill_new_file, so content is only written to a file this code has just made.
 * create_randomly_named repeats that pair over random names, and write_file_atomic adds a rename
 * on top. ScratchFile stands apart: it holds one descriptor and reads and writes by position.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/crypto.h"
#include "base/text.h"

namespace base {
namespace fs = std::filesystem;
namespace {

// Plain ASCII ranges do not depend on the locale, and they refuse each byte of a multi-byte UTF-8
// letter.
bool is_safe_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Closes the descriptor when the scope ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a failed close can lose data).
  bool close() {
    const int fd = fd_;
    // Cleared before the call so that the destructor or a second close() cannot close a number the
    // system has since given to another file.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// write() may take only part of the data, so the loop goes on with the rest; an interrupted call
// is repeated. Empty content succeeds without a call.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Opens a new file exclusively; the fd is invalid and errno set on failure.
FileDescriptor open_exclusive(const fs::path& path, mode_t mode) {
  // O_EXCL makes the existence test and the creation one step, failing with EEXIST even on a
  // dangling symlink. The umask still narrows `mode` here; fill_new_file sets the exact bits.
  return FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
}

// Writes and closes; on failure the file is removed again.
bool fill_new_file(FileDescriptor& fd, const fs::path& path, std::string_view content, mode_t mode,
                   bool sync = false) {
  // fchmod: the process umask must not widen or narrow the requested mode.
  const bool ok = ::fchmod(fd.get(), mode) == 0 && write_all(fd.get(), content) &&
                  (!sync || ::fsync(fd.get()) == 0) && fd.close();
  if (!ok) {
    // The chain above stops at its first failing step, so the descriptor may still be open; after
    // a close that already ran this does nothing.
    fd.close();
    ::unlink(path.c_str());
  }
  return ok;
}

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  // Made absolute first because weakly_canonical can leave a relative path relative when its first
  // part does not exist, and that would not compare with an absolute folder.
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path.lexically_normal();
  const fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

// temporary_path writes this length and one_temporary_level expects it, so after a change,
// temporary files left from before are no longer recognised.
constexpr std::size_t kTemporaryRandomDigits = 16;
constexpr std::string_view kTemporaryEnd = ".tmp";

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The final name of "." + final + "." + digits + ".tmp" + any library's suffix, one level.
std::optional<std::string_view> one_temporary_level(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  constexpr std::size_t kTail = 1 + kTemporaryRandomDigits + kTemporaryEnd.size();
  // The library's suffix, if any, follows the last ".tmp" that closes a random part.
  for (std::size_t end = name.rfind(kTemporaryEnd); end != std::string_view::npos && end > 0;
       end = name.rfind(kTemporaryEnd, end - 1)) {
    // For ".a.txt.0123456789abcdef.tmp.xyz" `end` is 23 and `after` 27; kTail is 1 + 16 + 4 = 21,
    // so `dot` is 6 and the result is the five characters "a.txt".
    const std::size_t after = end + kTemporaryEnd.size();
    if (after < name.size() && name[after] != '.') continue;
    // A leading dot and at least one character of final name must come before the tail, so 23 is
    // the least. Earlier matches only make `after` smaller, hence the return.
    if (after < kTail + 2) return std::nullopt;
    const std::size_t dot = after - kTail;
    if (name[dot] != '.' || !is_lower_hex(name.substr(dot + 1, kTemporaryRandomDigits))) continue;
    return name.substr(1, dot - 1);
  }
  return std::nullopt;
}

// A new file under the first of a few random names that is free; nullopt on failure.
template <class Name>
std::optional<fs::path> create_randomly_named(Name next_name, std::string_view content, mode_t mode,
                                              bool sync) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path candidate = next_name();
    FileDescriptor fd = open_exclusive(candidate, mode);
    if (!fd.valid()) {
      // Only a taken name is worth another try; a missing folder or a refused permission would
      // fail for the next name too.
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    if (!fill_new_file(fd, candidate, content, mode, sync)) return std::nullopt;
    return candidate;
  }
  return std::nullopt;
}

[[noreturn]] void throw_errno(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

// Example: "docs/.._my  plan (2).txt" loses its folder, becomes ".._my_plan_(2).txt", then
// ".._my_plan_2.txt", and ends as "my_plan_2.txt".
std::string secure_filename(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string joined;
  for (const std::string& piece : split_whitespace(strip_accents(name))) {
    if (!joined.empty()) joined.push_back('_');
    joined += piece;
  }
  std::string safe;
  for (const char c : joined) {
    if (is_safe_char(c)) safe.push_back(c);
  }
  // Done last because dropping characters can bring a dot to the front: "(.profile" becomes
  // ".profile" and then "profile".
  const size_t start = safe.find_first_not_of("._");
  return start == std::string::npos ? std::string() : safe.substr(start);
}

// Compares whole path parts, not text, so "/data/ab" is not inside "/data/a". The folder itself is
// not inside either, since no part is left over.
bool is_inside(const fs::path& folder, const fs::path& path) {
  const fs::path base = resolved(folder);
  const fs::path target = resolved(path);
  auto b = base.begin();
  auto t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty()) continue;  // trailing separator of the folder
    if (t == target.end() || *b != *t) return false;
  }
  for (; t != target.end(); ++t) {
    if (!t->empty()) return true;
  }
  return false;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file gives an empty string: inserting nothing sets the fail bit on `content`, while
  // only `in` is tested.
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

fs::path temporary_path(const fs::path& final_path) {
  // Sharing the final file's folder keeps both names on one file system, without which rename()
  // fails.
  return final_path.parent_path() /
         ("." + final_path.filename().string() + "." + random_hex(kTemporaryRandomDigits / 2) +
          std::string(kTemporaryEnd));
}

std::optional<std::string> temporary_file_target(std::string_view name) {
  // Each round strips the outermost level and shortens the name, so the loop ends. With D and E as
  // digit runs, "..a.txt.D.tmp.E.tmp" gives ".a.txt.D.tmp", then "a.txt".
  auto target = one_temporary_level(name);
  if (!target) return std::nullopt;
  while (const auto outer = one_temporary_level(*target)) target = outer;
  return std::string(*target);
}

std::optional<fs::path> create_temporary_for(const fs::path& final_path, std::string_view content,
                                             mode_t mode, bool sync) {
  return create_randomly_named([&] { return temporary_path(final_path); }, content, mode, sync);
}

void write_file_atomic(const fs::path& path, std::string_view content, mode_t new_file_mode) {
  mode_t mode = new_file_mode;
  struct stat existing {};
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // Synced before the rename so a crash cannot leave an empty file in place of the old one.
  const auto temp = create_temporary_for(folder / path.filename(), content, mode, true);
  if (!temp) throw_errno("cannot write temporary file", path);
  if (::rename(temp->c_str(), path.c_str()) != 0) {
    // unlink() may overwrite errno, and throw_errno must report why the rename failed.
    const int saved = errno;
    ::unlink(temp->c_str());
    errno = saved;
    throw_errno("cannot replace file", path);
  }
}

CreateResult create_exclusive(const fs::path& path, std::string_view content, mode_t mode) {
  FileDescriptor fd = open_exclusive(path, mode);
  if (!fd.valid()) return errno == EEXIST ? CreateResult::AlreadyExists : CreateResult::Failed;
  return fill_new_file(fd, path, content, mode) ? CreateResult::Created : CreateResult::Failed;
}

std::optional<fs::path> create_temp_file(const fs::path& folder, std::string_view prefix,
                                         std::string_view suffix, std::string_view content,
                                         mode_t mode, bool sync) {
  return create_randomly_named(
      [&] { return folder / (std::string(prefix) + random_hex(8) + std::string(suffix)); }, content,
      mode, sync);
}

CreateResult hard_link(const fs::path& target, const fs::path& link_path) {
  // link() tests and creates in one step, so of several processes racing for a name only one gets
  // Created.
  if (::link(target.c_str(), link_path.c_str()) == 0) return CreateResult::Created;
  return errno == EEXIST ? CreateResult::AlreadyExists : CreateResult::Failed;
}

namespace {

// O_TMPFILE makes a file that never has a name; where the file system cannot, a named one is
// removed at once.
int open_scratch_file(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  const auto path = create_temp_file(folder, ".scratch_", ".tmp", "");
  if (!path) return -1;
  // create_temp_file has closed its descriptor, so the file is opened again before its name goes;
  // the data then lives until this descriptor closes.
  const int named = ::open(path->c_str(), O_RDWR | O_CLOEXEC);
  ::unlink(path->c_str());
  return named;
}

}  // namespace

ScratchFile::ScratchFile() {
  const fs::path folder = fs::temp_directory_path();
  fd_ = open_scratch_file(folder);
  if (fd_ < 0) throw_errno("cannot make a scratch file", folder);
}

// The constructor throws when it gets no descriptor, and then no destructor runs, so fd_ is a real
// descriptor here.
ScratchFile::~ScratchFile() {
  ::close(fd_);
}

// size_ grows with each partial write, so after a failure the bytes already written stay counted
// and earlier positions remain valid. With size 100, appending 50 bytes returns 100 and leaves
// 150.
std::uint64_t ScratchFile::append(std::string_view bytes) {
  const std::uint64_t start = size_;
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_errno("cannot write a scratch file", fs::temp_directory_path());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    size_ += static_cast<std::uint64_t>(written);
  }
  return start;
}

void ScratchFile::read(std::uint64_t offset, std::size_t count, std::string& out) const {
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of file before `count` bytes means the range was not fully written; pread() sets no
      // errno for that, so one is supplied.
      if (got == 0) errno = EIO;
      throw_errno("cannot read a scratch file", fs::temp_directory_path());
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace base
