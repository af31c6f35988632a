#include "backup/routes.h"

#include "backup/backup_pages.h"

namespace backup {

void register_routes(core::AppContext& context, RouteGroups groups) {
  register_backup_file_routes(context, groups.backup);
  register_restore_routes(context, groups.backup);
}

}  // namespace backup
