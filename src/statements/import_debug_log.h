#pragma once

#include <filesystem>
#include <string_view>

namespace statements {

// The importers' trace: appends "[YYYY-MM-DD HH:MM:SS] message" (local time) to
// logs/import_fix_debug.log beside the imports folder, creating the folder when
// needed. Never fails: a line that cannot be written is dropped.
void debug_log(const std::filesystem::path& imports_folder, std::string_view message);

}  // namespace statements
