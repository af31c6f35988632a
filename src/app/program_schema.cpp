#include "app/program_schema.h"

#include <sqlite3.h>

#include <string>

#include "app/maintenance.h"
#include "backup/close_exports.h"
#include "base/text.h"
#include "db/database.h"
#include "db/session.h"

namespace app {
namespace {

// The type SQLite reads from a column's definition, by letting it read one.
std::string declared_type(db::Session& session, std::string_view definition) {
  session.execute("CREATE TEMP TABLE column_probe (probe " + std::string(definition) + ")");
  std::string text;
  {
    db::Statement type =
        session.prepare("SELECT type FROM pragma_table_info('column_probe', 'temp')");
    if (type.step()) text = type.get_text(0);
  }
  session.execute("DROP TABLE temp.column_probe");
  return text;
}

}  // namespace

backup::ProgramSchema program_schema() {
  // One connection on this thread for the whole of it: an in-memory file lives as long as it.
  db::Database made(":memory:");
  create_all_tables(made);
  run_startup_maintenance(made);
  backup::ProgramSchema schema;
  {
    db::Session session(made);
    backup::create_pending_export_table(session);
    session.commit();
    for (const auto* table : record_tables()) {
      for (const auto& column : table->added_columns) {
        schema.added_columns[base::ascii_lower(table->name)][base::ascii_lower(column.name)] =
            backup::type_affinity(declared_type(session, column.definition));
      }
    }
    session.rollback();
  }
  schema.made = backup::read_file_schema(made.connection()->handle());
  made.end_thread_work();
  return schema;
}

}  // namespace app
