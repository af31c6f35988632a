/*
 * Seals small database images, mostly with a cheap key derivation, and checks the bytes that come
 * out: the primitives against known answers, the header at fixed offsets, then decryption back to
 * the same image. Refusal tests start from a valid file, change or cut it, and expect a particular
 * error. The header is 46 bytes plus the hint, with the body and the tag behind it, and the
 * offsets used here depend on that layout. The later tests go through real files: a snapshot of a
 * database, the header read alone, and the size limit.
 */
#include "backup/encrypted_backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "backup_files_fixture.h"
#include "base/crypto.h"
#include "support/temp_dir.h"

namespace backup {
namespace {

using backup_test::kFastKdf;

// The size must be at least 20: below 16 the subtraction wraps around, and bytes 18 and 19 are
// written below. The explicit length 16 keeps the NUL that ends SQLite's magic, which a plain C
// string would drop.
std::string fake_image(std::size_t size = 4096) {
  std::string image = std::string("SQLite format 3\0", 16) + std::string(size - 16, 'x');
  // Bytes 18 and 19 are SQLite's write and read versions; 1 means rollback journal, 2 means
  // write-ahead log.
  image[18] = 1;
  image[19] = 1;
  return image;
}

// Rows of the table in the image opened in memory; -1 when it cannot be read.
int rows_in_image(std::string_view image, const std::string& table) {
  const SqliteHandle memory = open_image(image);
  sqlite3_stmt* statement = nullptr;
  // A failed prepare leaves the statement null; stepping it gives an error code and no row, hence
  // -1. The table name goes in as it stands, so callers quote reserved words themselves.
  sqlite3_prepare_v2(memory.get(), ("SELECT COUNT(*) FROM " + table).c_str(), -1, &statement,
                     nullptr);
  const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
  sqlite3_finalize(statement);
  return count;
}

// A valid header with the given hint, so single bytes can be changed afterwards.
std::string header_with(std::string_view hint) {
  // The cut drops body and tag: with the hint "hi", 46 + 2 = 48 bytes remain.
  std::string header = encrypt_image(fake_image(64), "correct horse", hint, kFastKdf);
  return header.substr(0, HEADER_FIXED_LEN + hint.size());
}

TEST(EncryptedBackupTest, KnownAnswersOfScryptAndAesGcm) {
  // scrypt("password", "NaCl", N = 1024, r = 8, p = 16): the first 32 of the published 64 bytes.
  EXPECT_EQ(base::hex_encode(derive_key("password", "NaCl", 10, 8, 16)),
            "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162");
  // AES-256-GCM, zero key and nonce, one zero block.
  const std::string key(32, '\0');
  const std::string nonce(12, '\0');
  // The result is the ciphertext with the 16-byte tag behind it: 16 + 16 = 32 bytes, 64 hex
  // digits.
  const std::string sealed = aes_256_gcm_seal(key, nonce, "", std::string(16, '\0'));
  EXPECT_EQ(base::hex_encode(sealed),
            "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  EXPECT_EQ(aes_256_gcm_open(key, nonce, "", sealed), std::string(16, '\0'));
}

TEST(EncryptedBackupTest, FileLayoutAndRoundTrip) {
  const std::string image = fake_image();
  const std::string file = encrypt_image(image, "correct horse", "the usual", kFastKdf);
  ASSERT_EQ(file.size(), HEADER_FIXED_LEN + 9 + image.size() + TAG_LEN);
  EXPECT_EQ(file.substr(0, 10), "TOLVIXENC1");
  // Version 1, key derivation 1, log2 N 10, r 8, p 1 and a salt length of 16. Salt and nonce take
  // bytes 16 to 43.
  EXPECT_EQ(file.substr(10, 6), std::string("\x01\x01\x0a\x08\x01\x10", 6));
  // The hint's length in bytes, high byte first. The literal passes its own length because the NUL
  // would end it early.
  EXPECT_EQ(file.substr(44, 2), std::string("\x00\x09", 2));
  EXPECT_EQ(file.substr(46, 9), "the usual");
  EXPECT_EQ(decrypt_bytes(file, "correct horse"), image);

  const Header header = parse_header(file);
  EXPECT_EQ(header.hint, "the usual");
  EXPECT_EQ(header.header_len, 55u);

  // Without a hint the body starts right after the fixed header; salt and nonce are new.
  const std::string plain = encrypt_image(image, "correct horse", "", kFastKdf);
  EXPECT_EQ(plain.substr(44, 2), std::string("\0\0", 2));
  EXPECT_EQ(plain.size(), HEADER_FIXED_LEN + image.size() + TAG_LEN);
  // These 28 bytes are the 16 of the salt and the 12 of the nonce. GCM loses its protection when a
  // nonce is used twice under one key.
  EXPECT_NE(plain.substr(16, 28), file.substr(16, 28));
}

TEST(EncryptedBackupTest, ImagesOfManyPiecesStreamInFileOrder) {
  // Two and a half pieces of varied bytes, so a piece written at the wrong place shows.
  std::string image = fake_image((std::size_t{5} << 19) + 123);
  // The pattern repeats after 251 bytes. A piece of 1,048,576 bytes leaves a remainder of 149, so
  // the second piece starts 149 places further into the pattern and swapped pieces do not compare
  // equal.
  for (std::size_t i = 16; i < image.size(); ++i) image[i] = static_cast<char>(i * 131 % 251);
  std::vector<std::size_t> pieces;
  std::string file;
  seal_image(
      image, "correct horse", "hint",
      [&](std::string_view piece) {
        pieces.push_back(piece.size());
        file.append(piece);
      },
      kFastKdf);
  EXPECT_EQ(pieces.front(), HEADER_FIXED_LEN + 4);
  EXPECT_EQ(pieces.back(), TAG_LEN);
  EXPECT_GT(pieces.size(), 4u);
  EXPECT_EQ(decrypt_bytes(file, "correct horse"), image);
}

TEST(EncryptedBackupTest, FilesWrittenBeforeStreamingStillOpen) {
  // Made by the whole-image encryption this program used before (scrypt 2^10, 8, 1).
  const std::string image = decrypt_file(
      std::filesystem::path(CORBALT_FIXTURES_DIR) / "backup" / "three_rows.enc", "correct horse");
  EXPECT_EQ(rows_in_image(image, "\"transaction\""), 3);
}

TEST(EncryptedBackupTest, RoundTripAtTheWrittenCost) {
  const std::string image = fake_image();
  const std::string file = encrypt_image(image, "correct horse", "");
  // Without a cost argument the file is written at log2 N = 17, that is N = 131072. Decryption is
  // not told this and takes the cost from the header.
  EXPECT_EQ(static_cast<int>(file[12]), 17);
  EXPECT_EQ(decrypt_bytes(file, "correct horse"), image);
}

TEST(EncryptedBackupTest, HeaderRefusalsInOrder) {
  const std::string good = header_with("hi");
  const auto changed = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // With the right magic, 45 of the 46 fixed bytes count as cut short, not as foreign. A hint
  // length of 3 in the 48-byte header promises one byte more than there is, and 0xff occurs
  // nowhere in UTF-8.
  const struct {
    const char* name;
    std::string bytes;
    std::string_view reason;
  } cases[] = {
      {"five bytes", "TOLVI", NOT_AN_ENCRYPTED_BACKUP},
      {"foreign magic", "SQLite format 3" + std::string(60, '\0'), NOT_AN_ENCRYPTED_BACKUP},
      {"45 bytes with the magic", good.substr(0, 45), CUT_SHORT},
      {"version 2", changed(10, 2), NEWER_VERSION},
      {"key derivation 2", changed(11, 2), NEWER_VERSION},
      {"salt length 15", changed(15, 15), NEWER_VERSION},
      {"log2 N 21", changed(12, 21), NOT_AN_ENCRYPTED_BACKUP},
      {"log2 N 9", changed(12, 9), NOT_AN_ENCRYPTED_BACKUP},
      {"r 0", changed(13, 0), NOT_AN_ENCRYPTED_BACKUP},
      {"r 17", changed(13, 17), NOT_AN_ENCRYPTED_BACKUP},
      {"p 5", changed(14, 5), NOT_AN_ENCRYPTED_BACKUP},
      {"hint longer than the file", changed(45, 3), CUT_SHORT},
      {"hint not UTF-8", changed(46, '\xff'), NOT_AN_ENCRYPTED_BACKUP},
  };
  for (const auto& c : cases) {
    try {
      parse_header(c.bytes);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const BadHeader& e) {
      EXPECT_EQ(e.what(), c.reason) << c.name;
    }
  }
  // Bounds are inclusive.
  EXPECT_EQ(parse_header(changed(12, 20)).log2_n, 20);
  EXPECT_EQ(parse_header(changed(14, 4)).p, 4);
  // A whole header with less than a tag behind it.
  try {
    decrypt_bytes(good + std::string(15, 'x'), "correct horse");
    ADD_FAILURE() << "a body shorter than the tag was accepted";
  } catch (const BadHeader& e) {
    EXPECT_EQ(e.what(), CUT_SHORT);
  }
}

// r changes from 8 to 9, which is still in range, so the header parses and a different key
// results; a changed salt also gives another key. The hint is stored in clear, yet changing it
// fails too, because it is authenticated along with the body. The body starts at 46 + 4 = 50.
TEST(EncryptedBackupTest, AnyChangedByteFailsLikeAWrongPassword) {
  const std::string file = encrypt_image(fake_image(256), "correct horse", "hint", kFastKdf);
  const struct {
    const char* name;
    std::size_t at;
  } cases[] = {{"r", 13},    {"salt", 20},       {"nonce", 40},
               {"hint", 47}, {"body", 50 + 100}, {"tag", file.size() - 1}};
  for (const auto& c : cases) {
    std::string bytes = file;
    bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x01);
    EXPECT_THROW(decrypt_bytes(bytes, "correct horse"), WrongPasswordOrDamaged) << c.name;
  }
  try {
    decrypt_bytes(file, "Correct horse");
    ADD_FAILURE() << "a wrong password decrypted";
  } catch (const WrongPasswordOrDamaged& e) {
    EXPECT_STREQ(e.what(), "Wrong password, or the file is damaged.");
  }
}

TEST(EncryptedBackupTest, PasswordIsTakenInComposedForm) {
  const std::string composed = "caf\xc3\xa9 au lait";     // é as one code point
  const std::string decomposed = "cafe\xcc\x81 au lait";  // e and a combining acute
  // The key must come from one normalised form, or a password typed on a system that yields the
  // other form would not open the file.
  const std::string file = encrypt_image(fake_image(), composed, "", kFastKdf);
  EXPECT_EQ(decrypt_bytes(file, decomposed), fake_image());
}

TEST(EncryptedBackupTest, NewBackupValidation) {
  const std::string hint200(200, 'h');
  const struct {
    std::string password, confirmation, hint, refusal;
  } refused[] = {
      {"", "", "", "Enter a password to encrypt this backup."},
      {"seven77", "different", "", "The password must be at least 8 characters."},
      // Seven characters, fourteen bytes: characters are what count.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "x", "",
       "The password must be at least 8 characters."},
      {"long enough", "long enougH", "", "The two passwords do not match."},
      {"long enough", "long enough", hint200 + "h", "The hint can be at most 200 characters."},
      {"long enough", "long enough", "  LONG ENOUGH ",
       "The hint cannot be the password itself. Anyone with the backup file can read the hint."},
      // Full case folding: the sharp s folds to "ss".
      {"Stra\xc3\x9f"
       "eNummer",
       "Stra\xc3\x9f"
       "eNummer",
       "STRASSENUMMER",
       "The hint cannot be the password itself. Anyone with the backup file can read the hint."},
  };
  // Where a row breaks two rules the earlier check wins: "seven77" is too short and also differs
  // from its confirmation, and the length is reported.
  for (const auto& c : refused) {
    try {
      validate_new(c.password, c.confirmation, c.hint);
      ADD_FAILURE() << "accepted: " << c.password << " / " << c.hint;
    } catch (const BackupRefused& e) {
      EXPECT_EQ(e.what(), c.refusal);
    }
  }
  // Trimming comes before counting: 2 spaces, 200 characters and a tab are 203, yet the hint
  // passes and comes back as 200.
  EXPECT_EQ(validate_new("long enough", "long enough", "  " + hint200 + "\t"), hint200);
  // A hint that merely contains the password is accepted; the rule refuses equality after trimming
  // and case folding.
  EXPECT_EQ(validate_new("long enough", "long enough", "not long enough"), "not long enough");
  // The password is never trimmed: a trailing space is part of it.
  EXPECT_THROW(validate_new("long enough ", "long enough", ""), BackupRefused);
}

TEST(EncryptedBackupTest, WalSnapshotsAreNormalisedAndOpenInMemory) {
  test_support::TempDir folder;
  const auto path = folder.path() / "live.db";
  backup_test::make_ledger_file(path, 3);
  backup_test::run_sql(path, "PRAGMA journal_mode=WAL; INSERT INTO category (name) VALUES ('x');");

  const std::string image = snapshot_image(path);
  // SQLite cannot use an in-memory image that is marked for a write-ahead log, so the snapshot has
  // to carry 1 in both bytes.
  EXPECT_EQ(image[18], 1);
  EXPECT_EQ(image[19], 1);
  EXPECT_EQ(rows_in_image(image, "category"), 1);

  std::string wal_marked = image;
  wal_marked[18] = 2;
  wal_marked[19] = 2;
  EXPECT_EQ(normalize_image(wal_marked), image);
  // Without SQLite's magic the same two bytes mean nothing, so the data must come back as it was.
  std::string foreign(64, '\x02');
  EXPECT_EQ(normalize_image(foreign), foreign);
}

TEST(EncryptedBackupTest, FilesAreReadByHeaderOrRefusedBySize) {
  test_support::TempDir folder;
  const auto path = folder.path() / "b.enc";
  const std::string file = encrypt_image(fake_image(), "correct horse", "blue", kFastKdf);
  base::write_file_atomic(path, file);
  const Header header = read_header(path);
  EXPECT_EQ(header.hint, "blue");
  // read_header serves the hint without a password and leaves the salt out.
  EXPECT_TRUE(header.salt.empty());
  EXPECT_EQ(decrypt_file(path, "correct horse"), fake_image());

  base::write_file_atomic(path, file.substr(0, 30));
  try {
    read_header(path);
    ADD_FAILURE();
  } catch (const BadHeader& e) {
    EXPECT_EQ(e.what(), CUT_SHORT);
  }
  EXPECT_THROW(read_header(folder.path() / "missing.enc"), std::filesystem::filesystem_error);

  // Longer than any valid backup: refused before a byte is read (the file is sparse).
  base::write_file_atomic(path, file);
  std::filesystem::resize_file(path, MAX_FILE_BYTES + 1);
  try {
    decrypt_file(path, "correct horse");
    ADD_FAILURE();
  } catch (const BadHeader& e) {
    EXPECT_EQ(e.what(), NOT_AN_ENCRYPTED_BACKUP);
  }
}

}  // namespace
}  // namespace backup
