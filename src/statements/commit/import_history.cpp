/*
 * Stores finished imports and finds them again by file digest. One column mapping drives table
 * creation, insertion and loading, so a field changed there changes all three. The table must
 * exist before a record is written or looked up.
 */
#include "statements/commit/import_history.h"

#include "base/crypto.h"
#include "db/record_columns.h"

namespace statements {
namespace {

using R = ImportRecord;

// A table older files lack: the start-up creates it, and a file or backup without it opens as
// before.
const auto kColumns = db::record_columns<R>(
    "statement_import", db::key("id", &R::id, "INTEGER PRIMARY KEY AUTOINCREMENT"),
    db::column("file_digest", &R::file_digest, "VARCHAR(64) NOT NULL"),
    db::column("file_name", &R::file_name, "VARCHAR(255)"),
    db::column("account_name", &R::account_name, "VARCHAR(100)"),
    db::column("date_order", &R::date_order, "VARCHAR(20)"),
    db::column("rows_added", &R::rows_added, "INTEGER NOT NULL DEFAULT 0"),
    db::set_once("imported_at", &R::imported_at, "DATETIME NOT NULL"));

}  // namespace

const std::vector<db::TableDefinition>& tables() {
  // Built on the first call and kept, so the returned reference stays valid. The index is not
  // unique: one file may have several imports.
  static const std::vector<db::TableDefinition> tables = {kColumns.table_definition(
      {"CREATE INDEX ix_statement_import_digest ON statement_import (file_digest)"})};
  return tables;
}

void create_tables(db::Session& session) {
  db::create_tables_if_missing(session, tables());
}

std::string file_digest(std::string_view bytes) {
  // SHA-256 gives 32 bytes, so 64 hex digits, which fill the file_digest column's declared width.
  return base::sha256_hex(bytes);
}

void record_import(db::Session& session, ImportRecord& record) {
  kColumns.insert(session, record);
}

std::vector<ImportRecord> imports_of_file(db::Session& session, const std::string& digest) {
  // The id breaks ties: of ids 4 and 7 with equal times, 7 comes first.
  return kColumns.load(session, "WHERE file_digest = ? ORDER BY imported_at DESC, id DESC", digest);
}

}  // namespace statements
