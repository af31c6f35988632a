/*
 * Finds the session key, or makes one and publishes it so that processes starting together settle
 * on one. A new key is first written in full to a temporary file and then hard-linked to
 * secret.key; linking fails when the name exists, so one process wins and the others read its key.
 * If linking fails for another reason, the final file is created exclusively instead, and losers
 * poll because it can exist before its content does. Storage errors end in returning the key held
 * in memory.
 */
#include "core/signin/secret_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "base/crypto.h"
#include "base/text.h"

namespace core {

namespace {

// Together these bound the wait for another process's key to about half a second.
constexpr int kDirectReadAttempts = 50;
constexpr auto kDirectReadPause = std::chrono::milliseconds(10);

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Close now and report whether the close succeeded.
  bool close() {
    // fd_ is cleared first so the destructor does not close the same number again; by then it
    // could belong to another open file.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes the temporary file whatever happens.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  // Once the key is linked, this removes only the temporary name; the data lives on under
  // secret.key.
  ~RemoveOnExit() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::filesystem::path path_;
};

// The stored key, or nullopt for a missing, empty, unreadable or non-ASCII file.
std::optional<std::string> read_key_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7f) return std::nullopt;
  }
  const std::string_view key = base::trim(text);
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

// write may accept fewer bytes than asked, so each round continues after those already taken, and
// a call interrupted by a signal is repeated.
bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const auto n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `key` into a new ".secret-*.tmp" file in `dir`; returns its path, or nullopt.
std::optional<std::filesystem::path> write_temp_key(const std::filesystem::path& dir,
                                                    const std::string& key) {
  // mkstemps replaces the X's inside this string, so afterwards it holds the real file name. Its
  // argument 4 is the length of ".tmp".
  std::string pattern = (dir / ".secret-XXXXXX.tmp").string();
  // mkstemps creates the file exclusively with mode 0600.
  Fd fd(::mkstemps(pattern.data(), 4));
  if (!fd.valid()) return std::nullopt;
  const std::filesystem::path path(pattern);
  const bool ok = write_all(fd.get(), key);
  // close runs even after a failed write, and its result counts because some file systems report a
  // write error only then.
  if (!fd.close() || !ok) {
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return path;
}

std::string place_key(const std::filesystem::path& temp, const std::filesystem::path& key_file,
                      const std::string& key) {
  if (::link(temp.c_str(), key_file.c_str()) == 0) return key;
  // errno must be read before any other call can change it.
  if (errno == EEXIST) return read_key_file(key_file).value_or(key);
  return detail::place_key_directly(key_file, key);
}

}  // namespace

// load_or_create_secret_key does not consult this; it uses the folder its caller passes.
std::filesystem::path secret_key_dir(const Environment& env,
                                     const std::filesystem::path& data_dir) {
  if (auto dir = env.get_non_empty("TOLVIX_SECRET_KEY_DIR")) return *dir;
  return data_dir;
}

std::string load_or_create_secret_key(const Environment& env,
                                      const std::filesystem::path& data_dir) {
  if (auto key = env.get_non_empty("SECRET_KEY")) return *key;
  const auto key_file = data_dir / "secret.key";
  if (auto stored = read_key_file(key_file)) return *stored;

  const std::string key = base::random_hex(32);
  // The temporary file sits in the key's own folder because a hard link cannot cross file systems.
  const auto temp = write_temp_key(data_dir, key);
  if (!temp) return key;
  const RemoveOnExit cleanup(*temp);
  return place_key(*temp, key_file, key);
}

namespace detail {

std::string place_key_directly(const std::filesystem::path& key_file, const std::string& key) {
  Fd fd(::open(key_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (fd.valid()) {
    write_all(fd.get(), key);
    return key;
  }
  if (errno != EEXIST) return key;
  // The winner may still be writing its key: give it a moment.
  for (int attempt = 0; attempt < kDirectReadAttempts; ++attempt) {
    if (auto stored = read_key_file(key_file)) return *stored;
    std::this_thread::sleep_for(kDirectReadPause);
  }
  return key;
}

}  // namespace detail

}  // namespace core
