// The statement files imported before, each known by the digest of its bytes: a file that
// comes again (the same export, or the same file with the other reading of its dates) is
// recognised before its rows are stored a second time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "db/schema.h"
#include "db/session.h"

namespace statements {

// One finished import of a file.
struct ImportRecord {
  std::int64_t id = 0;
  std::string file_digest;               // SHA-256 of the file's bytes, lower-case hex
  std::optional<std::string> file_name;  // as the person chose it
  std::optional<std::string> account_name;
  // "day_first" or "month_first": how its dates were read; none for a file whose dates
  // carry their own order (OFX).
  std::optional<std::string> date_order;
  std::int64_t rows_added = 0;
  base::Clock::TimePoint imported_at = base::Clock::now_utc();
};

// The statements' own tables. Does not commit.
const std::vector<db::TableDefinition>& tables();
void create_tables(db::Session& session);

// The digest kept for a file's bytes.
std::string file_digest(std::string_view bytes);

// Keeps the import; does not commit.
void record_import(db::Session& session, ImportRecord& record);

// The earlier imports of the file with this digest, newest first.
std::vector<ImportRecord> imports_of_file(db::Session& session, const std::string& digest);

}  // namespace statements
