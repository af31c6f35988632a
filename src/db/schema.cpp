/*
 * Reads a SQLite file's schema from its catalog and compares it with table definitions. Missing
 * tables are created here, while lacking indexes and columns are only reported for the caller to
 * add. All of it runs in the caller's session and nothing commits, so a created table lasts only
 * once that unit of work is committed.
 */
#include "db/schema.h"

#include <algorithm>
#include <cstdint>

namespace db {

std::string quote_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    // A quote inside the name is written twice, so a"b comes out as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::vector<std::string> table_names(Session& session) {
  Statement statement = session.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
  std::vector<std::string> names;
  while (statement.step()) names.push_back(statement.get_text(0));
  return names;
}

bool table_exists(Session& session, std::string_view table) {
  return session.scalar_int("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table)
      .has_value();
}

bool index_exists(Session& session, std::string_view index) {
  return session.scalar_int("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", index)
      .has_value();
}

std::vector<std::string> trigger_names(Session& session, std::string_view prefix) {
  // Comparing with substr instead of LIKE keeps an underscore or percent sign in the prefix
  // literal.
  Statement statement = session.query(
      "SELECT name FROM sqlite_master WHERE type = 'trigger' AND substr(name, 1, ?) = ? "
      "ORDER BY name",
      static_cast<std::int64_t>(prefix.size()), prefix);
  std::vector<std::string> names;
  while (statement.step()) names.push_back(statement.get_text(0));
  return names;
}

std::vector<std::string> column_names(Session& session, std::string_view table) {
  Statement statement = session.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
  std::vector<std::string> names;
  while (statement.step()) names.push_back(statement.get_text(0));
  return names;
}

bool column_exists(Session& session, std::string_view table, std::string_view column) {
  const auto names = column_names(session, table);
  return std::find(names.begin(), names.end(), column) != names.end();
}

bool create_table_if_missing(Session& session, const TableDefinition& table) {
  // Leaves before the indexes too: those an existing table lacks are found by missing_indexes.
  if (table_exists(session, table.name)) return false;
  session.execute(table.create_sql);
  for (const auto index : table.index_sql) session.execute(index);
  return true;
}

void create_tables_if_missing(Session& session, const std::vector<TableDefinition>& tables) {
  for (const auto& table : tables) create_table_if_missing(session, table);
}

std::vector<std::string_view> missing_indexes(Session& session, const TableDefinition& table) {
  std::vector<std::string_view> missing;
  if (!table_exists(session, table.name)) return missing;
  for (const auto sql : table.index_sql) {
    // "CREATE [UNIQUE] INDEX <name> ON ...".
    const auto name_at = sql.find("INDEX ") + 6;
    // The name runs to the next space: in "CREATE UNIQUE INDEX ix_a ON t(b)" name_at is 20 and the
    // name is ix_a. IF NOT EXISTS would make it "IF".
    const auto name = sql.substr(name_at, sql.find(' ', name_at) - name_at);
    if (!index_exists(session, name)) missing.push_back(sql);
  }
  return missing;
}

std::vector<AddedColumn> missing_columns(Session& session, const TableDefinition& table) {
  std::vector<AddedColumn> missing;
  if (table.added_columns.empty()) return missing;
  const auto present = column_names(session, table.name);
  // No columns means no table; without this check every added column would be reported for it.
  if (present.empty()) return missing;
  for (const auto& column : table.added_columns) {
    if (std::find(present.begin(), present.end(), column.name) == present.end())
      missing.push_back(column);
  }
  return missing;
}

}  // namespace db
