/*
 * Wraps OpenSSL for random values, digests, text encodings and password hashes. Byte strings
 * travel as std::string: digests come back raw, and the hex variants pass them through hex_encode.
 * Random identifiers and password salts both draw on random_bytes. generate_password_hash writes a
 * self-describing text, which check_password_hash splits again to repeat the derivation with the
 * same parameters. A failing OpenSSL call in hashing or random generation throws, while malformed
 * text gives nullopt or false.
 */
#include "base/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>

namespace base {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
// 62 characters; the 248 and 62 in random_alphanumeric depend on this length, so all three change
// together.
constexpr std::string_view kAlphanumeric =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

const unsigned char* bytes_of(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// An unknown algorithm name gives a null md and ends in the same exception as a failed
// computation. The buffer fits the largest digest OpenSSL has, and `length` cuts it to the real
// size, such as 32 bytes for SHA256 or 16 for MD5.
std::string digest(const char* name, std::string_view data) {
  const EVP_MD* md = EVP_get_digestbyname(name);
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (md == nullptr ||
      EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// -1 marks a character that is not hexadecimal; is_uuid and hex_decode both test for a negative
// result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pieces of a stored password hash. salt and hex are views into the text that was parsed, so
// they must not outlive it; md is borrowed from OpenSSL and is not freed.
struct ParsedHash {
  const EVP_MD* md = nullptr;
  int iterations = 0;
  std::string_view salt;
  std::string_view hex;
};

std::optional<ParsedHash> parse_password_hash(std::string_view stored) {
  const size_t first = stored.find('$');
  // A missing first '$' is carried on as npos, because npos + 1 would wrap to 0 and start the
  // search again. The one test below then covers both separators.
  const size_t second = first == std::string_view::npos ? first : stored.find('$', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view method = stored.substr(0, first);
  constexpr std::string_view kPrefix = "pbkdf2:";
  if (!method.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = method.substr(kPrefix.size());
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  ParsedHash parsed;
  // The copy supplies the terminating zero the C interface needs; the view runs on into the rest
  // of the stored text.
  parsed.md = EVP_get_digestbyname(std::string(rest.substr(0, colon)).c_str());
  const std::string_view count = rest.substr(colon + 1);
  const auto [end, ec] =
      std::from_chars(count.data(), count.data() + count.size(), parsed.iterations);
  // The number must fill the whole field, so "1000x" is refused, as are an empty count, one too
  // large for int, zero and negatives.
  if (parsed.md == nullptr || ec != std::errc() || end != count.data() + count.size() ||
      parsed.iterations <= 0) {
    return std::nullopt;
  }
  // For "pbkdf2:sha256:1000$ab$ff" the separators are at 18 and 21, so the salt has 21 - 18 - 1 =
  // 2 characters. A further '$' would stay in hex and never match a computed digest.
  parsed.salt = stored.substr(first + 1, second - first - 1);
  parsed.hex = stored.substr(second + 1);
  return parsed;
}

std::string pbkdf2_hex(const EVP_MD* md, std::string_view password, std::string_view salt,
                       int iterations) {
  // The derived key is as long as the digest's own output: 32 bytes for SHA-256, hence 64
  // hexadecimal characters.
  std::string out(static_cast<size_t>(EVP_MD_get_size(md)), '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes_of(salt),
                        static_cast<int>(salt.size()), iterations, md, static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return hex_encode(out);
}

}  // namespace

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("secure random source failed");
  }
  return out;
}

std::string random_hex(std::size_t byte_count) {
  return hex_encode(random_bytes(byte_count));
}

std::string random_alphanumeric(std::size_t length) {
  std::string out;
  out.reserve(length);
  // Bytes of 248 and above are dropped so that every character is equally likely (248 = 4 * 62).
  while (out.size() < length) {
    // Each pass draws `length` fresh bytes. Dropped ones leave a gap that the next pass fills, and
    // the size test discards the surplus.
    for (const char c : random_bytes(length)) {
      const auto value = static_cast<unsigned char>(c);
      // 247 % 62 = 61 picks '9', the last character; accepting 248 to 255 would favour the first
      // eight.
      if (value < 248 && out.size() < length) out.push_back(kAlphanumeric[value % 62]);
    }
  }
  return out;
}

std::string uuid4() {
  std::string bytes = random_bytes(16);
  // Byte 6 becomes hexadecimal characters 12 and 13, so the third group starts with the version
  // digit '4'. Byte 8 keeps its low six bits under the variant bits 10, so the fourth group starts
  // with 8, 9, a or b.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  const std::string hex = hex_encode(bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// Checks the shape only: upper case passes, and the version and variant digits are not looked at.
bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? text[i] != '-' : hex_value(text[i]) < 0) return false;
  }
  return true;
}

std::string sha256(std::string_view data) {
  return digest("SHA256", data);
}
std::string sha256_hex(std::string_view data) {
  return hex_encode(sha256(data));
}
std::string md5_hex(std::string_view data) {
  return hex_encode(digest("MD5", data));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(),
           out.data(), &length) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  return hex_encode(hmac_sha256(key, data));
}

std::string hex_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // char may be signed; without the cast a byte such as 0xFF would be negative and index outside
    // the digit table.
    const auto value = static_cast<unsigned char>(c);
    out.push_back(kHexDigits[value >> 4]);
    out.push_back(kHexDigits[value & 0x0F]);
  }
  return out;
}

std::optional<std::string> hex_decode(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_value(hex[i]);
    const int low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "4a" gives 4 * 16 + 10 = 74. Both letter cases are accepted, and empty input gives an empty
    // string.
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes need 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing zero byte, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(bytes),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // From here on the text is empty or at least four characters long, which the look at the second
  // last character below relies on.
  if (text.size() % 4 != 0) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    // "=" only as the last one or two characters.
    const bool padding =
        c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text.back() == '=');
    if (!alphabet && !padding) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes_of(text),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock keeps the zero bytes that stand for the padding.
  size_t pad = 0;
  // "QQ==" decodes to three bytes, of which two stand for padding, leaving the single byte "A".
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(length) - pad);
  return out;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  // The lengths must be compared first, since CRYPTO_memcmp reads a.size() bytes from both sides.
  // A difference in length therefore returns at once.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string generate_password_hash(std::string_view password, int iterations) {
  // parse_password_hash refuses such a count too, so the resulting text could never be verified.
  if (iterations <= 0) throw std::invalid_argument("iterations must be positive");
  const std::string salt = random_alphanumeric(16);
  return "pbkdf2:sha256:" + std::to_string(iterations) + "$" + salt + "$" +
         pbkdf2_hex(EVP_sha256(), password, salt, iterations);
}

bool check_password_hash(std::string_view stored, std::string_view password) {
  const auto parsed = parse_password_hash(stored);
  if (!parsed) return false;
  // Hash and iteration count come from the stored text, so hashes made with another count still
  // verify. The digests are compared as text, and the computed one is lower case.
  return constant_time_equals(pbkdf2_hex(parsed->md, password, parsed->salt, parsed->iterations),
                              parsed->hex);
}

}  // namespace base
