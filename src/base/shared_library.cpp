/*
 * Opens shared libraries on demand and looks up functions in them. A lookup first gets the
 * library's entry from a process-wide table, which opens it if the name is new, then asks for the
 * symbol; either failure becomes an exception.
 */
#include "base/shared_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace base {
namespace {

struct OpenedLibrary {
  void* handle = nullptr;
  std::string error;
};

const OpenedLibrary& opened(const std::string& file_name) {
  static std::mutex mutex;
  static std::map<std::string, OpenedLibrary> libraries;
  const std::lock_guard lock(mutex);
  // Only a new name leads to an open, so a failure is remembered and not retried. Map entries
  // never move, which keeps the returned reference valid after the lock is released.
  const auto [found, added] = libraries.try_emplace(file_name);
  if (added) {
    found->second.handle = ::dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (found->second.handle == nullptr) found->second.error = ::dlerror();
  }
  return found->second;
}

}  // namespace

void* library_function(const std::string& file_name, const char* name) {
  const OpenedLibrary& library = opened(file_name);
  if (library.handle == nullptr) {
    throw std::runtime_error("The library " + file_name + " could not be loaded: " + library.error);
  }
  void* found = ::dlsym(library.handle, name);
  if (found == nullptr) {
    throw std::runtime_error("The library " + file_name + " has no function " + name);
  }
  return found;
}

std::string program_module(const std::string& file_name) {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = program.parent_path() / file_name;
    if (std::filesystem::exists(beside, error)) return beside.string();
  }
  return (std::filesystem::path(CORBALT_MODULE_FOLDER) / file_name).string();
}

}  // namespace base
