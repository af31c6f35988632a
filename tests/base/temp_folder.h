/*
 * Gives a test a folder of its own that lasts as long as the object, with a random name so that
 * runs do not collide.
 */
#pragma once

#include <filesystem>
#include <string>

#include "base/crypto.h"

namespace base::testing {

// A fresh folder under the system temp directory, removed with its content afterwards.
class TempFolder {
 public:
  TempFolder() : path_(std::filesystem::temp_directory_path() / ("corbalt-base-" + random_hex(6))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // Gives the owner's rights back first, so that a folder left read-only can be emptied. Errors
    // go into ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // Two copies would both remove the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace base::testing
