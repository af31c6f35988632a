#include "backup/file_schema.h"

#include <algorithm>

#include "backup/sqlite_query.h"
#include "base/text.h"

namespace backup {
namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

TableShape read_table(sqlite3* connection, const std::string& name) {
  TableShape table;
  try {
    Query kind(connection,
               "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?");
    kind.bind(1, name);
    if (kind.step()) {
      table.kind = kind.text(0).value_or("");
      table.without_rowid = kind.integer(1) != 0;
    }
    // table_xinfo also lists generated and hidden columns, which table_info leaves out.
    Query columns(connection,
                  "SELECT name, type, \"notnull\", dflt_value IS NULL, pk, hidden "
                  "FROM pragma_table_xinfo(?) ORDER BY cid");
    columns.bind(1, name);
    while (columns.step()) {
      ColumnShape column;
      column.name = base::ascii_lower(columns.text(0).value_or(""));
      column.affinity = type_affinity(columns.text(1).value_or(""));
      column.key = columns.integer(4) > 0;
      column.generated = columns.integer(5) != 0;
      // A column declared TEXT NOT NULL is required; with a default of '' it is not. Key columns
      // are judged by their key flag instead.
      column.required = columns.integer(2) != 0 && columns.integer(3) != 0 && !column.key;
      table.columns.push_back(std::move(column));
    }
  } catch (const std::exception& e) {
    table.unreadable = e.what();
  }
  return table;
}

// The pointer looks into table.columns and lasts only while that vector is unchanged.
const ColumnShape* column_named(const TableShape& table, const std::string& name) {
  const auto found = std::find_if(table.columns.begin(), table.columns.end(),
                                  [&](const ColumnShape& column) { return column.name == name; });
  return found == table.columns.end() ? nullptr : &*found;
}

std::string kind_of_table(const TableShape& table) {
  if (table.kind == "virtual") return "a virtual table";
  return table.without_rowid ? "a table without row ids" : "a table";
}

// What differs between the file's table and the program's, one phrase each.
std::vector<std::string> shape_differences(const TableShape& file, const TableShape& program,
                                           const std::map<std::string, std::string>& added) {
  // An unreadable table, or one of another kind, gets a single phrase and no comparison of
  // columns.
  if (!file.unreadable.empty()) return {"cannot be read (" + file.unreadable + ")"};
  if (kind_of_table(file) != kind_of_table(program)) {
    return {"is " + kind_of_table(file) + ", not " + kind_of_table(program)};
  }
  std::vector<std::string> differences;
  for (const ColumnShape& wanted : program.columns) {
    const ColumnShape* found = column_named(file, wanted.name);
    const auto older = added.find(wanted.name);
    // A missing column is forgiven only when it is one that older files may lack.
    if (found == nullptr) {
      if (older == added.end()) differences.push_back("has no column " + wanted.name);
      continue;
    }
    // A column added later may have the program's affinity or the one older files got: with
    // INTEGER now and NUMERIC then, both pass and TEXT is reported.
    if (found->affinity != wanted.affinity &&
        (older == added.end() || found->affinity != older->second)) {
      differences.push_back("keeps " + wanted.name + " as " + found->affinity + ", not " +
                            wanted.affinity);
    }
    if (found->key != wanted.key) {
      differences.push_back(wanted.name + (wanted.key ? " is not" : " is") + " part of its key");
    }
    if (found->generated != wanted.generated) {
      differences.push_back(wanted.name + (found->generated ? " is" : " is not") + " generated");
    }
  }
  for (const ColumnShape& column : file.columns) {
    if (column_named(program, column.name)) continue;
    // A column of its own that an insert of the program leaves empty is harmless; one that
    // refuses such an insert, or computes its value, is not.
    if (column.generated) differences.push_back("computes a column " + column.name);
    if (column.required) differences.push_back("requires a column " + column.name);
  }
  return differences;
}

std::string with_article(const std::string& kind) {
  return (kind == "index" ? "an " : "a ") + kind;
}

// The kind of object the program keeps under a name, if any.
std::optional<std::string> program_kind(const FileSchema& made, const std::string& name) {
  if (made.tables.contains(name)) return "table";
  if (made.indexes.contains(name)) return "index";
  if (made.triggers.contains(name)) return "trigger";
  if (made.views.contains(name)) return "view";
  return std::nullopt;
}

// Catches a name used for something else, such as a view called like one of the program's tables.
// Names the program does not use pass here and are left to the later checks.
void check_kinds(const FileSchema& made, const std::string& type,
                 const std::vector<std::string>& names, SchemaVerdict& verdict) {
  for (const auto& name : names) {
    const auto kind = program_kind(made, name);
    if (kind && *kind != type) {
      verdict.refusals.push_back(name + " is " + with_article(type) + " where Corbalt keeps " +
                                 with_article(*kind));
    }
  }
}

template <class Map>
std::vector<std::string> names_of(const Map& map) {
  std::vector<std::string> names;
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

}  // namespace

// The first match wins, as in SQLite, so the order matters: FLOATING POINT contains "int" and is
// INTEGER, not REAL. No declared type gives BLOB, and DECIMAL matches nothing and ends as NUMERIC.
std::string type_affinity(const std::string& declared_type) {
  const std::string type = base::ascii_lower(declared_type);
  if (contains(type, "int")) return "INTEGER";
  if (contains(type, "char") || contains(type, "clob") || contains(type, "text")) return "TEXT";
  if (type.empty() || contains(type, "blob")) return "BLOB";
  if (contains(type, "real") || contains(type, "floa") || contains(type, "doub")) return "REAL";
  return "NUMERIC";
}

FileSchema read_file_schema(sqlite3* connection) {
  FileSchema schema;
  std::vector<std::string> tables;
  {
    // SQLite's own objects (sqlite_sequence, sqlite_stat1, automatic indexes) are its business.
    Query objects(connection,
                  "SELECT type, name, tbl_name, sql FROM sqlite_master "
                  "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    // The escape makes the underscore literal; otherwise it would match any character and hide a
    // table named sqlites.
    while (objects.step()) {
      const std::string type = objects.text(0).value_or("");
      const std::string name = base::ascii_lower(objects.text(1).value_or(""));
      const std::string sql = objects.text(3).value_or("");
      if (type == "table") {
        tables.push_back(objects.text(1).value_or(""));
      } else if (type == "index") {
        schema.indexes[name] = sql;
        schema.index_tables[name] = base::ascii_lower(objects.text(2).value_or(""));
      } else if (type == "trigger") {
        schema.triggers[name] = sql;
      } else {
        schema.views[name] = sql;
      }
    }
  }
  // Runs after the block above has ended the listing query.
  for (const auto& name : tables)
    schema.tables[base::ascii_lower(name)] = read_table(connection, name);
  return schema;
}

SchemaVerdict compare_with_program(const FileSchema& file, const ProgramSchema& program) {
  const FileSchema& made = program.made;
  SchemaVerdict verdict;
  check_kinds(made, "table", names_of(file.tables), verdict);
  check_kinds(made, "index", names_of(file.indexes), verdict);
  check_kinds(made, "trigger", names_of(file.triggers), verdict);
  check_kinds(made, "view", names_of(file.views), verdict);
  // A clash of kinds would surface again in the loops below, for example as an unknown view, so it
  // is reported alone.
  if (!verdict.refusals.empty()) return verdict;

  for (const auto& [name, sql] : file.views) {
    if (!made.views.contains(name))
      verdict.refusals.push_back("a view Corbalt does not make: " + name);
  }
  for (const auto& [name, sql] : file.triggers) {
    // An unknown trigger would run its own statements on the program's writes, so it refuses the
    // file; a known one with other text is only marked stale. Texts are compared exactly, so
    // different spacing is enough.
    const auto own = made.triggers.find(name);
    if (own == made.triggers.end()) {
      verdict.refusals.push_back("a trigger Corbalt does not make: " + name);
    } else if (own->second != sql) {
      verdict.stale_triggers.push_back(name);
    }
  }
  for (const auto& [name, table] : file.tables) {
    const auto own = made.tables.find(name);
    if (own == made.tables.end()) continue;
    const auto added = program.added_columns.find(name);
    // With a named empty map both branches of the conditional below are references to one type,
    // and no map is copied.
    static const std::map<std::string, std::string> kNone;
    const auto differences = shape_differences(
        table, own->second, added == program.added_columns.end() ? kNone : added->second);
    if (!differences.empty()) {
      verdict.refusals.push_back("the table " + name + " is not as Corbalt makes it: it " +
                                 base::join(differences, ", "));
    }
  }
  for (const auto& [name, sql] : file.indexes) {
    const auto own = made.indexes.find(name);
    // A known index is stale when its text differs, an unknown one when it sits on a program's
    // table, where a unique index could refuse inserts. Unknown indexes on other tables stay. at()
    // finds its entry because read_file_schema fills both index maps together.
    if (own != made.indexes.end() ? own->second != sql
                                  : made.tables.contains(file.index_tables.at(name))) {
      verdict.stale_indexes.push_back(name);
    }
  }
  return verdict;
}

}  // namespace backup
