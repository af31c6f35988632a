#pragma once
// Small database files made on the spot for the backup tests.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "backup/encrypted_backup.h"
#include "base/files.h"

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

// The three tables a backup must have, with `rows` transactions dated in March 2024.
inline void make_ledger_file(const std::filesystem::path& path, int rows,
                             const std::string& tables = "user transaction category") {
  std::string sql;
  if (tables.find("user") != std::string::npos) {
    sql +=
        "CREATE TABLE user (id INTEGER PRIMARY KEY, username TEXT); "
        "INSERT INTO user (username) VALUES ('me');";
  }
  if (tables.find("category") != std::string::npos) {
    sql += "CREATE TABLE category (id INTEGER PRIMARY KEY, name TEXT);";
  }
  if (tables.find("transaction") != std::string::npos) {
    sql += "CREATE TABLE \"transaction\" (id INTEGER PRIMARY KEY, date TEXT, amount NUMERIC);";
    for (int i = 0; i < rows; ++i) {
      sql += "INSERT INTO \"transaction\" (date, amount) VALUES ('2024-03-" +
             std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + " 00:00:00.000000', 1);";
    }
  }
  run_sql(path, sql);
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
