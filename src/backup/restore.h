#pragma once
// Putting a backup in place of the live database: inspect, safety copy, release every
// connection, atomic replace, then only the restart page until the program restarts.

#include <filesystem>
#include <string>

namespace core {
struct AppContext;
}
namespace web {
class Request;
class Response;
}  // namespace web

namespace backup {

// The safety copy's name in the folder: "pre-restore_<stamp>.db", else with "_2", "_3"...
std::filesystem::path safety_copy_path(const std::filesystem::path& folder,
                                       const std::string& stamp);

// The shared restore of a database file; `display_name` is the backup's name as the user
// knows it. Answers the restart page, or a redirect to the list with the refusal flashed.
web::Response restore_from_file(core::AppContext& context, web::Request& request,
                                const std::filesystem::path& source,
                                const std::string& display_name);

}  // namespace backup
