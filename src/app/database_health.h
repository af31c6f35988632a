#pragma once
// What the program does about the state of its database file: a damaged file is only read,
// every page says so and how to restore a backup, and a write is answered with that instead
// of being tried; a file found empty at start is said to have been taken as a new ledger.

#include <filesystem>
#include <string>

#include "web/response.h"

namespace web {
class Request;
}

namespace app {

class CorbaltApp;

// What the program found of its database file before it opened it.
enum class FileAtStart { absent, empty, present };
FileAtStart look_at_database_file(const std::filesystem::path& path);

// Checks the file's first pages before anything writes to it; logs what it found of an empty
// file. Returns the state found.
FileAtStart check_database_at_start(CorbaltApp& corbalt);

// The page values and the refusal of writes of a damaged file, the notice of an empty one on
// the first page rendered, and the check of every page once the first answer is on its way.
// Registered after the request guards, so a refused cross-site write stays a 403.
void install_database_health(CorbaltApp& corbalt, FileAtStart found);

// The sentences every page shows while the file is damaged.
std::string damage_message(CorbaltApp& corbalt);
// The page that answers a request the damage stopped.
web::Response damage_page(CorbaltApp& corbalt, web::Request& request, int status);

}  // namespace app
