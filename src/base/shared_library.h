// Outside libraries that only some features use (the HTTP client, mail parsing, spreadsheets,
// PDF writing, QR codes) are opened on their first use rather than by the program's loader:
// each of them brings its own dependencies, and mapping and relocating them all made up most
// of a start before the first answer.
//
// A library opened this way is named by the file its SONAME gives (set by the build), stays
// loaded until the process ends, and is reached through its functions' own names: a file of
// forwarders defines each function the program calls, with the header's own type, and hands
// the call on to the library's definition.
#pragma once

#include <string>

namespace base {

// The address of the function of that name in the library opened from `file_name` (a SONAME,
// or a path). The library is opened on the first call that names it, with every function bound
// at once so a broken install shows at the first use, and stays open. Safe to call from many
// threads; throws std::runtime_error when the library or the function cannot be found.
void* library_function(const std::string& file_name, const char* name);

// Where a module of the program (a shared object the build writes beside the program) is
// opened from: beside the running program when it is there, else where the build wrote it.
std::string program_module(const std::string& file_name);

}  // namespace base

// In a file of forwarders: the definition of `name` in the library opened from `file_name`,
// with the type the header declares, looked up once.
#define BASE_LIBRARY_FUNCTION(file_name, name)                                       \
  ([]() {                                                                            \
    static const auto found =                                                        \
        reinterpret_cast<decltype(&name)>(base::library_function(file_name, #name)); \
    return found;                                                                    \
  }())
