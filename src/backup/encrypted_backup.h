#pragma once
// The ".enc" file: a clear header (magic, scrypt parameters, salt, nonce, hint) and the
// AES-256-GCM encryption of a whole SQLite image, with the header as associated data.
// Plain functions over bytes and files; byte strings are std::string.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/pages/field_refusal.h"

struct sqlite3;

namespace backup {

inline constexpr std::string_view MAGIC = "TOLVIXENC1";
inline constexpr std::uint8_t FORMAT_VERSION = 1;
inline constexpr std::uint8_t KDF_SCRYPT = 1;
inline constexpr std::uint8_t SCRYPT_LOG2_N = 17;
inline constexpr std::uint8_t SCRYPT_R = 8;
inline constexpr std::uint8_t SCRYPT_P = 1;
inline constexpr std::size_t SALT_LEN = 16;
inline constexpr std::size_t NONCE_LEN = 12;
inline constexpr std::size_t TAG_LEN = 16;
inline constexpr std::size_t HEADER_FIXED_LEN = 46;
inline constexpr std::size_t MIN_PASSWORD_LEN = 8;
inline constexpr std::size_t HINT_MAX_CHARS = 200;
inline constexpr std::size_t MAX_IMAGE_BYTES = std::size_t{1} << 30;
// The longest file a valid header and image can make; anything longer is refused unread.
inline constexpr std::uintmax_t MAX_FILE_BYTES =
    HEADER_FIXED_LEN + 65535 + MAX_IMAGE_BYTES + TAG_LEN;

inline constexpr std::string_view NOT_AN_ENCRYPTED_BACKUP = "not a Corbalt encrypted backup";
inline constexpr std::string_view CUT_SHORT = "the file is cut short";
inline constexpr std::string_view NEWER_VERSION = "made by a newer version of Corbalt";
inline constexpr std::string_view WRONG_PASSWORD = "Wrong password, or the file is damaged.";

// A new encrypted backup refused before anything was written; what() is shown to the user.
class BackupRefused : public core::FieldRefusal {
 public:
  using core::FieldRefusal::FieldRefusal;
};
// The bytes are not a readable encrypted backup; what() is one of the three reasons above.
class BadHeader : public std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The body failed authentication: a wrong password and an altered file look the same.
class WrongPasswordOrDamaged : public std::runtime_error {
 public:
  WrongPasswordOrDamaged() : std::runtime_error(std::string(WRONG_PASSWORD)) {}
};

struct Header {
  int log2_n = 0;
  int r = 0;
  int p = 0;
  std::string salt;   // empty in what read_header returns
  std::string nonce;  // empty in what read_header returns
  std::string hint;
  std::size_t header_len = 0;
};

// Scrypt cost of new files; tests write cheaper files, readers always use the file's own.
struct KdfParams {
  int log2_n = SCRYPT_LOG2_N;
  int r = SCRYPT_R;
  int p = SCRYPT_P;
};

// Checks a new backup's password, confirmation and hint; returns the trimmed hint.
std::string validate_new(std::string_view password, std::string_view confirmation,
                         std::string_view hint);

// An image whose header marks write-ahead logging (bytes 18 and 19 = 2) gets the rollback
// journal marker (1) instead, so it opens in memory; anything else is returned unchanged.
std::string normalize_image(std::string image);

struct SqliteCloser {
  void operator()(sqlite3* handle) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// A consistent copy of the database at `path`, taken by online backup into one buffer in
// memory (the only copy made) and normalised there; image() reads it in place. A database
// larger than an encrypted file can hold is refused (BackupRefused) before it is read.
class Snapshot {
 public:
  explicit Snapshot(const std::filesystem::path& path);
  std::string_view image() const { return image_; }

 private:
  SqliteHandle memory_;
  std::string_view image_;
};

// The snapshot's image as a string of its own.
std::string snapshot_image(const std::filesystem::path& path);
// An in-memory database holding the normalised image; nothing touches the disk.
SqliteHandle open_image(std::string_view image);

// Receives a file's bytes in order, a piece at a time.
using ByteSink = std::function<void(std::string_view)>;

// The encrypted file of `image` handed to `sink` as it is made: the header, the ciphertext a
// piece at a time, the tag. No copy of the image is kept beyond one piece.
void seal_image(std::string_view image, std::string_view password, std::string_view hint,
                const ByteSink& sink, const KdfParams& params = {});
// The same file in one string.
std::string encrypt_image(std::string_view image, std::string_view password,
                          std::string_view hint = "", const KdfParams& params = {});

Header parse_header(std::string_view bytes);
// Reads the header alone (no salt or nonce kept). Throws BadHeader, or
// std::filesystem::filesystem_error when the file cannot be read.
Header read_header(const std::filesystem::path& path);

std::string decrypt_bytes(std::string_view bytes, std::string_view password);
// Refuses a file longer than any valid backup before reading it.
std::string decrypt_file(const std::filesystem::path& path, std::string_view password);

// Overwrites the bytes (a password or decrypted image) before the memory is given back.
void wipe(std::string& secret);

// AES-256-GCM: the ciphertext followed by the 16-byte tag, and back. A failed tag throws
// WrongPasswordOrDamaged.
std::string aes_256_gcm_seal(std::string_view key, std::string_view nonce, std::string_view aad,
                             std::string_view plaintext);
std::string aes_256_gcm_open(std::string_view key, std::string_view nonce, std::string_view aad,
                             std::string_view sealed);

// 32 bytes of scrypt over the NFC UTF-8 password.
std::string derive_key(std::string_view password, std::string_view salt, int log2_n, int r, int p);

}  // namespace backup
