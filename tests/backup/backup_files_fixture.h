#pragma once
// Small database files made on the spot for the backup tests.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/maintenance.h"
#include "app/program_schema.h"
#include "backup/encrypted_backup.h"
#include "base/files.h"
#include "db/database.h"

namespace backup_test {

inline void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* handle = nullptr;
  sqlite3_open(path.c_str(), &handle);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  const std::string text = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  if (rc != SQLITE_OK) throw std::runtime_error(text);
}

// A file of the program's own tables, as a start creates them, with `rows` transactions dated
// in March 2024; of the three core tables only those `tables` names are kept.
inline void make_ledger_file(const std::filesystem::path& path, int rows,
                             const std::string& tables = "user transaction category") {
  {
    db::Database file(path);
    app::create_all_tables(file);
  }
  std::string sql = "PRAGMA foreign_keys=OFF;";
  for (const char* table : {"user", "transaction", "category"}) {
    if (tables.find(table) == std::string::npos) {
      sql += std::string("DROP TABLE \"") + table + "\";";
    }
  }
  if (tables.find("user") != std::string::npos) {
    sql += "INSERT INTO user (username, agent_proposals_enabled) VALUES ('me', 1);";
  }
  if (tables.find("transaction") != std::string::npos) {
    for (int i = 0; i < rows; ++i) {
      sql +=
          "INSERT INTO \"transaction\" (date, amount, description, category_id, "
          "transaction_type) VALUES ('2024-03-" +
          std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) +
          " 00:00:00.000000', 1, 'Row', 1, 'expense');";
    }
  }
  run_sql(path, sql);
}

// What the program makes, read once for all the tests.
inline const backup::ProgramSchema& program() {
  static const backup::ProgramSchema schema = app::program_schema();
  return schema;
}

// Leaves beside the file the log of a committed write, as a program stopped before it folded
// the log into the file would.
inline void leave_write_log(const std::filesystem::path& path) {
  const std::filesystem::path log = path.string() + "-wal";
  sqlite3* handle = nullptr;
  sqlite3_open(path.c_str(), &handle);
  sqlite3_exec(handle, "PRAGMA journal_mode=WAL; INSERT INTO category (name) VALUES ('late');",
               nullptr, nullptr, nullptr);
  const std::string frames = base::read_file(log).value_or("");
  sqlite3_close(handle);
  base::write_file_atomic(log, frames);
}

// Rows of the table in the file, read by a connection of the test's own.
inline long long rows_in(const std::filesystem::path& file, const char* table = "transaction") {
  sqlite3* handle = nullptr;
  sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\"";
  long long count = -1;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    count = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  sqlite3_close(handle);
  return count;
}

inline std::string file_bytes(const std::filesystem::path& path) {
  return base::read_file(path).value_or("");
}

// Cheap scrypt for files the tests write; readers use what the header says.
inline constexpr backup::KdfParams kFastKdf{10, 8, 1};

}  // namespace backup_test
