#pragma once
// One statement on a raw SQLite connection, for the looks at candidate files that go around
// the program's own connections (no maintenance, no write).

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace backup {

struct Query {
  sqlite3* connection;
  sqlite3_stmt* statement = nullptr;
  Query(sqlite3* connection_, const char* sql) : connection(connection_) {
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(connection));
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query() { sqlite3_finalize(statement); }
  Query& bind(int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(sqlite3_errmsg(connection));
  }
  std::optional<std::string> text(int column) const {
    const auto* value = sqlite3_column_text(statement, column);
    if (value == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }
};

}  // namespace backup
