#pragma once
// What a database file holds besides its rows (tables and their columns, indexes, triggers,
// views), and how a restored file's compares with what this program itself makes: a file may
// hold only the program's own objects, its tables in the program's shape (older files lack
// the columns added later), and the program's indexes and triggers are made afresh from the
// program's own texts rather than taken from the file.

#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace backup {

struct ColumnShape {
  std::string name;
  std::string
      affinity;      // SQLite's affinity of the declared type: INTEGER, TEXT, BLOB, REAL, NUMERIC
  bool key = false;  // part of the primary key
  bool generated = false;
  bool required = false;  // NOT NULL without a default: every insert must name it
};

struct TableShape {
  std::string kind;  // "table", "virtual" or "shadow"
  bool without_rowid = false;
  std::vector<ColumnShape> columns;
  std::string unreadable;  // SQLite's reason when the shape could not be read
};

struct FileSchema {
  std::map<std::string, TableShape> tables;    // by lower-case name, as are all names here
  std::map<std::string, std::string> indexes;  // explicit indexes: their CREATE text
  std::map<std::string, std::string> index_tables;
  std::map<std::string, std::string> triggers;  // their CREATE text
  std::map<std::string, std::string> views;
};

// What this program makes, read from a file of its own making, and the columns older files
// may lack: by table, each such column with the affinity older files were given it with.
struct ProgramSchema {
  FileSchema made;
  std::map<std::string, std::map<std::string, std::string>> added_columns;
};

// Throws std::runtime_error with SQLite's text when the schema cannot be read at all.
FileSchema read_file_schema(sqlite3* connection);

// SQLite's affinity of a declared column type.
std::string type_affinity(const std::string& declared_type);

struct SchemaVerdict {
  // What keeps the file from being restored, each naming the object.
  std::vector<std::string> refusals;
  // The program's own indexes and triggers whose text differs from the program's, and other
  // indexes on its tables: dropped from the restored copy, so the next start makes the
  // program's own afresh.
  std::vector<std::string> stale_indexes;
  std::vector<std::string> stale_triggers;
};

SchemaVerdict compare_with_program(const FileSchema& file, const ProgramSchema& program);

}  // namespace backup
