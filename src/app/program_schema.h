#pragma once
// What the program itself makes in its database file, read from a file made on the spot by
// the program's own start-up (in memory): a restored backup is compared with it.

#include "backup/file_schema.h"

namespace app {

backup::ProgramSchema program_schema();

}  // namespace app
