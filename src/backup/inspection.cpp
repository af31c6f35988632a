/*
 * Decides whether a database may be restored, and reports its row counts and date range when it
 * may. A file is first checked for an unfinished log beside it and then opened immutable; an image
 * held in memory has no log to check. Both then go through the same checks on an open connection,
 * which stop at the first kind of failure. The two entry points turn exceptions into refusals with
 * a reason, and the outcome can be made into JSON for pages.
 */
#include "backup/inspection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/encrypted_backup.h"
#include "backup/file_schema.h"
#include "backup/sqlite_query.h"
#include "base/text.h"

namespace backup {
namespace {

std::uint32_t big_endian(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// The log's running checksum: pairs of 32-bit words, in the byte order the log's magic names.
struct Checksum {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  // Each word is mixed with the other sum, so the order of the data counts, and both sums wrap at
  // 32 bits. Bytes past the last whole group of 8 would be skipped; the callers pass 24, 8 and a
  // page size, all multiples of 8.
  void add(const unsigned char* bytes, std::size_t size, bool big_endian_words) {
    const auto word = [&](const unsigned char* at) {
      return big_endian_words ? big_endian(at)
                              : std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 |
                                    std::uint32_t{at[1]} << 8 | std::uint32_t{at[0]};
    };
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
      first += word(bytes + at) + second;
      second += word(bytes + at + 4) + first;
    }
  }
  // The stored sums are big-endian whichever order the words were summed in.
  bool matches(const unsigned char* stored) const {
    return big_endian(stored) == first && big_endian(stored + 4) == second;
  }
};

// Cuts a timestamp such as "2024-03-05 14:30:00" to "2024-03-05"; shorter values and none pass
// unchanged.
std::optional<std::string> day_part(std::optional<std::string> value) {
  if (value && value->size() > 10) value->resize(10);
  return value;
}

// A write-ahead log SQLite would take a transaction from: its own header and, after it, a
// commit frame whose checksums hold. A log another program left by opening the file read-only
// is empty, and one cut short or reset holds no such frame: neither is an unfinished write.
bool log_holds_a_commit(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary);
  unsigned char header[32];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  const std::uint32_t magic = big_endian(header);
  if (magic != 0x377f0682 && magic != 0x377f0683) return false;
  // The lowest bit of the magic picks the word order: 0x377f0683 means big-endian words,
  // 0x377f0682 little-endian ones.
  const bool big_endian_sums = (magic & 1) != 0;
  const std::uint32_t page_size = big_endian(header + 8);
  // Checked before the size is used for the frame buffer, so a damaged header cannot ask for a
  // huge one. A power of two shares no bit with the number below it: 4096 & 4095 is 0.
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return false;
  Checksum sum;
  sum.add(header, 24, big_endian_sums);
  if (!sum.matches(header + 24)) return false;
  std::vector<unsigned char> frame(24 + page_size);
  while (
      in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
    // Each frame carries the header's salt and the running checksum of everything before it.
    if (!std::equal(frame.begin() + 8, frame.begin() + 16, header + 16)) return false;
    // Only the first 8 bytes of the frame header are summed, then the page; the salt and the
    // stored sums are left out. `sum` runs on from the header and the earlier frames.
    sum.add(frame.data(), 8, big_endian_sums);
    sum.add(frame.data() + 24, page_size, big_endian_sums);
    if (!sum.matches(frame.data() + 16)) return false;
    if (big_endian(frame.data() + 4) != 0) return true;  // the size after a commit
  }
  return false;
}

// A rollback journal SQLite would play back: one with content whose header is not zeroed.
bool journal_is_hot(const std::filesystem::path& journal) {
  std::ifstream in(journal, std::ios::binary);
  char first = 0;
  return in.get(first) && first != 0;
}

}  // namespace

// Encodes in one pass, so the "%" of an added escape is not encoded again: "a%b?.db" becomes
// "file:a%25b%3F.db?mode=ro&immutable=1".
std::string read_only_uri(const std::filesystem::path& path) {
  std::string uri = "file:";
  for (const char c : path.string()) {
    if (c == '%') {
      uri += "%25";
    } else if (c == '?') {
      uri += "%3F";
    } else if (c == '#') {
      uri += "%23";
    } else {
      uri += c;
    }
  }
  return uri + "?mode=ro&immutable=1";
}

Inspection inspect_connection(sqlite3* connection, const ProgramSchema& program) {
  {
    Query check(connection, "PRAGMA integrity_check");
    // A healthy database gives the single row "ok"; anything else, no row included, is refused.
    if (!check.step() || check.text(0).value_or("") != "ok") {
      return Inspection::refusal("integrity check failed");
    }
  }
  std::vector<std::string> tables;
  {
    Query names(connection, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (names.step()) tables.push_back(names.text(0).value_or(""));
  }
  std::vector<std::string> missing;
  for (const auto table : CORE_TABLES) {
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) missing.emplace_back(table);
  }
  if (!missing.empty()) return Inspection::refusal("missing tables: " + base::join(missing, ", "));
  const SchemaVerdict verdict = compare_with_program(read_file_schema(connection), program);
  if (!verdict.refusals.empty()) return Inspection::refusal(base::join(verdict.refusals, "; "));

  Inspection result;
  result.ok = true;
  // Scalar subqueries give one row even for empty tables, with counts of 0 and NULL dates.
  // "transaction" is an SQL keyword, hence the quotes.
  Query counts(connection,
               "SELECT (SELECT COUNT(*) FROM \"transaction\"), (SELECT COUNT(*) FROM \"user\"), "
               "(SELECT MIN(date) FROM \"transaction\"), (SELECT MAX(date) FROM \"transaction\")");
  counts.step();
  result.transactions = counts.integer(0);
  result.users = counts.integer(1);
  result.first = day_part(counts.text(2));
  result.last = day_part(counts.text(3));
  return result;
}

std::optional<Inspection> write_log_refusal(const std::filesystem::path& path) {
  for (const char* suffix : {"-wal", "-journal"}) {
    std::filesystem::path side = path;
    // Appended to the whole name, as SQLite names these files: "a.db" gives "a.db-wal".
    side += suffix;
    const bool unfinished =
        std::string_view(suffix) == "-wal" ? log_holds_a_commit(side) : journal_is_hot(side);
    if (unfinished) {
      return Inspection::refusal("an unfinished write log (" + path.filename().string() + suffix +
                                     ") sits beside this file",
                                 "write-log");
    }
  }
  return std::nullopt;
}

Inspection inspect_backup_db(const std::filesystem::path& path, const ProgramSchema& program) {
  // An immutable open ignores a log beside the file, so commits held there would go unseen unless
  // refused first.
  if (auto refusal = write_log_refusal(path)) return std::move(*refusal);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(read_only_uri(path).c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // Owns the handle before the result is tested, because SQLite can hand one back even when
  // opening fails, and it must still be closed.
  const SqliteHandle connection(raw);
  if (rc != SQLITE_OK) {
    return Inspection::refusal(raw ? sqlite3_errmsg(raw) : "unable to open database file");
  }
  try {
    return inspect_connection(connection.get(), program);
  } catch (const std::exception& e) {
    return Inspection::refusal(e.what());
  }
}

Inspection inspect_image(std::string_view image, const ProgramSchema& program) {
  try {
    const SqliteHandle connection = open_image(image);
    return inspect_connection(connection.get(), program);
  } catch (const std::exception& e) {
    return Inspection::refusal(e.what());
  }
}

nlohmann::json to_json(const Inspection& inspection) {
  if (!inspection.ok) {
    return {{"ok", false}, {"reason", inspection.reason}, {"kind", inspection.kind}};
  }
  const auto optional = [](const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  return {{"ok", true},
          {"transactions", inspection.transactions},
          {"users", inspection.users},
          {"first", optional(inspection.first)},
          {"last", optional(inspection.last)}};
}

}  // namespace backup
