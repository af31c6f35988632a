/*
 * Turns a live SQLite database into a password-encrypted file and back. Going out, Snapshot copies
 * the database into memory, and seal_image derives a key with scrypt and hands a sink the header,
 * the AES-256-GCM ciphertext and the tag, in that order. Coming back, parse_header takes the
 * scrypt parameters, salt and nonce from the clear header, and decrypt_bytes derives the key again
 * and returns the image only when the tag matches. The header is authenticated in both directions,
 * so a changed hint fails the tag too.
 */
#include "backup/encrypted_backup.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "base/crypto.h"
#include "base/text.h"

namespace backup {
namespace {

// The explicit length keeps the closing zero byte, which a view made from the literal alone would
// drop.
constexpr std::string_view kSqliteSignature{"SQLite format 3\0", 16};
constexpr std::size_t kKeyLen = 32;
constexpr const char* kTooLarge =
    "This database is too large to encrypt in one piece (over 1 GB). Make a plain backup "
    "instead.";

// Key material and password bytes are wiped when they go out of scope.
struct Secret {
  std::string bytes;
  ~Secret() { wipe(bytes); }
};

// The context is null when allocation failed: start_gcm checks for that, and freeing null does
// nothing. It must not be copied, or it would be freed twice.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytes_of(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

[[noreturn]] void sqlite_failure(sqlite3* handle, const char* what) {
  throw std::runtime_error(handle ? sqlite3_errmsg(handle) : what);
}

SqliteHandle open_handle(const char* name, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name, &raw, flags, nullptr);
  // SQLite usually returns a handle even when opening fails, and it still has to be closed, so it
  // is owned before rc is checked.
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) sqlite_failure(raw, "unable to open database file");
  return handle;
}

bool wal_marked(std::string_view image) {
  return image.size() > 19 && image.starts_with(kSqliteSignature) &&
         (image[18] == 2 || image[19] == 2);
}

// Refuses before any page is copied: 262144 pages of 4096 bytes are exactly 1 GiB and pass, one
// page more does not. If the query fails, the size stays 0 and the check in seal_image decides.
void refuse_when_too_large(sqlite3* source) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_int64 bytes = 0;
  if (sqlite3_prepare_v2(source,
                         "SELECT page_count * page_size FROM pragma_page_count(), "
                         "pragma_page_size()",
                         -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    bytes = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  if (static_cast<std::uint64_t>(bytes) > MAX_IMAGE_BYTES) {
    throw BackupRefused(kTooLarge);
  }
}

// The cipher is chosen first, then the nonce length, then key and nonce are loaded, since the
// length decides how many nonce bytes are read. EVP gets the key as a bare pointer, so it must
// hold 32 bytes.
void start_gcm(EVP_CIPHER_CTX* ctx, bool encrypt, std::string_view key, std::string_view nonce,
               std::string_view aad) {
  if (ctx == nullptr) throw std::runtime_error("cipher context could not be made");
  const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  if (init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) !=
          1 ||
      init(ctx, nullptr, nullptr, bytes_of(key), bytes_of(nonce)) != 1) {
    throw std::runtime_error("AES-256-GCM could not be set up");
  }
  int written = 0;
  const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // A null output marks the bytes as associated data, authenticated but not encrypted; they must
  // go in before the body.
  if (update(ctx, nullptr, &written, bytes_of(aad), static_cast<int>(aad.size())) != 1) {
    throw std::runtime_error("AES-256-GCM failed");
  }
}

// EVP takes int lengths, and a sink is handed pieces of this size.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// AES-256-GCM encryption fed in pieces; the ciphertext is as long as the input.
class GcmSealer {
 public:
  GcmSealer(std::string_view key, std::string_view nonce, std::string_view aad) {
    start_gcm(cipher_.ctx, true, key, nonce, aad);
  }

  // piece_ is reused, so a sink that keeps the bytes must copy them during the call. An input of
  // 2.5 MiB makes calls of 1, 1 and 0.5 MiB; an empty one makes none.
  void update(std::string_view input, const ByteSink& sink) {
    for (std::size_t done = 0; done < input.size(); done += kPiece) {
      const std::string_view piece = input.substr(done, kPiece);
      piece_.resize(piece.size());
      int written = 0;
      if (EVP_EncryptUpdate(cipher_.ctx, bytes_of(piece_), &written, bytes_of(piece),
                            static_cast<int>(piece.size())) != 1) {
        throw std::runtime_error("AES-256-GCM failed");
      }
      sink(std::string_view(piece_).substr(0, static_cast<std::size_t>(written)));
    }
  }

  // Call once, after the last update: the tag covers everything fed in. Finishing GCM yields no
  // further bytes, so no output buffer is needed.
  std::string tag() {
    int written = 0;
    std::string tag(TAG_LEN, '\0');
    if (EVP_EncryptFinal_ex(cipher_.ctx, nullptr, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher_.ctx, EVP_CTRL_GCM_GET_TAG, TAG_LEN, tag.data()) != 1) {
      throw std::runtime_error("AES-256-GCM failed");
    }
    return tag;
  }

 private:
  CipherContext cipher_;
  std::string piece_;
};

// Decrypts into one buffer instead of a sink, because the tag is checked last and no plaintext may
// leave before it matches.
std::string gcm_open(std::string_view key, std::string_view nonce, std::string_view aad,
                     std::string_view input, std::string_view tag_in) {
  CipherContext cipher;
  start_gcm(cipher.ctx, false, key, nonce, aad);
  std::string output(input.size(), '\0');
  int written = 0;
  for (std::size_t done = 0; done < input.size(); done += kPiece) {
    const std::size_t piece = std::min(kPiece, input.size() - done);
    if (EVP_DecryptUpdate(cipher.ctx, bytes_of(output) + done, &written, bytes_of(input) + done,
                          static_cast<int>(piece)) != 1) {
      throw std::runtime_error("AES-256-GCM failed");
    }
  }
  std::string tag(tag_in);
  if (EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG, TAG_LEN, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(cipher.ctx, nullptr, &written) != 1) {
    OPENSSL_cleanse(output.data(), output.size());
    throw WrongPasswordOrDamaged();
  }
  return output;
}

// Writes the layout parse_header reads by offset: magic at 0 to 9, six one-byte fields at 10 to
// 15, salt at 16, nonce at 32, hint length at 44 and 45, hint from 46. A change here needs the
// same change there and in read_header.
std::string header_bytes(const KdfParams& params, std::string_view salt, std::string_view nonce,
                         std::string_view hint) {
  std::string header(MAGIC);
  for (const int value :
       {int{FORMAT_VERSION}, int{KDF_SCRYPT}, params.log2_n, params.r, params.p, int(SALT_LEN)}) {
    header.push_back(static_cast<char>(value));
  }
  header.append(salt);
  header.append(nonce);
  // High byte first: a hint of 300 bytes is stored as 1 and 44. A hint over 65535 bytes does not
  // fit and must not get here.
  header.push_back(static_cast<char>((hint.size() >> 8) & 0xff));
  header.push_back(static_cast<char>(hint.size() & 0xff));
  header.append(hint);
  return header;
}

// errno is read here, so call this right after the failed operation.
[[noreturn]] void file_error(const std::filesystem::path& path, const char* what) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(errno, std::generic_category()));
}

}  // namespace

void wipe(std::string& secret) {
  // A plain fill of memory about to be freed may be optimised away; OPENSSL_cleanse is not.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
}

void SqliteCloser::operator()(sqlite3* handle) const {
  sqlite3_close_v2(handle);
}

std::string validate_new(std::string_view password, std::string_view confirmation,
                         std::string_view hint) {
  if (password.empty()) throw BackupRefused("Enter a password to encrypt this backup.", "password");
  if (base::utf8_length(password) < MIN_PASSWORD_LEN) {
    throw BackupRefused(
        "The password must be at least " + std::to_string(MIN_PASSWORD_LEN) + " characters.",
        "password");
  }
  if (password != confirmation) {
    throw BackupRefused("The two passwords do not match.", "password_confirm");
  }
  const std::string cleaned(base::trim(hint));
  if (base::utf8_length(cleaned) > HINT_MAX_CHARS) {
    throw BackupRefused(
        "The hint can be at most " + std::to_string(HINT_MAX_CHARS) + " characters.", "hint");
  }
  // The header stores the hint unencrypted, so one that differs from the password only in letter
  // case is refused too.
  if (!cleaned.empty() && base::case_fold(cleaned) == base::case_fold(password)) {
    throw BackupRefused(
        "The hint cannot be the password itself. Anyone with the backup file can read the hint.",
        "hint");
  }
  return cleaned;
}

std::string normalize_image(std::string image) {
  if (wal_marked(image)) {
    image[18] = 1;
    image[19] = 1;
  }
  return image;
}

Snapshot::Snapshot(const std::filesystem::path& path) {
  const SqliteHandle source = open_handle(path.c_str(), SQLITE_OPEN_READONLY);
  refuse_when_too_large(source.get());
  memory_ = open_handle(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // An empty deserialised database keeps its pages in one growing buffer, which serialize
  // then hands out in place instead of copying.
  if (sqlite3_deserialize(memory_.get(), "main", nullptr, 0, 0,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
      SQLITE_OK) {
    sqlite_failure(memory_.get(), "out of memory");
  }
  sqlite3_backup* copy = sqlite3_backup_init(memory_.get(), "main", source.get(), "main");
  if (copy == nullptr) sqlite_failure(memory_.get(), "backup failed");
  // -1 copies all pages in one step, so no write to the source falls between two parts of the
  // copy. A busy source is not retried. The backup object is finished before rc is judged, which
  // releases it on failure as well.
  const int rc = sqlite3_backup_step(copy, -1);
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) sqlite_failure(memory_.get(), "backup failed");
  sqlite3_int64 size = 0;
  // NOCOPY returns the database's own buffer, so image_ is valid only while memory_ lives
  // unchanged. Null with size 0 counts as an empty image.
  auto* data = reinterpret_cast<char*>(
      sqlite3_serialize(memory_.get(), "main", &size, SQLITE_SERIALIZE_NOCOPY));
  if (data == nullptr && size != 0) sqlite_failure(memory_.get(), "backup failed");
  image_ = std::string_view(data, static_cast<std::size_t>(size));
  // The buffer is read only from here on: the memory database is never opened again.
  if (wal_marked(image_)) data[18] = data[19] = 1;
}

std::string snapshot_image(const std::filesystem::path& path) {
  return std::string(Snapshot(path).image());
}

SqliteHandle open_image(std::string_view image) {
  const std::string normal = normalize_image(std::string(image));
  SqliteHandle memory = open_handle(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // sqlite3_malloc64 returns null for size 0, which would look like a lack of memory, so an empty
  // image asks for one byte. SQLite's allocator is required because the flags below let SQLite
  // resize and free the buffer.
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(normal.size() ? normal.size() : 1));
  if (buffer == nullptr) throw std::runtime_error("out of memory");
  std::memcpy(buffer, normal.data(), normal.size());
  const auto size = static_cast<sqlite3_int64>(normal.size());
  // With FREEONCLOSE SQLite frees the buffer even when this call fails, so the error path must not
  // free it.
  if (sqlite3_deserialize(memory.get(), "main", buffer, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
      SQLITE_OK) {
    sqlite_failure(memory.get(), "unable to open database file");
  }
  return memory;
}

// NFC makes an accented letter give the same key whether it was typed as one code point or as a
// letter plus a combining accent. log2_n is an exponent: 17 means N = 131072.
std::string derive_key(std::string_view password, std::string_view salt, int log2_n, int r, int p) {
  Secret bytes{base::nfc(password)};
  Secret key{std::string(kKeyLen, '\0')};
  const std::uint64_t n = std::uint64_t{1} << log2_n;
  // scrypt's own need (128 r N for V, 128 r p for B) plus room for its working buffers.
  const std::uint64_t maxmem = 128 * static_cast<std::uint64_t>(r) * (n + p + 2) + (1 << 20);
  // For log2_n 17, r 8 and p 1, maxmem is 135269376 bytes, about 129 MiB; OpenSSL's default limit
  // of 32 MiB would refuse these parameters.
  if (EVP_PBE_scrypt(bytes.bytes.data(), bytes.bytes.size(), bytes_of(salt), salt.size(), n,
                     static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(p), maxmem,
                     bytes_of(key.bytes), kKeyLen) != 1) {
    throw std::runtime_error("the key could not be derived");
  }
  // Moves the key out, so Secret's destructor finds an empty string and does not wipe the result.
  // Wiping passes to the caller, which should hold the key in a Secret of its own.
  return std::exchange(key.bytes, {});
}

std::string aes_256_gcm_seal(std::string_view key, std::string_view nonce, std::string_view aad,
                             std::string_view plaintext) {
  std::string sealed;
  sealed.reserve(plaintext.size() + TAG_LEN);
  GcmSealer sealer(key, nonce, aad);
  sealer.update(plaintext, [&sealed](std::string_view piece) { sealed.append(piece); });
  return sealed + sealer.tag();
}

std::string aes_256_gcm_open(std::string_view key, std::string_view nonce, std::string_view aad,
                             std::string_view sealed) {
  if (sealed.size() < TAG_LEN) throw WrongPasswordOrDamaged();
  return gcm_open(key, nonce, aad, sealed.substr(0, sealed.size() - TAG_LEN),
                  sealed.substr(sealed.size() - TAG_LEN));
}

// The size check and key derivation come before the first call to sink, so a failure there leaves
// it untouched. A later failure leaves a partial file for the caller to discard.
void seal_image(std::string_view image, std::string_view password, std::string_view hint,
                const ByteSink& sink, const KdfParams& params) {
  if (image.size() > MAX_IMAGE_BYTES) {
    throw BackupRefused(kTooLarge);
  }
  // Drawn anew for each file: GCM must not use one key and nonce twice, and a fresh salt gives a
  // repeated password a different key.
  const std::string salt = base::random_bytes(SALT_LEN);
  const std::string nonce = base::random_bytes(NONCE_LEN);
  const std::string header = header_bytes(params, salt, nonce, hint);
  const Secret key{derive_key(password, salt, params.log2_n, params.r, params.p)};
  GcmSealer sealer(key.bytes, nonce, header);
  sink(header);
  sealer.update(image, sink);
  sink(sealer.tag());
}

std::string encrypt_image(std::string_view image, std::string_view password, std::string_view hint,
                          const KdfParams& params) {
  std::string file;
  file.reserve(HEADER_FIXED_LEN + hint.size() + image.size() + TAG_LEN);
  seal_image(
      image, password, hint, [&file](std::string_view piece) { file.append(piece); }, params);
  return file;
}

// The order of the tests decides the reason given: without the magic a file is foreign however
// short it is, and only one that has it can be cut short or too new.
Header parse_header(std::string_view bytes) {
  if (bytes.size() < MAGIC.size() || !bytes.starts_with(MAGIC)) {
    throw BadHeader(std::string(NOT_AN_ENCRYPTED_BACKUP));
  }
  if (bytes.size() < HEADER_FIXED_LEN) throw BadHeader(std::string(CUT_SHORT));
  if (byte_at(bytes, 10) != FORMAT_VERSION || byte_at(bytes, 11) != KDF_SCRYPT ||
      byte_at(bytes, 15) != SALT_LEN) {
    throw BadHeader(std::string(NEWER_VERSION));
  }
  Header header;
  header.log2_n = byte_at(bytes, 12);
  header.r = byte_at(bytes, 13);
  header.p = byte_at(bytes, 14);
  // The key depends on these values, so they are used before the tag can vouch for them. The
  // limits cap what a damaged header can cost: scrypt's main table takes at most 128 * 16 * 2^20
  // bytes, 2 GiB.
  if (header.log2_n < 10 || header.log2_n > 20 || header.r < 1 || header.r > 16 || header.p < 1 ||
      header.p > 4) {
    throw BadHeader(std::string(NOT_AN_ENCRYPTED_BACKUP));
  }
  const std::size_t hint_len = (std::size_t{byte_at(bytes, 44)} << 8) | byte_at(bytes, 45);
  if (bytes.size() < HEADER_FIXED_LEN + hint_len) throw BadHeader(std::string(CUT_SHORT));
  header.hint = std::string(bytes.substr(HEADER_FIXED_LEN, hint_len));
  if (!base::is_valid_utf8(header.hint)) throw BadHeader(std::string(NOT_AN_ENCRYPTED_BACKUP));
  header.salt = std::string(bytes.substr(16, SALT_LEN));
  header.nonce = std::string(bytes.substr(32, NONCE_LEN));
  header.header_len = HEADER_FIXED_LEN + hint_len;
  return header;
}

Header read_header(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) file_error(path, "cannot open file");
  std::string bytes(HEADER_FIXED_LEN, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // The hint length is followed only after a full fixed part with the right magic. A short read
  // just shortens the string, and parse_header then names the reason.
  if (bytes.size() == HEADER_FIXED_LEN && std::string_view(bytes).starts_with(MAGIC)) {
    const std::size_t hint_len = (std::size_t{byte_at(bytes, 44)} << 8) | byte_at(bytes, 45);
    std::string hint(hint_len, '\0');
    in.read(hint.data(), static_cast<std::streamsize>(hint_len));
    hint.resize(static_cast<std::size_t>(in.gcount()));
    bytes += hint;
  }
  Header header = parse_header(bytes);
  header.salt.clear();
  header.nonce.clear();
  return header;
}

std::string decrypt_bytes(std::string_view bytes, std::string_view password) {
  const Header header = parse_header(bytes);
  // The header is authenticated exactly as stored, not rebuilt from the parsed fields.
  const std::string_view aad = bytes.substr(0, header.header_len);
  const std::string_view body = bytes.substr(header.header_len);
  // Found before the slow key derivation. A body of just 16 bytes passes: it is the tag of an
  // empty image.
  if (body.size() < TAG_LEN) throw BadHeader(std::string(CUT_SHORT));
  Secret key{derive_key(password, header.salt, header.log2_n, header.r, header.p)};
  return aes_256_gcm_open(key.bytes, header.nonce, aad, body);
}

std::string decrypt_file(const std::filesystem::path& path, std::string_view password) {
  // Checked before the file is loaded into one string; file_size itself throws filesystem_error
  // when the file is missing.
  if (std::filesystem::file_size(path) > MAX_FILE_BYTES) {
    throw BadHeader(std::string(NOT_AN_ENCRYPTED_BACKUP));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) file_error(path, "cannot open file");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) file_error(path, "cannot read file");
  return decrypt_bytes(bytes, password);
}

}  // namespace backup
