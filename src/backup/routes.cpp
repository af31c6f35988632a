#include "backup/routes.h"

#include <filesystem>
#include <memory>

#include "backup/backup_folders.h"
#include "backup/backup_pages.h"
#include "backup/close_exports.h"
#include "backup/restored_copy.h"
#include "core/app_context.h"

namespace backup {
namespace fs = std::filesystem;

namespace {

// The pages' shared state lives as long as the routes that hold it.
struct PageState {
  InspectionCache inspections;
  std::atomic<bool> restoring = false;
  Pages pages;
  PageState(core::AppContext& context, std::function<ProgramSchema()> make_program_schema)
      : inspections(std::move(make_program_schema)), pages{context, inspections, restoring} {}
};

}  // namespace

void register_routes(core::AppContext& context, RouteGroups groups,
                     std::function<ProgramSchema()> make_program_schema) {
  // Before any page lists the folders: a close that committed gets its exports' names, then
  // what a writer stopped midway left there (and a restore beside the live file) goes.
  const fs::path exports = year_export_folder(context.config);
  const bool exports_settled = publish_committed_exports(context.database, exports);
  remove_unfinished_backups(get_backup_directories(context.config), exports_settled);
  remove_unfinished_backups({exports, {}}, exports_settled);
  remove_restore_leftovers(live_db_path(context.config));
  auto state = std::make_shared<PageState>(context, std::move(make_program_schema));
  const std::shared_ptr<Pages> pages(state, &state->pages);
  register_backup_file_routes(pages, groups.backup);
  register_restore_routes(pages, groups.backup);
  register_year_close_routes(pages, groups.transactions);
  register_raw_view_routes(pages, groups.direct_db, groups.direct_db_new, groups.direct_view);
}

}  // namespace backup
