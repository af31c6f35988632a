#include "backup/inspection.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/encrypted_backup.h"
#include "base/text.h"

namespace backup {
namespace {

struct Query {
  sqlite3_stmt* statement = nullptr;
  Query(sqlite3* connection, const char* sql) {
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(connection));
    }
  }
  ~Query() { sqlite3_finalize(statement); }
  bool step(sqlite3* connection) {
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
};

std::optional<std::string> day_part(std::optional<std::string> value) {
  if (value && value->size() > 10) value->resize(10);
  return value;
}

}  // namespace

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

Inspection inspect_connection(sqlite3* connection) {
  {
    Query check(connection, "PRAGMA integrity_check");
    if (!check.step(connection) || check.text(0).value_or("") != "ok") {
      return Inspection::refusal("integrity check failed");
    }
  }
  std::vector<std::string> tables;
  {
    Query names(connection, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (names.step(connection)) tables.push_back(names.text(0).value_or(""));
  }
  std::vector<std::string> missing;
  for (const auto table : CORE_TABLES) {
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) missing.emplace_back(table);
  }
  if (!missing.empty()) return Inspection::refusal("missing tables: " + base::join(missing, ", "));

  Inspection result;
  result.ok = true;
  Query counts(connection,
               "SELECT (SELECT COUNT(*) FROM \"transaction\"), (SELECT COUNT(*) FROM \"user\"), "
               "(SELECT MIN(date) FROM \"transaction\"), (SELECT MAX(date) FROM \"transaction\")");
  counts.step(connection);
  result.transactions = sqlite3_column_int64(counts.statement, 0);
  result.users = sqlite3_column_int64(counts.statement, 1);
  result.first = day_part(counts.text(2));
  result.last = day_part(counts.text(3));
  return result;
}

std::optional<Inspection> write_log_refusal(const std::filesystem::path& path) {
  for (const char* suffix : {"-wal", "-journal"}) {
    std::error_code error;
    std::filesystem::path side = path;
    side += suffix;
    if (std::filesystem::exists(side, error)) {
      return Inspection::refusal("an unfinished write log (" + path.filename().string() + suffix +
                                     ") sits beside this file",
                                 "write-log");
    }
  }
  return std::nullopt;
}

Inspection inspect_backup_db(const std::filesystem::path& path) {
  if (auto refusal = write_log_refusal(path)) return std::move(*refusal);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(read_only_uri(path).c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  const SqliteHandle connection(raw);
  if (rc != SQLITE_OK) {
    return Inspection::refusal(raw ? sqlite3_errmsg(raw) : "unable to open database file");
  }
  try {
    return inspect_connection(connection.get());
  } catch (const std::exception& e) {
    return Inspection::refusal(e.what());
  }
}

Inspection inspect_image(std::string_view image) {
  try {
    const SqliteHandle connection = open_image(image);
    return inspect_connection(connection.get());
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
