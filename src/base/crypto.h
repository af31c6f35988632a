#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Byte strings are std::string. Random values come from OpenSSL's CSPRNG; a failing
// generator throws std::runtime_error rather than hand out weak values.

std::string random_bytes(std::size_t count);
// 2 * byte_count lower-case hexadecimal characters.
std::string random_hex(std::size_t byte_count);
// `length` characters from [A-Za-z0-9], uniformly chosen.
std::string random_alphanumeric(std::size_t length);
// Random UUID, version 4, lower case: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string uuid4();
bool is_uuid(std::string_view text);

std::string sha256(std::string_view data);  // raw 32 bytes
std::string sha256_hex(std::string_view data);
std::string md5_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw 32 bytes
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

std::string hex_encode(std::string_view bytes);  // lower case
std::optional<std::string> hex_decode(std::string_view hex);
// Standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);
// Strict: standard alphabet, padded to a multiple of four; nullopt otherwise.
std::optional<std::string> base64_decode(std::string_view text);

// Equal length and content, in time that does not depend on where they differ.
bool constant_time_equals(std::string_view a, std::string_view b);

constexpr int kPasswordHashIterations = 600000;

// "pbkdf2:sha256:<iterations>$<salt>$<hex digest>", salt: 16 random alphanumeric characters
// taken as UTF-8 bytes.
std::string generate_password_hash(std::string_view password,
                                   int iterations = kPasswordHashIterations);
// Verifies with the method, hash, iteration count and salt written in `stored`
// ("pbkdf2:<hash>:<n>$<salt>$<hex>", any hash OpenSSL knows). False for anything else.
bool check_password_hash(std::string_view stored, std::string_view password);

}  // namespace base
