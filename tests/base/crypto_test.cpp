/*
 * Pins the digest, encoding, random and password-hash helpers to known answers, or to properties
 * that hold for random output. Deterministic functions are compared with fixed strings, while
 * random ones are checked for length, alphabet and difference between draws. Malformed text given
 * to the decoders has to come back as an empty result, and given to the password checker as false.
 * A stored password carries its method, iteration count, salt and digest in one string, so a check
 * needs just that string and the candidate.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace base {
namespace {

TEST(Crypto, DigestsMatchKnownValues) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // RFC 4231 test case 2.
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(sha256("abc").size(), 32u);
}

TEST(Crypto, HexAndBase64) {
  // The explicit length 3 keeps the leading zero byte; built from the literal alone, the string
  // would end there and be empty.
  EXPECT_EQ(hex_encode(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(hex_decode("00FF10"), std::string("\x00\xff\x10", 3));
  // Three valid digits cannot form whole bytes, so an odd length is refused just as non-hex
  // letters are.
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), c.plain);
  }
  const std::string binary("\x00\x01\xfe\xff", 4);
  EXPECT_EQ(base64_decode(base64_encode(binary)), binary);
  // Decoding is strict about missing or surplus padding, a foreign character, data after padding,
  // padding in the middle and a trailing newline.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm=v", "Zm9v\n"}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

TEST(Crypto, RandomValues) {
  EXPECT_EQ(random_bytes(32).size(), 32u);
  const std::string hex = random_hex(32);
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(random_hex(16), random_hex(16));
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const std::string id = uuid4();
    EXPECT_TRUE(is_uuid(id)) << id;
    // Index 14 opens the third group and holds the version digit. Index 19 opens the fourth, whose
    // top two bits are binary 10, which leaves 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_FALSE(is_uuid("../../etc/passwd-aaaaaaaaaaaaaaaaaaaa"));
  // The last group has 11 digits where 12 are needed.
  EXPECT_FALSE(is_uuid("12345678-1234-4234-8234-12345678901"));
  const std::string salt = random_alphanumeric(16);
  EXPECT_EQ(salt.size(), 16u);
  EXPECT_EQ(
      salt.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
      std::string::npos);
}

TEST(Crypto, ConstantTimeEquals) {
  EXPECT_TRUE(constant_time_equals("abc", "abc"));
  EXPECT_TRUE(constant_time_equals("", ""));
  EXPECT_FALSE(constant_time_equals("abc", "abd"));
  EXPECT_FALSE(constant_time_equals("abc", "abcd"));
}

TEST(PasswordHash, GeneratedHashesVerify) {
  const std::string stored = generate_password_hash("s3cret pässword", 1000);
  EXPECT_TRUE(stored.starts_with("pbkdf2:sha256:1000$"));
  // The layout is method, salt and digest split by dollar signs, so the salt lies between the two
  // signs and the digest runs to the end.
  const size_t first = stored.find('$');
  const size_t second = stored.find('$', first + 1);
  EXPECT_EQ(second - first - 1, 16u);          // salt
  EXPECT_EQ(stored.size() - second - 1, 64u);  // SHA-256 digest in hex
  EXPECT_TRUE(check_password_hash(stored, "s3cret pässword"));
  // The candidate differs in one accented letter, so the non-ASCII bytes have to take part in the
  // hash.
  EXPECT_FALSE(check_password_hash(stored, "s3cret password"));
  // Each call draws a new salt, so equal passwords must not give equal records.
  EXPECT_NE(generate_password_hash("x", 1000), generate_password_hash("x", 1000));
  EXPECT_TRUE(generate_password_hash("x").starts_with("pbkdf2:sha256:600000$"));
}

TEST(PasswordHash, StoredHashesCarryTheirOwnParameters) {
  // Published PBKDF2 vectors for password "password", salt "salt", one iteration.
  EXPECT_TRUE(check_password_hash(
      "pbkdf2:sha256:1$salt$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b",
      "password"));
  EXPECT_TRUE(check_password_hash("pbkdf2:sha1:1$salt$0c60c80f961f0e71f3a9b524af6012062fe037a6",
                                  "password"));
  // A malformed record yields false, not an exception, whether its count is absent, non-numeric or
  // zero, its method unknown, or its digest missing or one character too long.
  for (const char* bad :
       {"", "plain", "pbkdf2:sha256$salt$120fb6", "pbkdf2:sha256:abc$salt$00",
        "pbkdf2:sha256:0$salt$00", "pbkdf2:nohash:1$salt$00", "scrypt:32768:8:1$salt$00",
        "pbkdf2:sha256:1$salt", "pbkdf2:sha1:1$salt$0C60C80F961F0E71F3A9B524AF6012062FE037A6x"}) {
    EXPECT_FALSE(check_password_hash(bad, "password")) << bad;
  }
}

}  // namespace
}  // namespace base
