#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"

namespace db {

// A column that came after its table first existed: older files get it with this definition.
struct AddedColumn {
  std::string_view name;
  std::string_view definition;  // what follows the name in ALTER TABLE ... ADD COLUMN
  int order = 0;                // its place among the columns added to every table, from 1
};

// A table as this program creates it: the CREATE TABLE text and its indexes, and the columns
// the upgrade of an older file adds to it.
struct TableDefinition {
  std::string name;  // unquoted
  std::string create_sql;
  std::vector<std::string_view> index_sql = {};  // CREATE [UNIQUE] INDEX ... statements
  std::vector<AddedColumn> added_columns = {};
};

// An identifier in double quotes, inner quotes doubled ("transaction" is a keyword).
std::string quote_identifier(std::string_view name);

std::vector<std::string> table_names(Session& session);
bool table_exists(Session& session, std::string_view table);
bool index_exists(Session& session, std::string_view index);
// Column names in table order (empty when the table does not exist).
std::vector<std::string> column_names(Session& session, std::string_view table);
bool column_exists(Session& session, std::string_view table, std::string_view column);
// Names of the triggers whose name begins with `prefix`, sorted.
std::vector<std::string> trigger_names(Session& session, std::string_view prefix);

// Creates the table and its indexes when the table is missing; an existing table is left
// exactly as it is (older files get their columns from the start-up maintenance).
// Returns true when it created the table.
bool create_table_if_missing(Session& session, const TableDefinition& table);
void create_tables_if_missing(Session& session, const std::vector<TableDefinition>& tables);

// The CREATE INDEX statements of the table's indexes that the file lacks (none when the table
// is missing).
std::vector<std::string_view> missing_indexes(Session& session, const TableDefinition& table);

// The table's added columns that the file lacks, in their order (none when the table is missing).
std::vector<AddedColumn> missing_columns(Session& session, const TableDefinition& table);

}  // namespace db
