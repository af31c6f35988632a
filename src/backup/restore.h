#pragma once
// Putting a backup in place of the live database: inspect, safety copy, release every
// connection, fold the log, atomic replace, then only the restart page until the program
// restarts.

#include <filesystem>
#include <string>

namespace backup {

// The safety copy of the live database in the folder, by SQLite's online backup, under the
// first free name of "pre-restore_<stamp>.db", "pre-restore_<stamp>_2.db", ...: a name is
// taken by creating its file, so two copies never share one. Throws std::runtime_error.
std::filesystem::path make_safety_copy(const std::filesystem::path& live,
                                       const std::filesystem::path& folder,
                                       const std::string& stamp);

}  // namespace backup
